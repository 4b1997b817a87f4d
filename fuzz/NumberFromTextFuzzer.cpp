// Fuzzes numberFromText: any line of a colour settings file gives a finite number or one of its
// errors.
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Besides "no crash, no undefined behaviour", each input checks properties that hold for every
// text:
// - the result is finite, and the only errors are Overflow (6) and Type mismatch (13);
// - a comma ends every number, so what follows the first comma never changes the result;
// - the input's plain decimal digits, signs, points and exponent letters, read as a decimal
//   number, give strtod's value (inside the normal double range) or Overflow (beyond it), and
//   the same again with blanks, tabs, CRs and LFs put between the characters;
// - "&H" with hexadecimal digits (at most 8) gives the digits' value, as a 16-bit two's
//   complement number when it is 65535 or less.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "platform/PlatformError.h"
#include "shell/NumberFromText.h"

namespace {

using brugnafo::ErrorCode::Overflow;
using brugnafo::ErrorCode::TypeMismatch;

// The value, or the error number raised.
struct Outcome {
  double value = 0;
  int error = 0;
  bool operator==(const Outcome& other) const {
    if (error != 0 || other.error != 0) return error == other.error;
    return std::memcmp(&value, &other.value, sizeof value) == 0;  // tells -0 from +0
  }
};

Outcome read(std::string_view text) {
  try {
    const double value = brugnafo::numberFromText(text);
    if (!std::isfinite(value)) std::abort();
    return {value, 0};
  } catch (const brugnafo::PlatformError& e) {
    if (e.code() != Overflow && e.code() != TypeMismatch) std::abort();
    return {0, e.code()};
  }
}

void checkCommaEndsTheNumber(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return;
  if (!(read(text) == read(text.substr(0, comma)))) std::abort();
}

// What strtod makes of a plain decimal number: its value, or Overflow; nothing in the subnormal
// range, where rounding to zero is allowed.
std::optional<Outcome> strtodOutcome(const std::string& plain) {
  errno = 0;
  const double value = std::strtod(plain.c_str(), nullptr);
  if (std::isinf(value)) return Outcome{0, Overflow};
  if (value != 0 && !std::isnormal(value)) return std::nullopt;
  if (errno == ERANGE && value == 0) return std::nullopt;
  return Outcome{value, 0};
}

void checkPlainDecimal(std::string_view text) {
  std::string plain;
  for (char c : text) {
    if (std::strchr("0123456789.+-eE", c) != nullptr && c != '\0') plain.push_back(c);
  }
  if (plain.size() > 60) plain.resize(60);
  static const std::regex kDecimal(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]{1,4})?)");
  if (!std::regex_match(plain, kDecimal)) return;
  const auto expected = strtodOutcome(plain);
  if (!expected) return;
  if (!(read(plain) == *expected)) std::abort();

  // The same characters with blanks between them, chosen by the input's bytes.
  static constexpr char kBlanks[] = {' ', '\t', '\r', '\n'};
  std::string spaced;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const auto choice = static_cast<std::uint8_t>(text[i % text.size()]);
    if (choice & 1) spaced.push_back(kBlanks[(choice >> 1) % 4]);
    spaced.push_back(plain[i]);
  }
  if (!(read(spaced) == *expected)) std::abort();
}

void checkHexadecimal(std::string_view text) {
  static const std::regex kHex(R"(&[Hh]([0-9A-Fa-f]{1,8}))");
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_match(text.begin(), text.end(), match, kHex)) return;
  const auto digits = std::stoull(match[1].str(), nullptr, 16);
  const double expected = digits <= 0xFFFF ? static_cast<double>(static_cast<std::int16_t>(digits))
                                           : static_cast<double>(digits);
  if (!(read(text) == Outcome{expected, 0})) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  read(text);
  checkCommaEndsTheNumber(text);
  if (size > 0) checkPlainDecimal(text);
  checkHexadecimal(text);
  return 0;
}
