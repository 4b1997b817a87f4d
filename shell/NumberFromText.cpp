// numberFromText: decimal numbers with blanks ignored, "&H"/"&O"/"&" integers, type characters.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/NumberFromText.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/PlatformError.h"

namespace brugnafo {
namespace {

constexpr const char* kWhere = "numberFromText";
constexpr long kExponentCap = 100000;  // far past the double range either way

// Walks the text one character at a time.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  bool atEnd() const { return position_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[position_]; }
  void advance() { ++position_; }
  // Inside a decimal number blanks, tabs, CR and LF are ignored.
  void skipDecimalBlanks() {
    while (!atEnd() && isDecimalBlank(peek())) advance();
  }
  void skipLeadingBlanks() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n')) advance();
  }

 private:
  static bool isDecimalBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  std::string_view text_;
  std::size_t position_ = 0;
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int digitValue(char c, int base) {
  int value = -1;
  if (isDigit(c)) value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value >= 0 && value < base ? value : -1;
}

bool isTypeCharacter(char c) {
  return c == '!' || c == '#' || c == '%' || c == '&';
}

// A "%" allows the 16-bit signed range, a "&" the 32-bit one; "!" and "#" allow anything.
void checkTypeRange(char type, double value) {
  const bool outside = (type == '%' && (value < -32768.0 || value > 32767.0)) ||
                       (type == '&' && (value < -2147483648.0 || value > 2147483647.0));
  if (outside) raisePlatformError(ErrorCode::Overflow, kWhere);
}

// "&H", "&O" or "&" followed by digits; the scanner stands after the "&". No blank is skipped.
double basedNumber(Scanner& in) {
  int base = 8;
  if (in.peek() == 'H' || in.peek() == 'h') {
    base = 16;
    in.advance();
  } else if (in.peek() == 'O' || in.peek() == 'o') {
    in.advance();
  }
  std::uint64_t value = 0;
  for (int digit; (digit = digitValue(in.peek(), base)) >= 0; in.advance()) {
    value = value * base + digit;
    if (value > 0xFFFFFFFFu) raisePlatformError(ErrorCode::Overflow, kWhere);
  }
  if (in.peek() == '&') {
    checkTypeRange('&', static_cast<double>(value));
    return static_cast<double>(value);
  }
  const double result = value <= 0xFFFF ? static_cast<double>(static_cast<std::int16_t>(value))
                                        : static_cast<double>(value);
  if (isTypeCharacter(in.peek())) checkTypeRange(in.peek(), result);
  return result;
}

// The digits of a decimal number gathered without blanks, ready for strtod.
struct DecimalParts {
  bool negative = false;
  std::string mantissa;   // digits with at most one '.'
  int integerDigits = 0;  // significant digits before the point
  int fractionZeros = 0;  // zeros after the point before the first significant digit
  bool sawDigit = false;
  bool sawSignificant = false;
  bool sawPoint = false;
  bool sawExponent = false;
  long exponent = 0;
};

void addDigit(DecimalParts& parts, char digit) {
  parts.mantissa.push_back(digit);
  parts.sawDigit = true;
  if (digit != '0') parts.sawSignificant = true;
  if (!parts.sawPoint && parts.sawSignificant) ++parts.integerDigits;
  if (parts.sawPoint && !parts.sawSignificant) ++parts.fractionZeros;
}

void readMantissa(Scanner& in, DecimalParts& parts) {
  for (;; in.skipDecimalBlanks()) {
    const char c = in.peek();
    if (isDigit(c)) {
      addDigit(parts, c);
    } else if (c == '.' && !parts.sawPoint) {
      parts.mantissa.push_back('.');
      parts.sawPoint = true;
    } else {
      return;
    }
    in.advance();
  }
}

// An exponent letter with no digits after it counts as exponent 0.
void readExponent(Scanner& in, DecimalParts& parts) {
  const char letter = in.peek();
  if (letter != 'E' && letter != 'e' && letter != 'D' && letter != 'd') return;
  parts.sawExponent = true;
  in.advance();
  in.skipDecimalBlanks();
  bool negative = false;
  if (in.peek() == '+' || in.peek() == '-') {
    negative = in.peek() == '-';
    in.advance();
    in.skipDecimalBlanks();
  }
  long exponent = 0;
  for (; isDigit(in.peek()); in.advance(), in.skipDecimalBlanks()) {
    if (exponent < kExponentCap) exponent = exponent * 10 + (in.peek() - '0');
  }
  parts.exponent = negative ? -exponent : exponent;
}

double decimalValue(const DecimalParts& parts) {
  const std::string text = parts.mantissa + "e" + std::to_string(parts.exponent);
  // strtod reads '.' as the point: the reader never changes the C locale it starts in.
  errno = 0;
  double value = std::strtod(text.c_str(), nullptr);
  const bool outOfRange = errno == ERANGE && (std::isinf(value) || value == 0);
  if (outOfRange) {
    // Too large or too small for a double: the decimal order of magnitude tells which.
    const long magnitude = parts.integerDigits > 0 ? parts.integerDigits + parts.exponent
                                                   : parts.exponent - parts.fractionZeros;
    if (parts.sawSignificant && magnitude > 0) raisePlatformError(ErrorCode::Overflow, kWhere);
    value = 0;
  }
  return parts.negative ? -value : value;
}

double decimalNumber(Scanner& in) {
  DecimalParts parts;
  in.skipDecimalBlanks();
  if (in.peek() == '+' || in.peek() == '-') {
    parts.negative = in.peek() == '-';
    in.advance();
    in.skipDecimalBlanks();
  }
  readMantissa(in, parts);
  if (!parts.sawDigit) return 0.0;
  readExponent(in, parts);
  const double value = decimalValue(parts);
  in.skipDecimalBlanks();
  const char type = in.peek();
  if ((type == '%' || type == '&') && (parts.sawPoint || parts.sawExponent)) {
    raisePlatformError(ErrorCode::TypeMismatch, kWhere);
  }
  if (isTypeCharacter(type)) checkTypeRange(type, value);
  return value;
}

}  // namespace

double numberFromText(std::string_view text) {
  Scanner in(text);
  in.skipLeadingBlanks();
  if (in.peek() == '&') {
    in.advance();
    return basedNumber(in);
  }
  return decimalNumber(in);
}

}  // namespace brugnafo
