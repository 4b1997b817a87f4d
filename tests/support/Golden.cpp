// Golden screen text: writing, reading and comparing screens cell by cell.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/Golden.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Cp437.h"

namespace brugnafo::testing {
namespace {

// Turns a screen into text and checks it against a stored copy. The text is the glyph rows, a "--"
// line and the attribute rows, so a change in either layout makes the stored files differ. A
// comparison renders the screen first, then either overwrites the file or reads it back and
// reports the lines that differ.
const char* kHex = "0123456789ABCDEF";

std::string goldenPath(const std::string& name) {
  return std::string(BRUGNAFO_SOURCE_DIR) + "/tests/golden/" + name;
}

std::string render(const ScreenModel& screen) {
  return screenGlyphs(screen) + "--\n" + screenAttrs(screen);
}

}  // namespace

std::string rowText(const ScreenModel& screen, int row) {
  std::string out;
  for (int c = 1; c <= ScreenModel::Columns; ++c) appendUtf8Glyph(out, screen.at(row, c).glyph);
  return out;
}

// Copies the glyph codes unconverted, one byte a column, so byte i of the result is column from +
// i; it is empty when from is greater than to.
std::string rowBytes(const ScreenModel& screen, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out.push_back(static_cast<char>(screen.at(row, c).glyph));
  return out;
}

std::string screenGlyphs(const ScreenModel& screen) {
  std::string out;
  for (int r = 1; r <= ScreenModel::Rows; ++r) out += rowText(screen, r) + "\n";
  return out;
}

std::string screenAttrs(const ScreenModel& screen) {
  std::string out;
  for (int r = 1; r <= ScreenModel::Rows; ++r) {
    for (int c = 1; c <= ScreenModel::Columns; ++c) {
      const auto attr = screen.at(r, c).attr;
      // High four bits first: attribute 0x1E gives '1', then 'E'.
      out.push_back(kHex[attr >> 4]);
      out.push_back(kHex[attr & 15]);
    }
    out.push_back('\n');
  }
  return out;
}

std::string compareWithGolden(const ScreenModel& screen, const std::string& name) {
  const std::string actual = render(screen);
  const char* update = std::getenv("BRUGNAFO_UPDATE_GOLDEN");
  // Only the exact value "1" rewrites the file, and the empty result then counts as a match
  // whatever the screen shows.
  if (update && std::string(update) == "1") {
    std::ofstream(goldenPath(name), std::ios::binary) << actual;
    return {};
  }
  std::ifstream in(goldenPath(name), std::ios::binary);
  if (!in) return "missing golden screen " + name + " (run with BRUGNAFO_UPDATE_GOLDEN=1)";
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string expected = buffer.str();
  if (expected == actual) return {};
  // Report the first differing lines (glyph rows come first, then attribute rows).
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  const auto want = lines(expected), got = lines(actual);
  std::string report;
  int shown = 0;
  for (std::size_t i = 0; i < std::max(want.size(), got.size()) && shown < 6; ++i) {
    const std::string w = i < want.size() ? want[i] : "", g = i < got.size() ? got[i] : "";
    if (w == g) continue;
    report += "line " + std::to_string(i + 1) + "\n  expected: " + w + "\n  actual:   " + g + "\n";
    ++shown;
  }
  // The report stays empty when the texts differ only in what splitting into lines hides, such as
  // a missing final newline.
  return report.empty() ? "golden screen differs" : report;
}

}  // namespace brugnafo::testing
