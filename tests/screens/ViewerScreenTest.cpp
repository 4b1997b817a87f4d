// The viewer on whole screens: page layout, status numbers, band scrolling, bound tones, Home, End.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "editions/Editions.h"
#include "platform/Cp437.h"
#include "tests/support/Golden.h"
#include "tests/support/ProgramFixture.h"

namespace brugnafo {
namespace {

using testing::dosText;
using testing::ReaderFixture;
using testing::rowBytes;

// Drives the viewer with scripted keys on a virtual clock and checks the screens, tones and bells
// that come out, once for each edition. Each test writes its text as "00", queues its keys with
// typeSlowly and only then calls run; the assertions read what was captured. Two offsets run
// through the numbers: key n of a list arrives at second n + 1 and its result is screen n + 1,
// while slot s of the text stands at row s + 1 until the window scrolls.
const KeyText kUp = extendedKey(ScanCode::Up);
const KeyText kDown = extendedKey(ScanCode::Down);
const KeyText kHome = extendedKey(ScanCode::Home);
const KeyText kEnd = extendedKey(ScanCode::End);

constexpr std::uint8_t kTextAttr = 0x07;  // 7 on 0
constexpr std::uint8_t kBoxAttr = 0x17;   // 7 on 9, shown as 7 on 1

// The viewer counts two lines more than `lines`, since a blank slot and the end-of-file line
// follow the text: 30 lines make a lineCount of 32.
std::string numberedText(int lines) {
  std::string out;
  for (int i = 1; i <= lines; ++i) out += "riga " + std::to_string(i) + "\r\n";
  return out;
}

std::string padded(const std::string& text) {
  // The subtraction is unsigned, so `text` must be at most 80 bytes. Accented text has to go
  // through toCp437 first, where è is one byte instead of two.
  return text + std::string(80 - text.size(), ' ');
}

// Types a key for the title screen, then `keys` one per second of virtual time, so the screen
// is captured before each of them.
void typeSlowly(HeadlessHost& host, const std::vector<KeyText>& keys) {
  host.type(" ", 1);
  double at = 2;
  for (const auto& key : keys) host.type(key, at++);
}

struct ViewerTest : ::testing::TestWithParam<const Edition*> {
  ReaderFixture reader{*GetParam()};
  // Screens captured at each key wait: 0 title, 1 the first page, then one after each key.
  const ScreenModel& wait(std::size_t i) { return reader.host.keyWaitScreens().at(i); }
};

TEST_P(ViewerTest, FirstPageShowsSlotsEndLinesAndHelpBoxWithoutStatus) {
  reader.disk.write("00", dosText({"Cara lettrice, caro lettore,", "", "è uscito il numero.",
                                   "│ box │", "fine"}));
  typeSlowly(reader.host, {});
  reader.run();
  const ScreenModel& page = wait(1);
  const std::string name = GetParam()->name;
  // Each edition has its own golden file, picked by name. The checks that follow still hold the
  // layout in place while the golden files are being rewritten.
  EXPECT_EQ(testing::compareWithGolden(page, "viewer-page-" + name + ".txt"), "");
  EXPECT_EQ(rowBytes(page, 1, 1, 79),
            "Funzione di visualizzazione testi ASCII  [ di Zamperlonigraviuto. -^-> ]       ");
  EXPECT_EQ(page.at(1, 1).attr, kBoxAttr);
  EXPECT_EQ(page.at(1, 80).attr, kTextAttr);
  EXPECT_EQ(rowBytes(page, 4), padded(toCp437("è uscito il numero.")));
  EXPECT_EQ(rowBytes(page, 7), std::string(80, ' '));
  EXPECT_EQ(rowBytes(page, 8, 1, 42), "**--> Hai raggiunto la fine del file <--**");
  EXPECT_EQ(page.at(8, 1).attr, kTextAttr);
  EXPECT_EQ(rowBytes(page, 9), std::string(80, ' '));
  EXPECT_EQ(rowBytes(page, 21, 1, 1), "\xDA");
  EXPECT_EQ(rowBytes(page, 21, 79, 79), "\xBF");
  EXPECT_EQ(rowBytes(page, 24, 1, 1), "\xC0");
  EXPECT_EQ(page.at(22, 40).attr, kBoxAttr);
  EXPECT_EQ(page.at(23, 3).glyph, ' ') << "no status before the first key";
  EXPECT_EQ(page.at(25, 1).attr, kTextAttr);
  EXPECT_EQ(page.at(21, 80).attr, kTextAttr);
}

TEST_P(ViewerTest, StatusShowsTheWindowBeforeEachKeyAndBandScrollMovesOneLine) {
  reader.disk.write("00", numberedText(30));
  typeSlowly(reader.host, {kDown, kDown, kUp, kUp, kUp, "q"});
  reader.run();
  // The status counts from zero and tells the window before the key, while firstSlot is the slot
  // at row 2 after it: the first Down reports 0 To 19 although slot 2 is already on top.
  struct Expect {
    std::size_t screen;
    const char* status;
    int firstSlot;
  } expects[] = {{2, "  0 To  19", 2}, {3, "  1 To  20", 3}, {4, "  2 To  21", 2},
                 {5, "  1 To  20", 1}, {6, "  0 To  19", 1}, {7, "  0 To  19", 1}};
  for (const auto& e : expects) {
    const ScreenModel& s = wait(e.screen);
    EXPECT_EQ(rowBytes(s, 23, 3, 12), e.status) << "screen " << e.screen;
    EXPECT_EQ(s.at(23, 3).attr, kBoxAttr);
    for (int row = 2; row <= 20; ++row) {
      EXPECT_EQ(rowBytes(s, row), padded("riga " + std::to_string(e.firstSlot + row - 2)))
          << "screen " << e.screen << " row " << row;
      EXPECT_EQ(s.at(row, 80).attr, kTextAttr);
    }
  }
  ASSERT_EQ(reader.sound.tones().size(), 1u) << "only Up at the top sounds";
  EXPECT_EQ(reader.sound.tones()[0].hz, 500);
  EXPECT_DOUBLE_EQ(reader.sound.tones()[0].seconds, kTickSeconds);
  // The third Up is the fifth key, so it comes at second 6; the two before it had already brought
  // the window back to the top.
  EXPECT_DOUBLE_EQ(reader.sound.tones()[0].start, 6);
}

TEST_P(ViewerTest, DownRunsToABlankWindowThenSounds300Hz) {
  reader.disk.write("00", numberedText(30));  // lineCount 32
  // One key more than there are slots: 32 Downs push the end-of-file line off the top, and the
  // 33rd, at second 34, can only sound.
  std::vector<KeyText> keys(33, kDown);
  typeSlowly(reader.host, keys);
  reader.run();
  const ScreenModel& last = wait(1 + 32);
  EXPECT_EQ(rowBytes(last, 23, 3, 12), " 31 To  50");
  for (int row = 2; row <= 20; ++row) EXPECT_EQ(rowBytes(last, row), std::string(80, ' '));
  const ScreenModel& before = wait(1 + 31);
  EXPECT_EQ(rowBytes(before, 2, 1, 42), "**--> Hai raggiunto la fine del file <--**");
  ASSERT_EQ(reader.sound.tones().size(), 1u);
  EXPECT_EQ(reader.sound.tones()[0].hz, 300);
  EXPECT_DOUBLE_EQ(reader.sound.tones()[0].start, 34);
}

TEST_P(ViewerTest, ShortTextIgnoresDownSilently) {
  // Rows 2 to 20 hold 19 slots. With 18 the window is not full and Down does nothing.
  reader.disk.write("00", numberedText(16));  // lineCount 18
  typeSlowly(reader.host, {kDown, kDown});
  reader.run();
  EXPECT_EQ(rowBytes(wait(3), 2), padded("riga 1"));
  EXPECT_TRUE(reader.sound.tones().empty());

  // A fresh fixture starts its screens again from 0, so index 3 still means after two Downs.
  ReaderFixture longer{*GetParam()};
  longer.disk.write("00", numberedText(17));  // lineCount 19: the least that scrolls
  typeSlowly(longer.host, {kDown, kDown});
  longer.run();
  EXPECT_EQ(rowBytes(longer.host.keyWaitScreens().at(3), 2), padded("riga 3"));
}

TEST_P(ViewerTest, HomeRedrawsTheFirstPageWithoutStatus) {
  reader.disk.write("00", numberedText(40));
  typeSlowly(reader.host, {kDown, kDown, kDown, kHome});
  reader.run();
  // Screen 5 follows Home, the fourth key. Comparing all the cells with screen 1 also shows that
  // the status drawn by the Downs is gone.
  const ScreenModel& home = wait(5);
  const ScreenModel& first = wait(1);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(home.at(row, col), first.at(row, col)) << row << "," << col;
    }
  }
}

TEST_P(ViewerTest, EndBeepsAndLeavesForTheMenuAndOtherKeysOnlyRefreshStatus) {
  reader.disk.write("00", numberedText(3));
  // Escape does not leave the viewer: the text is still there on screen 4, after z. The single
  // bell belongs to End, the fourth key, at second 5.
  typeSlowly(reader.host, {"\x1b", extendedKey(ScanCode::F1), "z", kEnd});
  reader.run();
  EXPECT_EQ(rowBytes(wait(2), 23, 3, 12), "  0 To  19");
  EXPECT_EQ(rowBytes(wait(4), 2), padded("riga 1"));
  ASSERT_EQ(reader.host.bells().size(), 1u);
  EXPECT_DOUBLE_EQ(reader.host.bells()[0], 5);
  EXPECT_EQ(rowBytes(wait(5), 1, 6, 13), "BRUGNAFO") << "the menu follows End";
}

TEST_P(ViewerTest, ControlCharactersInALineActAsTheConsoleActsOnThem) {
  // A tab moves to the next stop of eight columns, so b lands in column 9. The x line is slot 22,
  // and three Downs put slots 4 to 22 in rows 2 to 20, so it checks a scrolled-in line as well as
  // the first page.
  reader.disk.write("00", "a\tb\r\n" + numberedText(20) + "x\ty\r\n");
  typeSlowly(reader.host, std::vector<KeyText>(3, kDown));
  reader.run();
  EXPECT_EQ(rowBytes(wait(1), 2, 1, 10), "a       b ");
  EXPECT_EQ(rowBytes(wait(4), 20, 1, 10), "x       y ");  // slot 22 scrolled in at row 20
}

// The edition's name becomes the test's suffix, which gtest requires to be unique and free of
// spaces and dashes.
INSTANTIATE_TEST_SUITE_P(Editions, ViewerTest,
                         ::testing::Values(&issue8Edition(), &issue10Edition()),
                         [](const auto& info) { return info.param->name; });

}  // namespace
}  // namespace brugnafo
