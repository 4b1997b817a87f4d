// The printer channel's byte rules: fit rule, automatic line end, column and carriage returns.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "printing/PrinterChannel.h"

#include "platform/PlatformError.h"

namespace brugnafo {
namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kFirstPrintable = 32;

}  // namespace

void PrinterChannel::printLine(std::initializer_list<std::string_view> texts) {
  openIfClosed();
  if (lineFeedOwed_) writeLineFeed();
  for (std::string_view text : texts) {
    if (column_ > 0 && text.size() > static_cast<std::size_t>(kWidth - column_)) sendLineEnd();
    sendText(text);
  }
  sendLineEnd();
}

void PrinterChannel::close() noexcept {
  if (open_) port_.close();
  open_ = false;
}

void PrinterChannel::finishJob() {
  if (!open_) return;
  const int code = port_.finishJob();
  if (code != 0) raisePlatformError(code, "printLine");
}

void PrinterChannel::cancelJob() noexcept {
  if (open_) port_.cancelJob();
}

void PrinterChannel::openIfClosed() {
  if (open_) return;
  const int code = port_.open();
  if (code != 0) raisePlatformError(code, "printLine");
  open_ = true;
}

void PrinterChannel::sendText(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == kCarriageReturn) {
      sendCarriageReturn();
      continue;
    }
    sendByte(byte);
    if (byte >= kFirstPrintable && column_ >= kWidth) sendLineEnd();
  }
}

// A line end is a carriage return, which always brings its own line feed: the bytes 13, 10.
void PrinterChannel::sendLineEnd() {
  sendCarriageReturn();
}

// The line feed after a carriage return is owed until the printer takes it, so that a fault
// between the two still ends the paper line before the next printLine writes on it.
void PrinterChannel::sendCarriageReturn() {
  writeToPort(kCarriageReturn);
  column_ = 0;
  carriageReturn_ = true;
  lineFeedOwed_ = true;
  writeLineFeed();
}

void PrinterChannel::writeLineFeed() {
  writeToPort(kLineFeed);
  lineFeedOwed_ = false;
}

void PrinterChannel::sendByte(std::uint8_t byte) {
  writeToPort(byte);
  carriageReturn_ = false;
  if (byte >= kFirstPrintable) {
    ++column_;
  } else if (byte == kBackspace && column_ > 0) {
    --column_;
  }
}

void PrinterChannel::writeToPort(std::uint8_t byte) {
  const int code = port_.writeByte(byte);
  if (code != 0) raisePlatformError(code, "printLine");
}

}  // namespace brugnafo
