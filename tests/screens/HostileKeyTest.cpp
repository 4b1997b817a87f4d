// Hostile keys for the whole reader on the headless back end: byte sequences, every byte and
// pasted glyphs, in the menu and the viewer; only Esc in the menu ends the program.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "backends/terminal/KeyDecoder.h"
#include "editions/Editions.h"
#include "tests/screens/HostileInputChecks.h"
#include "tests/support/ProgramFixture.h"

namespace brugnafo {
namespace {

using testing::kEnd;
using testing::kLaterKeyAt;
using testing::kTitleKeyAt;
using testing::ReaderFixture;

// What the reader gets from `bytes` when they arrive in one read and nothing follows.
KeyQueue decodedKeys(const std::string& bytes) {
  KeyDecoder decoder;
  KeyQueue keys;
  decoder.feed(bytes, keys);
  decoder.flush(keys);
  return keys;
}

enum class Place { Menu, Viewer };

// Runs issue10 to `place`, types the keys of `bytes` there, then End twice (back to the menu
// from the viewer or a notice) and Esc. Returns the exit status and the time the program ended.
struct KeyRun {
  int status;
  double endedAt;
};

KeyRun typeAt(Place place, const std::string& bytes) {
  ReaderFixture reader{issue10Edition()};
  reader.disk.write("00", "testo\r\n");
  reader.host.type(" ", kTitleKeyAt);
  double at = 2;
  if (place == Place::Menu) reader.host.type(kEnd, at++);
  for (const KeyText& key : decodedKeys(bytes)) reader.host.type(key, at);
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
  EXPECT_GE(run.endedAt, 3 * kLaterKeyAt) << "ended before the last Esc";
}

INSTANTIATE_TEST_SUITE_P(Keys, HostileKeyTest,
                         ::testing::Combine(::testing::ValuesIn(kKeyCases),
                                            ::testing::Values(Place::Menu, Place::Viewer)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Place::Menu ? "InTheMenu"
                                                                          : "InTheViewer");
                         });

struct EveryByteKeyTest : ::testing::TestWithParam<int> {};

TEST_P(EveryByteKeyTest, OnlyEscInTheMenuEndsTheProgram) {
  const std::string byte(1, static_cast<char>(GetParam()));
  const KeyRun run = typeAt(Place::Menu, byte);
  EXPECT_EQ(run.status, 0);
  if (GetParam() == 0x1b) {
    EXPECT_LT(run.endedAt, kLaterKeyAt) << "Esc in the menu ends the program";
  } else {
    EXPECT_GE(run.endedAt, 3 * kLaterKeyAt) << "ended before the last Esc";
  }
  const KeyRun inViewer = typeAt(Place::Viewer, byte);
  EXPECT_EQ(inViewer.status, 0);
  EXPECT_GE(inViewer.endedAt, 3 * kLaterKeyAt) << "ended in the viewer";
}

INSTANTIATE_TEST_SUITE_P(Bytes, EveryByteKeyTest, ::testing::Range(0, 256));

// A glyph typed or pasted as UTF-8 is that glyph's character; the glyphs CP437 shows for control
// codes (the arrow at 27 among them) must not become those codes, or pasting an arrow would be Esc.
TEST(HostileGlyphKeyTest, GlyphsOfControlCodesAreNotControlKeys) {
  const char* glyphs[] = {"\xe2\x86\x90", "\xe2\x86\x92", "\xe2\x86\x91", "\xe2\x86\x93",
                          "\xe2\x99\xa5", "\xe2\x97\x99", "\xe2\x86\x94", "\xe2\x96\xb2"};
  for (const char* glyph : glyphs) {
    SCOPED_TRACE(glyph);
    for (const KeyText& key : decodedKeys(glyph)) {
      EXPECT_FALSE(key.size() == 1 && static_cast<unsigned char>(key[0]) < 32);
    }
    const KeyRun run = typeAt(Place::Menu, glyph);
    EXPECT_GE(run.endedAt, 3 * kLaterKeyAt) << "a pasted glyph ended the program";
  }
}

}  // namespace
}  // namespace brugnafo
