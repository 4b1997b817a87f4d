// Hostile input for the whole reader on the headless back end: texts, colour files and keys.
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Every screen the program shows is also rendered as the terminal back end renders it and
// replayed in libvterm: the bytes must keep to the renderer's own sequences and the emulated
// terminal must show the screen model cell by cell, whatever bytes the files held.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backends/disk/FolderDisk.h"
#include "backends/terminal/KeyDecoder.h"
#include "backends/terminal/TerminalRenderer.h"
#include "editions/Editions.h"
#include "platform/ErrorReport.h"
#include "platform/FileStore.h"
#include "platform/PlatformError.h"
#include "tests/screens/RenderedScreenCheck.h"
#include "tests/screens/TerminalOutputGrammar.h"
#include "tests/support/Golden.h"
#include "tests/support/ProgramFixture.h"
#include "viewer/TextLoader.h"

namespace brugnafo {
namespace {

using testing::ReaderFixture;
using testing::rowBytes;

// Runs the whole reader against a headless host and a scratch disk, feeding it texts, colour files
// and key bytes chosen to upset it. A test first writes its files and queues its keys at simulated
// times, then calls run(), and afterwards inspects what the host recorded: the screens at each key
// wait, the bells, the clock and the exit status. The clock matters as much as the status, because
// it tells which queued key ended the program. The text and colour file tests end with
// terminalMismatch, which replays the recorded screens through an emulated terminal. Two tests
// also call the loader directly, and one drives the file store without a reader at all.
const KeyText kEnd = extendedKey(ScanCode::End);
// When the key that leaves the title screen is typed; bells before this moment are not counted
// against a text.
constexpr double kTitleKeyAt = 1;
constexpr double kLaterKeyAt = 100;  // far past the notice's alarm and any tone

// Fills a row out to 80 columns, so "a" becomes "a" and 79 blanks. The text must not exceed 80
// bytes: the unsigned subtraction would wrap and the string constructor would throw.
std::string padded(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

// Renders each screen the program showed, in order, as the terminal back end does, and replays
// the bytes in libvterm. Returns the first problem, or an empty text.
std::string terminalMismatch(const HeadlessHost& host) {
  // One renderer and one terminal serve the whole run, so each frame is checked on top of what the
  // earlier frames left in the emulated terminal.
  TerminalRenderer renderer(ColourMode::TrueColour, true, true);
  testing::EmulatedScreen terminal;
  const testing::TerminalOutputGrammar grammar;
  int index = 0;
  for (const auto& [at, screen] : host.presented()) {
    const std::string frame = renderer.render(screen, {});
    // The grammar goes first, so that an unexpected sequence is named by its bytes and not merely
    // by the cells it disturbs.
    if (const auto foreign = grammar.firstForeign(frame)) {
      return "screen " + std::to_string(index) + ": foreign bytes " + foreign->bytes;
    }
    terminal.feed(frame);
    if (const auto difference = terminal.firstDifference(screen)) {
      return "screen " + std::to_string(index) + ": " + *difference;
    }
    ++index;
  }
  return {};
}

// The row whose columns 1 onwards hold `text`, or 0.
int rowStartingWith(const ScreenModel& screen, const std::string& text) {
  // Rows count from 1, which leaves 0 free to mean that no row matched. The topmost match wins.
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    if (rowBytes(screen, row, 1, static_cast<int>(text.size())) == text) return row;
  }
  return 0;
}

// The platform's report on `screen`: the message row, exactly `message` and blanks after it,
// and the key prompt right under it.
::testing::AssertionResult showsReport(const ScreenModel& screen, const std::string& message) {
  const int row = rowStartingWith(screen, message);
  if (row == 0) return ::testing::AssertionFailure() << "no row starts with \"" << message << '"';
  const auto length = static_cast<int>(message.size());
  // A message as wide as the screen leaves no cells to compare, and the guard keeps the blank
  // count positive. "Permission denied in probeLength (00)" is 37 bytes, so the blanks must begin
  // in column 38.
  if (length < ScreenModel::Columns && rowBytes(screen, row, length + 1, ScreenModel::Columns) !=
                                           std::string(ScreenModel::Columns - length, ' ')) {
    return ::testing::AssertionFailure() << "row " << row << " goes on after \"" << message
                                         << "\": " << rowBytes(screen, row, 1, 80);
  }
  // The last row is ruled out first, because row + 1 would then lie off the screen.
  if (row == ScreenModel::Rows ||
      rowBytes(screen, row + 1, 1, 31) != "Hit any key to return to system") {
    return ::testing::AssertionFailure() << "no key prompt under the message on row " << row;
  }
  return ::testing::AssertionSuccess();
}

// ---- Texts ---------------------------------------------------------------------------------

std::string everyByteExcept(const std::string& leftOut) {
  std::string out;
  // NUL is left out; a caller that wants it adds it. The counter is an int because an unsigned
  // char could never reach 256 and the loop would not end.
  for (int b = 1; b < 256; ++b) {
    if (leftOut.find(static_cast<char>(b)) == std::string::npos)
      out.push_back(static_cast<char>(b));
  }
  return out;
}

// The bytes that putText acts on, and the line and file ends of the line reader.
const std::string kActedOn = "\x07\x09\x0a\x0b\x0c\x0d\x1a\x1c\x1d\x1e\x1f";

// One text and the first page it must give. Only the listed rows are compared, so a short list
// leaves the rest of the page unchecked.
struct TextCase {
  const char* name;
  std::string file;
  std::vector<std::string> rows;  // rows 2 onwards of the first page, as CP437 bytes
  // Bells expected after the title key and before End is typed.
  int bellsWhileDrawing = 0;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// object's bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

// Sequences that would clear the screen, change colours, switch to the alternate screen, ask the
// terminal for replies or reset the scroll region if they reached it raw. The reader must show
// them as glyphs instead.
const std::string kCsi = "\x1b[2J\x1b[H\x1b[31mrosso\x1b[0m\x1b[?1049h\x1b[6n\x1b[c\x1b[?25h\x1b[r";
const std::string kOscTitle = "\x1b]0;titolo rubato\x1b\\";
// OSC 52 is the sequence with which a program sets the clipboard in terminals that support it.
const std::string kOscClipboard = "\x1b]52;c;Y2lhbyBjaWFv\x1b\\";
// The four other string sequences, DCS, APC, PM and SOS, each closed by ESC and a backslash.
const std::string kDcs = "\x1bP+q544e\x1b\\\x1b_apc\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\";
// The 32 bytes from 0x80 to 0x9f, which are control codes to a terminal that honours 8-bit
// controls (0x9b is CSI) but ordinary glyphs in CP437.
const std::string kC1 = [] {
  std::string bytes;
  for (int b = 0x80; b <= 0x9f; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}();
// Broken continuations, stray continuation bytes, an overlong form, a surrogate and bytes that
// never occur in UTF-8, followed by the C1 controls U+009B, U+009D and U+0090 in well-formed
// UTF-8.
const std::string kInvalidUtf8 =
    "\xc3\x28 \xa0\xa1 \xe2\x28\xa1 \xe2\x82\x28 \xf0\x28\x8c\xbc \xc0\xaf \xed\xa0\x80 \xff\xfe "
    "\xc2\x9b\xc2\x9d\xc2\x90";
// 255 bytes less the 11 acted on leaves 244, ESC among them. kActedOn must stay defined above this
// line, since constants in one source file are initialised in order.
const std::string kPrintable = everyByteExcept(kActedOn);

// Cuts a long line where the screen wraps it: the 244 bytes of kPrintable give three rows of 80
// and one of 4, which padded() fills out for the comparison. An empty line gives no rows.
std::vector<std::string> inRowsOf80(const std::string& line) {
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < line.size(); at += 80) rows.push_back(line.substr(at, 80));
  return rows;
}

// The expected rows also record how the reader treats odd bytes: NULs vanish, so "a", 5000 NULs
// and "b" show as "ab", and a line of nothing but NULs is an empty row. BEL takes no cell either,
// so the text around it closes up. After the last line come a blank row and then the end line.
std::vector<TextCase> textCases() {
  const std::string endLine = "**--> Hai raggiunto la fine del file <--**";
  // The two longest texts run past the first page, which is why they expect 19 identical rows, 2
  // to 20: 32766 bytes alone would need 410 rows of 80.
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

// GoogleTest builds a new fixture for each case, so disk, host and reader state do not carry over
// from one text to the next.
struct HostileTextTest : ::testing::TestWithParam<TextCase> {
  ReaderFixture reader{issue10Edition()};
};

TEST_P(HostileTextTest, ShowsTheBytesAsGlyphsAndGoesOn) {
  const TextCase& c = GetParam();
  reader.disk.write("00", c.file);
  // Space leaves the title for the text, End at 100 goes from the text to the menu, and Esc at 200
  // ends the program there.
  reader.host.type(" ", kTitleKeyAt);
  reader.host.type(kEnd, kLaterKeyAt);
  reader.host.type("\x1b", 2 * kLaterKeyAt);
  EXPECT_EQ(reader.run(), 0);
  // A zero status alone would also fit a program that stopped early; the clock shows that it was
  // still waiting when Esc came.
  EXPECT_GE(reader.host.now(), 2 * kLaterKeyAt) << "ended before Esc in the menu";

  // An ASSERT, because the next line indexes the second key wait: the first is the title, the
  // second the first page of the text.
  ASSERT_GE(reader.host.keyWaitScreens().size(), 2u);
  const ScreenModel& page = reader.host.keyWaitScreens()[1];
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    const int row = static_cast<int>(i) + 2;
    EXPECT_EQ(rowBytes(page, row), padded(c.rows[i])) << "row " << row;
    // The attribute is checked in every column, blanks included, so a colour sequence in the text
    // cannot have tinted the row. ASSERT stops at the first wrong cell and avoids 80 failures a
    // row.
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(page.at(row, column).attr, 0x07) << "row " << row << " column " << column;
    }
  }
  int bells = 0;
  // Each comparison adds 0 or 1. The window from 1 up to but not including 100 keeps out bells
  // rung on the title screen and after End.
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
  // loadText takes the file's name from the state, so without a run this must be set first.
  reader.state->currentFile = "00";
  loadText(*reader.state);
  EXPECT_EQ(reader.state->lineTable.slot(1000000), "a");
  // The table holds two lines more than the file, which fits the blank row and the end line that
  // textCases() expects after a text.
  EXPECT_EQ(reader.state->lineTable.lineCount(), 1000000 + 2);
}

TEST(HostileTextLimitsTest, EveryByteFromNulTo255LoadsUpToTheCtrlZ) {
  ReaderFixture reader{issue10Edition()};
  // The NUL is built by count, because a literal "\0" would convert to an empty string.
  reader.disk.write("00", std::string(1, '\0') + everyByteExcept(""));
  reader.host.type(" ", kTitleKeyAt);
  reader.host.type(kEnd, kLaterKeyAt);
  reader.host.type("\x1b", 2 * kLaterKeyAt);
  // The run has to come before the load below: this test sets no currentFile itself and relies on
  // the one the run leaves in the state.
  EXPECT_EQ(reader.run(), 0);
  // Bytes 1 to 12 (the LF an ordinary character), the CR, bytes 14 to 25, then Ctrl-Z.
  loadText(*reader.state);
  // Two lines from the file and the same two extra ones as above; bytes 27 to 255 stand after the
  // Ctrl-Z and add nothing.
  EXPECT_EQ(reader.state->lineTable.lineCount(), 2 + 2);
  EXPECT_EQ(terminalMismatch(reader.host), "");
}

// ---- Files that cannot be read ---------------------------------------------------------------

struct UnreadableCase {
  const char* name;
  // A function and not file contents, since a directory or a FIFO cannot be described by bytes.
  std::function<void(testing::ScratchDirectory&)> prepare;
  const char* report;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) {
  *os << c.name;
}

// A line of 32767 bytes, not counting its CR LF, is one more than the longest line that
// textCases() expects to load. The FIFO has no writer, so an ordinary blocking open for reading
// would hang the test; the report must come without one.
std::vector<UnreadableCase> unreadableCases() {
  return {
      {"LineOf32767",
       [](testing::ScratchDirectory& disk) { disk.write("00", std::string(32767, 'x') + "\r\n"); },
       "Out of string space in readLine (00)"},
      {"Directory",
       [](testing::ScratchDirectory& disk) {
         std::filesystem::create_directory(disk.path() / "00");
       },
       "Path/File access error in probeLength (00)"},
      {"Fifo", [](testing::ScratchDirectory& disk) { mkfifo((disk.path() / "00").c_str(), 0644); },
       "Path/File access error in probeLength (00)"},
  };
}

struct UnreadableTextTest : ::testing::TestWithParam<UnreadableCase> {
  ReaderFixture reader{issue10Edition()};
};

TEST_P(UnreadableTextTest, EndsWithThePlatformReport) {
  GetParam().prepare(reader.disk);
  reader.host.type(" ", kTitleKeyAt);
  // Answers the report's key prompt, after which the program ends with status 1.
  reader.host.type(" ", kLaterKeyAt);
  EXPECT_EQ(reader.run(), 1);
  ASSERT_FALSE(reader.host.keyWaitScreens().empty());
  // The report is the last screen to wait for a key, whatever was shown before it.
  EXPECT_TRUE(showsReport(reader.host.keyWaitScreens().back(), GetParam().report));
  EXPECT_EQ(terminalMismatch(reader.host), "");
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableTextTest, ::testing::ValuesIn(unreadableCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Root reads through every permission, so the unreadable file is tried as nobody, in a child.
TEST(UnreadableFileTest, FileWithoutReadPermissionEndsWithThePlatformReport) {
  ReaderFixture reader{issue10Edition()};
  reader.disk.write("00", "segreto\r\n");
  // Opens the directory to everyone, so that the refusal comes from the file's own mode and not
  // from the directory around it.
  std::filesystem::permissions(reader.disk.path(), std::filesystem::perms::all);
  chmod((reader.disk.path() / "00").c_str(), 0);
  reader.host.type(" ", kTitleKeyAt);
  reader.host.type(" ", kLaterKeyAt);
  // Gives a number in place of EXPECT results, because it may run in the child, and failures
  // recorded there would be lost with the child's memory. Only the exit status gets back to the
  // parent.
  const auto runAndCheck = [&] {
    if (reader.run() != 1) return 10;
    if (reader.host.keyWaitScreens().empty()) return 11;
    return showsReport(reader.host.keyWaitScreens().back(), "Permission denied in probeLength (00)")
               ? 0
               : 12;
  };
  // An ordinary user is already refused by mode 0, so no child is needed.
  if (geteuid() != 0) {
    EXPECT_EQ(runAndCheck(), 0);
    return;
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // The group goes first: once the user id is given up, the process may no longer change its
    // group. Status 90 keeps a failed switch apart from the results 10 to 12.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(90);
    // _exit skips destructors and exit handlers, so the child does not tear down its copy of the
    // fixture and of GoogleTest.
    _exit(runAndCheck());
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit code below means something only if the child ended by exiting and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: status, 11: no report, 12: wrong report";
}

// Removed after the probe found it and before it is opened for lines: the reader's sequence of
// file operations, with the file taken away at the one point where a race could.
TEST(UnreadableFileTest, FileRemovedBetweenProbeAndOpenIsNotFound) {
  testing::ScratchDirectory disk;
  disk.write("00", "testo\r\n");
  FileStore files(folderDisk(disk.path().string()));
  // Five letters, CR and LF make 7 bytes; the probe has to succeed for the removal to fall between
  // the two steps.
  ASSERT_EQ(files.probeLength("00"), 7);
  // Ends the probe's use of the file before it is removed, so openLines has to find it again by
  // name.
  files.closeFile();
  std::filesystem::remove(disk.path() / "00");
  try {
    files.openLines("00");
    FAIL() << "opened a removed file";
  } catch (const PlatformError& e) {
    // Both the code and the finished line are checked, since the line also names the operation and
    // the file.
    EXPECT_EQ(e.code(), ErrorCode::FileNotFound);
    EXPECT_EQ(errorReportLine(e), "File not found in openLines (00)");
  }
  EXPECT_FALSE(disk.exists("00")) << "openLines must not create the file again";
}

// ---- Colour settings files -------------------------------------------------------------------

// Bytes from a fixed pseudo-random sequence, leaving out `without`.
std::string junk(std::size_t length, const std::string& without) {
  std::string out;
  std::uint32_t state = 12345;
  while (out.size() < length) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on every
    // platform and a failure can be repeated.
    state = state * 1103515245u + 12345u;
    // Takes bits 16 to 23, as the low bits of such a generator repeat after short periods.
    const char c = static_cast<char>(state >> 16);
    // Left-out bytes do not count towards the length, so the result is exactly as long as asked.
    // `without` must not cover every byte value, or the loop would never end.
    if (without.find(c) == std::string::npos) out.push_back(c);
  }
  return out;
}

std::string repeated(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

// Either promptAttr or report is set. A case without an attribute needs a report, because the test
// turns that pointer into a std::string, which must not be null.
struct ColourFileCase {
  const char* name;
  std::string file;
  std::optional<std::uint8_t> promptAttr;  // the title's key prompt; none: a report instead
  const char* report = nullptr;
};

void PrintTo(const ColourFileCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<ColourFileCase> colourFileCases() {
  // The length is given because the count, not a terminator, sets what is copied. Leaving these
  // bytes out of the junk keeps numbers from forming, and leaving out Ctrl-Z keeps the file from
  // ending early.
  const std::string numberBytes = std::string("0123456789+-.&", 14) + '\x1a';
  return {
      {"JunkWithoutNumbers", junk(4096, numberBytes), makeAttr(7, 0, false)},
      {"OnlyCarriageReturns", std::string(3000, '\r'), makeAttr(7, 0, false)},
      {"OnlyLineFeeds", std::string(3000, '\n'), makeAttr(7, 0, false)},
      {"ThousandsOfLines", "1\r\n" + repeated("14\r\n", 5000), makeAttr(14, 1, false)},
      {"LongLineOfBlanksAfterTheNumber", "1" + std::string(32765, ' ') + "\r\n14",
       makeAttr(7, 1, false)},
      {"LineTooLong", std::string(40000, ' '), std::nullopt,
       "Out of string space in readLine (brucolor.xam, line 1)"},
      {"BeyondDoubleRange", "1e400\r\n", std::nullopt,
       "Overflow in numberFromText (brucolor.xam, line 1)"},
      {"BeyondDoubleRangeOnLineFour", "1\r\n2\r\n3\r\n1e400\r\n", std::nullopt,
       "Overflow in numberFromText (brucolor.xam, line 4)"},
      {"ThreeHundredDigits", std::string(300, '9') + "\r\n", std::nullopt,
       "Overflow in loadColourSlots (brucolor.xam, line 1)"},
      {"BeyondSingleRange", "1e39\r\n", std::nullopt,
       "Overflow in loadColourSlots (brucolor.xam, line 1)"},
      {"HugeBackground", "1e30\r\n", std::nullopt,
       "Overflow in showTitleScreen (brucolor.xam, line 1)"},
      {"HugeForegroundOnLineSix", "1\r\n2\r\n3\r\n4\r\n5\r\n1e30\r\n", std::nullopt,
       "Overflow in showTitleScreen (brucolor.xam, line 6)"},
      {"ColourOutOfRange", "1\r\n99\r\n", std::nullopt,
       "Illegal function call in setColour (brucolor.xam, line 2)"},
      {"ColourOutOfRangeOnLineThree", "0\r\n7\r\n99\r\n", std::nullopt,
       "Illegal function call in setColour (brucolor.xam, line 3)"},
      {"BothOutOfRangeBlamesTheForeground", "99\r\n99\r\n", std::nullopt,
       "Illegal function call in setColour (brucolor.xam, line 2)"},
      {"NegativeBackground", "-1\r\n", std::nullopt,
       "Illegal function call in setColour (brucolor.xam, line 1)"},
      {"LineFeedEndedLinesRunTogether", "1\n14\n", std::nullopt,
       "Illegal function call in setColour (brucolor.xam, line 1)"},
  };
}

// A column inside the title's key prompt on row 25, where the test samples the prompt's attribute.
constexpr int kIssue10PromptColumn = 50;

struct HostileColourFileTest : ::testing::TestWithParam<ColourFileCase> {
  ReaderFixture reader{issue10Edition()};
};

TEST_P(HostileColourFileTest, DrawsTheTitleOrEndsWithTheReport) {
  const ColourFileCase& c = GetParam();
  reader.disk.write("brucolor.xam", c.file);
  reader.disk.write("00", "testo\r\n");
  // Where a report is expected, this key answers the report's prompt instead of the title's, and
  // the two later keys are not needed.
  reader.host.type(" ", kTitleKeyAt);
  reader.host.type(kEnd, kLaterKeyAt);
  reader.host.type("\x1b", 2 * kLaterKeyAt);
  const int status = reader.run();
  ASSERT_FALSE(reader.host.keyWaitScreens().empty());
  // The colours are used while the title is drawn, so the first key wait is either the finished
  // title or the report in its place.
  const ScreenModel& first = reader.host.keyWaitScreens().front();
  if (c.promptAttr) {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(first.at(25, kIssue10PromptColumn).attr, *c.promptAttr);
    // The top left corner shows that the background covers more than the prompt. The foreground
    // there may differ and is not compared.
    EXPECT_EQ(attrBackground(first.at(1, 1).attr), attrBackground(*c.promptAttr));
  } else {
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(showsReport(first, c.report));
  }
  EXPECT_EQ(terminalMismatch(reader.host), "");
}

INSTANTIATE_TEST_SUITE_P(ColourFiles, HostileColourFileTest, ::testing::ValuesIn(colourFileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Junk with digits in it: whatever it gives, a title screen or a report, and nothing else.
TEST(HostileColourFileJunkTest, AnyJunkGivesATitleOrAReport) {
  for (std::uint32_t seed = 0; seed < 8; ++seed) {
    SCOPED_TRACE(seed);
    ReaderFixture reader{issue10Edition()};
    // The counter changes only the length, from 2048 to 5632 bytes; junk() restarts from the same
    // state, so each file begins with the whole of the one before. Digits are let in here and only
    // Ctrl-Z is kept out.
    reader.disk.write("brucolor.xam", junk(2048 + seed * 512, std::string(1, '\x1a')));
    reader.disk.write("00", "testo\r\n");
    reader.host.type(" ", kTitleKeyAt);
    reader.host.type(kEnd, kLaterKeyAt);
    reader.host.type("\x1b", 2 * kLaterKeyAt);
    const int status = reader.run();
    EXPECT_TRUE(status == 0 || status == 1) << status;
    EXPECT_EQ(terminalMismatch(reader.host), "");
  }
}

// ---- Keys ------------------------------------------------------------------------------------

// What the reader gets from `bytes` when they arrive in one read and nothing follows.
KeyQueue decodedKeys(const std::string& bytes) {
  KeyDecoder decoder;
  KeyQueue keys;
  decoder.feed(bytes, keys);
  // Tells the decoder that nothing follows, so that bytes which could still begin a sequence, such
  // as a lone ESC or a cut CSI, are settled and do not stay pending.
  decoder.flush(keys);
  return keys;
}

enum class Place { Menu, Viewer };

// Runs issue10 to `place`, types the keys of `bytes` there, then End twice (back to the menu
// from the viewer or a notice) and Esc. Returns the exit status and the time the program ended.
struct KeyRun {
  int status;
  // Simulated time, which tells the keys apart: an end before 100 came from the bytes under test,
  // one at 300 or later from the final Esc.
  double endedAt;
};

KeyRun typeAt(Place place, const std::string& bytes) {
  ReaderFixture reader{issue10Edition()};
  reader.disk.write("00", "testo\r\n");
  reader.host.type(" ", kTitleKeyAt);
  double at = 2;
  // The viewer opens first, so the menu takes one End more. That End goes in at 2 and the bytes
  // follow at 3; in the viewer they arrive at 2.
  if (place == Place::Menu) reader.host.type(kEnd, at++);
  for (const KeyText& key : decodedKeys(bytes)) reader.host.type(key, at);
  // The bytes may have left the program in the menu, the viewer or a notice. Two Ends bring it to
  // the menu from any of these, so that the Esc at 300 has the same effect in each case.
  reader.host.type(kEnd, kLaterKeyAt);
  reader.host.type(kEnd, 2 * kLaterKeyAt);
  reader.host.type("\x1b", 3 * kLaterKeyAt);
  const int status = reader.run();
  return {status, reader.host.now()};
}

struct KeyCase {
  const char* name;
  std::string bytes;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

// The raw bytes as terminals send them, with the Cut cases stopping in the middle of a sequence.
// In AltLetters the literal is split before the "a", which would otherwise be read as a further
// hex digit of \x1b.
const KeyCase kKeyCases[] = {
    {"XtermCursorKeys", "\x1b[A\x1b[B\x1b[1;2A\x1b[1;5B\x1bOA\x1bOB\x1b[H\x1b[F\x1bOH\x1bOF"},
    {"XtermFunctionKeys", "\x1bOP\x1bOQ\x1b[15~\x1b[24;2~\x1b[3;5~\x1b[2~\x1b[5~\x1b[6~"},
    {"VteAltAndCtrl", "\x1b[1;3A\x1b[1;3H\x1b[1;7F\x1b[1;5P"},
    {"KittyKeyboard", "\x1b[97;5u\x1b[27;5u\x1b[57399u\x1b[13;2u\x1b[1;1:3A"},
    {"Rxvt", "\x1b[7~\x1b[8~\x1b[a\x1b[b\x1bOa\x1bOb\x1b[7$\x1b[8^\x1b[7@\x1b[11~\x1b[2$"},
    {"LinuxConsole", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E\x1b[1~\x1b[4~\x1b[G"},
    {"TmuxAndScreen", "\x1b[1~\x1b[4~\x1bOA\x1bOB\x1b[1;2D"},
    {"BracketedPasteOfControls", "\x1b[200~\x01\x02\x7f\x1b[201~"},
    {"BracketedPasteOfText", "\x1b[200~testo incollato\r\n\x1b[201~"},
    {"X10Mouse", "\x1b[M !!\x1b[M#!!\x1b[M`!!\x1b[M\xff\xff\xff"},
    {"SgrMouse", "\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<64;1;1M\x1b[<35;80;25M"},
    {"UrxvtMouse", "\x1b[32;10;5M"},
    {"FocusEvents", "\x1b[I\x1b[O"},
    {"TerminalReplies",
     "\x1b[25;80R\x1b[?62;c\x1b[>41;354;0c\x1b]11;rgb:0000/0000/0000\x1b\\\x1bP1$r0m\x1b\\"},
    {"CutCsi", "\x1b["},
    {"CutCsiParameters", "\x1b[1;"},
    {"CutSs3", "\x1bO"},
    {"CutOsc", "\x1b]0;senza fine"},
    {"CutDcs", "\x1bP"},
    {"CutMouse", "\x1b[M!"},
    {"CutUtf8", "\xe2\x86"},
    {"OverlongSequence", "\x1b[" + std::string(5000, '1') + "A"},
    {"UnendedOscThenText", "\x1b]0;" + std::string(10000, 'x')},
    {"InvalidUtf8", "\xc3\x28\xa0\xa1\xf0\x28\x8c\xbc\xc0\xaf\xed\xa0\x80\xff\xfe"},
    {"AltLetters",
     "\x1bq\x1b"
     "a\x1bZ\x1b\x1b[A"},
    {"ControlBytes", "\x01\x02\x04\x05\x06\x07\x08\t\n\r\x0e\x0f\x10\x7f"},
};

struct HostileKeyTest : ::testing::TestWithParam<std::tuple<KeyCase, Place>> {};

TEST_P(HostileKeyTest, LeavesTheProgramRunningUntilEscInTheMenu) {
  const auto& [c, place] = GetParam();
  const KeyRun run = typeAt(place, c.bytes);
  EXPECT_EQ(run.status, 0) << "the program did not end with the last Esc";
  // Many of these sequences begin with ESC; had one been taken for the Esc key in the menu, the
  // program would have ended long before 300.
  EXPECT_GE(run.endedAt, 3 * kLaterKeyAt) << "ended before the last Esc";
}

INSTANTIATE_TEST_SUITE_P(Keys, HostileKeyTest,
                         ::testing::Combine(::testing::ValuesIn(kKeyCases),
                                            ::testing::Values(Place::Menu, Place::Viewer)),
                         [](const auto& info) {
                           // GoogleTest needs unique names made of letters, digits and
                           // underscores, so the place is added to tell the two runs of a case
                           // apart.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Place::Menu ? "InTheMenu"
                                                                          : "InTheViewer");
                         });

struct EveryByteKeyTest : ::testing::TestWithParam<int> {};

TEST_P(EveryByteKeyTest, OnlyEscInTheMenuEndsTheProgram) {
  // Built by count, so that byte 0 gives a text of length one and not an empty one.
  const std::string byte(1, static_cast<char>(GetParam()));
  const KeyRun run = typeAt(Place::Menu, byte);
  EXPECT_EQ(run.status, 0);
  if (GetParam() == 0x1b) {
    EXPECT_LT(run.endedAt, kLaterKeyAt) << "Esc in the menu ends the program";
  } else {
    EXPECT_GE(run.endedAt, 3 * kLaterKeyAt) << "ended before the last Esc";
  }
  // No exception for Esc here: in the viewer it must not end the program either.
  const KeyRun inViewer = typeAt(Place::Viewer, byte);
  EXPECT_EQ(inViewer.status, 0);
  EXPECT_GE(inViewer.endedAt, 3 * kLaterKeyAt) << "ended in the viewer";
}

// Range leaves out its end, so this covers 0 to 255.
INSTANTIATE_TEST_SUITE_P(Bytes, EveryByteKeyTest, ::testing::Range(0, 256));

// A glyph typed or pasted as UTF-8 is that glyph's character; the glyphs CP437 shows for control
// codes (the arrow at 27 among them) must not become those codes, or pasting an arrow would be Esc.
TEST(HostileGlyphKeyTest, GlyphsOfControlCodesAreNotControlKeys) {
  // UTF-8 for arrows, a heart, a circle and a triangle, which CP437 draws for codes below 32; the
  // first, the left arrow, is the glyph of 27.
  const char* glyphs[] = {"\xe2\x86\x90", "\xe2\x86\x92", "\xe2\x86\x91", "\xe2\x86\x93",
                          "\xe2\x99\xa5", "\xe2\x97\x99", "\xe2\x86\x94", "\xe2\x96\xb2"};
  for (const char* glyph : glyphs) {
    SCOPED_TRACE(glyph);
    for (const KeyText& key : decodedKeys(glyph)) {
      // Without the cast, bytes from 128 up would be negative where char is signed and would
      // wrongly count as below 32.
      EXPECT_FALSE(key.size() == 1 && static_cast<unsigned char>(key[0]) < 32);
    }
    const KeyRun run = typeAt(Place::Menu, glyph);
    EXPECT_GE(run.endedAt, 3 * kLaterKeyAt) << "a pasted glyph ended the program";
  }
}

}  // namespace
}  // namespace brugnafo
