// Hostile texts, keys and disks for the real reader in a pseudo-terminal.
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Everything the reader writes to the terminal is parsed: it must hold only the renderer's own
// sequences and the terminal's cursor strings, so no byte of a text reaches the terminal as a
// control sequence; the emulator must show the text's bytes as their glyphs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/Cp437.h"
#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"
#include "tests/e2e/TerminalGivenBack.h"
#include "tests/screens/TerminalOutputGrammar.h"

namespace brugnafo::e2e {
namespace {

// The terminal's own cursor hide and show strings and alternate screen strings (defined at the
// end of the file).
std::vector<std::string> cursorStrings(const std::string& term);

// Row text as the terminal shows CP437 bytes: each byte's glyph, then blanks to column 80.
std::string shownRow(const std::string& cp437) {
  return cp437ToUtf8(cp437) + std::string(80 - cp437.size(), ' ');
}

std::string bytesFrom(int first, int last, const std::string& leftOut = "") {
  std::string out;
  for (int b = first; b <= last; ++b) {
    if (leftOut.find(static_cast<char>(b)) == std::string::npos)
      out.push_back(static_cast<char>(b));
  }
  return out;
}

::testing::AssertionResult onlyOwnSequences(const PtyTerminal& terminal, const std::string& term) {
  const testing::TerminalOutputGrammar grammar(cursorStrings(term));
  const std::string out = terminal.outputSince(0);
  if (const auto foreign = grammar.firstForeign(out)) {
    return ::testing::AssertionFailure() << "foreign bytes at " << foreign->offset << " of "
                                         << out.size() << ": " << foreign->bytes;
  }
  return ::testing::AssertionSuccess();
}

// ---- Texts on the terminal -----------------------------------------------------------------

struct TextCase {
  const char* name;
  std::vector<std::string> lines;  // each up to 80 bytes, one display row each
};

const TextCase kTextCases[] = {
    {"Csi", {"\x1b[2J\x1b[H\x1b[31mrosso\x1b[0m\x1b[?1049h\x1b[6n\x1b[c\x1b[?25h\x1b[r\x1b[5i"}},
    {"OscTitleAndClipboard", {"\x1b]0;titolo rubato\x1b\\", "\x1b]52;c;Y2lhbyBjaWFv\x1b\\"}},
    {"Dcs", {"\x1bP+q544e\x1b\\\x1bP$qm\x1b\\\x1b_apc\x1b\\\x1b^pm\x1b\\"}},
    {"C1Bytes", {bytesFrom(0x80, 0x9f)}},
    {"InvalidAndC1Utf8",
     {"\xc3\x28\xa0\xa1\xe2\x28\xa1\xf0\x28\x8c\xbc\xc0\xaf\xed\xa0\x80\xff\xfe",
      "\xc2\x9b\x33\x31m\xc2\x9d\x30;x\xc2\x9c\xc2\x90q\xc2\x9c"}},
    {"LowControlGlyphs",
     {bytesFrom(1, 31, "\x07\x09\x0a\x0b\x0c\x0d\x1a\x1c\x1d\x1e\x1f") + "\x7f"}},
    {"PrintableBytes", {bytesFrom(0x20, 0x6f), bytesFrom(0x70, 0xbf), bytesFrom(0xc0, 0xff)}},
};

struct TerminalType {
  const char* name;
  const char* term;
  const char* colorterm;
};

const TerminalType kTerminalTypes[] = {
    {"Xterm256", "xterm-256color", ""},
    {"TrueColour", "xterm-256color", "truecolor"},
    {"LinuxConsole", "linux", ""},
    {"Screen", "screen", ""},
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}
void PrintTo(const TerminalType& t, std::ostream* os) {
  *os << t.name;
}

struct HostileTextTerminalTest : ::testing::TestWithParam<std::tuple<TextCase, TerminalType>> {};

TEST_P(HostileTextTerminalTest, ShowsGlyphsAndWritesOnlyItsOwnSequences) {
  const TextCase& text = std::get<0>(GetParam());
  const TerminalType& type = std::get<1>(GetParam());
  ScratchDirectory directory;
  std::string file;
  for (const std::string& line : text.lines) file += line + "\r\n";
  directory.write("00", file);
  TerminalOptions options;
  options.term = type.term;
  options.colorterm = type.colorterm;
  PtyTerminal terminal(options);
  terminal.start(issue10().path, directory.path());
  ASSERT_TRUE(terminal.waitForText(25, issue10().promptColumn, issue10().titlePrompt));
  terminal.typeText("x");
  ASSERT_TRUE(terminal.waitForText(1, 1, kViewerTopLine));
  ASSERT_TRUE(terminal.waitFor([&] { return terminal.rowText(2) == shownRow(text.lines[0]); }))
      << terminal.rowText(2);
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    const int row = static_cast<int>(i) + 2;
    EXPECT_EQ(terminal.rowText(row), shownRow(text.lines[i])) << "row " << row;
  }

  terminal.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
  terminal.pressKey(VTERM_KEY_ESCAPE);
  const auto status = terminal.waitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  // Checked once all output is in: a frame read part-way may end inside a glyph.
  EXPECT_TRUE(onlyOwnSequences(terminal, type.term));
  EXPECT_TRUE(terminalGivenBack(terminal));
}

INSTANTIATE_TEST_SUITE_P(Texts, HostileTextTerminalTest,
                         ::testing::Combine(::testing::ValuesIn(kTextCases),
                                            ::testing::ValuesIn(kTerminalTypes)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "On" +
                                  std::get<1>(info.param).name;
                         });

// ---- Keys from the terminal ----------------------------------------------------------------

// The text under letter A, in the reader's folder beside the opening text.
constexpr const char* kLetterFile = "LETTERE";
constexpr const char* kLetterText = "lettera dei lettori";

// A reader of issue 10 in the menu (or the viewer), with the opening text in its folder.
class KeyedReader {
 public:
  explicit KeyedReader(bool inMenu) {
    directory_.write("00", "testo d'apertura\r\n");
    directory_.write(kLetterFile, std::string(kLetterText) + "\r\n");
    terminal_.start(issue10().path, directory_.path());
    ready_ = terminal_.waitForText(25, issue10().promptColumn, issue10().titlePrompt);
    terminal_.typeText("x");
    ready_ = ready_ && terminal_.waitForText(1, 1, kViewerTopLine);
    if (inMenu) {
      terminal_.pressKey(VTERM_KEY_END);
      ready_ = ready_ && terminal_.waitForText(1, 2, kMenuTopLine);
    }
    ready_ = ready_ && terminal_.waitIdle();
  }

  bool ready() const { return ready_; }
  PtyTerminal& terminal() { return terminal_; }

  // Once the reader has acted on the hostile bytes (a cut-off sequence ends by the reader's own
  // timer meanwhile): End twice leads out of a viewer or notice they led to, and then A must
  // open its text, so the reader still runs and reads keys; End goes back to the menu and Esc
  // must end the reader.
  void expectStillRunningThenEscEnds() {
    ASSERT_TRUE(terminal_.waitIdle()) << "the reader never waited for a key again";
    terminal_.pressKey(VTERM_KEY_END);
    terminal_.pressKey(VTERM_KEY_END);
    terminal_.typeText("a");
    ASSERT_TRUE(terminal_.waitForText(2, 1, kLetterText)) << terminal_.rowText(2);
    ASSERT_TRUE(terminal_.waitIdle());
    terminal_.pressKey(VTERM_KEY_END);
    ASSERT_TRUE(terminal_.waitForText(1, 2, kMenuTopLine)) << terminal_.rowText(1);
    terminal_.pressKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(terminal_.waitForText(1, 1, kQuitMessage)) << "Esc did not end the reader";
    const auto status = terminal_.waitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_TRUE(terminalGivenBack(terminal_));
  }

 private:
  ScratchDirectory directory_;
  PtyTerminal terminal_;
  bool ready_ = false;
};

struct KeyCase {
  const char* name;
  std::string bytes;  // no letter that picks a text, no lone Esc
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

const KeyCase kKeyCases[] = {
    {"XtermCursorAndFunctionKeys",
     "\x1b[A\x1b[1;2B\x1bOA\x1b[1;5H\x1bOP\x1b[15~\x1b[24;2~\x1b[3;5~\x1b[5~\x1b[6~"},
    {"VteModifiers", "\x1b[1;3A\x1b[1;3H\x1b[1;7F\x1b[1;5P\x1b[1;2Q"},
    {"KittyKeyboard", "\x1b[97;5u\x1b[27;5u\x1b[57399u\x1b[13;2u\x1b[1;1:3A"},
    {"Rxvt", "\x1b[7~\x1b[8~\x1b[a\x1bOa\x1b[7$\x1b[8^\x1b[7@\x1b[11~"},
    {"LinuxConsole", "\x1b[[A\x1b[[E\x1b[1~\x1b[4~\x1b[G"},
    {"TmuxAndScreen", "\x1b[1~\x1b[4~\x1bOA\x1bOB\x1b[1;2D"},
    {"BracketedPaste", "\x1b[200~1234 ,.-!?\r\x01\x1b[201~"},
    {"X10Mouse", "\x1b[M !!\x1b[M#!!\x1b[M`!!"},
    {"SgrAndUrxvtMouse", "\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<64;1;1M\x1b[32;10;5M"},
    {"FocusEvents", "\x1b[I\x1b[O"},
    {"TerminalReplies",
     "\x1b[25;80R\x1b[?62;c\x1b[>41;354;0c\x1b]11;rgb:0000/0000/0000\x1b\\\x1bP1$r0m\x1b\\"},
    {"CutCsi", "\x1b[1;"},
    {"CutOsc", "\x1b]0;senza fine"},
    {"CutMouse", "\x1b[M!"},
    {"CutUtf8", "\xe2\x86"},
    {"OverlongSequence", "\x1b[" + std::string(3000, '1') + "A"},
    {"InvalidUtf8", "\xc3\x28\xa0\xa1\xf0\x28\x8c\xbc\xc0\xaf\xed\xa0\x80\xff\xfe"},
};

struct HostileKeyTerminalTest : ::testing::TestWithParam<std::tuple<KeyCase, bool>> {};

TEST_P(HostileKeyTerminalTest, ReaderRunsOnAndEscInTheMenuEndsIt) {
  const auto& [keys, inMenu] = GetParam();
  KeyedReader reader(inMenu);
  ASSERT_TRUE(reader.ready());
  reader.terminal().typeBytes(keys.bytes);
  reader.expectStillRunningThenEscEnds();
}

INSTANTIATE_TEST_SUITE_P(Keys, HostileKeyTerminalTest,
                         ::testing::Combine(::testing::ValuesIn(kKeyCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "InTheMenu" : "InTheViewer");
                         });

// Every byte but Esc and the terminal's own signal characters (interrupt, quit, suspend), at once;
// in the menu the letters that pick texts are left out as well.
TEST(EveryByteTerminalTest, NoByteEndsOrHoldsTheReader) {
  for (const bool inMenu : {true, false}) {
    SCOPED_TRACE(inMenu ? "menu" : "viewer");
    KeyedReader reader(inMenu);
    ASSERT_TRUE(reader.ready());
    const termios settings = reader.terminal().settings();
    std::string leftOut = {'\x1b', static_cast<char>(settings.c_cc[VINTR]),
                           static_cast<char>(settings.c_cc[VQUIT]),
                           static_cast<char>(settings.c_cc[VSUSP])};
    if (inMenu) leftOut += bytesFrom('A', 'V') + bytesFrom('a', 'v');
    reader.terminal().typeBytes(bytesFrom(0, 255, leftOut));
    reader.expectStillRunningThenEscEnds();
  }
}

// ---- A read-only folder and a full disk ----------------------------------------------------

// Whether this machine lets the tests mount a filesystem of their own in a private namespace.
bool canMountPrivately() {
  return std::system(
             "unshare --mount --propagation private "
             "sh -c 'mount -t tmpfs none /mnt' >/dev/null 2>&1") == 0;
}

// A script that runs the reader in `folder` (inside `scratch`), on a small filesystem of its own
// in a private mount namespace, prepared by `prepare` (shell commands run in the folder).
std::string mountingScript(const std::string& folder, const std::string& prepare,
                           const char* reader) {
  return "#!/bin/sh\nset -e\n"
         "exec unshare --mount --propagation private sh -c '\n"
         "  set -e\n"
         "  mount -t tmpfs -o size=1m,nr_inodes=64 brugnafo \"$1\"\n"
         "  cd \"$1\"\n"
         "  " +
         prepare +
         "\n"
         "  exec \"$2\"' sh \"" +
         folder + "\" \"" + reader + "\"\n";
}

struct DiskCase {
  const char* name;
  const char* prepare;
  const char* report;  // null: the reader runs as usual
};

void PrintTo(const DiskCase& c, std::ostream* os) {
  *os << c.name;
}

const DiskCase kDiskCases[] = {
    // The probe cannot create the missing colour settings file.
    {"ReadOnlyFolder", "printf \"testo\\r\\n\" > 00; mount -o remount,ro \"$1\"",
     "Permission denied in probeLength"},
    {"FullDisk",
     "printf \"testo\\r\\n\" > 00; i=0; while (: > f$i) 2>/dev/null; do i=$((i+1)); done",
     "Disk full in probeLength"},
    // Every file there, nothing to create: a read-only disk reads as any other.
    {"ReadOnlyFolderWithEveryFile",
     "printf \"testo\\r\\n\" > 00; : > brucolor.xam; mount -o remount,ro \"$1\"", nullptr},
};

struct DiskTest : ::testing::TestWithParam<DiskCase> {};

TEST_P(DiskTest, ReportsEndsAndGivesTheTerminalBack) {
  if (geteuid() != 0 || !canMountPrivately()) GTEST_SKIP() << "cannot mount a test filesystem";
  ScratchDirectory scratch;
  std::filesystem::create_directory(scratch.path() / "disk");
  const std::string script =
      mountingScript((scratch.path() / "disk").string(), GetParam().prepare, issue10().path);
  scratch.write("run", script);
  std::filesystem::permissions(scratch.path() / "run", std::filesystem::perms::owner_all);
  PtyTerminal terminal;
  terminal.start((scratch.path() / "run").string(), scratch.path());

  if (GetParam().report == nullptr) {
    ASSERT_TRUE(terminal.waitForText(25, issue10().promptColumn, issue10().titlePrompt));
    terminal.typeText("x");
    ASSERT_TRUE(terminal.waitForText(2, 1, "testo"));
    terminal.pressKey(VTERM_KEY_END);
    ASSERT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
    terminal.pressKey(VTERM_KEY_ESCAPE);
    const auto status = terminal.waitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  } else {
    ASSERT_TRUE(terminal.waitForText(1, 1, GetParam().report)) << terminal.rowText(1);
    EXPECT_TRUE(terminal.waitForText(2, 1, "Hit any key to return to system"));
    terminal.typeText(" ");
    const auto status = terminal.waitExit(1.0);
    ASSERT_TRUE(status.has_value()) << "still running a second after the key";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
    EXPECT_EQ(terminal.rowText(1).rfind(GetParam().report, 0), 0u) << "the report stays";
  }
  EXPECT_TRUE(onlyOwnSequences(terminal, "xterm-256color"));
  EXPECT_TRUE(terminalGivenBack(terminal));
}

INSTANTIATE_TEST_SUITE_P(Disks, DiskTest, ::testing::ValuesIn(kDiskCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brugnafo::e2e

// term.h defines macros named like common words (columns, lines), so it comes after every use.
#include <term.h>

namespace brugnafo::e2e {
namespace {

std::vector<std::string> cursorStrings(const std::string& term) {
  std::vector<std::string> strings;
  int error = 0;
  if (setupterm(term.c_str(), STDOUT_FILENO, &error) != 0) return strings;
  for (const char* name : {"civis", "cnorm", "cvvis", "smcup", "rmcup"}) {
    const char* value = tigetstr(name);
    if (value != nullptr && value != reinterpret_cast<char*>(-1)) strings.emplace_back(value);
  }
  del_curterm(cur_term);
  return strings;
}

}  // namespace
}  // namespace brugnafo::e2e
