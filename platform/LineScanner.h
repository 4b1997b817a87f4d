// Reads a text held in memory by the line rule, a word at a time over runs of ordinary bytes.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brugnafo {

// The line rule: a CR ends a line and takes a directly following LF with it; any other LF is a
// character of the line, and so is one CR right after such an LF (or a run of them); NULs are
// dropped; the end of the text or a Ctrl-Z ends the line, and nothing after a Ctrl-Z is read.
class LineScanner {
 public:
  static constexpr std::size_t kLongestLine = 32766;

  // Reads `bytes`, which must outlive the scanner; `subject` names the text in error reports.
  LineScanner(std::string_view bytes, std::string subject);

  // At the start of an input line: true when the next byte is the end or a Ctrl-Z.
  bool atEnd() const;
  // Copies up to `most` characters of the current input line to `out` and returns how many.
  // `ended` tells whether the line ended there, its line end taken; false when the line goes on
  // with at least one more character. `out` may point into the bytes being read, before the
  // point reached, so a text can be packed in place. A line longer than kLongestLine raises
  // error 14.
  std::size_t readPiece(char* out, std::size_t most, bool& ended);
  // The next input line whole, without its line end.
  std::string readLine();

 private:
  int peekByte() const;  // the byte at the point reached, -1 at the end
  void skipNuls();
  void takeLineEnd();  // a CR that ends the line, with its LF
  void count(std::size_t characters);

  std::string_view bytes_;
  std::string subject_;
  std::size_t offset_ = 0;
  std::size_t charsInLine_ = 0;  // characters of the current input line taken so far
  bool afterLineFeed_ = false;   // the last character taken was an ordinary line feed
};

// The first byte of p[0..n) that the line rule treats specially (NUL, LF, CR, Ctrl-Z), or n.
std::size_t findSpecialByte(const unsigned char* p, std::size_t n);
// The first byte of p[0..n) that is not NUL, or n.
std::size_t findNonNul(const unsigned char* p, std::size_t n);

}  // namespace brugnafo
