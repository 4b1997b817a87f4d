// The line table: an index of block starts extended as reading goes on, and a few cached blocks.
#include "state/LineTable.h"

#include <algorithm>

namespace brugnafo {
namespace {

const std::string& blankLine() {
  static const std::string text(72, ' ');
  return text;
}

const std::string& endMessage() {
  static const std::string text = "**--> Hai raggiunto la fine del file <--**";
  return text;
}

}  // namespace

LineTable::LineTable() = default;
LineTable::~LineTable() = default;

void LineTable::open(std::unique_ptr<TextBytes> bytes) {
  clear();
  bytes_ = std::move(bytes);
  scanner_ = std::make_unique<LineScanner>(*bytes_);
  blockStarts_.push_back(LinePoint{});
  knownEnd_ = bytes_->end();
}

void LineTable::clear() noexcept {
  scanner_.reset();
  bytes_.reset();
  blockStarts_.clear();
  blockStarts_.shrink_to_fit();
  textLines_.reset();
  cache_.clear();
  cache_.shrink_to_fit();
}

LineTable::Block* LineTable::cachedBlock(std::int64_t index) {
  for (Block& b : cache_) {
    if (b.index == index) {
      b.lastUse = ++uses_;
      return &b;
    }
  }
  return nullptr;
}

// Reads the display lines of block `index`, whose start is known, and records where the next
// block starts or, when the text ends inside it, how many display lines the text has.
LineTable::Block& LineTable::readBlock(std::int64_t index) {
  std::erase_if(cache_, [&](const Block& b) { return b.index == index; });
  Block fresh;
  fresh.index = index;
  fresh.ends.reserve(kBlockLines);
  fresh.text.reserve(kBlockLines * kDisplayWidth);
  scanner_->seek(blockStarts_[static_cast<std::size_t>(index)]);
  while (static_cast<std::int64_t>(fresh.lineCount()) < kBlockLines) {
    if (scanner_->point().charsInLine == 0 && scanner_->atEnd()) break;
    scanner_->readPiece(&fresh.text, kDisplayWidth);
    fresh.ends.push_back(static_cast<std::uint32_t>(fresh.text.size()));
  }
  fresh.end = scanner_->point().offset;
  const auto count = static_cast<std::int64_t>(fresh.lineCount());
  const auto next = static_cast<std::size_t>(index + 1);
  const bool nextKnown = blockStarts_.size() > next;
  if (count < kBlockLines || !nextKnown || blockStarts_[next].offset != fresh.end) {
    // The text ends here, or reading goes on further than before, or the bytes were changed in
    // place: what was known past this block no longer holds.
    blockStarts_.resize(next);
    std::erase_if(cache_, [&](const Block& b) { return b.index > index; });
    textLines_.reset();
    if (count < kBlockLines) {
      textLines_ = index * kBlockLines + count;
    } else {
      blockStarts_.push_back(scanner_->point());
    }
  }
  fresh.lastUse = ++uses_;
  if (cache_.size() < kCachedBlocks) {
    cache_.push_back(std::move(fresh));
    return cache_.back();
  }
  Block& oldest =
      *std::min_element(cache_.begin(), cache_.end(),
                        [](const Block& a, const Block& b) { return a.lastUse < b.lastUse; });
  oldest = std::move(fresh);
  return oldest;
}

// A text found shorter than before ends where it now ends: what was read past that point is
// forgotten and the block that holds the new end is read again.
void LineTable::noticeShorterText() {
  const std::uint64_t end = bytes_->end();
  if (end >= knownEnd_) return;
  knownEnd_ = end;
  while (blockStarts_.size() > 1 && blockStarts_.back().offset >= end) blockStarts_.pop_back();
  const auto lastStart = static_cast<std::int64_t>(blockStarts_.size()) - 1;
  std::erase_if(cache_, [&](const Block& b) { return b.index >= lastStart || b.end > end; });
  textLines_.reset();
}

const LineTable::Block* LineTable::block(std::int64_t index) {
  for (;;) {
    const std::uint64_t endBefore = knownEnd_;
    while (static_cast<std::int64_t>(blockStarts_.size()) <= index && !textLines_) {
      readBlock(static_cast<std::int64_t>(blockStarts_.size()) - 1);
      noticeShorterText();
    }
    if (static_cast<std::int64_t>(blockStarts_.size()) <= index) return nullptr;
    Block* found = cachedBlock(index);
    if (found == nullptr) {
      found = &readBlock(index);
      noticeShorterText();
    }
    if (knownEnd_ == endBefore) return found;
  }
}

std::optional<std::string_view> LineTable::textLine(std::int64_t line) {
  if (bytes_ == nullptr || line < 1) return std::nullopt;
  const Block* b = block((line - 1) / kBlockLines);
  const auto at = static_cast<std::size_t>((line - 1) % kBlockLines);
  if (b == nullptr || at >= b->lineCount()) return std::nullopt;
  return b->line(at);
}

std::string LineTable::slot(std::int64_t index) {
  if (bytes_ == nullptr || index < 1) return {};
  bytes_->refreshEnd();
  noticeShorterText();
  if (const auto line = textLine(index)) return std::string(*line);
  // The text ends before this slot, so its length is known now.
  if (textLines_ && index == *textLines_ + 1) return blankLine();
  if (textLines_ && index == *textLines_ + 2) return endMessage();
  return {};
}

bool LineTable::reaches(std::int64_t index) {
  if (bytes_ == nullptr) return index < 1;
  if (index < 1) return true;
  bytes_->refreshEnd();
  noticeShorterText();
  if (textLine(index)) return true;
  return textLines_ && index <= *textLines_ + 2;
}

std::int64_t LineTable::lineCount() {
  if (bytes_ == nullptr) return 0;
  bytes_->refreshEnd();
  noticeShorterText();
  while (!textLines_) block(static_cast<std::int64_t>(blockStarts_.size()));
  return *textLines_ + 2;
}

}  // namespace brugnafo
