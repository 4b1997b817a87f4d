// The 80x25 text screen in memory: one CP437 byte and one colour attribute per cell.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace brugnafo {

// A DOS text attribute: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

constexpr std::uint8_t makeAttr(int foreground, int background, bool blink) {
  return static_cast<std::uint8_t>((blink ? 0x80 : 0) | ((background & 7) << 4) | (foreground & 15));
}
constexpr int attrForeground(std::uint8_t attr) { return attr & 15; }
constexpr int attrBackground(std::uint8_t attr) { return (attr >> 4) & 7; }
constexpr bool attrBlink(std::uint8_t attr) { return (attr & 0x80) != 0; }

// A one-row shift of the rows top..bottom (1-based, all columns), recorded so that a renderer
// can repeat it with the terminal's own scrolling instead of rewriting the rows.
struct RowShift {
  int top;
  int bottom;
  bool up;  // true: rows move up and `bottom` comes free; false: down, `top` comes free
  friend bool operator==(const RowShift&, const RowShift&) = default;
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

  // The shifts made since the renderer last took them, oldest first.
  const std::vector<RowShift>& pendingShifts() const { return shifts_; }
  void clearPendingShifts() { shifts_.clear(); }

 private:
  std::array<std::array<Cell, Columns>, Rows> cells_{};
  std::vector<RowShift> shifts_;
};

}  // namespace brugnafo
