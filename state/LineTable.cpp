// The line table: a text packed in place into its display lines, and where each begins.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/LineTable.h"

#include <new>
#include <utility>

#include "platform/LineScanner.h"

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

void LineTable::load(std::string bytes, const std::string& subject) {
  clear();
  // Offsets of 32 bits keep the index small; a text they cannot index finds no memory.
  if (bytes.size() > kLargestText) throw std::bad_alloc();
  std::vector<std::uint32_t> starts{0};
  LineScanner scanner(bytes, subject);
  // Each display line is moved down over the line ends and NULs before it; what the scanner
  // has still to read lies past what has been written.
  std::size_t written = 0;
  while (!scanner.atEnd()) {
    bool ended = false;
    do {
      written += scanner.readPiece(bytes.data() + written, kDisplayWidth, ended);
      starts.push_back(static_cast<std::uint32_t>(written));
    } while (!ended);
  }
  bytes.resize(written);
  text_ = std::move(bytes);
  starts_ = std::move(starts);
}

void LineTable::clear() noexcept {
  // Swapped with empty ones: assigning an empty string keeps the old one's buffer.
  std::string().swap(text_);
  std::vector<std::uint32_t>().swap(starts_);
}

std::int64_t LineTable::lineCount() const {
  return starts_.empty() ? 0 : static_cast<std::int64_t>(starts_.size() - 1) + 2;
}

std::size_t LineTable::heldBytes() const noexcept {
  return text_.capacity() + starts_.capacity() * sizeof(std::uint32_t);
}

bool LineTable::reaches(std::int64_t index) const {
  return index <= lineCount();
}

std::string LineTable::slot(std::int64_t index) const {
  const std::int64_t count = lineCount();
  if (index < 1 || index > count) return {};
  if (index == count - 1) return blankLine();
  if (index == count) return endMessage();
  const auto at = static_cast<std::size_t>(index - 1);
  return text_.substr(starts_[at], starts_[at + 1] - starts_[at]);
}

}  // namespace brugnafo
