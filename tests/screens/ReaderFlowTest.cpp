// Start-up, the contents menu, the missing-file notice, the end of the program and the error
// report.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "editions/Editions.h"
#include "platform/Cp437.h"
#include "shell/ContentsMenu.h"
#include "shell/Program.h"
#include "tests/support/Golden.h"
#include "tests/support/ProgramFixture.h"
#include "viewer/TextLoader.h"

namespace brugnafo {
namespace {

using testing::dosText;
using testing::ReaderFixture;
using testing::rowBytes;

// Plays scripted keys into a whole reader and checks the screens, tones, files and final status
// that result. A typical test writes its texts to the fixture's disk, schedules keys in virtual
// seconds, runs the program and then reads the screens captured at its key waits. With an opening
// text on the disk and no key typed early, wait 0 is the title, 1 the text and 2 the menu that End
// leads to, so adding or dropping a key shifts the later indexes. Some tests skip the run and call
// the viewer, the loader or the menu drawing directly.
const KeyText kEnd = extendedKey(ScanCode::End);

// The first key arrives at second 1 and the next ones a second apart, so {" ", kEnd} means the
// blank at 1 and End at 2. The gaps let the program reach its next wait before the following key
// comes.
void typeSlowly(HeadlessHost& host, const std::vector<KeyText>& keys) {
  double at = 1;
  for (const auto& key : keys) host.type(key, at++);
}

bool sameScreen(const ScreenModel& a, const ScreenModel& b) {
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (!(a.at(r, c) == b.at(r, c))) return false;
    }
  }
  return true;
}

bool blankScreen(const ScreenModel& s) {
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (s.at(r, c) != Cell{' ', 0x07}) return false;
    }
  }
  return true;
}

// `edition` is declared before `reader` because members are initialised in that order and the
// reader is built from it.
struct FlowTest : ::testing::TestWithParam<const Edition*> {
  const Edition& edition = *GetParam();
  ReaderFixture reader{edition};
  // A run with fewer waits than expected throws from at() and fails the test, rather than reading
  // past the end.
  const ScreenModel& wait(std::size_t i) { return reader.host.keyWaitScreens().at(i); }
  // Takes capital letters only: 'A' is entry 0 and 'V' entry 21.
  std::string fileOf(char letter) { return edition.contents[letter - 'A'].fileName; }
};

// The first Esc leaves the title for the text, End opens the menu, and the second Esc, now in the
// menu, ends the program.
TEST_P(FlowTest, EscInTheMenuEndsWithTheClosingMessageAndStatusZero) {
  reader.disk.write("00", dosText({"benvenuti"}));
  typeSlowly(reader.host, {"\x1b", kEnd, "\x1b"});  // Esc at the title only ends the wait
  EXPECT_EQ(reader.run(), 0);
  EXPECT_EQ(rowBytes(wait(1), 2, 1, 9), "benvenuti");
  const ScreenModel& s = reader.screen();
  // The message with its closing blank is 33 characters, and 47 more blanks fill the row to 80.
  // The cursor is therefore expected at column 34, right after the message.
  EXPECT_EQ(rowBytes(s, 1), "Programma terminato regolarmente " + std::string(47, ' '));
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(s.at(r, c).attr, 0x07) << r << "," << c;
      if (r > 1) {
        ASSERT_EQ(s.at(r, c).glyph, ' ') << r << "," << c;
      }
    }
  }
  EXPECT_EQ(reader.console.row(), 1);
  EXPECT_EQ(reader.console.column(), 34);
}

// The key is already queued at second 0, so the title takes it without a captured wait and index 0
// belongs to the viewer.
TEST_P(FlowTest, KeyTypedBeforeTheTitleScreenEndsTheWaitAtOnce) {
  reader.disk.write("00", dosText({"primo"}));
  reader.host.type("k", 0);
  reader.run();
  ASSERT_GE(reader.host.keyWaitScreens().size(), 1u);
  EXPECT_EQ(rowBytes(wait(0), 2, 1, 5), "primo") << "the first key wait is the viewer's";
}

TEST_P(FlowTest, MenuScreenMatchesItsGolden) {
  reader.disk.write("00", dosText({"x"}));
  typeSlowly(reader.host, {" ", kEnd});
  reader.run();
  const ScreenModel& menu = wait(2);
  EXPECT_EQ(testing::compareWithGolden(menu, "menu-" + edition.name + ".txt"), "");
  EXPECT_EQ(rowBytes(menu, 1, 2, 65),
            toCp437("║ ║ BRUGNAFO  [ menù di visualizzazione testi ASCII ]  Esc=fine."));
  EXPECT_EQ(menu.at(1, 2).attr, 0x17);
  EXPECT_EQ(menu.at(25, 80), (Cell{' ', 0x10}));
  // Entries stand on every second row from 4 to 24 in two columns of eleven: A to K on the left, L
  // to V on the right. Entry 12, the letter M, is thus second on the right, at row 6, with its
  // title from column 45.
  EXPECT_EQ(menu.at(4, 6).glyph, 'A');
  EXPECT_EQ(menu.at(4, 43).glyph, 'L');
  EXPECT_EQ(menu.at(24, 6).glyph, 'K');
  EXPECT_EQ(menu.at(24, 43).glyph, 'V');
  EXPECT_EQ(menu.at(4, 8).attr, 0x1F);
  EXPECT_EQ(rowBytes(menu, 6, 45, 44 + edition.contents[12].title.size()),
            edition.contents[12].title);
  // The two editions differ in rows 2 and 3: four crossing characters and 76 double rules make 80
  // cells in one, plain blanks in the other.
  if (edition.menuDoubleRules) {
    EXPECT_EQ(rowBytes(menu, 2), toCp437("═║═╬") + std::string(76, '\xCD'));
    EXPECT_EQ(rowBytes(menu, 3), toCp437("═╬═║") + std::string(76, '\xCD'));
  } else {
    EXPECT_EQ(rowBytes(menu, 2), std::string(80, ' '));
    EXPECT_EQ(rowBytes(menu, 3), std::string(80, ' '));
    EXPECT_EQ(menu.at(3, 2).attr, 0x10);
  }
}

// The keys include near misses: W is the first letter past the last entry, and ` and [ are the
// characters just before a and just after Z.
TEST_P(FlowTest, IgnoredKeysLeaveTheMenuAsItIsAndLettersInEitherCaseChoose) {
  reader.disk.write("00", dosText({"x"}));
  reader.disk.write(fileOf('C'), dosText({"testo C"}));
  typeSlowly(reader.host, {" ", kEnd, "W", "z", "1", "\r", "\t", "`", "[", "\x7f", "\x80", "\xa0",
                           extendedKey(ScanCode::F1), extendedKey(ScanCode::Up),
                           extendedKey(ScanCode::Unknown), "c"});
  reader.run();
  const ScreenModel& menu = wait(2);
  // Thirteen ignored keys give waits 3 to 15; the "c" that follows opens its text at wait 16.
  for (std::size_t i = 3; i <= 15; ++i) EXPECT_TRUE(sameScreen(wait(i), menu)) << "key " << i;
  EXPECT_TRUE(reader.sound.tones().empty());
  EXPECT_EQ(reader.state->currentFile, fileOf('C'));
  EXPECT_EQ(rowBytes(wait(16), 2, 1, 7), "testo C");
}

TEST_P(FlowTest, EveryLetterPicksItsEntry) {
  reader.disk.write("00", dosText({"x"}));
  std::vector<KeyText> keys{" ", kEnd};
  for (char letter = 'A'; letter <= 'V'; ++letter) {
    reader.disk.write(fileOf(letter), dosText({std::string("testo ") + letter}));
    // C and V are typed in lower case (adding 32 to the capital), the others as capitals.
    keys.push_back(
        std::string(1, letter == 'C' || letter == 'V' ? static_cast<char>(letter + 32) : letter));
    keys.push_back(kEnd);
  }
  typeSlowly(reader.host, keys);
  reader.run();
  // A letter and its End add two waits, the text and then the menu again: A's text is at wait 3,
  // B's at 5 and V's at 45.
  for (int k = 0; k < 22; ++k) {
    const char letter = static_cast<char>('A' + k);
    EXPECT_EQ(rowBytes(wait(3 + 2 * k), 2, 1, 7), std::string("testo ") + letter);
  }
}

// Both keys arrive at second 5. The menu takes "b" and leaves Esc in the queue for the viewer;
// taking Esc first would end the program before text B is shown. The two bells come from the two
// End keys, at seconds 2 and 6.
TEST_P(FlowTest, LetterTypedAheadOfEscIsTakenFirst) {
  reader.disk.write("00", dosText({"x"}));
  reader.disk.write(fileOf('B'), dosText({"testo B"}));
  typeSlowly(reader.host, {" ", kEnd});
  reader.host.type("b", 5);
  reader.host.type("\x1b", 5);
  reader.host.type(kEnd, 6);
  reader.host.type("\x1b", 7);
  EXPECT_EQ(reader.run(), 0);
  EXPECT_EQ(rowBytes(wait(3), 2, 1, 7), "testo B");
  EXPECT_EQ(reader.host.bells().size(), 2u) << "Esc in the viewer is ignored; End beeps";
}

TEST_P(FlowTest, MissingOpeningTextGetsTheNoticeAfterItsAlarmThenTheMenu) {
  typeSlowly(reader.host, {" "});
  reader.host.type("\x1b", 3);  // dismisses the notice, is not passed to the menu
  // An Esc that reached the menu would end the program with 0; -1 shows the menu was still waiting
  // when the keys ran out.
  EXPECT_EQ(reader.run(), -1);
  // The run leaves an empty file under the missing name.
  EXPECT_TRUE(reader.disk.exists("00"));
  EXPECT_EQ(reader.disk.read("00"), "");
  const ScreenModel& notice = wait(1);
  EXPECT_EQ(testing::compareWithGolden(notice, "notice-" + edition.name + ".txt"), "");
  EXPECT_EQ(rowBytes(notice, 1, 1, 39), toCp437("Il file [00] non è presente sul disco. "));
  EXPECT_EQ(rowBytes(notice, 15, 30, 29 + edition.missingFilePrompt.size()),
            edition.missingFilePrompt);
  // Eighteen tones back to back, and nothing on the screen until the last has started.
  const auto& tones = reader.sound.tones();
  ASSERT_EQ(tones.size(), 18u);
  // Frequency in hertz and length in ticks; the three tones are played six times over. The first
  // starts at second 1, when the title's key arrives, and the others start as the one before ends.
  const double pattern[3][2] = {{400, 1}, {600, 0.5}, {200, 0.3}};
  double at = 1;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].hz, pattern[i % 3][0]);
    EXPECT_DOUBLE_EQ(tones[i].seconds, pattern[i % 3][1] * kTickSeconds);
    EXPECT_NEAR(tones[i].start, at, 1e-9);
    at += tones[i].seconds;
  }
  // Frames from before second 1 belong to the title and are left out; those up to the last tone's
  // start must be blank.
  for (const auto& [time, screen] : reader.host.presented()) {
    if (time < tones.back().start && time >= 1) {
      EXPECT_TRUE(blankScreen(screen)) << time;
    }
  }
  EXPECT_EQ(rowBytes(wait(2), 1, 6, 13), "BRUGNAFO") << "the menu follows the notice";
}

// The key at 1.2 falls inside the alarm and stays queued, so the notice needs no wait of its own.
// All eighteen tones still play: the key does not cut the alarm short.
TEST_P(FlowTest, KeyPressedDuringTheAlarmEndsTheNoticeOnceThePromptIsShown) {
  reader.disk.write("00", "");  // an empty file gets the same notice
  reader.host.type(" ", 1);
  reader.host.type("k", 1.2);
  reader.run();
  ASSERT_EQ(reader.host.keyWaitScreens().size(), 2u) << "the title, then at once the menu";
  EXPECT_EQ(rowBytes(wait(1), 1, 6, 13), "BRUGNAFO");
  EXPECT_EQ(reader.sound.tones().size(), 18u);
}

TEST_P(FlowTest, EmptyNameGetsTheNoticeWithItsOwnReplacementName) {
  reader.host.type("k", 0);
  reader.state->currentFile = "";
  // Called outside run(), viewText lets the host's exception through if it asks for a key the
  // script does not have; the screen and the state can still be checked afterwards.
  try {
    viewText(*reader.state);
  } catch (const ScriptExhausted&) {
  }
  // In code page 437 the accented letter is one byte, so the name takes 23 cells and the whole
  // message 60.
  const std::string replacement = toCp437(" Il mio nome è NESSUNO ");
  EXPECT_EQ(reader.state->currentFile, replacement);
  EXPECT_EQ(rowBytes(reader.screen(), 1, 1, 60),
            "Il file [" + replacement + toCp437("] non è presente sul disco. "));
  EXPECT_EQ(reader.sound.tones().size(), 18u);
}

TEST_P(FlowTest, ShortTextAfterLongOneShowsNothingLeftOver) {
  std::string longText;
  for (int i = 1; i <= 300; ++i) longText += "lunga " + std::to_string(i) + "\r\n";
  reader.disk.write("00", longText);
  reader.disk.write(fileOf('E'), dosText({"1", "2", "3", "4", "5"}));
  typeSlowly(reader.host, {" ", kEnd, "e"});
  reader.run();
  const ScreenModel& page = wait(3);
  EXPECT_EQ(rowBytes(page, 6, 1, 1), "5");
  EXPECT_EQ(rowBytes(page, 7), std::string(80, ' '));
  EXPECT_EQ(rowBytes(page, 8, 1, 42), "**--> Hai raggiunto la fine del file <--**");
  for (int row = 9; row <= 20; ++row) EXPECT_EQ(rowBytes(page, row), std::string(80, ' '));
}

TEST_P(FlowTest, ClearingEmptiesEverySlotAndLetsTheTextGo) {
  ProgramState& state = *reader.state;
  reader.disk.write("T", dosText({"one", "two"}));
  state.currentFile = "T";
  loadText(state);
  ASSERT_EQ(state.lineTable.slot(2), "two");
  // The file is removed while the table may still hold it: Linux then adds " (deleted)" to the
  // descriptor's link, which the search below looks for.
  std::filesystem::remove(reader.disk.path() / "T");
  clearLineTable(state);
  // Two lines and the two closing ones filled slots 1 to 4; 0 and 5 check the places on either
  // side.
  for (int slot = 0; slot <= 5; ++slot) EXPECT_EQ(state.lineTable.slot(slot), "") << slot;
  EXPECT_EQ(state.lineTable.lineCount(), 0);
  EXPECT_FALSE(state.lineTable.reaches(1));
  // The removed file is no longer held open by the table.
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    // With an error code, a link that cannot be read gives an empty path, which matches nothing,
    // instead of an exception.
    std::error_code ignored;
    EXPECT_EQ(
        std::filesystem::read_symlink(fd.path(), ignored).filename().string().find("T (deleted)"),
        std::string::npos);
  }
}

TEST_P(FlowTest, FailedFileOperationEndsWithTheErrorReportAndNonZeroStatus) {
  // A directory under the text's name makes the file operation fail, while a missing file would
  // only bring up the notice.
  std::filesystem::create_directory(reader.disk.path() / "00");
  reader.host.type(" ", 1);
  reader.host.type("k", 2);
  EXPECT_EQ(reader.run(), 1);
  const ScreenModel& s = wait(1);
  // The report's row is searched for, not assumed; 0 means it was not found, and the assertion
  // then stops the test before rows are read from it.
  int row = 0;
  for (int r = 1; r <= 25; ++r) {
    if (rowBytes(s, r, 1, 22) == "Path/File access error") row = r;
  }
  ASSERT_GT(row, 0);
  const std::string report = "Path/File access error in probeLength (00)";
  EXPECT_EQ(rowBytes(s, row, 1, 80), report + std::string(80 - report.size(), ' '));
  EXPECT_EQ(rowBytes(s, row + 1, 1, 31), "Hit any key to return to system");
}

INSTANTIATE_TEST_SUITE_P(Editions, FlowTest, ::testing::Values(&issue8Edition(), &issue10Edition()),
                         [](const auto& info) { return info.param->name; });

TEST(MenuTest, TitlesAreCutTo32Characters) {
  // A copy, so that the changed titles do not reach the other tests.
  Edition edition = issue10Edition();
  edition.contents[0].title = std::string(32, 'T') + "TAGLIATO";  // 40 characters
  edition.contents[11].title = std::string(33, 'R');
  ReaderFixture reader{edition};
  ProgramState& state = *reader.state;
  // The state's titles count from 1 and the edition's contents from 0, so contents[11] goes to
  // titles[12].
  state.contents.titles[1] = edition.contents[0].title;
  state.contents.titles[12] = edition.contents[11].title;
  drawContentsMenu(state);
  const ScreenModel& menu = reader.screen();
  // 32 characters from column 8 end at column 39, and column 40 must stay blank. The right-hand
  // title is one character too long, the smallest excess.
  EXPECT_EQ(rowBytes(menu, 4, 8, 40), std::string(32, 'T') + " ");
  EXPECT_EQ(rowBytes(menu, 4, 45, 77), std::string(32, 'R') + " ");
  EXPECT_EQ(menu.at(4, 39).attr, 0x1F);
  EXPECT_EQ(menu.at(4, 40).attr, 0x17) << "nothing written past the cut";
}

// Lines are cut at 80 characters, and an exact multiple adds no empty line: 160 characters give
// two slots. Byte 0x1A ends the text and drops what follows it, and blanks at a line's end are
// kept.
TEST(LoaderTest, SplittingAndEndLines) {
  struct Case {
    std::string bytes;
    std::vector<std::string> slots;
  } cases[] = {
      {"\x1a", {}},
      {"\r\n", {""}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {std::string(81, 'x'), {std::string(80, 'x'), "x"}},
      {std::string(160, 'y') + "\r\n", {std::string(80, 'y'), std::string(80, 'y')}},
      {std::string(80, 'z'), {std::string(80, 'z')}},
      {"keep\x1a"
       "lost\r\n",
       {"keep"}},
      {"trailing   \r\n", {"trailing   "}},
  };
  for (const auto& c : cases) {
    ReaderFixture reader{issue10Edition()};
    reader.disk.write("T", c.bytes);
    reader.state->currentFile = "T";
    loadText(*reader.state);
    const std::int64_t lineCount = reader.state->lineTable.lineCount();
    // The loader adds two lines after the text, 72 blanks and the end marker, so even a text with
    // no lines counts 2.
    ASSERT_EQ(lineCount, static_cast<int>(c.slots.size()) + 2);
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
      EXPECT_EQ(reader.state->lineTable.slot(i + 1), c.slots[i]);
    }
    EXPECT_EQ(reader.state->lineTable.slot(lineCount - 1), std::string(72, ' '));
    EXPECT_EQ(reader.state->lineTable.slot(lineCount),
              "**--> Hai raggiunto la fine del file <--**");
  }
}

}  // namespace
}  // namespace brugnafo
