// The display lines of the text being viewed, held in memory as the text was read.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brugnafo {

// Slots 1, 2, ... hold the text's display lines (its input lines cut at 80 characters) in file
// order, then a line of 72 blanks and the end message; every other slot is empty. The display
// lines lie one after another in the text's own bytes, packed in place (line ends and NULs
// taken out), with one array of where each begins.
class LineTable {
 public:
  static constexpr int kDisplayWidth = 80;
  // The longest text the table indexes (its offsets are of 32 bits).
  static constexpr std::uint64_t kLargestText = 0xFFFFFFFFu;

  // Takes the whole text `bytes` by the line rule as the table's text, in place of any before;
  // `subject` names it in error reports. A line too long raises error 14 and leaves the table
  // empty; a text too large for memory throws std::bad_alloc, as any allocation does.
  void load(std::string bytes, const std::string& subject);
  // Empties the table and lets go of its text.
  void clear() noexcept;

  // The slot's text; empty outside slots 1 to lineCount().
  std::string slot(std::int64_t index) const;
  // Whether slot `index` is filled or below slot 1, that is index <= lineCount().
  bool reaches(std::int64_t index) const;
  // The number of filled slots, the two end lines included (0 with no text).
  std::int64_t lineCount() const;
  // The bytes held for the text and its offsets, room not yet used included.
  std::size_t heldBytes() const noexcept;

 private:
  std::string text_;                   // the display lines one after another
  std::vector<std::uint32_t> starts_;  // [k]: where display line k + 1 starts; then the end
};

}  // namespace brugnafo
