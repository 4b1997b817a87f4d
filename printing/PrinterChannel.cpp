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
  if (lines_.empty()) linesBytes_.clear();
  lines_.push_back(LineStart{sent_, state_});
  if (state_.lineFeedOwed) writeToPort(kLineFeed);
  for (std::string_view text : texts) {
    if (state_.column > 0 && text.size() > static_cast<std::size_t>(kWidth - state_.column)) {
      sendLineEnd();
    }
    sendText(text);
  }
  sendLineEnd();
  forgetTakenLines();
}

void PrinterChannel::close() noexcept {
  if (open_) port_.close();
  open_ = false;
  lines_.clear();
  linesBytes_.clear();
}

void PrinterChannel::finishJob() {
  if (!open_) return;
  const int code = port_.finishJob();
  if (code != 0) raiseFault(code, false);
  forgetTakenLines();
}

void PrinterChannel::cancelJob() noexcept {
  if (open_) port_.cancelJob();
  lines_.clear();
  linesBytes_.clear();
}

// The state a byte taken by the printer leaves. Every carriage return the channel sends is
// followed by its own line feed, so a line feed while one is owed is that one.
void PrinterChannel::advance(State& state, std::uint8_t byte) noexcept {
  if (byte == kCarriageReturn) {
    state = State{0, true, true};
    return;
  }
  if (byte == kLineFeed && state.lineFeedOwed) {
    state.lineFeedOwed = false;
    return;
  }
  state.carriageReturn = false;
  if (byte >= kFirstPrintable) {
    ++state.column;
  } else if (byte == kBackspace && state.column > 0) {
    --state.column;
  }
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
      sendLineEnd();
      continue;
    }
    writeToPort(byte);
    if (byte >= kFirstPrintable && state_.column >= kWidth) sendLineEnd();
  }
}

// A line end is a carriage return, which always brings its own line feed: the bytes 13, 10.
// A fault between the two leaves the line feed owed, so the next printLine ends the paper line
// before it writes on it.
void PrinterChannel::sendLineEnd() {
  writeToPort(kCarriageReturn);
  writeToPort(kLineFeed);
}

void PrinterChannel::writeToPort(std::uint8_t byte) {
  const int code = port_.writeByte(byte);
  if (code != 0) raiseFault(code, true);
  advance(state_, byte);
  ++sent_;
  linesBytes_.push_back(static_cast<char>(byte));
}

// A fault with bytes still waiting in the port belongs to the line holding the first of them:
// the state goes back to where the printer stands, the waiting bytes go, and linesBack_ says
// how many lines before the one that threw (in a line) or before the hand-over are to be
// printed again.
void PrinterChannel::raiseFault(int code, bool inLine) {
  linesBack_ = 0;
  const std::size_t waiting = port_.bytesWaiting();
  if (waiting > 0 && !lines_.empty() && sent_ - waiting >= lines_.front().offset) {
    const std::uint64_t printer = sent_ - waiting;
    std::size_t at = lines_.size() - 1;
    while (at > 0 && lines_[at].offset > printer) --at;
    State state = lines_[at].state;
    const std::uint64_t base = lines_.front().offset;
    for (std::uint64_t offset = lines_[at].offset; offset < printer; ++offset) {
      advance(state, static_cast<std::uint8_t>(linesBytes_[offset - base]));
    }
    state_ = state;
    sent_ = printer;
    linesBack_ = lines_.size() - at - (inLine ? 1 : 0);
    port_.dropWaiting();
  }
  lines_.clear();
  linesBytes_.clear();
  raisePlatformError(code, "printLine");
}

// The lines the printer has taken whole need no keeping: only the one it is in and those after.
void PrinterChannel::forgetTakenLines() noexcept {
  const std::size_t waiting = port_.bytesWaiting();
  if (waiting == 0) {
    lines_.clear();
    linesBytes_.clear();
    return;
  }
  const std::uint64_t printer = sent_ - waiting;
  std::size_t taken = 0;
  while (taken + 1 < lines_.size() && lines_[taken + 1].offset <= printer) ++taken;
  if (taken == 0) return;
  linesBytes_.erase(0, static_cast<std::size_t>(lines_[taken].offset - lines_.front().offset));
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(taken));
}

}  // namespace brugnafo
