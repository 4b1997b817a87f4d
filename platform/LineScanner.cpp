// The line rule over a byte source: runs of ordinary bytes and of NULs are found a word at a time.
#include "platform/LineScanner.h"

#include <algorithm>
#include <cstring>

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
    if (zeroByteIn(v) | zeroByteIn(v ^ (kOnes * kLineFeed)) |
        zeroByteIn(v ^ (kOnes * kCarriageReturn)) | zeroByteIn(v ^ (kOnes * kCtrlZ))) {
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

// The buffer starts a cache line into its allocation: the kernel copies from the page cache into
// a page-aligned buffer several times slower on some machines.
constexpr std::size_t kBufferSkew = 64;

LineScanner::LineScanner(TextBytes& bytes)
    : bytes_(bytes),
      buffer_(kBufferSize + kBufferSkew),
      data_(buffer_.data() + kBufferSkew),
      end_(bytes.end()) {}

void LineScanner::seek(const LinePoint& point) {
  point_ = point;
  noteEnd();
}

// Bytes read before the text was found shorter are never used past its new end.
void LineScanner::noteEnd() {
  end_ = std::min(end_, bytes_.end());
  bufferEnd_ = std::min(bufferStart_ + bufferLength_, end_);
}

// The buffered bytes from the offset on; refills the buffer when the offset has left it. Null
// at the end of the text and inside a hole (holeEnd_ then tells where the hole ends).
const unsigned char* LineScanner::bufferAt(std::size_t& available) {
  const std::uint64_t offset = point_.offset;
  if (offset >= bufferStart_ && offset < bufferEnd_) {
    available = static_cast<std::size_t>(bufferEnd_ - offset);
    return data_ + (offset - bufferStart_);
  }
  available = 0;
  if (offset >= end_ || inHole()) return nullptr;
  const std::uint64_t data = bytes_.dataFrom(offset);
  if (data > offset) {
    holeStart_ = offset;
    holeEnd_ = data;
    noteEnd();
    return nullptr;
  }
  // Reads grow from a small first one as reading goes straight on, so a text's first page
  // touches little more memory than a small text's does.
  const bool straightOn = offset == bufferStart_ + bufferLength_ && bufferLength_ > 0;
  readSize_ = straightOn ? std::min(2 * readSize_, kBufferSize) : kFirstReadSize;
  bufferStart_ = offset;
  bufferLength_ = bytes_.readAt(offset, data_, readSize_);
  noteEnd();
  if (offset >= bufferEnd_) return nullptr;
  available = static_cast<std::size_t>(bufferEnd_ - offset);
  return data_ + (offset - bufferStart_);
}

int LineScanner::peekByte() {
  std::size_t available = 0;
  const unsigned char* p = bufferAt(available);
  if (p != nullptr) return *p;
  return inHole() ? 0 : -1;
}

void LineScanner::skipNuls() {
  for (;;) {
    std::size_t available = 0;
    const unsigned char* p = bufferAt(available);
    if (p == nullptr) {
      if (!inHole()) return;  // the end of the text
      point_.offset = holeEnd_;
      continue;
    }
    const std::size_t run = findNonNul(p, available);
    point_.offset += run;
    if (run < available) return;
  }
}

void LineScanner::takeLineEnd() {
  ++point_.offset;
  if (peekByte() == kLineFeed) ++point_.offset;
  point_.charsInLine = 0;
  point_.afterLineFeed = false;
}

void LineScanner::count(std::size_t characters) {
  point_.charsInLine += static_cast<std::uint32_t>(characters);
  if (point_.charsInLine > kLongestLine)
    raisePlatformError(ErrorCode::OutOfStringSpace, "readLine", bytes_.subject());
}

bool LineScanner::atEnd() {
  const int next = peekByte();
  return next < 0 || next == kCtrlZ;
}

bool LineScanner::readPiece(std::string* out, std::size_t most) {
  std::size_t taken = 0;
  for (;;) {
    if (taken == most) {
      // The piece is full: it ends the line only when the line end comes next.
      skipNuls();
      const int next = peekByte();
      if (next < 0 || next == kCtrlZ) break;
      if (next == kCarriageReturn && !point_.afterLineFeed) {
        takeLineEnd();
        return true;
      }
      return false;
    }
    std::size_t available = 0;
    const unsigned char* p = bufferAt(available);
    if (p == nullptr) {
      if (!inHole()) break;  // the end of the text
      point_.offset = holeEnd_;
      continue;
    }
    const unsigned char b = *p;
    if (b == kCtrlZ) break;
    if (b == 0) {
      skipNuls();
      continue;
    }
    if (b == kCarriageReturn && !point_.afterLineFeed) {
      takeLineEnd();
      return true;
    }
    std::size_t run = 1;  // an ordinary LF, or a CR right after one
    if (b != kLineFeed && b != kCarriageReturn) {
      run = findSpecialByte(p, std::min(available, most - taken));
    }
    if (out != nullptr) out->append(reinterpret_cast<const char*>(p), run);
    point_.offset += run;
    point_.afterLineFeed = b == kLineFeed;
    taken += run;
    count(run);
  }
  // The end of the text or a Ctrl-Z ends the line; the Ctrl-Z stays unread.
  point_.charsInLine = 0;
  point_.afterLineFeed = false;
  return true;
}

}  // namespace brugnafo
