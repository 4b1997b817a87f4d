// Terminal set-up and hand-back: colour mode choice, raw mode, the shell's row, restore bytes.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

#include "backends/terminal/KeyDecoder.h"
#include "backends/terminal/RawMode.h"
#include "backends/terminal/RestoreComposer.h"
#include "backends/terminal/TerminalRestore.h"
#include "backends/terminal/TerminalSetup.h"
#include "backends/terminal/TerminalSize.h"

namespace brugnafo {
namespace {

struct ColourCase {
  const char* colorterm;
  int colours;
  bool directColour;
  ColourMode expected;
};

class ColourModeTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourModeTest, FollowsColortermAndTerminfo) {
  const ColourCase& c = GetParam();
  EXPECT_EQ(chooseColourMode(c.colorterm, c.colours, c.directColour), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColourModeTest,
    ::testing::Values(ColourCase{"truecolor", 8, false, ColourMode::TrueColour},
                      ColourCase{"24bit", 256, false, ColourMode::TrueColour},
                      ColourCase{"", 256, true, ColourMode::TrueColour},       // RGB or Tc
                      ColourCase{"", 1 << 24, false, ColourMode::TrueColour},  // xterm-direct
                      ColourCase{"", 256, false, ColourMode::Ansi16},
                      ColourCase{"", 16, false, ColourMode::Ansi16},
                      ColourCase{"", 8, false, ColourMode::Ansi8},  // TERM=xterm, linux
                      ColourCase{"", -1, false, ColourMode::Ansi8},
                      ColourCase{"yes", 8, false, ColourMode::Ansi8}));

struct EscDelayCase {
  const char* text;  // null: ESCDELAY unset
  double seconds;
};

class EscDelayTest : public ::testing::TestWithParam<EscDelayCase> {};

// ESCDELAY is milliseconds, as curses programs read it; what is not a plain number up to ten
// seconds leaves the 100 ms default.
TEST_P(EscDelayTest, ReadsMillisecondsOrKeepsTheDefault) {
  EXPECT_DOUBLE_EQ(escDelayFromText(GetParam().text, KeyDecoder::kLoneEscDelay),
                   GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Texts, EscDelayTest,
                         ::testing::Values(EscDelayCase{nullptr, 0.1}, EscDelayCase{"", 0.1},
                                           EscDelayCase{"25", 0.025}, EscDelayCase{"0", 0.0},
                                           EscDelayCase{"1000", 1.0}, EscDelayCase{"10000", 10.0},
                                           EscDelayCase{"10001", 0.1},
                                           EscDelayCase{"99999999999999999999", 0.1},
                                           EscDelayCase{"-5", 0.1}, EscDelayCase{"50ms", 0.1},
                                           EscDelayCase{" 50", 0.1}));

TEST(RawModeTest, TurnsOffEchoLinesAndTranslationsButKeepsSignals) {
  termios cooked{};
  cooked.c_iflag = ICRNL | IXON | BRKINT | IUTF8;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_cflag = CS7 | PARENB | CREAD;
  cooked.c_lflag = ECHO | ECHOE | ICANON | ISIG | IEXTEN;
  const termios raw = rawModeOf(cooked);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | IEXTEN), 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | BRKINT), 0u);
  EXPECT_NE(raw.c_iflag & IUTF8, 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
  EXPECT_NE(raw.c_cflag & CREAD, 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
}

void put(ScreenModel& screen, int row, int column, std::uint8_t glyph, std::uint8_t attr) {
  screen.at(row, column) = Cell{glyph, attr};
}

TEST(PromptRowTest, ComesBelowTheLastRowShowingSomething) {
  ScreenModel screen;
  EXPECT_EQ(promptRow(screen, 1), 1);  // nothing shown: the shell starts at the top

  put(screen, 1, 33, 'x', 0x07);
  EXPECT_EQ(promptRow(screen, 1), 2);
  EXPECT_EQ(promptRow(screen, 5), 5);  // not above the console's own row

  put(screen, 12, 40, ' ', makeAttr(7, 1, false));  // a blank on blue shows
  put(screen, 14, 1, 255, 0x07);                    // blank glyphs on black do not
  put(screen, 15, 1, 0, 0x0F);
  EXPECT_EQ(promptRow(screen, 1), 13);

  put(screen, 25, 80, '_', 0x07);
  EXPECT_EQ(promptRow(screen, 25), 26);
}

// The bytes that give a terminal without an alternate screen back, with the shell going on at
// `row` (below a screen whose last content is on row - 1).
std::string restoreBytes(int row, const std::string& showCursor) {
  TerminalCapabilities capabilities;
  capabilities.showCursor = showCursor;
  RestoreScene scene;
  if (row > 1) scene.screen.at(row - 1, 1) = Cell{'x', 0x07};
  return RestoreComposer(capabilities).composeFor(scene, 1);
}

// Feeds bytes into a 25-row terminal emulator and reports where its cursor ends up.
class RestoreBytesTest : public ::testing::Test {
 protected:
  RestoreBytesTest() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    vterm_screen_reset(vterm_obtain_screen(vt_), 1);
  }
  ~RestoreBytesTest() override { vterm_free(vt_); }
  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermPos cursor() {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  std::uint32_t glyph(int row, int column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vterm_obtain_screen(vt_), VTermPos{row - 1, column - 1}, &cell);
    return cell.chars[0];
  }
  VTerm* vt_;
};

TEST_F(RestoreBytesTest, ResetRegionAndColoursAndPlaceTheCursor) {
  feed("\x1b[2;20r\x1b[31;44;5mtext");
  feed(restoreBytes(2, "\x1b[?25h"));
  EXPECT_EQ(cursor().row, 1);
  EXPECT_EQ(cursor().col, 0);
  // A line feed from row 20 moves down: the region 2-20 is gone.
  feed("\x1b[20H\n");
  EXPECT_EQ(cursor().row, 20);
  VTermValue fg{};
  vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_FOREGROUND, &fg);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&fg.color));
  VTermValue blink{};
  vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_BLINK, &blink);
  EXPECT_FALSE(blink.boolean);
}

TEST_F(RestoreBytesTest, PastRow25ALineEndScrollsOnce) {
  feed("\x1b[1Hfirst\x1b[25Hlast");
  feed(restoreBytes(26, ""));
  EXPECT_EQ(cursor().row, 24);
  EXPECT_EQ(cursor().col, 0);
  EXPECT_EQ(glyph(24, 1), 'l');  // "last" moved up one row to make room
  EXPECT_EQ(glyph(1, 1), 0u);    // "first" scrolled out
}

TEST(SizeNoticeTest, NamesTheSizeAndLeavesTheRowBelowIt) {
  EXPECT_EQ(sizeNoticeText({79, 24}), "BRUGNAFO: allarga il terminale ad almeno 80x25 (ora 79x24)");
  EXPECT_FALSE(fitsScreen({79, 25}));
  EXPECT_FALSE(fitsScreen({80, 24}));
  EXPECT_TRUE(fitsScreen({80, 25}));
  EXPECT_TRUE(fitsScreen({132, 50}));
  EXPECT_EQ(rowBelowSizeNotice({80, 24}), 2);
  EXPECT_EQ(rowBelowSizeNotice({20, 10}), 4);  // the notice wraps over three rows
}

}  // namespace
}  // namespace brugnafo
