// numberFromText: decimal and "&" forms, blanks inside numbers, type characters and the errors.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "platform/PlatformError.h"
#include "shell/NumberFromText.h"

namespace brugnafo {
namespace {

struct ValueCase {
  std::string text;
  double expected;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class NumberValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(NumberValueTest, ReadsTheNumberAtTheStart) {
  const auto& [text, expected] = GetParam();
  EXPECT_DOUBLE_EQ(numberFromText(text), expected) << '"' << text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberValueTest,
    ::testing::Values(
        // No number at the start: 0.
        ValueCase{"", 0}, ValueCase{"   ", 0}, ValueCase{"abc", 0}, ValueCase{"x7", 0},
        ValueCase{"-", 0}, ValueCase{".", 0}, ValueCase{"E5", 0}, ValueCase{"+-5", 0},
        ValueCase{"--5", 0}, ValueCase{",5", 0}, ValueCase{"%", 0},
        // Plain decimals, leading blanks, tabs and line feeds skipped.
        ValueCase{"7", 7}, ValueCase{"  7", 7}, ValueCase{"\t\t14", 14}, ValueCase{"\n\n3", 3},
        ValueCase{"-7", -7}, ValueCase{"+7", 7}, ValueCase{"- 0", 0}, ValueCase{"007", 7},
        // Blanks, tabs, CR and LF inside a decimal are ignored.
        ValueCase{"7 8", 78}, ValueCase{"1\t4", 14}, ValueCase{"1\r4", 14}, ValueCase{"1\n14", 114},
        ValueCase{"- 1 2 . 5", -12.5}, ValueCase{"\r9", 9}, ValueCase{"1 E 1", 10},
        ValueCase{"1E 1 2", 1e12},
        // The decimal point anywhere, at most once.
        ValueCase{"7.5", 7.5}, ValueCase{".5", 0.5}, ValueCase{"5.", 5}, ValueCase{"-.25", -0.25},
        ValueCase{"1.2.3", 1.2}, ValueCase{"0.1", 0.1},
        // Exponents: E or D in either case; no digits means exponent 0.
        ValueCase{"1E1", 10}, ValueCase{"2D0", 2}, ValueCase{"1e2", 100}, ValueCase{"5d-1", 0.5},
        ValueCase{"1.5E+1", 15}, ValueCase{"1E", 1}, ValueCase{"3E+", 3}, ValueCase{"3D-", 3},
        ValueCase{"1E5.5", 1e5}, ValueCase{"1E5E3", 1e5}, ValueCase{"2E-1-1", 0.2},
        ValueCase{"1E308", 1e308}, ValueCase{"1.7976931348623157E308", DBL_MAX},
        ValueCase{"1E-400", 0}, ValueCase{"0." + std::string(1000, '0') + "1E600", 0},
        ValueCase{"0." + std::string(300, '0') + "1E600", 1e299}, ValueCase{"0E99999", 0},
        ValueCase{"0.000E400", 0},
        // The number ends at the first character that cannot continue it.
        ValueCase{"3,5", 3}, ValueCase{"12abc", 12}, ValueCase{"4-2", 4}, ValueCase{"9+1", 9},
        ValueCase{"8x", 8}, ValueCase{"6F", 6},
        // Type characters do not change the value; whatever follows is ignored.
        ValueCase{"5!", 5}, ValueCase{"5#", 5}, ValueCase{"5%", 5}, ValueCase{"5&", 5},
        ValueCase{"1.5!", 1.5}, ValueCase{"2.5#", 2.5}, ValueCase{"1E1!", 10}, ValueCase{"5 %", 5},
        ValueCase{"5%7", 5}, ValueCase{"-32768%", -32768}, ValueCase{"32767%", 32767},
        ValueCase{"2147483647&", 2147483647.0}, ValueCase{"-2147483648&", -2147483648.0},
        ValueCase{"40000!", 40000},
        // Hexadecimal and octal, 16-bit two's complement up to 65535.
        ValueCase{"&HF", 15}, ValueCase{"&hf", 15}, ValueCase{"&H0f", 15}, ValueCase{"&17", 15},
        ValueCase{"&O17", 15}, ValueCase{"&o17", 15}, ValueCase{"  &HF", 15},
        ValueCase{"\n&HF", 15}, ValueCase{"&HFFFF", -1}, ValueCase{"&H8000", -32768},
        ValueCase{"&H7FFF", 32767}, ValueCase{"&177777", -1}, ValueCase{"&H10000", 65536},
        ValueCase{"&HFFFFFFFF", 4294967295.0}, ValueCase{"&H00000000000F", 15},
        ValueCase{"&HFG", 15}, ValueCase{"&18", 1}, ValueCase{"&HF F", 15},
        // With the "&" type character the value is kept as it is.
        ValueCase{"&HFFFF&", 65535}, ValueCase{"&H7FFFFFFF&", 2147483647.0},
        ValueCase{"&HFFFF%", -1}, ValueCase{"&HF!", 15}, ValueCase{"&HF#", 15},
        // An "&" form without digits of its base gives 0; no blank is skipped after "&".
        ValueCase{"&", 0}, ValueCase{"&H", 0}, ValueCase{"&O", 0}, ValueCase{"&8", 0},
        ValueCase{"&O9", 0}, ValueCase{"&Hz", 0}, ValueCase{"& H10", 0}, ValueCase{"&H 1", 0},
        ValueCase{"&X1", 0}));

TEST(NumberFromTextTest, TextsWithoutDigitsGivePlusZero) {
  for (const char* text : {"", "-", "- ", "-.", "-E5", "&H", "-abc"}) {
    const double value = numberFromText(text);
    EXPECT_EQ(value, 0) << text;
    EXPECT_FALSE(std::signbit(value)) << text;
  }
}

struct ErrorCase {
  std::string text;
  int code;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class NumberErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(NumberErrorTest, StopsWithThePlatformError) {
  const auto& [text, code] = GetParam();
  try {
    numberFromText(text);
    ADD_FAILURE() << '"' << text << "\" gave no error";
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.code(), code) << '"' << text << '"';
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberErrorTest,
    ::testing::Values(
        // Beyond the double-precision range.
        ErrorCase{"1E309", ErrorCode::Overflow}, ErrorCase{"-1E309", ErrorCode::Overflow},
        ErrorCase{"1D400", ErrorCode::Overflow}, ErrorCase{"0.001E312", ErrorCode::Overflow},
        ErrorCase{std::string(400, '9'), ErrorCode::Overflow},
        ErrorCase{"0." + std::string(300, '0') + "1E700", ErrorCode::Overflow},
        ErrorCase{"1E99999999999999999999", ErrorCode::Overflow},
        // "%" and "&" outside their integer ranges.
        ErrorCase{"32768%", ErrorCode::Overflow}, ErrorCase{"-32769%", ErrorCode::Overflow},
        ErrorCase{"2147483648&", ErrorCode::Overflow},
        ErrorCase{"-2147483649&", ErrorCode::Overflow}, ErrorCase{"&H10000%", ErrorCode::Overflow},
        ErrorCase{"&HFFFFFFFF&", ErrorCode::Overflow},
        ErrorCase{"&H80000000&", ErrorCode::Overflow},
        // An "&" form beyond 32 bits.
        ErrorCase{"&H100000000", ErrorCode::Overflow},
        ErrorCase{"&O40000000000", ErrorCode::Overflow},
        // "%" or "&" after a decimal point or an exponent.
        ErrorCase{"1.5%", ErrorCode::TypeMismatch}, ErrorCase{"1.0&", ErrorCode::TypeMismatch},
        ErrorCase{"5.%", ErrorCode::TypeMismatch}, ErrorCase{"1E2%", ErrorCode::TypeMismatch},
        ErrorCase{"1E&", ErrorCode::TypeMismatch}, ErrorCase{"2 . 0 %", ErrorCode::TypeMismatch}));

}  // namespace
}  // namespace brugnafo
