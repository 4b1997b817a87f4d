// Golden screens as readable text: 25 rows of glyphs, then 25 rows of attributes in hex digits.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/ScreenModel.h"

namespace brugnafo::testing {

// 25 lines of UTF-8 glyphs (each exactly 80 glyphs).
std::string screenGlyphs(const ScreenModel& screen);
// 25 lines of 80 two-digit hex attributes separated by nothing ("07" per cell -> 160 chars).
std::string screenAttrs(const ScreenModel& screen);
// The glyphs of one row (1-based) as UTF-8.
std::string rowText(const ScreenModel& screen, int row);
// The CP437 bytes of a row, columns from..to inclusive.
std::string rowBytes(const ScreenModel& screen, int row, int from = 1, int to = 80);

// Compares a screen against a golden file under tests/golden/ (path relative to it). When the
// environment setting BRUGNAFO_UPDATE_GOLDEN=1 is present the file is (re)written instead.
// Returns an empty string on a match, else a description of the first differing cells.
std::string compareWithGolden(const ScreenModel& screen, const std::string& name);

}  // namespace brugnafo::testing
