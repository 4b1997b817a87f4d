// The readers' command line: what each argument list asks for, the disk check, quoting, and
// the help and version texts with their failed writes.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/CommandLine.h"
#include "platform/ProgramEnd.h"

namespace brugnafo {
namespace {

using Action = CommandLine::Action;

// complaint is compared for every action, so it must be empty unless the action is Refuse; disk is
// compared for Run alone.
struct ParseCase {
  std::vector<std::string> arguments;
  Action action;
  std::string disk;       // Run
  std::string complaint;  // Refuse
};

TEST(CommandLineTest, ParsesEachArgumentList) {
  // After "--" a leading dash no longer makes an option, and a lone "-" is a disk name. With
  // "extra" and "--help" in either order the complaint names 'extra', yet of two plain names it is
  // the second that is refused.
  const std::vector<ParseCase> cases = {
      {{}, Action::Run, ".", ""},
      {{"magazine"}, Action::Run, "magazine", ""},
      {{"-"}, Action::Run, "-", ""},
      {{"--", "-strange"}, Action::Run, "-strange", ""},
      {{"--", "--help"}, Action::Run, "--help", ""},
      {{"-h"}, Action::Help, ".", ""},
      {{"--help"}, Action::Help, ".", ""},
      {{"--version"}, Action::Version, ".", ""},
      {{"--help", "extra"}, Action::Refuse, "", "unexpected argument 'extra'"},
      {{"extra", "--help"}, Action::Refuse, "", "unexpected argument 'extra'"},
      {{"--version", "--help"}, Action::Refuse, "", "unexpected argument '--help'"},
      {{"-h", "a", "b"}, Action::Refuse, "", "unexpected argument 'a'"},
      {{"one", "two"}, Action::Refuse, "", "unexpected argument 'two'"},
      {{"-x"}, Action::Refuse, "", "unknown option '-x'"},
      {{"--helpme"}, Action::Refuse, "", "unknown option '--helpme'"},
      {{"--", "a", "b"}, Action::Refuse, "", "unexpected argument 'b'"},
      {{"-\x1b[2J"}, Action::Refuse, "", "unknown option '-\\x1b[2J'"},
  };
  for (const ParseCase& c : cases) {
    std::string joined;
    // Brackets keep the argument boundaries visible in a failure: "--" and "a" show as [--][a].
    for (const auto& a : c.arguments) joined += "[" + a + "]";
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action) << joined;
    if (c.action == Action::Run) {
      EXPECT_EQ(line.disk, c.disk) << joined;
    }
    EXPECT_EQ(line.complaint, c.complaint) << joined;
  }
}

TEST(CommandLineTest, QuotingLeavesNoControlForATerminal) {
  // Some literals are split because a hex escape takes every hex digit after it: written in one
  // piece, "\x9b2J" would take the 2 into the escape. The doubled backslash keeps a typed "\x1b"
  // distinct from an escaped control byte.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain name", "'plain name'"},
      {"caff\xc3\xa8", "'caff\xc3\xa8'"},            // UTF-8 stays
      {"\x1b]0;title\x07", "'\\x1b]0;title\\x07'"},  // C0 controls
      {"a\x7f", "'a\\x7f'"},                         // DEL
      {"\xc2\x9b"
       "2J",
       "'\\xc2\\x9b2J'"},  // C1 CSI written in UTF-8
      {"\x9b"
       "2J",
       "'\\x9b2J'"},                   // a lone 8-bit CSI
      {"\xe2\x82", "'\\xe2\\x82'"},    // a cut-off sequence
      {"\xc0\xaf", "'\\xc0\\xaf'"},    // an overlong slash
      {"back\\x1b", "'back\\\\x1b'"},  // a backslash cannot fake an escape
  };
  for (const auto& [raw, quoted] : cases) EXPECT_EQ(quotedForTerminal(raw), quoted);
}

TEST(CommandLineTest, HelpFitsInEightyColumnsAndNamesEveryForm) {
  for (const bool printing : {true, false}) {
    const std::string program = printing ? "issue8" : "issue10";
    const std::string help = helpText(program, printing);
    std::istringstream lines(help);
    int count = 0;
    for (std::string row; std::getline(lines, row); ++count) {
      // size() counts bytes, which equals columns for plain ASCII; a multi-byte character would
      // only make this check stricter.
      EXPECT_LE(row.size(), 80u) << row;
    }
    // Without a minimum, an empty help text would pass the width loop unchecked.
    EXPECT_GE(count, 5);
    // rfind with position 0 can match only at the very start, so a result of 0 means the help
    // begins with the usage text.
    EXPECT_EQ(help.rfind(usageText(program), 0), 0u) << "the help opens with the usage";
    EXPECT_NE(help.find("Usage: " + program + " [DISK]\n"), std::string::npos);
    EXPECT_NE(help.find(program + " -h | --help | --version\n"), std::string::npos);
    // Comparing with printing checks both directions: the text must be there when the program
    // prints and absent when it does not.
    EXPECT_EQ(help.find("P prints") != std::string::npos, printing);
    EXPECT_EQ(help.find("BRUGNAFO_PRINTER") != std::string::npos, printing);
  }
}

// The text a stream opened on memory received.
struct MemoryStream {
  char* data = nullptr;
  std::size_t size = 0;
  // data and size must be declared before this member, because open_memstream receives their
  // addresses and their initialisers must not run afterwards.
  std::FILE* file = open_memstream(&data, &size);
  ~MemoryStream() {
    // Close before freeing: fclose may still flush into the buffer, and the buffer is left to the
    // caller to free.
    if (file) std::fclose(file);
    std::free(data);
  }
  std::string text() {
    // data and size are only up to date after a flush or close, so reading them without this could
    // miss recent output.
    std::fflush(file);
    return std::string(data, size);
  }
};

TEST(CommandLineTest, AnswersHelpVersionAndRefusalWithTheirStatuses) {
  // One pointer serves all five calls, so the null check after the fourth shows that help,
  // version, refusal and a failed open all left it empty.
  std::unique_ptr<Disk> disk;
  MemoryStream out, err;
  EXPECT_EQ(answerCommandLine(parseCommandLine({"-h"}), "issue10", false, "1.2.3", out.file,
                              err.file, disk),
            0);
  EXPECT_EQ(out.text(), helpText("issue10", false));
  EXPECT_EQ(err.text(), "");

  MemoryStream out2, err2;
  EXPECT_EQ(answerCommandLine(parseCommandLine({"--version"}), "issue8", true, "1.2.3", out2.file,
                              err2.file, disk),
            0);
  EXPECT_EQ(out2.text(), "issue8 (BRUGNAFO reader) 1.2.3\n");

  MemoryStream out3, err3;
  EXPECT_EQ(answerCommandLine(parseCommandLine({"--help", "extra"}), "issue10", false, "1",
                              out3.file, err3.file, disk),
            ExitStatus::Usage);
  EXPECT_EQ(out3.text(), "");
  EXPECT_EQ(err3.text(), "issue10: unexpected argument 'extra'\n" + usageText("issue10"));

  MemoryStream out4, err4;
  EXPECT_EQ(answerCommandLine(parseCommandLine({"/nonexistent-brugnafo"}), "issue10", false, "1",
                              out4.file, err4.file, disk),
            ExitStatus::Usage);
  EXPECT_EQ(err4.text(),
            "issue10: cannot open the disk '/nonexistent-brugnafo': No such file or directory\n");
  EXPECT_EQ(disk, nullptr);

  MemoryStream out5, err5;
  // -1 is no exit status: the disk was opened, nothing was written, and the program is to go on
  // and run.
  EXPECT_EQ(
      answerCommandLine(parseCommandLine({"/"}), "issue10", false, "1", out5.file, err5.file, disk),
      -1);
  EXPECT_EQ(out5.text() + err5.text(), "");
  EXPECT_NE(disk, nullptr);
}

TEST(CommandLineTest, AFailedWriteOfHelpOrVersionIsAFailure) {
  for (const char* option : {"--help", "--version"}) {
    // On Linux, writes to /dev/full fail with "No space left on device". A short text can wait in
    // the stdio buffer, so the failure is seen only if answerCommandLine flushes before choosing
    // its status.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    MemoryStream err;
    std::unique_ptr<Disk> disk;
    EXPECT_EQ(
        answerCommandLine(parseCommandLine({option}), "issue8", true, "1", full, err.file, disk),
        ExitStatus::Failure);
    std::fclose(full);
    const std::string what = std::string(option) == "--help" ? "help" : "version";
    EXPECT_EQ(err.text(), "issue8: cannot write the " + what + " text: No space left on device\n");
  }
}

}  // namespace
}  // namespace brugnafo
