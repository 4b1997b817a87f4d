// Long texts: shown whole to their end lines, status past 999, sample disks, changing files.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "editions/Editions.h"
#include "editions/issue10/Issue10Data.h"
#include "editions/issue8/Issue8Data.h"
#include "tests/support/Golden.h"
#include "tests/support/ProgramFixture.h"
#include "viewer/TextLoader.h"
#include "viewer/TextViewer.h"

namespace brugnafo {
namespace {

using testing::ReaderFixture;
using testing::rowBytes;

// Checks how the viewer scrolls through long texts and reports its position in them. Expected
// windows are built from generated lines by slotOf and compared cell by cell; a mismatch comes
// back as a description, so an empty string means a match. Some tests type keys into a
// ReaderFixture and study the screens saved at key waits, while others fill the line table and
// drive a TextViewer directly. A text of n display lines takes n + 2 slots, and slot s stands on
// row s - offset + 1. The last tests alter the file on disk after it has been loaded.
const KeyText kDown = extendedKey(ScanCode::Down);
const KeyText kUp = extendedKey(ScanCode::Up);
const std::string kEndMessage = "**--> Hai raggiunto la fine del file <--**";
constexpr std::uint8_t kTextAttr = 0x07;
constexpr std::uint8_t kBoxAttr = 0x17;

std::string lineText(std::int64_t n) {
  return "riga " + std::to_string(n) + " di un testo lungo";
}

std::string numberedText(std::int64_t from, std::int64_t to) {
  std::string out;
  for (std::int64_t n = from; n <= to; ++n) out += lineText(n) + "\r\n";
  return out;
}

// What slot `slot` holds for a text of `lines` display lines made by numberedText.
std::string slotOf(std::int64_t slot, std::int64_t lines) {
  // Slots count from 1. For 598 lines, slot 598 is the last text line, 599 the 72 blanks and 600
  // the end message; slot 0 and slots from 601 on are empty.
  if (slot >= 1 && slot <= lines) return lineText(slot);
  if (slot == lines + 1) return std::string(72, ' ');
  if (slot == lines + 2) return kEndMessage;
  return "";
}

// The text may have at most 80 characters: the subtraction is unsigned and would wrap to a huge
// count for a longer one.
std::string padded(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

// Rows 2 to 20 cell by cell: row r shows slot offset + r - 1 in 7 on 0 across all 80 columns.
std::string windowMismatch(const ScreenModel& screen, std::int64_t offset, std::int64_t lines) {
  for (int row = 2; row <= 20; ++row) {
    const std::string expected = padded(slotOf(offset + row - 1, lines));
    for (int column = 1; column <= 80; ++column) {
      const Cell cell = screen.at(row, column);
      // Where char is signed, an expected byte from 0x80 up would be negative without the cast and
      // could not equal the glyph.
      if (cell.glyph != static_cast<std::uint8_t>(expected[column - 1]) || cell.attr != kTextAttr) {
        return "row " + std::to_string(row) + " column " + std::to_string(column) + ": '" +
               rowBytes(screen, row) + "'";
      }
    }
  }
  return "";
}

// Row 23 cell by cell: the box's left edge and a blank, the 17 status columns, then the help
// text of the edition from column 20 on, all in 7 on 9.
std::string statusRowMismatch(const ScreenModel& screen, const Edition& edition,
                              const std::string& status) {
  const std::string& help = edition.helpRow23;
  // The expected row has 2 + 17 + (79 - 19) = 79 characters, one for each column read below. A
  // status literal with a wrong number of trailing blanks is reported here rather than as a
  // shifted column.
  if (help.size() != 79 || status.size() != 17) return "bad expectation";
  const std::string expected = help.substr(0, 2) + status + help.substr(19);
  for (int column = 1; column <= 79; ++column) {
    const Cell cell = screen.at(23, column);
    if (cell.glyph != static_cast<std::uint8_t>(expected[column - 1]) || cell.attr != kBoxAttr) {
      return "column " + std::to_string(column) + ": '" + rowBytes(screen, 23, 1, 79) + "'";
    }
  }
  return "";
}

// ---- 598 to 601 and 2,000 display lines, through the keys ------------------------------------

struct LongTextCase {
  const Edition* edition;
  int lines;
};

class LongTextEndTest : public ::testing::TestWithParam<LongTextCase> {};

TEST_P(LongTextEndTest, DownGoesToTheRealEndAndStopsThere) {
  const auto [edition, lines] = GetParam();
  const std::int64_t lineCount = lines + 2;
  ReaderFixture reader{*edition};
  reader.disk.write("00", numberedText(1, lines));
  reader.host.type(" ", 1);
  // This types lineCount + 1 Downs, one more than it takes to reach offset lineCount. The extra
  // one has to leave the window where it is and sound the tone. With 598 lines that makes 601
  // Downs at times 2 to 602, so the tone starts at 602.
  for (std::int64_t k = 0; k <= lineCount; ++k) reader.host.type(kDown, 2 + k);
  reader.run();
  const auto& screens = reader.host.keyWaitScreens();
  // Screen 1 + k is the one after the k-th Down: window offset k, status of offset k - 1.
  ASSERT_EQ(screens.size(), static_cast<std::size_t>(lineCount + 3));
  // At this offset row 20 holds the end message, row 19 the blanks and row 18 the last text line.
  // With 598 lines the offset is 600 - 19 = 581, and row 18 shows slot 581 + 17 = 598.
  const ScreenModel& last = screens[1 + lineCount - 19];
  EXPECT_EQ(windowMismatch(last, lineCount - 19, lines), "");
  EXPECT_EQ(rowBytes(last, 18), padded(lineText(lines)));
  EXPECT_EQ(rowBytes(last, 20, 1, 42), kEndMessage);
  // Scrolling does not stop at the end message: it goes on until that slot has left the window
  // too, where row 2 stands for slot lineCount + 1.
  EXPECT_EQ(windowMismatch(screens[1 + lineCount], lineCount, lines), "") << "all blank";
  EXPECT_EQ(windowMismatch(screens[2 + lineCount], lineCount, lines), "") << "stays";
  ASSERT_EQ(reader.sound.tones().size(), 1u);
  EXPECT_EQ(reader.sound.tones()[0].hz, 300);
  EXPECT_EQ(reader.sound.tones()[0].start, 2 + lineCount);
}

// The edition's name keeps the two cases of 2000 lines apart, since GoogleTest needs unique names
// within an instantiation.
std::string caseName(const ::testing::TestParamInfo<LongTextCase>& info) {
  return info.param.edition->name + "_" + std::to_string(info.param.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LongTextEndTest,
    ::testing::Values(LongTextCase{&issue8Edition(), 598}, LongTextCase{&issue10Edition(), 599},
                      LongTextCase{&issue8Edition(), 600}, LongTextCase{&issue10Edition(), 601},
                      LongTextCase{&issue8Edition(), 2000}, LongTextCase{&issue10Edition(), 2000}),
    caseName);

TEST(LongTextStatusTest, StatusPast999AndBackLeavesTheHelpTextAndNoStrayDigits) {
  for (const Edition* edition : {&issue8Edition(), &issue10Edition()}) {
    ReaderFixture reader{*edition};
    reader.disk.write("00", numberedText(1, 2000));
    reader.host.type(" ", 1);
    double at = 2;
    for (int k = 0; k < 1001; ++k) reader.host.type(kDown, at++);
    for (int k = 0; k < 30; ++k) reader.host.type(kUp, at++);
    reader.run();
    const auto& screens = reader.host.keyWaitScreens();
    // One screen comes before the blank is typed, one after it, and one after each of the 1001 +
    // 30 arrow keys.
    ASSERT_EQ(screens.size(), 2u + 1031u);
    // The status is one key behind the window, so after 982 Downs it still gives offset 981 and
    // 981 + 19 = 1000. Numbers past 999 carry a % in front. The trailing blanks belong to the
    // expectation: a digit left over from a longer status would show up there.
    EXPECT_EQ(statusRowMismatch(screens[1 + 982], *edition, "981 To %1000     "), "");
    EXPECT_EQ(statusRowMismatch(screens[1 + 1001], *edition, "%1000 To %1019   "), "");
    EXPECT_EQ(windowMismatch(screens[1 + 1001], 1001, 2000), "");
    // After 1001 Downs and 29 Ups the window stood at 972.
    EXPECT_EQ(statusRowMismatch(screens[1 + 1031], *edition, "972 To 991       "), "");
    EXPECT_EQ(windowMismatch(screens[1 + 1031], 971, 2000), "");
  }
}

// ---- Far down a text: the status up to 99999 and past it ------------------------------------

TEST(LongTextStatusTest, StatusUpTo99999KeepsBothNumbersAndPastItShowsTheFirstOnly) {
  for (const Edition* edition : {&issue8Edition(), &issue10Edition()}) {
    ReaderFixture reader{*edition};
    ProgramState& state = *reader.state;
    // The table is filled without a file, and writeStatus() is called after the scrolling, so here
    // the status belongs to the current offset. With 100,050 lines, offset 100,000 is still short
    // of the end and no tone may sound.
    state.lineTable.load(numberedText(1, 100050), "T");
    TextViewer viewer(state);
    viewer.drawPage();
    for (int k = 0; k < 99999; ++k) viewer.scrollOneLine(BandDirection::Down);
    ASSERT_EQ(viewer.scrollOffset(), 99999);
    viewer.writeStatus();
    EXPECT_EQ(statusRowMismatch(reader.screen(), *edition, "%99999 To %100018"), "");
    EXPECT_EQ(windowMismatch(reader.screen(), 99999, 100050), "");
    viewer.scrollOneLine(BandDirection::Down);
    viewer.writeStatus();
    // The pair for offset 99999 fills the 17 status columns exactly. One line further "%100000 To
    // %100019" would need 18, so the second number is left out and blanks cover its place.
    EXPECT_EQ(statusRowMismatch(reader.screen(), *edition, "%100000          "), "");
    EXPECT_EQ(windowMismatch(reader.screen(), 100000, 100050), "");
    EXPECT_TRUE(reader.sound.tones().empty());
  }
}

// ---- The sample disks' long texts -------------------------------------------------------------

std::string readBytes(const std::filesystem::path& path) {
  // Binary mode leaves the CR LF pairs as they are for displayLinesOf. A file that cannot be
  // opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The CR LF lines of a sample text cut at 80 characters, counted by hand.
std::vector<std::string> displayLinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    std::size_t from = 0;
    // The body runs once even for an empty line, which takes up one display line. A line of 80
    // characters gives one piece and one of 81 gives two, of 80 and 1.
    do {
      lines.push_back(line.substr(from, 80));
      from += 80;
    } while (from < line.size());
    // Steps over the CR LF. A text that ends with one gets no extra empty line, and a last line
    // without one leaves `start` past the end, which stops the loop.
    start = end + 2;
  }
  return lines;
}

TEST(SampleLongTextTest, EachLongTextEndsWithItsRealLastLines) {
  struct Disk {
    const Edition* edition;
    const char* folder;
    std::array<ContentsEntry, 22> (*contents)();
  };
  int longTexts = 0;
  for (const Disk& disk : {Disk{&issue8Edition(), "issue8", issue8Contents},
                           Disk{&issue10Edition(), "issue10", issue10Contents}}) {
    for (const ContentsEntry& entry : disk.contents()) {
      const std::string bytes = readBytes(std::filesystem::path(BRUGNAFO_SOURCE_DIR) / "disks" /
                                          disk.folder / entry.fileName);
      const std::vector<std::string> expected = displayLinesOf(bytes);
      // Files that read as empty are skipped here as well; the check of longTexts at the end keeps
      // the test from passing without having looked at a long text.
      if (expected.size() <= 598) continue;
      ++longTexts;
      ReaderFixture reader{*disk.edition};
      reader.disk.write(entry.fileName, bytes);
      reader.state->currentFile = entry.fileName;
      loadText(*reader.state);
      LineTable& table = reader.state->lineTable;
      const auto count = static_cast<std::int64_t>(expected.size());
      ASSERT_EQ(table.lineCount(), count + 2) << entry.fileName;
      // The table counts from 1 and the vector from 0. The count is at least 599 here, so the
      // lowest slot looked at is 499.
      for (std::int64_t slot = count - 100; slot <= count; ++slot) {
        EXPECT_EQ(table.slot(slot), expected[slot - 1]) << entry.fileName << " slot " << slot;
      }
      EXPECT_EQ(table.slot(count + 1), std::string(72, ' '));
      EXPECT_EQ(table.slot(count + 2), kEndMessage);
      // The window at the end shows the last 17 lines, then the two end lines.
      TextViewer viewer(*reader.state);
      viewer.drawPage();
      for (std::int64_t k = 0; k < count + 2 - 19; ++k) viewer.scrollOneLine(BandDirection::Down);
      for (int row = 2; row <= 18; ++row) {
        // The offset is count - 17, so a row shows slot count - 18 + row, found at index count -
        // 19 + row. Row 18 gives count - 1, the last line.
        const std::string& line = expected[count - 19 + row];
        EXPECT_EQ(rowBytes(reader.screen(), row, 1, static_cast<int>(line.size())), line)
            << entry.fileName << " row " << row;
      }
      EXPECT_EQ(rowBytes(reader.screen(), 20, 1, 42), kEndMessage) << entry.fileName;
    }
  }
  EXPECT_GE(longTexts, 2);
}

// ---- Texts that change while they are shown ---------------------------------------------------

struct ChangeCase {
  const char* name;
  std::function<void(const std::filesystem::path&)> change;  // done while the text is shown
};

// The text was read whole before it was shown: whatever happens to its file meanwhile, the
// viewer goes on with the text as it was read.
constexpr int kShownLines = 3000;

std::vector<ChangeCase> changeCases() {
  auto cutTo = [](int lines) {
    // `lines` is captured by value because the returned function is called long after cutTo has
    // ended.
    return [lines](const std::filesystem::path& file) {
      std::filesystem::resize_file(file, numberedText(1, lines).size());
    };
  };
  return {
      {"Grows",
       [](const std::filesystem::path& file) {
         // The temporary stream is closed at the end of the statement, so the added lines are in
         // the file before the test scrolls on.
         std::ofstream(file, std::ios::binary | std::ios::app) << numberedText(3001, 3500);
       }},
      {"ShrinksNearItsStart", cutTo(500)},
      {"ShrinksPastTheWindow", cutTo(1500)},
      {"IsTruncatedToNothing", cutTo(0)},
      {"IsReplaced",
       [](const std::filesystem::path& file) {
         const auto fresh = file.parent_path() / "fresh";
         // The new file is complete and closed before the rename puts it in the old one's place.
         std::ofstream(fresh, std::ios::binary) << "altro testo\r\n";
         std::filesystem::rename(fresh, file);
       }},
      {"IsOverwrittenInPlace",
       [](const std::filesystem::path& file) {
         // Opening for both reading and writing keeps the existing file instead of emptying it
         // first. The 200,000 bytes cover the whole text, which is 85,893 bytes long.
         std::fstream(file, std::ios::binary | std::ios::in | std::ios::out)
             << std::string(200000, 'z');
       }},
      {"Vanishes", [](const std::filesystem::path& file) { std::filesystem::remove(file); }},
  };
}

class ChangingTextTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangingTextTest, GoesOnWithTheTextAsItWasRead) {
  const ChangeCase& c = GetParam();
  ReaderFixture reader{issue10Edition()};
  reader.disk.write("T", numberedText(1, kShownLines));
  ProgramState& state = *reader.state;
  state.currentFile = "T";
  loadText(state);
  TextViewer viewer(state);
  viewer.drawPage();
  for (int k = 0; k < 40; ++k) viewer.scrollOneLine(BandDirection::Down);
  c.change(reader.disk.path() / "T");
  // Every row that comes in belongs to the text as it was read.
  const std::int64_t lineCount = kShownLines + 2;
  // The upper bound ends the loop if the tone never comes. The Down that sounds the tone brings in
  // no new row, so the loop is left before row 20 is looked at.
  while (reader.sound.tones().empty() && viewer.scrollOffset() < lineCount + 10) {
    viewer.scrollOneLine(BandDirection::Down);
    if (!reader.sound.tones().empty()) break;
    // The row that has just come in at the bottom. After the 40 Downs above, the first one checked
    // is slot 41 + 19 = 60.
    const std::int64_t slot = viewer.scrollOffset() + 19;
    ASSERT_EQ(rowBytes(reader.screen(), 20), padded(slotOf(slot, kShownLines))) << "slot " << slot;
  }
  EXPECT_EQ(viewer.scrollOffset(), lineCount);
  ASSERT_EQ(reader.sound.tones().size(), 1u);
  EXPECT_EQ(reader.sound.tones()[0].hz, 300);
  // From the top again the page is that text's first page.
  viewer.drawPage();
  EXPECT_EQ(windowMismatch(reader.screen(), 0, kShownLines), "");
  EXPECT_EQ(state.lineTable.lineCount(), lineCount);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangingTextTest, ::testing::ValuesIn(changeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChangingTextTest, AGrownTextShowsWholeWhenChosenAgain) {
  ReaderFixture reader{issue10Edition()};
  reader.disk.write("T", numberedText(1, 700));
  ProgramState& state = *reader.state;
  state.currentFile = "T";
  loadText(state);
  std::ofstream(reader.disk.path() / "T", std::ios::binary | std::ios::app)
      << numberedText(701, 900);
  EXPECT_EQ(state.lineTable.lineCount(), 700 + 2);
  // The table keeps its 702 lines although the file has grown; the added lines appear once it has
  // been cleared and the file read again.
  state.lineTable.clear();
  loadText(state);
  EXPECT_EQ(state.lineTable.lineCount(), 900 + 2);
  EXPECT_EQ(state.lineTable.slot(900), lineText(900));
}

}  // namespace
}  // namespace brugnafo
