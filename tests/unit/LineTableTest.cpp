// The line table: a text packed in place into display lines, its errors, loads that replace.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PlatformError.h"
#include "state/LineTable.h"

namespace brugnafo {
namespace {

using namespace std::string_literals;

std::vector<std::string> textSlots(const LineTable& table) {
  std::vector<std::string> slots;
  for (std::int64_t n = 1; n <= table.lineCount() - 2; ++n) slots.push_back(table.slot(n));
  return slots;
}

// Line ends and NULs are taken out from between the display lines, also where they straddle
// a cut at 80 characters, and never change a line's own bytes.
TEST(LineTableTest, DisplayLinesArePackedOverLineEndsAndNuls) {
  const std::string x79(79, 'x');
  struct Case {
    std::string bytes;
    std::vector<std::string> slots;
  } cases[] = {
      {"ab\0\0cd\r\n\0\0\0ef"s, {"abcd", "ef"}},
      {x79 + "\0yz\r\n"s, {x79 + "y", "z"}},
      {x79 + "y\0\0\r\n\0next"s, {x79 + "y", "next"}},
      {"a\r\n\r\n\r\nb"s, {"a", "", "", "b"}},
      {"uno\n\rdue\r\r"s, {"uno\n\rdue", ""}},
      {"uno\nancora\r\rdue"s, {"uno\nancora", "", "due"}},
      {"\0\0\0"s, {""}},
      {"tab\there\x1b[2J\r\n"s, {"tab\there\x1b[2J"}},
  };
  for (const Case& c : cases) {
    LineTable table;
    table.load(c.bytes, "T");
    EXPECT_EQ(textSlots(table), c.slots);
    EXPECT_EQ(table.lineCount(), static_cast<std::int64_t>(c.slots.size()) + 2);
    EXPECT_EQ(table.slot(table.lineCount() - 1), std::string(72, ' '));
    EXPECT_EQ(table.slot(table.lineCount()), "**--> Hai raggiunto la fine del file <--**");
    EXPECT_EQ(table.slot(0), "");
    EXPECT_EQ(table.slot(table.lineCount() + 1), "");
    EXPECT_TRUE(table.reaches(table.lineCount()));
    EXPECT_FALSE(table.reaches(table.lineCount() + 1));
  }
}

// A line too long anywhere in the text ends the load with error 14 before anything is shown,
// and the table is left empty, the text before it gone too.
TEST(LineTableTest, LineTooLongDeepInTheTextEndsTheLoadAndLeavesTheTableEmpty) {
  std::string text;
  for (int n = 0; n < 5000; ++n) text += "riga\r\n";
  text += std::string(32767, 'x') + "\r\nafter\r\n";
  LineTable table;
  table.load("before\r\n", "00");
  try {
    table.load(text, "T7");
    FAIL() << "loaded";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), ErrorCode::OutOfStringSpace);
    EXPECT_EQ(e.where(), "readLine");
    EXPECT_EQ(e.subject(), "T7");
  }
  EXPECT_EQ(table.lineCount(), 0);
  EXPECT_EQ(table.slot(1), "");
  EXPECT_FALSE(table.reaches(1));
}

TEST(LineTableTest, EachLoadReplacesTheTextBeforeAndClearEmptiesIt) {
  LineTable table;
  table.load("uno\r\ndue\r\ntre\r\n", "A");
  table.load("solo\r\n", "B");
  EXPECT_EQ(textSlots(table), std::vector<std::string>{"solo"});
  table.clear();
  EXPECT_EQ(table.lineCount(), 0);
  EXPECT_EQ(table.slot(1), "");
  EXPECT_TRUE(table.reaches(0));
  EXPECT_FALSE(table.reaches(1));
}

// A text left gives its memory back, whether the table is cleared or loaded with another.
TEST(LineTableTest, ClearAndTheNextLoadGiveTheTextsMemoryBack) {
  std::string big;
  while (big.size() < (std::size_t{1} << 20)) big += "una riga del testo lungo\r\n";
  LineTable table;
  table.load(big, "A");
  EXPECT_GE(table.heldBytes(), big.size());
  table.clear();
  EXPECT_EQ(table.heldBytes(), std::string().capacity());  // what an empty one holds
  table.load(big, "A");
  table.load("solo\r\n", "B");
  EXPECT_LT(table.heldBytes(), 64u);  // "solo" and its two offsets
  EXPECT_EQ(textSlots(table), std::vector<std::string>{"solo"});
}

}  // namespace
}  // namespace brugnafo
