// The printer channel's bytes: line ends, the fit rule, the automatic line end at column 80,
// the column count, lazy opening, and stopping at a refused byte.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/headless/ScriptedPrinterPort.h"
#include "platform/PlatformError.h"
#include "platform/PrinterPort.h"
#include "printing/PrinterChannel.h"

namespace brugnafo {
namespace {

// The bytes expected at each line end, both the one that closes a printed line and the automatic
// one at column 80.
const std::string kEnd = "\r\n";

// Parentheses select the count-and-character constructor; braces would prefer the initializer-list
// one.
std::string run(std::size_t count, char c) {
  return std::string(count, c);
}

// The port is declared before the channel because the channel refers to it and closes it on
// destruction; members are destroyed in reverse order, so the port is still there at that moment.
struct PrinterChannelTest : ::testing::Test {
  ScriptedPrinterPort port;
  PrinterChannel channel{port};

  // printLine that is expected to fail; answers the error number.
  int failingLine(std::initializer_list<std::string_view> texts) {
    try {
      channel.printLine(texts);
    } catch (const PlatformError& error) {
      EXPECT_EQ(error.where(), "printLine");
      return error.code();
    }
    // Reached only when nothing was thrown. The 0 returned next matches none of the error numbers
    // the tests expect, so the caller's own check fails too.
    ADD_FAILURE() << "printLine did not fail";
    return 0;
  }
};

struct LineCase {
  // Becomes the suffix of the generated test's name, so it must be unique and hold only letters,
  // digits or underscores.
  const char* name;
  std::vector<std::string> texts;
  std::string bytes;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PrinterLineBytes : public PrinterChannelTest,
                         public ::testing::WithParamInterface<LineCase> {};

TEST_P(PrinterLineBytes, FromColumnZero) {
  const LineCase& c = GetParam();
  std::vector<std::string_view> views(c.texts.begin(), c.texts.end());
  // An initializer list cannot be built from a vector at run time, so each count of texts is
  // spelled out. A case with more than three texts needs a new branch here.
  switch (views.size()) {
    case 1:
      channel.printLine({views[0]});
      break;
    case 2:
      channel.printLine({views[0], views[1]});
      break;
    case 3:
      channel.printLine({views[0], views[1], views[2]});
      break;
    default:
      FAIL() << "unsupported case";
  }
  EXPECT_EQ(port.taken(), c.bytes);
  EXPECT_EQ(channel.column(), 0);
  EXPECT_TRUE(channel.carriageReturnSent());
}

// Each text is tested for fit as a whole. "Stampa file [ " takes 14 columns: a name of 67 would
// reach 81 and moves to the next line, while one of 66 reaches exactly 80, brings the automatic
// line end and leaves "]" alone on the next line. A text starting at column 0 gets no line end
// before it, however long: 81 characters wrap after the 80th. Filling column 80 gives two line
// ends, the automatic one and the line's own. In the backspace case the column goes 79, 78, 79,
// 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterLineBytes,
    ::testing::Values(
        LineCase{"Empty", {""}, kEnd}, LineCase{"Short", {"Ciao"}, "Ciao" + kEnd},
        LineCase{"Header", {"Stampa file [ ", "00", "]"}, "Stampa file [ 00]" + kEnd},
        LineCase{"FormFeed", {"\f"}, "\f" + kEnd},
        LineCase{"SeventyNine", {run(79, 'x')}, run(79, 'x') + kEnd},
        LineCase{"EightyGetsAnEmptyLine", {run(80, 'x')}, run(80, 'x') + kEnd + kEnd},
        LineCase{"EightyOneWraps", {run(81, 'x')}, run(80, 'x') + kEnd + "x" + kEnd},
        LineCase{"TextsFillingEighty",
                 {run(50, 'a'), run(30, 'b')},
                 run(50, 'a') + run(30, 'b') + kEnd + kEnd},
        LineCase{"SecondTextDoesNotFit",
                 {run(50, 'a'), run(31, 'b')},
                 run(50, 'a') + kEnd + run(31, 'b') + kEnd},
        LineCase{"LongHeaderNameMovesToNextLine",
                 {"Stampa file [ ", run(67, 'N'), "]"},
                 "Stampa file [ " + kEnd + run(67, 'N') + "]" + kEnd},
        LineCase{"HeaderNameOfSixtySixFillsTheLine",
                 {"Stampa file [ ", run(66, 'N'), "]"},
                 "Stampa file [ " + run(66, 'N') + kEnd + "]" + kEnd},
        LineCase{"ControlBytesTakeNoColumn",
                 {run(79, 'a') + "\a\tb"},
                 run(79, 'a') + "\a\tb" + kEnd + kEnd},
        LineCase{
            "BackspaceLowersColumn", {run(79, 'a') + "\bbc"}, run(79, 'a') + "\bbc" + kEnd + kEnd},
        LineCase{
            "BackspaceAtColumnZeroStays", {"\b" + run(80, 'a')}, "\b" + run(80, 'a') + kEnd + kEnd},
        LineCase{"CarriageReturnBringsLineFeedAndResetsColumn",
                 {run(70, 'a') + "\r" + run(20, 'b')},
                 run(70, 'a') + kEnd + run(20, 'b') + kEnd},
        LineCase{"LineFeedInTextPassesUnchanged", {"a\nb"}, "a\nb" + kEnd},
        LineCase{"HighBytesArePrintable", {run(80, '\xDB')}, run(80, '\xDB') + kEnd + kEnd}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrinterChannelTest, OpensAtTheFirstLineAndStaysOpen) {
  EXPECT_FALSE(channel.isOpen());
  EXPECT_EQ(port.openings(), 0);
  channel.printLine({"uno"});
  channel.printLine({"due"});
  EXPECT_TRUE(channel.isOpen());
  EXPECT_EQ(port.openings(), 1);
  EXPECT_EQ(port.taken(), "uno" + kEnd + "due" + kEnd);
}

TEST_F(PrinterChannelTest, FailedOpeningLeavesChannelClosedAndSendsNothing) {
  port.refuseOpen(68);
  EXPECT_EQ(failingLine({"uno"}), 68);
  EXPECT_FALSE(channel.isOpen());
  EXPECT_EQ(port.taken(), "");
  channel.printLine({"uno"});
  // The refused opening counts as well, and the refusal holds for one attempt only.
  EXPECT_EQ(port.openings(), 2);
  EXPECT_EQ(port.taken(), "uno" + kEnd);
}

TEST_F(PrinterChannelTest, FaultStopsAtTheFailingByteWithItsCode) {
  for (int code : {24, 25, 27, 57, 68}) {
    ScriptedPrinterPort scripted;
    PrinterChannel fresh{scripted};
    // The number is how many bytes are taken before the refusal: "abc" passes and "d" is refused.
    scripted.refuseAt(3, code);
    try {
      fresh.printLine({"abcdef"});
      ADD_FAILURE() << "no fault for " << code;
    } catch (const PlatformError& error) {
      EXPECT_EQ(error.code(), code);
    }
    EXPECT_EQ(scripted.taken(), "abc");
    EXPECT_EQ(fresh.column(), 3);
    EXPECT_FALSE(fresh.carriageReturnSent());
    // Unlike a failed opening, a refused byte leaves the channel open, with the column at the
    // bytes really taken.
    EXPECT_TRUE(fresh.isOpen());
  }
}

TEST_F(PrinterChannelTest, RepeatAfterPartialLineObeysTheFitRule) {
  port.refuseAt(5, 24);
  EXPECT_EQ(failingLine({"Hello world"}), 24);
  channel.printLine({"Hello world"});  // 11 characters fit after column 5
  EXPECT_EQ(port.taken(), "HelloHello world" + kEnd);
}

TEST_F(PrinterChannelTest, TextLongerThanTheRestOfTheLineStartsOnANewLine) {
  struct Case {
    std::size_t length;
    std::string bytesAfterFault;
  };
  const Case cases[] = {
      {74, run(74, 'z') + kEnd},
      {75, run(75, 'z') + kEnd + kEnd},  // fits, and fills the line to column 80
      {76, kEnd + run(76, 'z') + kEnd},
  };
  for (const Case& c : cases) {
    ScriptedPrinterPort scripted;
    PrinterChannel fresh{scripted};
    scripted.refuseAt(5, 27);
    EXPECT_THROW(fresh.printLine({"12345678"}), PlatformError);
    // The lengths in the table rest on this column: 5 + 75 = 80 still fits, 5 + 76 = 81 does not.
    ASSERT_EQ(fresh.column(), 5);
    fresh.printLine({run(c.length, 'z')});
    EXPECT_EQ(scripted.taken(), "12345" + c.bytesAfterFault) << c.length;
  }
}

TEST_F(PrinterChannelTest, AFaultBetweenCarriageReturnAndLineFeedSendsTheLineFeedNext) {
  port.refuseAt(4, 57);  // the line feed of the line end
  EXPECT_EQ(failingLine({"abc"}), 57);
  EXPECT_EQ(port.taken(), "abc\r");
  EXPECT_EQ(channel.column(), 0);
  // Column 0 with the carriage return sent looks the same as after a complete line, yet the line
  // feed is still owed; the next printLine sends it before its own text.
  EXPECT_TRUE(channel.carriageReturnSent());
  channel.printLine({"abc"});
  EXPECT_EQ(port.taken(), "abc" + kEnd + "abc" + kEnd);
}

TEST_F(PrinterChannelTest, AutomaticLineEndThatFailsLeavesTheColumnAtZero) {
  // Bytes 1 to 80 are the characters and byte 81 the carriage return, so the refusal meets the
  // line feed.
  port.refuseAt(81, 24);  // the line feed after the 80th character
  EXPECT_EQ(failingLine({run(80, 'x')}), 24);
  EXPECT_EQ(channel.column(), 0);
  channel.printLine({"y"});
  EXPECT_EQ(port.taken(), run(80, 'x') + kEnd + "y" + kEnd);
}

TEST_F(PrinterChannelTest, CloseClosesThePortAndTheNextLineOpensItAgain) {
  channel.printLine({"uno"});
  channel.close();
  EXPECT_FALSE(channel.isOpen());
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(port.closings(), 1);
  channel.printLine({"due"});
  EXPECT_EQ(port.openings(), 2);
  EXPECT_EQ(port.taken(), "uno" + kEnd + "due" + kEnd);
}

TEST_F(PrinterChannelTest, DestructionClosesAnOpenPort) {
  // Declared outside the inner block so that it outlives the channel and can be questioned
  // afterwards.
  ScriptedPrinterPort scripted;
  {
    PrinterChannel scoped{scripted};
    scoped.printLine({"x"});
  }
  EXPECT_FALSE(scripted.isOpen());
  EXPECT_EQ(scripted.closings(), 1);
}

// A port that gathers the bytes, as a file or a pipe printer does, and hands them over at the
// end of the job, where the printer takes only the first `room` of them and then stops.
class GatheringPort final : public PrinterPort {
 public:
  explicit GatheringPort(std::size_t room) : room_(room) {}
  int open() override { return 0; }
  int writeByte(std::uint8_t byte) override {
    waiting_ += static_cast<char>(byte);
    return 0;
  }
  int finishJob() override {
    const std::size_t taken = std::min(waiting_.size(), room_ - std::min(room_, printed_.size()));
    printed_ += waiting_.substr(0, taken);
    waiting_.erase(0, taken);
    return waiting_.empty() ? 0 : 24;
  }
  void close() noexcept override {}
  std::size_t bytesWaiting() const noexcept override { return waiting_.size(); }
  void dropWaiting() noexcept override { waiting_.clear(); }
  void makeRoom() { room_ = std::string::npos; }
  const std::string& printed() const { return printed_; }

 private:
  std::size_t room_;
  std::string waiting_;
  std::string printed_;
};

// A fault told only at the hand-over, with the bytes of earlier lines still waiting, belongs to
// the line holding the first byte the printer did not take: after the retry from that line the
// paper is what a printer that takes one byte at a time has after the same fault and a retry of
// the line it stopped in. At a line's start, inside it, between its carriage return and line
// feed, and in the last line.
TEST(GatheredFaultTest, TheRetryFromTheChargedLineGivesWhatAByteWisePrinterGives) {
  const std::vector<std::string> lines = {"uno", "due due", "\f", "quattro"};
  struct Case {
    std::size_t room;  // the bytes the printer takes before it stops
    std::size_t linesBack;
  };
  // uno\r\n is bytes 0-4, due due\r\n 5-13, \f\r\n 14-16, quattro\r\n 17-25.
  for (const Case c : {Case{0, 4}, Case{2, 4}, Case{4, 4}, Case{5, 3}, Case{9, 3}, Case{13, 3},
                       Case{15, 2}, Case{20, 1}, Case{25, 1}}) {
    SCOPED_TRACE(c.room);
    GatheringPort gathering(c.room);
    PrinterChannel channel(gathering);
    for (const std::string& line : lines) channel.printLine({line});
    EXPECT_THROW(channel.finishJob(), PlatformError);
    ASSERT_EQ(channel.linesBack(), c.linesBack);
    gathering.makeRoom();
    for (std::size_t n = lines.size() - c.linesBack; n < lines.size(); ++n) {
      channel.printLine({lines[n]});
    }
    channel.finishJob();

    // The same on a printer that refuses the byte at `room` once.
    ScriptedPrinterPort byteWise;
    byteWise.refuseAt(c.room, 24);
    PrinterChannel direct(byteWise);
    for (const std::string& line : lines) {
      try {
        direct.printLine({line});
      } catch (const PlatformError&) {
        direct.printLine({line});
      }
    }
    EXPECT_EQ(gathering.printed(), byteWise.taken());
    EXPECT_EQ(channel.column(), direct.column());
    EXPECT_EQ(channel.carriageReturnSent(), direct.carriageReturnSent());
  }
}

}  // namespace
}  // namespace brugnafo
