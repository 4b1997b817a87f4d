// The display lines of the text being viewed, read from the text as they are needed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LineScanner.h"
#include "platform/TextBytes.h"

namespace brugnafo {

// Slots 1, 2, ... hold the text's display lines (its input lines cut at 80 characters) in file
// order, then a line of 72 blanks and the end message; every other slot is empty. The table
// keeps where every 64th display line starts and the lines of the 32 blocks of 64 read last, so
// its memory hardly grows with the text and a slot near the last ones read costs no reading.
class LineTable {
 public:
  static constexpr int kDisplayWidth = 80;
  static constexpr std::int64_t kBlockLines = 64;
  static constexpr std::size_t kCachedBlocks = 32;

  LineTable();
  ~LineTable();
  LineTable(const LineTable&) = delete;
  LineTable& operator=(const LineTable&) = delete;

  // Starts on a new text, read from `bytes` from here on.
  void open(std::unique_ptr<TextBytes> bytes);
  // Empties the table and lets go of its text.
  void clear() noexcept;

  // The slot's text; empty outside slots 1 to lineCount().
  std::string slot(std::int64_t index);
  // Whether slot `index` is filled, that is lineCount() >= index; reads the text only as far
  // as that needs.
  bool reaches(std::int64_t index);
  // The number of filled slots, the two end lines included (0 with no text); reads the whole
  // text.
  std::int64_t lineCount();

 private:
  struct Block {
    std::int64_t index = 0;
    std::string text;                 // its lines one after the other
    std::vector<std::uint32_t> ends;  // where each line ends in text
    std::size_t lineCount() const { return ends.size(); }
    std::string_view line(std::size_t at) const {
      const std::uint32_t from = at == 0 ? 0 : ends[at - 1];
      return std::string_view(text).substr(from, ends[at] - from);
    }
    std::uint64_t end = 0;  // the offset after its last line
    std::uint64_t lastUse = 0;
  };

  std::optional<std::string_view> textLine(std::int64_t line);
  const Block* block(std::int64_t index);
  Block& readBlock(std::int64_t index);
  Block* cachedBlock(std::int64_t index);
  void noticeShorterText();

  std::unique_ptr<TextBytes> bytes_;
  std::unique_ptr<LineScanner> scanner_;
  std::vector<LinePoint> blockStarts_;     // [k]: where display line k * kBlockLines + 1 starts
  std::optional<std::int64_t> textLines_;  // the text's own display lines, once its end was read
  std::vector<Block> cache_;
  std::uint64_t uses_ = 0;
  std::uint64_t knownEnd_ = 0;
};

}  // namespace brugnafo
