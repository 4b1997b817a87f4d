// The line rule over a text in memory: runs of ordinary and of NUL bytes found a word at a time.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/LineScanner.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/PlatformError.h"

namespace brugnafo {
namespace {

constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kCtrlZ = 0x1A;
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Non-zero exactly when one of the eight bytes of v is zero.
constexpr std::uint64_t zeroByteIn(std::uint64_t v) {
  return (v - kOnes) & ~v & kHighBits;
}

// Non-zero exactly when one of the eight bytes of v is below `n` (at most 128).
constexpr std::uint64_t byteBelowIn(std::uint64_t v, unsigned n) {
  return (v - kOnes * n) & ~v & kHighBits;
}

// Every byte the line rule treats specially lies below this one, and text rarely does.
constexpr unsigned kAboveSpecial = kCtrlZ + 1;

bool isSpecial(unsigned char b) {
  return b == 0 || b == kLineFeed || b == kCarriageReturn || b == kCtrlZ;
}

std::uint64_t word(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

std::size_t findSpecialByte(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t v = word(p + i);
    // A word with a low byte (a tab, say) is looked at more closely.
    if (byteBelowIn(v, kAboveSpecial) &&
        (zeroByteIn(v) | zeroByteIn(v ^ (kOnes * kLineFeed)) |
         zeroByteIn(v ^ (kOnes * kCarriageReturn)) | zeroByteIn(v ^ (kOnes * kCtrlZ)))) {
      break;
    }
  }
  for (; i < n; ++i) {
    if (isSpecial(p[i])) return i;
  }
  return n;
}

std::size_t findNonNul(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    if (word(p + i) | word(p + i + 8) | word(p + i + 16) | word(p + i + 24)) break;
  }
  for (; i < n; ++i) {
    if (p[i] != 0) return i;
  }
  return n;
}

LineScanner::LineScanner(std::string_view bytes, std::string subject)
    : bytes_(bytes), subject_(std::move(subject)) {}

int LineScanner::peekByte() const {
  return offset_ < bytes_.size() ? static_cast<unsigned char>(bytes_[offset_]) : -1;
}

void LineScanner::skipNuls() {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data());
  offset_ += findNonNul(p + offset_, bytes_.size() - offset_);
}

void LineScanner::takeLineEnd() {
  ++offset_;
  if (peekByte() == kLineFeed) ++offset_;
  charsInLine_ = 0;
  afterLineFeed_ = false;
}

void LineScanner::count(std::size_t characters) {
  charsInLine_ += characters;
  if (charsInLine_ > kLongestLine)
    raisePlatformError(ErrorCode::OutOfStringSpace, "readLine", subject_);
}

bool LineScanner::atEnd() const {
  const int next = peekByte();
  return next < 0 || next == kCtrlZ;
}

std::size_t LineScanner::readPiece(char* out, std::size_t most, bool& ended) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data());
  std::size_t taken = 0;
  ended = true;
  for (;;) {
    if (taken == most) {
      // The piece is full: it ends the line only when the line end comes next.
      skipNuls();
      const int next = peekByte();
      if (next < 0 || next == kCtrlZ) break;
      if (next == kCarriageReturn && !afterLineFeed_) {
        takeLineEnd();
        return taken;
      }
      ended = false;
      return taken;
    }
    if (offset_ >= bytes_.size()) break;  // the end of the text
    const unsigned char b = p[offset_];
    if (b == kCtrlZ) break;
    if (b == 0) {
      skipNuls();
      continue;
    }
    if (b == kCarriageReturn && !afterLineFeed_) {
      takeLineEnd();
      return taken;
    }
    std::size_t run = 1;  // an ordinary LF, or a CR right after one
    if (b != kLineFeed && b != kCarriageReturn) {
      run = findSpecialByte(p + offset_, std::min(bytes_.size() - offset_, most - taken));
    }
    count(run);
    // The bytes may be moved down within the text itself: memmove allows the overlap.
    std::memmove(out + taken, p + offset_, run);
    offset_ += run;
    afterLineFeed_ = b == kLineFeed;
    taken += run;
  }
  // The end of the text or a Ctrl-Z ends the line; the Ctrl-Z stays unread.
  charsInLine_ = 0;
  afterLineFeed_ = false;
  return taken;
}

std::string LineScanner::readLine() {
  // No line is longer than the bytes left, and one character past the longest raises the error.
  std::string line(std::min(bytes_.size() - offset_, kLongestLine + 1), '\0');
  bool ended = false;
  line.resize(readPiece(line.data(), line.size(), ended));
  return line;
}

}  // namespace brugnafo
