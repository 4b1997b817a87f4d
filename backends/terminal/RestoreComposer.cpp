// Making the give-back bytes from the last scene into a fixed buffer: rows as lines, the reset.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/terminal/RestoreComposer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "backends/terminal/TerminalPen.h"
#include "backends/terminal/TerminalRestore.h"
#include "platform/Cp437.h"

namespace brugnafo {
namespace {

// A template because Bytes is a private type of RestoreComposer, which code out here cannot name;
// the constructor supplies it. Text longer than the fixed array is cut at its end, which also
// keeps the length within a byte.
template <typename Bytes>
Bytes bytesOf(std::string_view text) {
  Bytes bytes;
  const std::size_t length = std::min(text.size(), bytes.data.size());
  std::memcpy(bytes.data.data(), text.data(), length);
  bytes.length = static_cast<std::uint8_t>(length);
  return bytes;
}

// Decides where a row may be cut short. A blank on a background other than 0 still counts, so a
// coloured bar keeps its full length.
bool showsSomething(const Cell& cell) {
  const bool blankGlyph = cell.glyph == ' ' || cell.glyph == 0 || cell.glyph == 255;
  return !blankGlyph || attrBackground(cell.attr) != 0;
}

}  // namespace

// A fixed buffer being filled; what does not fit is dropped and remembered.
class RestoreComposer::Out {
 public:
  Out(char* data, std::size_t capacity) : data_(data), capacity_(capacity) {}
  void put(const char* bytes, std::size_t length) noexcept {
    // size_ stays at or below capacity_, so the subtraction cannot wrap. A piece goes in whole or
    // not at all, and full_ stays set even if a shorter piece fits later.
    if (length > capacity_ - size_) {
      full_ = true;
      return;
    }
    std::memcpy(data_ + size_, bytes, length);
    size_ += length;
  }
  void put(std::string_view text) noexcept { put(text.data(), text.size()); }
  void put(const Bytes& bytes) noexcept { put(bytes.data.data(), bytes.length); }
  void putNumber(int number) noexcept {
    char digits[12];
    // Digits fill the array from its end: 25 stores '5', then '2' before it. The loop body runs
    // once even for 0, which gives "0"; negative numbers also give "0".
    int at = sizeof digits;
    unsigned value = number < 0 ? 0u : static_cast<unsigned>(number);
    do {
      digits[--at] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && at > 0);
    put(digits + at, sizeof digits - static_cast<std::size_t>(at));
  }
  std::size_t size() const noexcept { return size_; }
  bool full() const noexcept { return full_; }

 private:
  char* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  bool full_ = false;
};

RestoreComposer::RestoreComposer(const TerminalCapabilities& capabilities)
    : altScreen_(!capabilities.enterAltScreen.empty()),
      leave_(bytesOf<Bytes>(capabilities.leaveAltScreen)),
      showCursor_(bytesOf<Bytes>(capabilities.showCursor)) {
  // One loop fills both tables, since attributes and glyph codes both span 0 to 255. The counter
  // is an int because a byte would wrap before reaching 256.
  for (int attr = 0; attr < 256; ++attr) {
    std::string pen;
    appendPenChange(capabilities.colourMode, std::nullopt, static_cast<std::uint8_t>(attr), pen);
    pens_[attr] = bytesOf<Bytes>(pen);
    std::string glyph;
    appendUtf8Glyph(glyph, static_cast<std::uint8_t>(attr));
    glyphs_[attr] = bytesOf<Bytes>(glyph);
  }
}

void RestoreComposer::setScene(const RestoreScene& scene) noexcept {
  // The new scene is copied into the slot not in use and only then made active, so a signal
  // arriving during the copy still finds the previous scene whole. hasScene_ comes last, so the
  // first scene is in place before compose looks for one.
  const int idle = 1 - active_.load();
  scenes_[idle] = scene;
  active_.store(idle);
  hasScene_.store(true);
}

std::size_t RestoreComposer::compose(char* out, std::size_t capacity) const noexcept {
  if (!hasScene_.load()) {
    Out bytes(out, capacity);
    bytes.put("\x1b[0m");
    bytes.put(showCursor_);
    return bytes.size();
  }
  return composeBest(scenes_[active_.load()], 1, out, capacity);
}

std::size_t RestoreComposer::composeStop(char* out, std::size_t capacity) const noexcept {
  if (!altScreen_) return compose(out, capacity);
  Out bytes(out, capacity);
  // No scene is consulted here, so the scrolling region is reset unconditionally.
  bytes.put("\x1b[r\x1b[0m");
  bytes.put(leave_);
  bytes.put(showCursor_);
  return bytes.size();
}

std::string RestoreComposer::composeFor(const RestoreScene& scene, int cursorRow) const {
  std::string bytes(kMaxBytes, '\0');
  // Shrinks the buffer to the bytes made; the string is empty if neither attempt fitted.
  bytes.resize(composeBest(scene, cursorRow, bytes.data(), bytes.size()));
  return bytes;
}

// In colour when that fits, else without.
std::size_t RestoreComposer::composeBest(const RestoreScene& scene, int cursorRow, char* out,
                                         std::size_t capacity) const noexcept {
  // A complete result always holds at least a reset sequence, so 0 can stand for "did not fit".
  // The second attempt starts again at the beginning of the same buffer.
  const std::size_t length = composeScene(scene, cursorRow, true, out, capacity);
  if (length != 0) return length;
  return composeScene(scene, cursorRow, false, out, capacity);
}

// The bytes for the scene; 0 when they do not fit.
std::size_t RestoreComposer::composeScene(const RestoreScene& scene, int cursorRow, bool colours,
                                          char* out, std::size_t capacity) const noexcept {
  Out bytes(out, capacity);
  const ScreenModel& screen = scene.screen;
  if (!altScreen_) {
    const int row = scene.fits ? promptRow(screen, cursorRow) : scene.rowBelowNotice;
    // The region reset must precede the move, because it sends the cursor home itself.
    bytes.put("\x1b[r\x1b[0m\x1b[");
    bytes.putNumber(std::clamp(row, 1, ScreenModel::Rows));
    bytes.put("H");
    // For row 26 the cursor goes to row 25 and this line end scrolls the screen up by one.
    if (row > ScreenModel::Rows) bytes.put("\r\n");
    bytes.put(showCursor_);
    return bytes.full() ? 0 : bytes.size();
  }
  bytes.put(scene.regionMayBeSet ? "\x1b[r\x1b[0m\x1b[H" : "\x1b[0m\x1b[H");
  bytes.put(leave_);
  const int rows = std::min(promptRow(screen, cursorRow) - 1, ScreenModel::Rows);
  const int width = std::clamp(scene.width, 0, ScreenModel::Columns);
  for (int row = 1; row <= rows; ++row) {
    // An empty row ends with last at 0 and becomes a bare line end.
    int last = width;
    while (last >= 1 && !showsSomething(screen.at(row, last))) --last;
    std::optional<std::uint8_t> pen;
    for (int column = 1; column <= last; ++column) {
      const Cell& cell = screen.at(row, column);
      // An empty pen differs from every attribute, so the first cell of a row sets its colours;
      // after that only a change does.
      if (colours && pen != cell.attr) {
        bytes.put(pens_[cell.attr]);
        pen = cell.attr;
      }
      bytes.put(glyphs_[cell.glyph]);
    }
    // Reset before the line end, so that a scroll does not fill the new row with the last cell's
    // background.
    if (pen) bytes.put("\x1b[0m");
    bytes.put("\r\n");
  }
  bytes.put(showCursor_);
  return bytes.full() ? 0 : bytes.size();
}

}  // namespace brugnafo
