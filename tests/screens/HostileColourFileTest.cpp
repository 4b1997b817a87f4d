// Hostile colour settings files for the whole reader on the headless back end: each gives the
// title screen in some colours or the platform's report, never anything else.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editions/Editions.h"
#include "tests/screens/HostileInputChecks.h"
#include "tests/support/ProgramFixture.h"

namespace brugnafo {
namespace {

using testing::kEnd;
using testing::kLaterKeyAt;
using testing::kTitleKeyAt;
using testing::ReaderFixture;
using testing::showsReport;
using testing::terminalMismatch;

// Bytes from a fixed pseudo-random sequence, leaving out `without`.
std::string junk(std::size_t length, const std::string& without) {
  std::string out;
  // The start value is the same on every call, so equal arguments give equal bytes and a longer
  // result begins with the shorter one.
  std::uint32_t state = 12345;
  while (out.size() < length) {
    state = state * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the low bits of such a generator repeat in short cycles; bit
    // 0 merely alternates.
    const char c = static_cast<char>(state >> 16);
    // A left-out byte is skipped, not replaced, so the loop runs on until exactly `length` bytes
    // are in.
    if (without.find(c) == std::string::npos) out.push_back(c);
  }
  return out;
}

std::string repeated(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

struct ColourFileCase {
  const char* name;
  std::string file;
  std::optional<std::uint8_t> promptAttr;  // the title's key prompt; none: a report instead
  // Read only when promptAttr is empty, so a case without an attribute must name its report.
  const char* report = nullptr;
};

void PrintTo(const ColourFileCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<ColourFileCase> colourFileCases() {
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

constexpr int kIssue10PromptColumn = 50;

// GoogleTest builds a new fixture for each case, so no case sees another's disk or keys.
struct HostileColourFileTest : ::testing::TestWithParam<ColourFileCase> {
  ReaderFixture reader{issue10Edition()};
};

TEST_P(HostileColourFileTest, DrawsTheTitleOrEndsWithTheReport) {
  const ColourFileCase& c = GetParam();
  reader.disk.write("brucolor.xam", c.file);
  reader.disk.write("00", "testo\r\n");
  // The keys are queued before run(): a space leaves the title, End brings the menu and Esc quits.
  reader.host.type(" ", kTitleKeyAt);
  reader.host.type(kEnd, kLaterKeyAt);
  reader.host.type("\x1b", 2 * kLaterKeyAt);
  const int status = reader.run();
  // front() on an empty list would be undefined, so the test stops here if no screen waited for a
  // key.
  ASSERT_FALSE(reader.host.keyWaitScreens().empty());
  const ScreenModel& first = reader.host.keyWaitScreens().front();
  if (c.promptAttr) {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(first.at(25, kIssue10PromptColumn).attr, *c.promptAttr);
    // The corner cell shows that the background reaches beyond the prompt.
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
    // The seed changes only the length, 2048 to 5632 bytes in steps of 512; each file begins with
    // the one before.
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

}  // namespace
}  // namespace brugnafo
