// Console operations: the cursor, wrap and colour rules of the text screen, keys and tones.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Console.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/PlatformError.h"

namespace brugnafo {
namespace {

// Drawing changes the screen model in memory and logs row shifts beside it; show() hands both to
// the host and then empties the log. Waits show the screen first, and keys that arrive meanwhile
// queue in keys_, cut to the buffer size. When the host reports its end, checkHost() throws Unwind
// through whatever operation is running and run() turns it into a return value, so operations that
// may show, wait or ring belong inside run().
constexpr int kScrollBottom = 24;  // rows 1-24 scroll; row 25 never does
constexpr int kBandTop = 2;
constexpr int kBandBottom = 20;

void requireRange(bool inRange, const char* operation) {
  if (!inRange) raisePlatformError(ErrorCode::IllegalFunctionCall, operation);
}

}  // namespace

Console::Console(ConsoleHost& host, SoundDevice& sound) : host_(host), sound_(sound) {
  screen_.fill(Cell{' ', attr_});
}

void Console::setColour(int foreground, int background) {
  requireRange(foreground >= 0 && foreground <= 31 && background >= 0 && background <= 15,
               "setColour");
  // Colour 20 on 9 is stored as 4 on 1, blinking.
  attr_ = makeAttr(foreground & 15, background % 8, foreground >= 16);
}

void Console::clearScreen() {
  screen_.fill(Cell{' ', attr_});
  row_ = 1;
  column_ = 1;
}

void Console::moveCursor(int row, int column) {
  requireRange(
      row >= 1 && row <= ScreenModel::Rows && column >= 1 && column <= ScreenModel::Columns,
      "moveCursor");
  row_ = row;
  column_ = column;
}

void Console::putText(std::string_view text) {
  // Room left in the row, the cursor's own cell included: at column 71 it is 10, so 10 characters
  // stay and 11 start a new row.
  const auto rest = static_cast<std::size_t>(ScreenModel::Columns + 1 - column_);
  if (column_ > 1 && text.size() > rest) lineEnd();
  for (char c : text) writeChar(static_cast<std::uint8_t>(c));
}

void Console::putLine(std::string_view text) {
  putText(text);
  lineEnd();
}

void Console::putNumberField(double value) {
  const double whole = std::round(value);  // halves away from zero
  std::string digits;
  // The cast also turns -0 into a plain 0. Infinities and NaN fail this test and take the other
  // branch, whose buffer holds even the 309 digits of the largest double.
  if (std::fabs(whole) < 1e18) {
    digits = std::to_string(static_cast<long long>(whole));
  } else {
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", whole);
    digits = text;
  }
  // The field is three characters wide, sign included: 7 gets two blanks before it, 1234 becomes
  // %1234 and -100 becomes %-100.
  if (digits.size() > 3) {
    digits.insert(digits.begin(), '%');
  } else {
    digits.insert(digits.begin(), 3 - digits.size(), ' ');
  }
  putText(digits);
}

void Console::putTextField(std::string_view text) {
  std::string field(text.substr(0, ScreenModel::Columns));
  field.resize(ScreenModel::Columns, ' ');
  // Bypasses putText, so no new row is started beforehand: plain text from column 1 fills the row
  // and leaves the cursor waiting at 81.
  for (char c : field) writeChar(static_cast<std::uint8_t>(c));
}

KeyText Console::pollKey() {
  host_.collectKeys(keys_);
  checkHost();
  dropOverflowingKeys();
  // An empty queue returns before show(); waitForKey relies on idle() to show the screen then.
  if (keys_.empty()) return {};
  show();
  KeyText key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void Console::playTone(double hz, double ticks) {
  // NaN fails these comparisons too, so it raises the error.
  requireRange(hz >= 37 && hz <= 32767 && ticks >= 0 && ticks <= 65535, "playTone");
  // Waits out the previous tone, so tones follow one another; the new tone's own end is only noted
  // for the next caller.
  idleUntil(toneEnd_);
  const double seconds = ticks * kTickSeconds;
  sound_.startTone(hz, seconds);
  toneEnd_ = host_.now() + seconds;
}

void Console::beep() {
  idleUntil(toneEnd_);
  show();  // the bell follows what was drawn before it
  ringBell();
}

void Console::scrollRows(BandDirection direction) {
  const bool up = direction == BandDirection::Up;
  screen_.shiftRows(kBandTop, kBandBottom, up, Cell{' ', 0});
  shifts_.record({kBandTop, kBandBottom, up});
}

void Console::show() {
  host_.present(screen_, shifts_.shifts());
  checkHost();
  // When checkHost() throws, the log is kept and finish() passes it on with the last frame.
  shifts_.clear();
}

void Console::flush() {
  show();
}

void Console::finish() noexcept {
  // No checkHost() here: an Unwind leaving a noexcept function would terminate the program.
  host_.finish(screen_, shifts_.shifts(), row_);
  shifts_.clear();
}

void Console::endProgram(RunEnd end) {
  throw Unwind{std::move(end)};
}

std::optional<RunEnd> Console::run(const std::function<void()>& body) {
  try {
    body();
    return std::nullopt;
  } catch (Unwind& unwind) {
    return std::move(unwind.end);
  }
}

// A host that can go on no more ends the run, from whichever operation found it out.
void Console::checkHost() {
  switch (host_.ended()) {
    case HostEnd::None:
      return;
    case HostEnd::TerminalLost:
      throw Unwind{RunEnd::terminalLost()};
    case HostEnd::Restart:
      throw Unwind{RunEnd::restart()};
  }
}

void Console::ringBell() {
  const double at = host_.now();
  // A suppressed bell leaves lastBell_ alone: requests at 0, 0.06 and 0.12 seconds ring at 0 and
  // 0.12.
  if (at - lastBell_ < kBellInterval) return;
  lastBell_ = at;
  host_.ringBell();
  checkHost();
}

void Console::idle() {
  show();
  host_.wait(kForever, keys_);
  checkHost();
  dropOverflowingKeys();
}

KeyText Console::waitForKey() {
  for (;;) {
    KeyText key = pollKey();
    if (!key.empty()) return key;
    idle();
  }
}

void Console::idleUntil(double deadline) {
  // The host may wake early, so the clock is read again after each wait.
  while (host_.now() < deadline) {
    show();
    host_.wait(deadline, keys_);
    checkHost();
    dropOverflowingKeys();
  }
}

// Keys that arrived while the buffer was full are lost, and the bell tells the typist so.
void Console::dropOverflowingKeys() {
  if (keys_.size() <= kKeyBufferSize) return;
  // Cuts from the back: the oldest keys stay, and one bell is requested however many are lost.
  keys_.resize(kKeyBufferSize);
  ringBell();
}

void Console::writeChar(std::uint8_t ch) {
  switch (ch) {
    case 7:
      beep();
      break;
    case 9:
      tab();
      break;
    case 10:
    // Each of the two codes ends a line, so a CR LF pair moves down twice.
    case 13:
      lineEnd();
      break;
    case 11:
      row_ = 1;
      column_ = 1;
      break;
    case 12:
      clearScreen();
      break;
    case 28:
      if (column_ < ScreenModel::Columns) ++column_;
      break;
    case 29:
      if (column_ > 1) --column_;
      break;
    case 30:
      if (row_ > 1) --row_;
      break;
    case 31:
      if (row_ < ScreenModel::Rows) ++row_;
      break;
    default:
      drawGlyph(ch);
  }
}

void Console::drawGlyph(std::uint8_t ch) {
  // The wrap waits for the next glyph, so filling column 80 of row 24 does not scroll by itself.
  if (column_ > ScreenModel::Columns) lineEnd();
  screen_.at(row_, column_) = Cell{ch, attr_};
  ++column_;
}

void Console::lineEnd() {
  column_ = 1;
  // Row 25 also lands here: rows 1 to 24 scroll and the cursor moves up to row 24.
  if (row_ >= kScrollBottom) {
    screen_.shiftRows(1, kScrollBottom, true, Cell{' ', attr_});
    shifts_.record({1, kScrollBottom, true});
    row_ = kScrollBottom;
  } else {
    ++row_;
  }
}

// Blanks up to the next of columns 9, 17, ..., 73, or to the end of the row.
void Console::tab() {
  // At least one blank is drawn: column 9 goes on to 17, and the waiting column 81 wraps first,
  // then stops at column 9 of the new row.
  do {
    drawGlyph(' ');
  } while (column_ <= ScreenModel::Columns && (column_ - 1) % 8 != 0);
}

}  // namespace brugnafo
