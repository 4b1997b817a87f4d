// The line printer as the print job sees it: column count, line width 80 and automatic line ends.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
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
  //
  // A port that gathers bytes may tell of a fault only later, when bytes of earlier lines are
  // still waiting in it: the fault then belongs to the line holding the first byte the printer
  // did not take. The channel lets the waiting bytes go, takes up the column and the line ends
  // as the printer has them, and linesBack() tells how far back that line lies, so that the
  // printout after a retry is what a printer taking one byte at a time would have.
  void printLine(std::initializer_list<std::string_view> texts);
  // Closes the printer; the column and the carriage-return flag carry on.
  void close() noexcept;
  // Hands the bytes sent since the last job ended to the printer as one job; on a fault throws
  // PlatformError with the printer's error number and keeps the job for another try. Does
  // nothing while the channel is closed.
  void finishJob();
  // Drops the bytes of the job that were not handed over, so nothing of it is printed.
  void cancelJob() noexcept;
  // The name under which the next jobs are listed.
  void nameJob(const std::string& name) { port_.nameJob(name); }

  // After printLine or finishJob threw: how many printLines before the one that threw (before
  // the hand-over, for finishJob) hold bytes the printer never took, and are to be printed
  // again first, from the earliest; 0 when the retry repeats only what threw.
  std::size_t linesBack() const noexcept { return linesBack_; }

  bool isOpen() const noexcept { return open_; }
  // Printable bytes (codes 32 to 255) the printer took since the last carriage return.
  int column() const noexcept { return state_.column; }
  // True while the last byte the printer took was a carriage return (with its line feed).
  bool carriageReturnSent() const noexcept { return state_.carriageReturn; }

 private:
  // What the bytes taken so far leave: the column, and the carriage return and its line feed.
  struct State {
    int column = 0;
    bool carriageReturn = false;
    bool lineFeedOwed = false;  // a carriage return went out, its line feed not yet
  };
  // A printLine whose bytes may still wait in the port: where it began, and the state then.
  struct LineStart {
    std::uint64_t offset;
    State state;
  };

  static void advance(State& state, std::uint8_t byte) noexcept;
  void openIfClosed();
  void sendText(std::string_view text);
  void sendLineEnd();
  void writeToPort(std::uint8_t byte);
  [[noreturn]] void raiseFault(int code, bool inLine);
  void forgetTakenLines() noexcept;

  PrinterPort& port_;
  bool open_ = false;
  State state_;
  std::uint64_t sent_ = 0;       // bytes the port has taken since the channel opened
  std::deque<LineStart> lines_;  // the printLines whose bytes may still wait, oldest first
  std::string linesBytes_;       // their bytes, from lines_.front().offset on
  std::size_t linesBack_ = 0;
};

}  // namespace brugnafo
