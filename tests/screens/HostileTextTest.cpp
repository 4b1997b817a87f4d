// Hostile texts for the whole reader on the headless back end: control sequences, C1 and invalid
// UTF-8 bytes, NULs, every byte, the longest line and a million lines, each shown as glyphs.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editions/Editions.h"
#include "tests/screens/HostileInputChecks.h"
#include "tests/support/ProgramFixture.h"
#include "viewer/TextLoader.h"

namespace brugnafo {
namespace {

using testing::kEnd;
using testing::kLaterKeyAt;
using testing::kTitleKeyAt;
using testing::ReaderFixture;
using testing::rowBytes;
using testing::terminalMismatch;

// Pads to the 80 columns of a screen row. The text may have at most 80 bytes: the subtraction is
// unsigned, so 81 would wrap to a huge count and the string constructor would throw.
std::string padded(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

// Starts at 1, so NUL is never in the result. With the 11 bytes of kActedOn left out, 255 - 11 =
// 244 bytes remain.
std::string everyByteExcept(const std::string& leftOut) {
  std::string out;
  for (int b = 1; b < 256; ++b) {
    if (leftOut.find(static_cast<char>(b)) == std::string::npos)
      out.push_back(static_cast<char>(b));
  }
  return out;
}

// The bytes that putText acts on, and the line and file ends of the line reader.
const std::string kActedOn = "\x07\x09\x0a\x0b\x0c\x0d\x1a\x1c\x1d\x1e\x1f";

struct TextCase {
  const char* name;
  std::string file;
  std::vector<std::string> rows;  // rows 2 onwards of the first page, as CP437 bytes
  int bellsWhileDrawing = 0;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

// Clear, home, colour, alternate screen, status queries, cursor and scroll region: a terminal that
// acted on these would lose the page or send replies back as if typed.
const std::string kCsi = "\x1b[2J\x1b[H\x1b[31mrosso\x1b[0m\x1b[?1049h\x1b[6n\x1b[c\x1b[?25h\x1b[r";
const std::string kOscTitle = "\x1b]0;titolo rubato\x1b\\";
const std::string kOscClipboard = "\x1b]52;c;Y2lhbyBjaWFv\x1b\\";
const std::string kDcs = "\x1bP+q544e\x1b\\\x1b_apc\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\";
const std::string kC1 = [] {
  std::string bytes;
  for (int b = 0x80; b <= 0x9f; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}();
// Broken continuations, an overlong form, a surrogate and bytes that UTF-8 never uses; the last
// three pairs are well-formed UTF-8 for the C1 controls 9b, 9d and 90.
const std::string kInvalidUtf8 =
    "\xc3\x28 \xa0\xa1 \xe2\x28\xa1 \xe2\x82\x28 \xf0\x28\x8c\xbc \xc0\xaf \xed\xa0\x80 \xff\xfe "
    "\xc2\x9b\xc2\x9d\xc2\x90";
// Must stay below kActedOn: these strings are initialised in the order of their definitions.
const std::string kPrintable = everyByteExcept(kActedOn);

// The 244 bytes of kPrintable give rows of 80, 80, 80 and 4; a length that divides by 80 adds no
// empty row.
std::vector<std::string> inRowsOf80(const std::string& line) {
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < line.size(); at += 80) rows.push_back(line.substr(at, 80));
  return rows;
}

// Rows beyond those a case lists are not checked. NULs are expected to vanish, so 5000 of them
// between a and b leave "ab". The line of 32766 bytes needs 410 rows, of which 19 are compared.
std::vector<TextCase> textCases() {
  const std::string endLine = "**--> Hai raggiunto la fine del file <--**";
  return {
      {"CsiSequences", kCsi + "\r\n", {kCsi, std::string(72, ' '), endLine}},
      {"OscTitleAndClipboard",
       kOscTitle + "\r\n" + kOscClipboard + "\r\n",
       {kOscTitle, kOscClipboard, std::string(72, ' '), endLine}},
      {"OscEndedByBell",
       "\x1b]2;x\a\x1b]52;c;eA==\a\r\n",
       {"\x1b]2;x\x1b]52;c;eA=="},
       1},  // two bells at once ring once
      {"DcsApcPmSos", kDcs + "\r\n", {kDcs}},
      {"C1Bytes", kC1 + "\r\n", {kC1}},
      {"InvalidAndC1Utf8", kInvalidUtf8 + "\r\n", {kInvalidUtf8}},
      {"NulRuns",
       "a" + std::string(5000, '\0') + "b\r\n" + std::string(100, '\0') + "\r\nc",
       {"ab", "", "c", std::string(72, ' ')}},
      {"EveryPrintableByte", kPrintable + "\r\n", inRowsOf80(kPrintable)},
      {"LineOf32766", std::string(32766, 'x') + "\r\nfine\r\n",
       std::vector<std::string>(19, std::string(80, 'x'))},
      {"MillionShortLines",
       [] {
         std::string lines;
         for (int i = 0; i < 1000000; ++i) lines += "a\r\n";
         return lines;
       }(),
       std::vector<std::string>(19, "a")},
  };
}

struct HostileTextTest : ::testing::TestWithParam<TextCase> {
  ReaderFixture reader{issue10Edition()};
};

TEST_P(HostileTextTest, ShowsTheBytesAsGlyphsAndGoesOn) {
  const TextCase& c = GetParam();
  reader.disk.write("00", c.file);
  reader.host.type(" ", kTitleKeyAt);
  reader.host.type(kEnd, kLaterKeyAt);
  reader.host.type("\x1b", 2 * kLaterKeyAt);
  EXPECT_EQ(reader.run(), 0);
  // The clock has reached the last key's time, so no byte of the text ended the run early.
  EXPECT_GE(reader.host.now(), 2 * kLaterKeyAt) << "ended before Esc in the menu";

  // Fatal, because the next line indexes the second screen.
  ASSERT_GE(reader.host.keyWaitScreens().size(), 2u);
  const ScreenModel& page = reader.host.keyWaitScreens()[1];
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    const int row = static_cast<int>(i) + 2;
    EXPECT_EQ(rowBytes(page, row), padded(c.rows[i])) << "row " << row;
    // Covers the padding too: a colour sequence that took effect would show here even on blank
    // cells.
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(page.at(row, column).attr, 0x07) << "row " << row << " column " << column;
    }
  }
  int bells = 0;
  // Adds 1 for each bell from the title key up to, but not including, the End key, so bells
  // outside the drawing don't count.
  for (double at : reader.host.bells()) bells += at >= kTitleKeyAt && at < kLaterKeyAt;
  EXPECT_EQ(bells, c.bellsWhileDrawing);
  EXPECT_EQ(terminalMismatch(reader.host), "");
}

INSTANTIATE_TEST_SUITE_P(Texts, HostileTextTest, ::testing::ValuesIn(textCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileTextLimitsTest, MillionShortLinesAreAllInTheTable) {
  ReaderFixture reader{issue10Edition()};
  std::string lines;
  for (int i = 0; i < 1000000; ++i) lines += "a\r\n";
  reader.disk.write("00", lines);
  reader.state->currentFile = "00";
  loadText(*reader.state);
  // Slots count from 1: this is the last text line, and the two end lines follow it.
  EXPECT_EQ(reader.state->lineTable.slot(1000000), "a");
  EXPECT_EQ(reader.state->lineTable.lineCount(), 1000000 + 2);
}

TEST(HostileTextLimitsTest, EveryByteFromNulTo255LoadsUpToTheCtrlZ) {
  ReaderFixture reader{issue10Edition()};
  // The NUL is added by length, since a "\0" literal would convert to an empty string.
  reader.disk.write("00", std::string(1, '\0') + everyByteExcept(""));
  reader.host.type(" ", kTitleKeyAt);
  reader.host.type(kEnd, kLaterKeyAt);
  reader.host.type("\x1b", 2 * kLaterKeyAt);
  EXPECT_EQ(reader.run(), 0);
  // Bytes 1 to 12 (the LF an ordinary character), the CR, bytes 14 to 25, then Ctrl-Z.
  loadText(*reader.state);
  // Two text lines, one ended by the CR and one by Ctrl-Z, and the two end lines; bytes 27 to 255
  // add none.
  EXPECT_EQ(reader.state->lineTable.lineCount(), 2 + 2);
  EXPECT_EQ(terminalMismatch(reader.host), "");
}

}  // namespace
}  // namespace brugnafo
