// The line printer as the print job sees it: column count, line width 80 and automatic line ends.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/PrinterPort.h"

namespace brugnafo {

class PrinterChannel {
 public:
  static constexpr int kWidth = 80;

  explicit PrinterChannel(PrinterPort& port) : port_(port) {}
  ~PrinterChannel() { close(); }
  PrinterChannel(const PrinterChannel&) = delete;
  PrinterChannel& operator=(const PrinterChannel&) = delete;

  // Sends the texts in order, then a line end. Opens the printer first when it is not open
  // (a failed opening leaves the channel closed). Before each text, a line end comes first
  // when the column is above 0 and the text does not fit in the rest of the line; a printable
  // byte that brings the column to 80 is followed at once by a line end. Bytes go out
  // unchanged, one at a time; every carriage return is followed by a line feed, so a line end
  // is always the bytes 13, 10. On a fault it stops at the failing byte, the earlier bytes
  // staying sent, and throws PlatformError with the printer's error number.
  void printLine(std::initializer_list<std::string_view> texts);
  // Closes the printer; the column and the carriage-return flag carry on.
  void close() noexcept;
  // Hands the bytes sent since the last job ended to the printer as one job; on a fault throws
  // PlatformError with the printer's error number and keeps the job for another try. Does
  // nothing while the channel is closed.
  void finishJob();
  // Drops the bytes of the job that were not handed over, so nothing of it is printed.
  void cancelJob() noexcept;

  bool isOpen() const noexcept { return open_; }
  // Printable bytes (codes 32 to 255) the printer took since the last carriage return.
  int column() const noexcept { return column_; }
  // True while the last byte the printer took was a carriage return (with its line feed).
  bool carriageReturnSent() const noexcept { return carriageReturn_; }

 private:
  void openIfClosed();
  void sendText(std::string_view text);
  void sendLineEnd();
  void sendCarriageReturn();
  void writeLineFeed();
  void sendByte(std::uint8_t byte);
  void writeToPort(std::uint8_t byte);

  PrinterPort& port_;
  bool open_ = false;
  int column_ = 0;
  bool carriageReturn_ = false;
  bool lineFeedOwed_ = false;
};

}  // namespace brugnafo
