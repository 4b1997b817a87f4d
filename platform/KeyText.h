// Key texts as the keyboard delivers them: empty, one character, or a 0 character and a scan code.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <deque>
#include <string>

namespace brugnafo {

using KeyText = std::string;
using KeyQueue = std::deque<KeyText>;

namespace ScanCode {
inline constexpr unsigned char Unknown = 0;  // any other sequence, swallowed whole
inline constexpr unsigned char F1 = 59;      // F1..F10 are 59..68
inline constexpr unsigned char Home = 71;
inline constexpr unsigned char Up = 72;
inline constexpr unsigned char PageUp = 73;
inline constexpr unsigned char Left = 75;
inline constexpr unsigned char Right = 77;
inline constexpr unsigned char End = 79;
inline constexpr unsigned char Down = 80;
inline constexpr unsigned char PageDown = 81;
inline constexpr unsigned char Insert = 82;
inline constexpr unsigned char Delete = 83;
inline constexpr unsigned char F11 = 133;
inline constexpr unsigned char F12 = 134;
}  // namespace ScanCode

inline KeyText extendedKey(unsigned char scanCode) {
  return KeyText{'\0', static_cast<char>(scanCode)};
}
inline bool isExtendedKey(const KeyText& key, unsigned char scanCode) {
  return key.size() == 2 && key[0] == '\0' && static_cast<unsigned char>(key[1]) == scanCode;
}

}  // namespace brugnafo
