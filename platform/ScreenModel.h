// The 80x25 text screen in memory: one CP437 byte and one colour attribute per cell.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brugnafo {

// A DOS text attribute: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

constexpr std::uint8_t makeAttr(int foreground, int background, bool blink) {
  return static_cast<std::uint8_t>((blink ? 0x80 : 0) | ((background & 7) << 4) |
                                   (foreground & 15));
}
constexpr int attrForeground(std::uint8_t attr) {
  return attr & 15;
}
constexpr int attrBackground(std::uint8_t attr) {
  return (attr >> 4) & 7;
}
constexpr bool attrBlink(std::uint8_t attr) {
  return (attr & 0x80) != 0;
}

// A one-row shift of the rows top..bottom (1-based, all columns), recorded by the Console so
// that a renderer can repeat it with the terminal's own scrolling instead of rewriting the rows.
struct RowShift {
  int top;
  int bottom;
  bool up;  // true: rows move up and `bottom` comes free; false: down, `top` comes free
  friend bool operator==(const RowShift&, const RowShift&) = default;
};

// The shifts made since a host last showed the screen, oldest first. A long burst is cheaper to
// redraw than to replay, so only the first kKept are kept; the cells are right either way.
class ShiftLog {
 public:
  static constexpr std::size_t kKept = 64;
  void record(RowShift shift) {
    if (shifts_.size() < kKept) shifts_.push_back(shift);
  }
  std::span<const RowShift> shifts() const { return shifts_; }
  void clear() { shifts_.clear(); }

 private:
  std::vector<RowShift> shifts_;
};

class ScreenModel {
 public:
  static constexpr int Rows = 25;
  static constexpr int Columns = 80;

  // 1-based row and column.
  Cell& at(int row, int column) { return cells_[row - 1][column - 1]; }
  const Cell& at(int row, int column) const { return cells_[row - 1][column - 1]; }

  void fill(Cell blank);
  // Shifts rows top..bottom by one row and blanks the row that comes free with `blank`.
  void shiftRows(int top, int bottom, bool up, Cell blank);

 private:
  std::array<std::array<Cell, Columns>, Rows> cells_{};
};

}  // namespace brugnafo
