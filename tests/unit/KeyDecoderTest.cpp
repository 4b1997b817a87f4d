// Key decoder: the byte strings real terminals send, and what must become of them.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "backends/terminal/KeyDecoder.h"

namespace brugnafo {
namespace {

using Keys = std::vector<KeyText>;

// An extended key is two bytes, a zero and then the scan code. ext(0) is what the tests expect for
// a sequence that is swallowed.
KeyText ext(unsigned char scanCode) {
  return extendedKey(scanCode);
}

// Esc and the bytes after it (a literal "\x1b" followed by a hex digit would be one escape).
std::string esc(std::string_view rest) {
  return "\x1b" + std::string(rest);
}

Keys toVector(const KeyQueue& queue) {
  return Keys(queue.begin(), queue.end());
}

// Keys out of one feed, without any flush.
Keys feedAll(KeyDecoder& decoder, std::string_view bytes) {
  KeyQueue keys;
  decoder.feed(bytes, keys);
  return toVector(keys);
}

Keys feedOneByOne(std::string_view bytes) {
  KeyDecoder decoder;
  KeyQueue keys;
  // Each view covers a single loop variable, so the decoder has to store any byte it still needs
  // after the call. Nothing is flushed, and an unfinished end would be missing from the result.
  for (char c : bytes) decoder.feed(std::string_view(&c, 1), keys);
  return toVector(keys);
}

// The two tests of KeySequenceTest run on every case: `bytes` must give exactly one extended key
// with `scanCode`, where 0 marks a sequence swallowed without a meaning.
struct KeyCase {
  const char* terminal;
  std::string bytes;
  unsigned char scanCode;
};

// The bytes as hex, so a case's name and description hold no control byte, backslash or
// semicolon that would cut short a test runner's list; long strings show their start only.
void PrintTo(const KeyCase& c, std::ostream* os) {
  constexpr std::size_t kShown = 32;
  static constexpr char kHex[] = "0123456789ABCDEF";
  *os << c.terminal << ":";
  for (std::size_t i = 0; i < c.bytes.size() && i < kShown; ++i) {
    // Where char is signed, a byte such as 0xE0 would be negative and the shift would index
    // outside the table. As unsigned it splits into 14 and 0, printed as E0.
    const auto b = static_cast<unsigned char>(c.bytes[i]);
    *os << ' ' << kHex[b >> 4] << kHex[b & 15];
  }
  if (c.bytes.size() > kShown) *os << " ... (" << c.bytes.size() << " bytes)";
}

// Four groups of cases follow: cursor keys, other keys, Alt with a character, and swallowed
// sequences. A new terminal form needs only a row in one of them to be tested both whole and byte
// by byte.
class KeySequenceTest : public ::testing::TestWithParam<KeyCase> {};

// Each form is one extended key at once (no wait), and the byte after it is a key of its own.
TEST_P(KeySequenceTest, IsOneExtendedKeyAndLeavesTheNextByteAlone) {
  const KeyCase& c = GetParam();
  KeyDecoder decoder;
  EXPECT_EQ(feedAll(decoder, c.bytes), Keys{ext(c.scanCode)});
  // A complete sequence must leave nothing pending, or the reader would wait for more bytes after
  // a key that is already delivered. The "x" then shows that the sequence took neither too few
  // bytes nor too many.
  EXPECT_FALSE(decoder.incomplete());
  EXPECT_EQ(feedAll(decoder, "x"), Keys{"x"});
}

// Reads from a terminal may split a sequence at any point, so the decoder's state must carry it
// across calls. The hard cases are the mouse report whose last data byte is itself an Esc, and the
// strings of 500 and 5000 characters, which must still end as one key.
TEST_P(KeySequenceTest, GivesTheSameKeyWhenItsBytesArriveOneByOne) {
  const KeyCase& c = GetParam();
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(feedOneByOne(c.bytes + "x"), (Keys{ext(c.scanCode), "x"}));
}

// Up, Down, Home and End as the common terminals send them, with and without modifiers.
INSTANTIATE_TEST_SUITE_P(
    CursorKeys, KeySequenceTest,
    ::testing::Values(KeyCase{"xterm normal", "\x1b[A", ScanCode::Up},
                      KeyCase{"xterm normal", "\x1b[B", ScanCode::Down},
                      KeyCase{"xterm normal", "\x1b[H", ScanCode::Home},
                      KeyCase{"xterm normal", "\x1b[F", ScanCode::End},
                      KeyCase{"xterm application", "\x1bOA", ScanCode::Up},
                      KeyCase{"xterm application", "\x1bOB", ScanCode::Down},
                      KeyCase{"xterm application", "\x1bOH", ScanCode::Home},
                      KeyCase{"xterm application", "\x1bOF", ScanCode::End},
                      KeyCase{"xterm Ctrl", "\x1b[1;5A", ScanCode::Up},
                      KeyCase{"xterm Shift", "\x1b[1;2B", ScanCode::Down},
                      KeyCase{"xterm Ctrl-Alt-Shift", "\x1b[1;8H", ScanCode::Home},
                      KeyCase{"xterm Alt", "\x1b[1;3F", ScanCode::End},
                      KeyCase{"VTE Ctrl", "\x1b[1;5H", ScanCode::Home},
                      KeyCase{"kitty Shift", "\x1b[1;2F", ScanCode::End},
                      KeyCase{"kitty Super", "\x1b[1;9A", ScanCode::Up},
                      KeyCase{"linux console, tmux, screen", "\x1b[1~", ScanCode::Home},
                      KeyCase{"linux console, tmux, screen", "\x1b[4~", ScanCode::End},
                      KeyCase{"VT220 with modifier", "\x1b[1;5~", ScanCode::Home},
                      KeyCase{"VT220 with modifier", "\x1b[4;2~", ScanCode::End},
                      KeyCase{"rxvt", "\x1b[7~", ScanCode::Home},
                      KeyCase{"rxvt", "\x1b[8~", ScanCode::End},
                      KeyCase{"rxvt Shift", "\x1b[7$", ScanCode::Home},
                      KeyCase{"rxvt Shift", "\x1b[8$", ScanCode::End},
                      KeyCase{"rxvt Ctrl", "\x1b[7^", ScanCode::Home},
                      KeyCase{"rxvt Ctrl-Shift", "\x1b[8@", ScanCode::End},
                      KeyCase{"rxvt Shift", "\x1b[a", ScanCode::Up},
                      KeyCase{"rxvt Shift", "\x1b[b", ScanCode::Down},
                      KeyCase{"rxvt Ctrl", "\x1bOa", ScanCode::Up},
                      KeyCase{"rxvt Ctrl", "\x1bOb", ScanCode::Down},
                      KeyCase{"old xterm SS3 modifier", "\x1bO5A", ScanCode::Up},
                      KeyCase{"rxvt Alt", "\x1b\x1b[A", ScanCode::Up},
                      KeyCase{"rxvt Alt", "\x1b\x1bOB", ScanCode::Down},
                      KeyCase{"rxvt Alt", "\x1b\x1b[7~", ScanCode::Home}));

// Other keys keep the PC's scan codes; F1 is never Esc and letters.
INSTANTIATE_TEST_SUITE_P(
    OtherKeys, KeySequenceTest,
    ::testing::Values(
        KeyCase{"xterm", "\x1b[D", ScanCode::Left}, KeyCase{"xterm", "\x1b[C", ScanCode::Right},
        KeyCase{"xterm", "\x1bOD", ScanCode::Left}, KeyCase{"xterm", "\x1b[5~", ScanCode::PageUp},
        KeyCase{"xterm", "\x1b[6~", ScanCode::PageDown},
        KeyCase{"xterm", "\x1b[2~", ScanCode::Insert},
        KeyCase{"xterm", "\x1b[3~", ScanCode::Delete},
        KeyCase{"xterm Ctrl", "\x1b[3;5~", ScanCode::Delete},
        KeyCase{"xterm", "\x1bOP", ScanCode::F1}, KeyCase{"xterm", "\x1bOQ", ScanCode::F1 + 1},
        KeyCase{"xterm", "\x1bOR", ScanCode::F1 + 2}, KeyCase{"xterm", "\x1bOS", ScanCode::F1 + 3},
        KeyCase{"xterm Shift", "\x1b[1;2P", ScanCode::F1},
        KeyCase{"xterm Shift", "\x1b[1;2R", ScanCode::F1 + 2},
        KeyCase{"xterm", "\x1b[15~", ScanCode::F1 + 4},
        KeyCase{"xterm", "\x1b[17~", ScanCode::F1 + 5},
        KeyCase{"xterm", "\x1b[21~", ScanCode::F1 + 9}, KeyCase{"xterm", "\x1b[23~", ScanCode::F11},
        KeyCase{"xterm", "\x1b[24~", ScanCode::F12},
        KeyCase{"xterm Ctrl", "\x1b[24;5~", ScanCode::F12},
        KeyCase{"rxvt", "\x1b[11~", ScanCode::F1}, KeyCase{"rxvt", "\x1b[14~", ScanCode::F1 + 3},
        KeyCase{"linux console", "\x1b[[A", ScanCode::F1},
        KeyCase{"linux console", "\x1b[[E", ScanCode::F1 + 4}, KeyCase{"xterm", "\x1b[Z", 15}));

// Alt with a character, sent as Esc and the character.
INSTANTIATE_TEST_SUITE_P(
    Alt, KeySequenceTest,
    ::testing::Values(KeyCase{"Alt-a", esc("a"), 30}, KeyCase{"Alt-Shift-A", esc("A"), 30},
                      KeyCase{"Alt-q", esc("q"), 16}, KeyCase{"Alt-m", esc("m"), 50},
                      KeyCase{"Alt-1", esc("1"), 120}, KeyCase{"Alt-0", esc("0"), 129},
                      KeyCase{"Alt-=", esc("="), 131}, KeyCase{"Alt-Enter", esc("\r"), 28},
                      KeyCase{"Alt-Backspace", esc("\x7f"), 14},
                      KeyCase{"Alt-Space", esc(" "), ScanCode::Unknown},
                      KeyCase{"Alt-e acute", esc("\xc3\xa9"), ScanCode::Unknown}));

// Sequences that are no key the reader knows: each is swallowed whole as one extended key.
INSTANTIATE_TEST_SUITE_P(
    Swallowed, KeySequenceTest,
    ::testing::Values(
        KeyCase{"X10 mouse", "\x1b[M !!", 0},
        KeyCase{"X10 mouse, high bytes", "\x1b[M\xe0\xff\x1b", 0},
        KeyCase{"SGR mouse press", "\x1b[<0;12;5M", 0},
        KeyCase{"SGR mouse release", "\x1b[<0;12;5m", 0},
        KeyCase{"urxvt mouse", "\x1b[32;12;5M", 0}, KeyCase{"focus in", "\x1b[I", 0},
        KeyCase{"focus out", "\x1b[O", 0}, KeyCase{"paste start", "\x1b[200~", 0},
        KeyCase{"paste end", "\x1b[201~", 0}, KeyCase{"device attributes", "\x1b[?64;1;2;6;22c", 0},
        KeyCase{"secondary attributes", "\x1b[>41;354;0c", 0},
        KeyCase{"mode report", "\x1b[?2004;2$y", 0}, KeyCase{"ANSI mode report", "\x1b[4;2$y", 0},
        KeyCase{"kitty keyboard", "\x1b[97;5u", 0}, KeyCase{"modifyOtherKeys", "\x1b[27;5;13~", 0},
        KeyCase{"keypad 5", "\x1b[E", 0}, KeyCase{"linux keypad 5", "\x1b[G", 0},
        KeyCase{"F13", "\x1b[25~", 0},
        KeyCase{"OSC colour reply, BEL", "\x1b]11;rgb:0000/0000/0000\a", 0},
        KeyCase{"OSC colour reply, ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\", 0},
        KeyCase{"DCS reply", "\x1bP1$r0m\x1b\\", 0}, KeyCase{"APC", "\x1b_Gi=1;OK\x1b\\", 0},
        KeyCase{"PM", "\x1b^private\x1b\\", 0}, KeyCase{"SOS", "\x1bXstring\x1b\\", 0},
        KeyCase{"very long parameters", "\x1b[" + std::string(500, '1') + ";5A", 0},
        KeyCase{"long OSC", "\x1b]0;" + std::string(5000, 'w') + "\a", 0},
        KeyCase{"private marker", "\x1b[?A", 0}));

// Each test gets a new decoder, but within a test the feeds and flushes share it, so their order
// matters.
class KeyDecoderTest : public ::testing::Test {
 protected:
  Keys feed(std::string_view bytes) { return feedAll(decoder_, bytes); }
  // A flush says that no more bytes are coming for now, and the decoder must settle whatever it
  // has held back.
  Keys flush() {
    KeyQueue keys;
    decoder_.flush(keys);
    return toVector(keys);
  }
  KeyDecoder decoder_;
};

TEST_F(KeyDecoderTest, PlainAndControlBytes) {
  EXPECT_EQ(feed("aZ5 "), (Keys{"a", "Z", "5", " "}));
  EXPECT_EQ(feed("\r\t\b\x01\x1a"), (Keys{"\r", "\t", "\b", "\x01", "\x1a"}));
  EXPECT_EQ(feed("\x7f"), Keys{"\b"});  // DEL, the Backspace of most terminals
  // The length is given because a view made from the plain literal would be empty. A zero byte
  // becomes an extended key, since a key of one zero byte could not be told from the start of an
  // extended one.
  EXPECT_EQ(feed(std::string_view("\0", 1)), Keys{ext(3)});
  EXPECT_FALSE(decoder_.incomplete());
}

TEST_F(KeyDecoderTest, LoneEscWaitsForTheFlush) {
  // Esc may be the key itself or the start of a sequence, so it is held back until more bytes or a
  // flush decide. The second flush below must give nothing, or the key would be counted twice.
  EXPECT_EQ(feed("\x1b"), Keys{});
  EXPECT_TRUE(decoder_.incomplete());
  EXPECT_EQ(flush(), Keys{"\x1b"});
  EXPECT_FALSE(decoder_.incomplete());
  EXPECT_EQ(flush(), Keys{});
}

TEST_F(KeyDecoderTest, TwoEscsAreTwoEscs) {
  // Two Escs are held back together, because rxvt sends Alt with a cursor key as Esc and then the
  // key's sequence. Followed by "a", the first Esc is a key and the rest is Alt-a, scan code 30. A
  // third Esc releases the first as a key and leaves two waiting for the flush.
  EXPECT_EQ(feed("\x1b\x1b"), Keys{});
  EXPECT_EQ(flush(), (Keys{"\x1b", "\x1b"}));
  EXPECT_EQ(feed(esc(esc("a"))), (Keys{"\x1b", ext(30)}));
  EXPECT_EQ(feed("\x1b\x1b\x1b"), Keys{"\x1b"});
  EXPECT_EQ(flush(), (Keys{"\x1b", "\x1b"}));
}

struct CutOffCase {
  const char* what;
  std::string bytes;
  // Empty where the bytes held back are dropped by the flush without giving a key.
  Keys afterFlush;
};

void PrintTo(const CutOffCase& c, std::ostream* os) {
  *os << c.what;
}

class CutOffTest : public ::testing::TestWithParam<CutOffCase> {};

// A sequence cut off by the flush is one key, and decoding goes on normally after it.
TEST_P(CutOffTest, FlushEndsItAsOneKey) {
  const CutOffCase& c = GetParam();
  KeyDecoder decoder;
  // No key may come out before the flush, since the next byte could still complete the sequence.
  EXPECT_EQ(feedAll(decoder, c.bytes), Keys{});
  EXPECT_TRUE(decoder.incomplete());
  KeyQueue keys;
  decoder.flush(keys);
  EXPECT_EQ(toVector(keys), c.afterFlush);
  // A Down key right after the flush shows that no parameter or state of the cut-off sequence is
  // left to spoil the next one.
  EXPECT_EQ(feedAll(decoder, "\x1b[B"), Keys{ext(ScanCode::Down)});
}

// Esc with "[", "O" or "P" is both the start of a sequence and what Alt with that character sends.
// If nothing follows, the flush takes it as the Alt key, so "\x1b[" gives 26. With more bytes
// after it the Alt reading is ruled out, and "\x1b[1;5" gives ext(0). Half a UTF-8 character gives
// no key, but with an Esc before it the two together are one unknown key.
INSTANTIATE_TEST_SUITE_P(CutOff, CutOffTest,
                         ::testing::Values(CutOffCase{"CSI alone is Alt-[", "\x1b[", {ext(26)}},
                                           CutOffCase{"SS3 alone is Alt-O", "\x1bO", {ext(24)}},
                                           CutOffCase{"DCS alone is Alt-P", "\x1bP", {ext(25)}},
                                           CutOffCase{"parameters", "\x1b[1;5", {ext(0)}},
                                           CutOffCase{"intermediate", "\x1b[4;2$", {ext(0)}},
                                           CutOffCase{"linux function", "\x1b[[", {ext(0)}},
                                           CutOffCase{"mouse", "\x1b[M ", {ext(0)}},
                                           CutOffCase{"OSC", "\x1b]0;title", {ext(0)}},
                                           CutOffCase{
                                               "OSC before ST", "\x1b]0;title\x1b", {ext(0)}},
                                           CutOffCase{"UTF-8", "\xe2\x94", {}},
                                           CutOffCase{"Alt with UTF-8", "\x1b\xc3", {ext(0)}}));

// The broken sequence counts as one key, ext(0), and the byte that broke it is decoded afresh: CR
// is a key of its own, and Esc starts a new sequence. Inside an OSC string an Esc ends the string
// properly only with a backslash after it; followed by "[B" it gives ext(0) and then Down. In the
// last line a UTF-8 character breaks the SS3 sequence and is still delivered, as 0x82.
TEST_F(KeyDecoderTest, ControlByteInsideASequenceEndsItAndCounts) {
  EXPECT_EQ(feed("\x1b[1;\r"), (Keys{ext(0), "\r"}));
  EXPECT_EQ(feed("\x1b[1\x1b[A"), (Keys{ext(0), ext(ScanCode::Up)}));
  EXPECT_EQ(feed("\x1b]0;x\x1b[B"), (Keys{ext(0), ext(ScanCode::Down)}));
  EXPECT_EQ(feed("\x1bO\xc3\xa9"), (Keys{ext(0), "\x82"}));
}

struct Utf8Case {
  const char* what;
  std::string bytes;
  std::string cp437;  // one key per byte
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.what;
}

// Characters without a CP437 code and malformed bytes give no key at all, so `cp437` may be empty.
// Dropping them must not cost the byte after them: in "\xc3z" the lead byte is cut short by "z",
// which still arrives as a key.
class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, CharactersBecomeTheirCp437Code) {
  const Utf8Case& c = GetParam();
  Keys expected;
  // Builds one single-byte key for each expected code, so "\x82\x85\x97" stands for three keys,
  // not for one of three bytes.
  for (char b : c.cp437) expected.emplace_back(1, b);
  KeyDecoder decoder;
  EXPECT_EQ(feedAll(decoder, c.bytes), expected);
  EXPECT_FALSE(decoder.incomplete());
  // Fed singly, the bytes of a character must be gathered over several calls and give a key only
  // with the last, the same as when they arrive together.
  EXPECT_EQ(feedOneByOne(c.bytes), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Utf8, Utf8Test,
    ::testing::Values(Utf8Case{"accented letters", "\xc3\xa9\xc3\xa0\xc3\xb9", "\x82\x85\x97"},
                      Utf8Case{"box drawing", "\xe2\x94\x80\xe2\x95\x90", "\xc4\xcd"},
                      Utf8Case{"glyph of a control code is dropped", "a\xe2\x86\x91\xe2\x86\x90z",
                               "az"},
                      Utf8Case{"no CP437 glyph: euro sign", "a\xe2\x82\xacz", "az"},
                      Utf8Case{"no CP437 glyph: emoji", "\xf0\x9f\x98\x80", ""},
                      Utf8Case{"C1 control in UTF-8", "\xc2\x9b", ""},
                      Utf8Case{"stray continuation byte", "\x80z", "z"},
                      Utf8Case{"lead byte cut short", "\xc3z", "z"},
                      Utf8Case{"overlong slash", "\xc0\xaf\xe0\x80\xaf", ""},
                      Utf8Case{"surrogate", "\xed\xa0\x80", ""},
                      Utf8Case{"beyond U+10FFFF", "\xf4\x90\x80\x80\xf5\x80", ""},
                      Utf8Case{"Latin-1 byte", "\xe9x", "x"}));

TEST_F(KeyDecoderTest, TerminfoStringsAreRecognised) {
  // An added sequence goes before the decoder's own reading: Esc and "A" would otherwise be
  // Alt-Shift-A, scan code 30. Only the exact string is affected, as Esc and "B" still gives Alt's
  // scan code 48.
  EXPECT_TRUE(decoder_.addSequence(esc("A"), ScanCode::Up));  // VT52 style
  EXPECT_TRUE(decoder_.addSequence(esc("[[Z"), ScanCode::End));
  EXPECT_EQ(feed(esc("A") + esc("[[Z") + esc("B")),
            (Keys{ext(ScanCode::Up), ext(ScanCode::End), ext(48)}));
}

// A sequence must begin with Esc and have something after it. An empty string matches no input,
// and a lone Esc would take over the Esc key. A refusal must also leave the decoder unchanged, so
// ^K is still delivered as itself afterwards.
TEST_F(KeyDecoderTest, TerminfoStringsThatAreNoSequenceAreRefused) {
  EXPECT_FALSE(decoder_.addSequence("", ScanCode::Up));
  EXPECT_FALSE(decoder_.addSequence("\x1b", ScanCode::Up));
  EXPECT_FALSE(decoder_.addSequence("\x0b", ScanCode::Up));  // ^K would take a Ctrl key
  EXPECT_EQ(feed("\x0b"), Keys{"\x0b"});
}

// Whatever arrives, the decoder keeps delivering well-formed keys and recovers with a flush.
TEST(KeyDecoderRobustness, RandomBytesGiveWellFormedKeysAndNoStuckState) {
  // The fixed seed makes a run repeat the same bytes with the same standard library, so the round
  // named in a failure can be reached again.
  std::mt19937 random(8);
  std::uniform_int_distribution<int> byteDist(0, 255);
  std::uniform_int_distribution<int> lengthDist(1, 64);
  const std::string interesting = "\x1b[O;?$~M]P\\\a\x18";
  // One decoder serves all rounds, so state left over from one round would show up in the next.
  KeyDecoder decoder;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int length = lengthDist(random);
    for (int i = 0; i < length; ++i) {
      const int b = byteDist(random);
      // About half the bytes come from the characters that start, shape or end sequences, since
      // evenly random bytes would seldom form one. The rest are 128 to 255 as they are, for the
      // UTF-8 paths. With 13 characters in the string, 27 gives index 1, the "[", while 200 stays
      // byte 0xC8.
      bytes.push_back(b < 128 ? interesting[b % interesting.size()] : static_cast<char>(b));
    }
    KeyQueue keys;
    decoder.feed(bytes, keys);
    decoder.flush(keys);
    for (const KeyText& key : keys) {
      // The two forms are told apart by the first byte: a single key is one nonzero byte, an
      // extended key a zero and one more byte, whose value may itself be 0.
      const bool single = key.size() == 1 && key[0] != '\0';
      const bool extended = key.size() == 2 && key[0] == '\0';
      ASSERT_TRUE(single || extended) << "round " << round;
    }
    ASSERT_FALSE(decoder.incomplete());
    // If the flush had left the decoder inside a sequence, "q" would be swallowed or turned into
    // another key.
    ASSERT_EQ(feedAll(decoder, "q"), Keys{"q"}) << "round " << round;
  }
}

}  // namespace
}  // namespace brugnafo
