// Console operations against the screen model: wrap rules, control codes, fields, scrolling,
// colours, range errors, tone timing, bells, and how a run ends inside the Console.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <span>

#include "backends/headless/HeadlessHost.h"
#include "platform/Console.h"
#include "platform/PlatformError.h"
#include "tests/support/Golden.h"

namespace brugnafo {
namespace {

using testing::rowBytes;

struct ConsoleTest : ::testing::Test {
  HeadlessHost host;
  RecordingSound sound{host};
  Console console{host, sound};

  Cell cell(int row, int column) const { return console.screen().at(row, column); }
  std::string row(int r, int from = 1, int to = 80) const {
    return rowBytes(console.screen(), r, from, to);
  }
  void expectPosition(int r, int c) const {
    EXPECT_EQ(console.row(), r);
    EXPECT_EQ(console.column(), c);
  }
};

TEST_F(ConsoleTest, StartsBlankInSevenOnZeroAtHome) {
  expectPosition(1, 1);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), std::string(80, ' '));
  EXPECT_EQ(cell(25, 80).attr, 0x07);
}

TEST_F(ConsoleTest, TextLongerThanRestOfRowStartsOnNextRowUnlessAtColumnOne) {
  console.moveCursor(3, 75);
  console.putText("abcdefg");  // 7 > the 6 columns left
  EXPECT_EQ(row(3, 75, 80), "      ");
  EXPECT_EQ(row(4, 1, 7), "abcdefg");
  expectPosition(4, 8);

  console.moveCursor(6, 75);
  console.putText("abcdef");  // fits exactly
  EXPECT_EQ(row(6, 75, 80), "abcdef");
  expectPosition(6, 81);

  console.moveCursor(8, 1);
  console.putText(std::string(80, 'x') + "yz");  // from column 1 it runs on
  EXPECT_EQ(row(8), std::string(80, 'x'));
  EXPECT_EQ(row(9, 1, 3), "yz ");
  expectPosition(9, 3);
}

TEST_F(ConsoleTest, PositionWaitsAtColumn81UntilTheNextCharacter) {
  console.moveCursor(5, 1);
  console.putText(std::string(80, 'a'));
  expectPosition(5, 81);
  EXPECT_EQ(row(6), std::string(80, ' '));
  console.putText("b");
  EXPECT_EQ(cell(6, 1).glyph, 'b');
  expectPosition(6, 2);
}

TEST_F(ConsoleTest, LineEndAfterExactlyEightyCharactersMovesOneRow) {
  console.moveCursor(5, 1);
  console.putLine(std::string(80, 'a'));
  expectPosition(6, 1);
  console.putLine("");
  expectPosition(7, 1);
}

TEST_F(ConsoleTest, LineEndFromRow24Or25ScrollsRows1To24AndKeepsRow25) {
  for (int start : {24, 25}) {
    console.clearScreen();
    console.moveCursor(1, 1);
    console.putText("first");
    console.moveCursor(2, 1);
    console.putText("second");
    console.moveCursor(25, 1);
    console.putText("bottom");
    console.setColour(2, 1);
    console.moveCursor(start, 10);
    console.putLine(start == 24 ? "x" : "");
    EXPECT_EQ(row(1, 1, 6), "second") << "from row " << start;
    EXPECT_EQ(row(24), std::string(80, ' '));
    EXPECT_EQ(cell(24, 1).attr, makeAttr(2, 1, false)) << "new row in the current colours";
    EXPECT_EQ(row(25, 1, 6), "bottom");
    expectPosition(24, 1);
    console.setColour(7, 0);
  }
}

TEST_F(ConsoleTest, ControlCodesAreActedOnAndOthersDrawnAsGlyphs) {
  console.moveCursor(10, 5);
  console.putText(
      "A\x1c"
      "B\x1d\x1d"
      "C\x1e"
      "D\x1f\x1f"
      "E");
  // A at 5, right skips 6, B at 7, left twice back to 6, C at 6, up to row 9 col 7: D, down twice
  EXPECT_EQ(cell(10, 5).glyph, 'A');
  EXPECT_EQ(cell(10, 6).glyph, 'C');
  EXPECT_EQ(cell(10, 7).glyph, 'B');
  EXPECT_EQ(cell(9, 7).glyph, 'D');
  EXPECT_EQ(cell(11, 8).glyph, 'E');

  console.putText("\x0b");
  expectPosition(1, 1);
  console.moveCursor(4, 10);
  console.putText("x\ry\nz");
  EXPECT_EQ(cell(5, 1).glyph, 'y');
  EXPECT_EQ(cell(6, 1).glyph, 'z');

  console.moveCursor(12, 1);
  console.putText(std::string("\x01\x02\x7f\x00\x1b\x80\xff", 7));
  EXPECT_EQ(row(12, 1, 7), std::string("\x01\x02\x7f\x00\x1b\x80\xff", 7));

  console.putText("\x07");
  EXPECT_EQ(host.bells().size(), 1u);

  console.setColour(4, 2);
  console.putText("\x0c");
  expectPosition(1, 1);
  EXPECT_EQ(cell(12, 1), (Cell{' ', makeAttr(4, 2, false)}));
}

// The cursor codes stop at the screen's edges: a code that would leave the screen leaves the
// cursor where it is. At column 81 (after a full row) the code, as any text longer than the
// rest of the row, starts on the next row first.
TEST_F(ConsoleTest, CursorCodesStopAtTheScreensEdges) {
  struct Case {
    char code;
    int row, column;      // where the cursor stands before the code
    int toRow, toColumn;  // where it stands after
  };
  constexpr Case kCases[] = {
      {'\x1c', 7, 79, 7, 80}, {'\x1c', 7, 80, 7, 80}, {'\x1c', 7, 81, 8, 2},
      {'\x1d', 7, 2, 7, 1},   {'\x1d', 7, 1, 7, 1},   {'\x1e', 2, 9, 1, 9},
      {'\x1e', 1, 9, 1, 9},   {'\x1f', 24, 9, 25, 9}, {'\x1f', 25, 9, 25, 9},
  };
  for (const Case& c : kCases) {
    if (c.column == 81) {
      console.moveCursor(c.row, 1);
      console.putText(std::string(80, 'a'));
    } else {
      console.moveCursor(c.row, c.column);
    }
    console.putText(std::string(1, c.code));
    EXPECT_EQ(console.row(), c.toRow)
        << "code " << int(c.code) << " at " << c.row << "," << c.column;
    EXPECT_EQ(console.column(), c.toColumn)
        << "code " << int(c.code) << " at " << c.row << "," << c.column;
  }
}

TEST_F(ConsoleTest, TabBlanksToNextStopOrRowEnd) {
  struct Case {
    int from;
    int to;
  } cases[] = {{1, 9}, {2, 9}, {9, 17}, {16, 17}, {72, 73}, {73, 81}, {75, 81}, {80, 81}};
  for (const auto& c : cases) {
    console.moveCursor(3, c.from);
    console.putText("\t");
    EXPECT_EQ(console.column(), c.to) << "tab from column " << c.from;
    EXPECT_EQ(console.row(), 3);
  }
  console.moveCursor(7, 1);
  console.putText("ab\tc");
  EXPECT_EQ(row(7, 1, 10), "ab      c ");
}

TEST_F(ConsoleTest, NumberFieldRoundsHalvesAwayFromZeroInThreePlaces) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0, "  0"},
               {19, " 19"},
               {599, "599"},
               {-5, " -5"},
               {2.5, "  3"},
               {-2.5, " -3"},
               {0.49, "  0"},
               {-99, "-99"},
               {999, "999"},
               {1000, "%1000"},
               {-100, "%-100"},
               {999.5, "%1000"},
               {1e20, "%100000000000000000000"}};
  for (const auto& c : cases) {
    console.clearScreen();
    console.moveCursor(23, 3);
    console.putNumberField(c.value);
    EXPECT_EQ(row(23, 3, 2 + std::string(c.text).size()), c.text) << c.value;
  }
}

TEST_F(ConsoleTest, TextFieldIsExactlyEightyWithNoLineEndFirst) {
  console.moveCursor(20, 1);
  console.putTextField("short");
  EXPECT_EQ(row(20), "short" + std::string(75, ' '));
  expectPosition(20, 81);
  console.putLine("");
  expectPosition(21, 1);

  console.moveCursor(2, 1);
  console.putTextField(std::string(85, 'L'));
  EXPECT_EQ(row(2), std::string(80, 'L'));
  EXPECT_EQ(row(3, 1, 1), " ");

  console.moveCursor(5, 10);  // no line end first even though 80 > the 71 columns left
  console.putTextField("");
  EXPECT_EQ(console.row(), 6);
  EXPECT_EQ(console.column(), 10);
}

TEST_F(ConsoleTest, BandScrollMovesRows2To20AndBlanksFreedRowBlackOnBlack) {
  for (int r = 1; r <= 25; ++r) {
    console.moveCursor(r, 1);
    console.putText(std::string(1, static_cast<char>('A' + r - 1)));
  }
  console.moveCursor(7, 7);
  console.scrollRows(BandDirection::Up);
  EXPECT_EQ(cell(1, 1).glyph, 'A');
  EXPECT_EQ(cell(2, 1).glyph, 'C');
  EXPECT_EQ(cell(19, 1).glyph, 'T');
  EXPECT_EQ(cell(20, 1), (Cell{' ', 0}));
  EXPECT_EQ(cell(21, 1).glyph, 'U');
  expectPosition(7, 7);

  console.scrollRows(BandDirection::Down);
  EXPECT_EQ(cell(2, 1), (Cell{' ', 0}));
  EXPECT_EQ(cell(3, 1).glyph, 'C');
  EXPECT_EQ(cell(20, 1).glyph, 'T');
  EXPECT_EQ(cell(21, 1).glyph, 'U');
  EXPECT_TRUE(host.shifts().empty()) << "nothing shown yet";
  console.flush();
  ASSERT_EQ(host.shifts().size(), 2u);
  EXPECT_EQ(host.shifts()[0], (RowShift{2, 20, true}));
  EXPECT_EQ(host.shifts()[1], (RowShift{2, 20, false}));
  console.flush();
  EXPECT_EQ(host.shifts().size(), 2u) << "each shift is handed over once";
}

TEST_F(ConsoleTest, SetColourBlinksFrom16AndTakesBackgroundModulo8) {
  struct Case {
    int fg, bg;
    Cell expected;
  } cases[] = {{7, 0, {'x', 0x07}},  {15, 9, {'x', 0x1F}}, {16, 0, {'x', 0x80}},
               {31, 7, {'x', 0xFF}}, {0, 15, {'x', 0x70}}, {20, 12, {'x', 0xC4}}};
  for (const auto& c : cases) {
    console.setColour(c.fg, c.bg);
    console.moveCursor(1, 1);
    console.putText("x");
    EXPECT_EQ(cell(1, 1), c.expected) << c.fg << " on " << c.bg;
  }
}

TEST_F(ConsoleTest, ArgumentsOutOfRangeRaiseIllegalFunctionCall) {
  auto expectError5 = [](auto&& operation) {
    try {
      operation();
      ADD_FAILURE() << "no error raised";
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.code(), 5);
      EXPECT_STREQ(e.what(), "Illegal function call");
    }
  };
  expectError5([&] { console.setColour(32, 0); });
  expectError5([&] { console.setColour(-1, 0); });
  expectError5([&] { console.setColour(7, 16); });
  expectError5([&] { console.setColour(7, -1); });
  expectError5([&] { console.moveCursor(0, 1); });
  expectError5([&] { console.moveCursor(26, 1); });
  expectError5([&] { console.moveCursor(1, 81); });
  expectError5([&] { console.moveCursor(1, 0); });
  expectError5([&] { console.playTone(36, 1); });
  expectError5([&] { console.playTone(32768, 1); });
  expectError5([&] { console.playTone(440, -1); });
  EXPECT_NO_THROW(console.setColour(31, 15));
  EXPECT_NO_THROW(console.moveCursor(25, 80));
  EXPECT_NO_THROW(console.playTone(37, 0));
  EXPECT_NO_THROW(console.playTone(32767, 0.5));
}

TEST_F(ConsoleTest, EachToneWaitsForThePreviousAndBeepWaitsForSilence) {
  console.playTone(400, 1);
  console.playTone(600, 0.5);
  console.beep();
  ASSERT_EQ(sound.tones().size(), 2u);
  EXPECT_DOUBLE_EQ(sound.tones()[0].start, 0);
  EXPECT_DOUBLE_EQ(sound.tones()[0].seconds, 65536.0 / 1193182.0);
  EXPECT_DOUBLE_EQ(sound.tones()[1].start, 65536.0 / 1193182.0);
  EXPECT_DOUBLE_EQ(sound.tones()[1].seconds, 0.5 * 65536.0 / 1193182.0);
  ASSERT_EQ(host.bells().size(), 1u);
  EXPECT_DOUBLE_EQ(host.bells()[0], 1.5 * 65536.0 / 1193182.0);
}

TEST_F(ConsoleTest, PollKeyReturnsAtOnceAndKeepsTypeAheadInOrder) {
  EXPECT_EQ(console.pollKey(), "");
  host.typeText("ab");
  host.type(extendedKey(ScanCode::Down));
  EXPECT_EQ(console.pollKey(), "a");
  EXPECT_EQ(console.pollKey(), "b");
  EXPECT_EQ(console.pollKey(), extendedKey(80));
  EXPECT_EQ(console.pollKey(), "");
}

TEST_F(ConsoleTest, KeysTypedDuringATonesWaitAreQueued) {
  host.type("x", 0.01);
  console.playTone(400, 2);
  console.playTone(400, 1);  // waits through the first tone, when "x" arrives
  EXPECT_EQ(console.pollKey(), "x");
}

// Bells closer together than a tenth of a second ring once, whoever asks for them: a bell
// character, beep, or a key dropped from a full buffer.
TEST_F(ConsoleTest, BellsCloserThanATenthOfASecondRingOnce) {
  const double tick = 65536.0 / 1193182.0;  // about 55 ms
  console.beep();                           // 0: rings
  console.playTone(400, 1);
  console.beep();  // 1 tick after: silent
  console.playTone(400, 1);
  console.putText("\x07");  // 2 ticks, 110 ms after the last bell: rings
  console.putText("\x07");  // at once again: silent
  console.playTone(400, 2);
  console.beep();  // 4 ticks: rings
  for (int i = 0; i < 16; ++i) host.type("k", 4 * tick);
  console.pollKey();  // the sixteenth key is dropped, at once after the bell: silent
  EXPECT_EQ(host.bells(), (std::vector<double>{0, 2 * tick, 4 * tick}));
}

// A bell rings again once a tenth of a second has passed since the last one that rang, from
// that tenth on.
TEST(ConsoleBellTest, ABellRingsAgainFromATenthOfASecondOn) {
  struct Case {
    double gap;  // virtual seconds between the two bells
    bool secondRings;
  };
  for (const Case c : {Case{0.1, true}, Case{0.0999, false}, Case{0.5, true}, Case{0, false}}) {
    HeadlessHost host;
    RecordingSound sound{host};
    Console console{host, sound};
    console.beep();
    host.type("k", c.gap);
    console.waitForKey();
    console.beep();
    EXPECT_EQ(host.bells().size(), c.secondRings ? 2u : 1u) << c.gap << " s apart";
  }
}

// Fifteen keys wait, as in the PC's keyboard buffer; each key that finds it full is lost, and a
// bell says so (bells closer together than a tenth of a second ring once).
TEST_F(ConsoleTest, KeysBeyondFifteenWaitingAreDroppedWithABell) {
  for (int i = 0; i < 40; ++i) host.type(std::string(1, static_cast<char>('A' + i % 26)));
  EXPECT_EQ(console.pollKey(), "A");
  ASSERT_EQ(host.bells().size(), 1u);
  for (int i = 1; i < 15; ++i) EXPECT_EQ(console.pollKey(), std::string(1, 'A' + i)) << i;
  EXPECT_EQ(console.pollKey(), "") << "the keys past the fifteenth were dropped";
  // With room again, keys are taken as before, and no bell rings for them.
  host.type("z", 1);
  EXPECT_EQ(console.waitForKey(), "z");
  EXPECT_EQ(host.bells().size(), 1u);
}

TEST_F(ConsoleTest, FifteenKeysWaitingRingNoBell) {
  host.typeText("abcdefghijklmno");
  std::string taken;
  for (KeyText key = console.pollKey(); !key.empty(); key = console.pollKey()) taken += key;
  EXPECT_EQ(taken, "abcdefghijklmno");
  EXPECT_TRUE(host.bells().empty());
}

// The screen is shown before each key is taken, so a key typed ahead never hides a screen.
TEST_F(ConsoleTest, PollKeyShowsTheScreenBeforeTakingAKey) {
  host.typeText("k");
  console.putText("ciao");
  EXPECT_EQ(console.pollKey(), "k");
  ASSERT_EQ(host.presented().size(), 1u);
  EXPECT_EQ(rowBytes(host.presented()[0].second, 1, 1, 4), "ciao");
  EXPECT_EQ(console.pollKey(), "");
  EXPECT_EQ(host.presented().size(), 1u) << "no key, so nothing to show first";
}

}  // namespace
}  // namespace brugnafo

namespace brugnafo {
namespace {

// A host that can go on for a given number of calls, then says it has ended (`end`): the
// terminal gone, or a new start asked for.
class EndingHost final : public ConsoleHost {
 public:
  EndingHost(int callsLeft, HostEnd end) : callsLeft_(callsLeft), end_(end) {}
  double now() override { return now_; }
  void collectKeys(KeyQueue&) override { call(); }
  void present(const ScreenModel&, std::span<const RowShift>) override { call(); }
  void wait(double deadline, KeyQueue&) override {
    call();
    if (deadline != kForever) now_ = deadline;
  }
  void ringBell() override { call(); }
  void finish(const ScreenModel&, std::span<const RowShift>, int) noexcept override { ++finished; }
  HostEnd ended() const override { return callsLeft_ < 0 ? end_ : HostEnd::None; }
  int calls = 0;
  int finished = 0;

 private:
  void call() {
    ++calls;
    --callsLeft_;
  }
  int callsLeft_;
  HostEnd end_;
  double now_ = 0;
};

// Whatever operation finds the host ended, the run ends there with the host's reason, and
// nothing after it in the body runs.
TEST(ConsoleRunTest, AHostThatEndsEndsTheRunWhereverItIsFound) {
  const struct {
    HostEnd end;
    RunEnd::Way way;
  } cases[] = {{HostEnd::TerminalLost, RunEnd::Way::TerminalLost},
               {HostEnd::Restart, RunEnd::Way::Restart}};
  for (const auto& c : cases) {
    for (int callsLeft = 0; callsLeft < 4; ++callsLeft) {
      EndingHost host(callsLeft, c.end);
      SilentSound sound;
      Console console(host, sound);
      bool past = false;
      const std::optional<RunEnd> end = console.run([&] {
        console.putText("\a");  // a bell: shows the screen, then rings
        console.waitForKey();   // polls, shows, waits: never returns a key
        past = true;
      });
      ASSERT_TRUE(end.has_value()) << callsLeft;
      EXPECT_EQ(end->way, c.way) << callsLeft;
      EXPECT_FALSE(past);
      EXPECT_EQ(host.calls, callsLeft + 1) << "no host call after the one that ended it";
      console.finish();
      EXPECT_EQ(host.finished, 1);
    }
  }
}

TEST(ConsoleRunTest, EndProgramEndsTheRunWithItsValueAndABodyThatReturnsEndsNothing) {
  HeadlessHost host;
  RecordingSound sound{host};
  Console console{host, sound};
  EXPECT_FALSE(console.run([&] { console.putText("x"); }).has_value());
  const std::optional<RunEnd> end =
      console.run([&] { console.endProgram(RunEnd::printerAbort(68)); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->way, RunEnd::Way::PrinterAbort);
  EXPECT_EQ(end->code, 68);
  EXPECT_EQ(console.run([&] { console.endProgram(); })->way, RunEnd::Way::Quit);
}

}  // namespace
}  // namespace brugnafo
