// The key tables: which scan code each escape sequence's final byte, number or Alt key gives.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/terminal/KeyTables.h"

#include <array>
#include <string_view>

#include "platform/KeyText.h"

namespace brugnafo {
namespace {

constexpr unsigned char kShiftTab = 15;

struct FinalKey {
  char final;
  unsigned char scanCode;
};

// CSI and SS3 sequences that end in a letter, with any parameters: CSI 1;5A is Ctrl-Up.
constexpr std::array<FinalKey, 15> kLetterKeys = {{
    {'A', ScanCode::Up},
    {'B', ScanCode::Down},
    {'C', ScanCode::Right},
    {'D', ScanCode::Left},
    {'H', ScanCode::Home},
    {'F', ScanCode::End},
    {'P', ScanCode::F1},
    {'Q', ScanCode::F1 + 1},
    {'R', ScanCode::F1 + 2},
    {'S', ScanCode::F1 + 3},
    {'Z', kShiftTab},
    {'a', ScanCode::Up},  // rxvt: CSI a-d with Shift, SS3 a-d with Ctrl
    {'b', ScanCode::Down},
    {'c', ScanCode::Right},
    {'d', ScanCode::Left},
}};

struct NumberKey {
  int number;
  unsigned char scanCode;
};

// CSI n ~ (and rxvt's CSI n $, n ^, n @ with Shift, Ctrl, both).
constexpr std::array<NumberKey, 20> kNumberKeys = {{
    {1, ScanCode::Home},    {2, ScanCode::Insert},   {3, ScanCode::Delete},  {4, ScanCode::End},
    {5, ScanCode::PageUp},  {6, ScanCode::PageDown}, {7, ScanCode::Home},    {8, ScanCode::End},
    {11, ScanCode::F1},     {12, ScanCode::F1 + 1},  {13, ScanCode::F1 + 2}, {14, ScanCode::F1 + 3},
    {15, ScanCode::F1 + 4}, {17, ScanCode::F1 + 5},  {18, ScanCode::F1 + 6}, {19, ScanCode::F1 + 7},
    {20, ScanCode::F1 + 8}, {21, ScanCode::F1 + 9},  {23, ScanCode::F11},    {24, ScanCode::F12},
}};

// Alt with a key other than a letter or digit, as the PC's keyboard codes them.
constexpr std::array<FinalKey, 15> kAltOtherKeys = {{
    {'-', 130},
    {'=', 131},
    {'[', 26},
    {']', 27},
    {';', 39},
    {'\'', 40},
    {'`', 41},
    {'\\', 43},
    {',', 51},
    {'.', 52},
    {'/', 53},
    {'\r', 28},    // Alt-Enter
    {'\x7f', 14},  // Alt-Backspace
    {'\b', 14},
    {'\t', 165},  // Alt-Tab
}};

template <typename Table, typename Key>
unsigned char lookUp(const Table& table, Key key) {
  for (const auto& entry : table) {
    if (entry.final == key) return entry.scanCode;
  }
  return ScanCode::Unknown;
}

}  // namespace

unsigned char letterKey(char final) {
  return lookUp(kLetterKeys, final);
}

unsigned char numberKey(int number) {
  for (const auto& entry : kNumberKeys) {
    if (entry.number == number) return entry.scanCode;
  }
  return ScanCode::Unknown;
}

// The PC's scan code for Alt with the key that types `ch` (0 for none).
unsigned char altScanCode(std::uint8_t ch) {
  static constexpr std::array<std::string_view, 3> kLetterRows = {"qwertyuiop", "asdfghjkl",
                                                                  "zxcvbnm"};
  static constexpr std::array<unsigned char, 3> kRowStarts = {16, 30, 44};
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<std::uint8_t>(ch - 'A' + 'a');
  for (std::size_t row = 0; row < kLetterRows.size(); ++row) {
    const auto at = kLetterRows[row].find(static_cast<char>(ch));
    if (at != std::string_view::npos) return static_cast<unsigned char>(kRowStarts[row] + at);
  }
  if (ch >= '1' && ch <= '9') return static_cast<unsigned char>(120 + (ch - '1'));
  if (ch == '0') return 129;
  return lookUp(kAltOtherKeys, static_cast<char>(ch));
}

}  // namespace brugnafo
