// DOS texts for the tests: UTF-8 written readably in a test, turned into CP437 bytes.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace brugnafo {

// Converts UTF-8 text to CP437 bytes. Every code point must exist in CP437; control characters
// below 32 pass through as themselves.
std::string toCp437(std::string_view utf8);

namespace testing {

// CP437 text of the given UTF-8 lines, each ended with CR LF.
std::string dosText(std::initializer_list<std::string> utf8Lines);

}  // namespace testing
}  // namespace brugnafo
