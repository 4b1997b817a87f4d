// Reads a text by the line rule, in bulk over a read buffer, from any point saved before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/TextBytes.h"

namespace brugnafo {

// Where reading stands: the byte offset and what the line rule needs to go on from there.
struct LinePoint {
  std::uint64_t offset = 0;
  std::uint32_t charsInLine = 0;  // characters of the current input line before this point
  bool afterLineFeed = false;     // the last character taken was an ordinary line feed
};

// The line rule: a CR ends a line and takes a directly following LF with it; any other LF is a
// character of the line, and so is one CR right after such an LF (or a run of them); NULs are
// dropped; the end of the text or a Ctrl-Z ends the line, and nothing after a Ctrl-Z is read.
class LineScanner {
 public:
  static constexpr std::size_t kLongestLine = 32766;
  static constexpr std::size_t kBufferSize = 128 * 1024;
  static constexpr std::size_t kFirstReadSize = 16 * 1024;

  explicit LineScanner(TextBytes& bytes);

  void seek(const LinePoint& point);
  const LinePoint& point() const { return point_; }

  // At the start of an input line: true when the next byte is the end or a Ctrl-Z.
  bool atEnd();
  // Takes up to `most` characters of the current input line, appending them to `out` unless it
  // is null. True when the line ended here, its line end taken; false when the line goes on
  // with at least one more character. A line longer than kLongestLine raises error 14.
  bool readPiece(std::string* out, std::size_t most);

 private:
  const unsigned char* bufferAt(std::size_t& available);  // bytes from the offset on, or null
  int peekByte();                                         // the raw byte there, -1 at the end
  void skipNuls();
  void takeLineEnd();  // a CR that ends the line, with its LF
  void count(std::size_t characters);
  void noteEnd();
  bool inHole() const {
    return point_.offset >= holeStart_ && point_.offset < holeEnd_ && holeEnd_ <= end_;
  }

  TextBytes& bytes_;
  LinePoint point_;
  std::vector<unsigned char> buffer_;
  unsigned char* data_;  // where the read bytes go, inside buffer_
  std::uint64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
  std::size_t readSize_ = kFirstReadSize;
  std::uint64_t end_;            // where the text ends, as last looked at
  std::uint64_t bufferEnd_ = 0;  // the end of the usable buffered bytes
  std::uint64_t holeStart_ = 0;  // a hole found last, [holeStart_, holeEnd_), reads as NULs
  std::uint64_t holeEnd_ = 0;
};

// The first byte of p[0..n) that the line rule treats specially (NUL, LF, CR, Ctrl-Z), or n.
std::size_t findSpecialByte(const unsigned char* p, std::size_t n);
// The first byte of p[0..n) that is not NUL, or n.
std::size_t findNonNul(const unsigned char* p, std::size_t n);

}  // namespace brugnafo
