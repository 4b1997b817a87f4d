// A printer that stops taking bytes part-way through a job (a FIFO nobody reads, a file on a
// full filesystem), then R once it takes them again: the printout is what a printer taking one
// byte at a time gives, the line the fault fell in printed again by the retry rule.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"

namespace brugnafo::e2e {
namespace {

constexpr const char* kPrinterPrompt = "Stampante fuori linea  Q=abortisce  R=riprova ";
constexpr std::size_t kPipeTakes = 65536;  // a FIFO's room, and the full filesystem's

// A printer that stops taking bytes until room() is made.
class StoppingPrinter {
 public:
  virtual ~StoppingPrinter() = default;
  // Empty when this printer can be made here, else why not.
  virtual std::string unavailable() const = 0;
  virtual std::string path() const = 0;
  // Takes in what the printer has received so far (a FIFO is read empty).
  virtual void collect() {}
  // Lets the printer take bytes again.
  virtual void room() = 0;
  // Everything the printer has received.
  virtual std::string printout() = 0;
};

// A FIFO opened for reading by the test, and read only when asked.
class StoppedFifo final : public StoppingPrinter {
 public:
  StoppedFifo() {
    const std::string fifo = path();
    if (::mkfifo(fifo.c_str(), 0600) == 0) reader_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  }
  ~StoppedFifo() override {
    if (reader_ >= 0) ::close(reader_);
  }
  std::string unavailable() const override { return reader_ >= 0 ? "" : "no FIFO"; }
  std::string path() const override { return (folder_.path() / "stampante").string(); }
  void collect() override {
    char buffer[65536];
    for (ssize_t n; (n = ::read(reader_, buffer, sizeof buffer)) > 0;) {
      got_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  void room() override { collect(); }
  std::string printout() override {
    collect();
    return got_;
  }

 private:
  ScratchDirectory folder_;
  int reader_ = -1;
  std::string got_;
};

// A file on a tmpfs of 64 KiB, mounted for the test and made larger for the retry.
class FullFilesystem final : public StoppingPrinter {
 public:
  FullFilesystem() {
    mounted_ =
        ::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
    error_ = errno;
  }
  ~FullFilesystem() override {
    if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
  }
  std::string unavailable() const override {
    return mounted_ ? "" : std::string("no tmpfs can be mounted here: ") + std::strerror(error_);
  }
  std::string path() const override { return (folder_.path() / "stampa.prn").string(); }
  void room() override {
    ASSERT_EQ(::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                      "size=1m"),
              0)
        << std::strerror(errno);
  }
  std::string printout() override {
    std::ifstream in(path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  ScratchDirectory folder_;
  bool mounted_ = false;
  int error_ = 0;
};

std::string textLine(int n, int length) {
  std::string line = "Riga " + std::to_string(n) + " ";
  line.resize(static_cast<std::size_t>(length), static_cast<char>('a' + n % 26));
  return line;
}

// The job's bytes by the printing rules, for lines shorter than 80 characters, and where each
// printLine starts in them.
std::string jobBytes(int lines, int length, std::vector<std::size_t>& starts) {
  std::string job;
  const auto printLine = [&](const std::string& text) {
    starts.push_back(job.size());
    job += text + "\r\n";
  };
  printLine("Stampa file [ 00]");
  for (int n = 1; n <= lines; ++n) {
    printLine(textLine(n, length));
    if (n % 64 == 0) printLine("\f");
  }
  printLine("\f");
  return job;
}

// What a printer taking one byte at a time has after it took the first `taken` bytes of the job,
// stopped, and the retry went on: the bytes taken, the line end the fit rule sends when the
// column is above 0 (or the line feed owed after a carriage return), then the line the fault
// fell in again and the rest of the job.
std::string byteWisePrintout(const std::string& job, const std::vector<std::size_t>& starts,
                             std::size_t taken) {
  if (taken >= job.size()) return job;
  std::size_t start = 0;
  for (std::size_t s : starts) {
    if (s <= taken) start = s;
  }
  int column = 0;
  for (std::size_t at = start; at < taken; ++at) {
    if (static_cast<unsigned char>(job[at]) >= 32) ++column;
  }
  const bool lineFeedOwed = taken > start && job[taken - 1] == '\r';
  const std::string between = lineFeedOwed ? "\n" : column > 0 ? "\r\n" : "";
  return job.substr(0, taken) + between + job.substr(start);
}

enum class Kind { Fifo, FullFilesystem };
enum class Where { InsideALine, AtALineStart };

struct Case {
  const char* name;
  Kind kind;
  int lines;
  int length;
  Where where;             // where the printer's 64 KiB end in the job
  std::size_t printedAll;  // the whole printout's length, 0 when not given
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const Case kCases[] = {
    // 65,536 bytes end 33 bytes into line 809 (the header is 19 bytes): those 33, a line end,
    // then line 809 again and on, 162,115 + 35 bytes.
    {"FifoInsideALine", Kind::Fifo, 2000, 79, Where::InsideALine, 162150},
    // 65,536 bytes end with line 1023 (and its page's first line feed): line 1024 again.
    {"FifoAtALineStart", Kind::Fifo, 3000, 62, Where::AtALineStart, 0},
    {"FullFilesystemInsideALine", Kind::FullFilesystem, 2000, 79, Where::InsideALine, 162150},
    {"FullFilesystemAtALineStart", Kind::FullFilesystem, 3000, 62, Where::AtALineStart, 0},
    // A job of 70,473 bytes: the fault shows at the hand-over, the lines from 1024 waiting.
    {"FullFilesystemAtTheHandOver", Kind::FullFilesystem, 1100, 62, Where::AtALineStart, 0},
};

class PrinterRetryTest : public ::testing::TestWithParam<Case> {};

TEST_P(PrinterRetryTest, AfterRThePrintoutIsWhatAByteWisePrinterGives) {
  const Case& c = GetParam();
  std::unique_ptr<StoppingPrinter> printer;
  if (c.kind == Kind::Fifo) {
    printer = std::make_unique<StoppedFifo>();
  } else {
    printer = std::make_unique<FullFilesystem>();
  }
  if (!printer->unavailable().empty()) GTEST_SKIP() << printer->unavailable();
  std::string text;
  for (int n = 1; n <= c.lines; ++n) text += textLine(n, c.length) + "\r\n";
  ScratchDirectory folder;
  folder.write("00", text);
  TerminalOptions options;
  options.environment = {"BRUGNAFO_PRINTER=" + printer->path()};
  PtyTerminal terminal(options);
  const EditionBinary& issue8 = kEditionBinaries[0];
  terminal.start(issue8.path, folder.path());
  ASSERT_TRUE(terminal.waitForText(25, issue8.promptColumn, issue8.titlePrompt));
  terminal.typeText("x");
  ASSERT_TRUE(terminal.waitForText(1, 1, kViewerTopLine));
  terminal.typeText("p");
  // A FIFO nobody reads is off line once its deadline has passed; a full filesystem at once.
  ASSERT_TRUE(terminal.waitForText(25, 1, kPrinterPrompt, 60));
  ASSERT_TRUE(terminal.waitIdle());
  const std::size_t taken = printer->printout().size();
  printer->room();
  terminal.typeText("r");
  ASSERT_TRUE(terminal.waitFor(
      [&] {
        printer->collect();
        return terminal.textAt(1, 72, 6) != "Stampo";
      },
      60));
  ASSERT_TRUE(terminal.waitIdle());
  EXPECT_EQ(terminal.textAt(25, 1, 21), std::string(21, ' ')) << "a second fault";

  std::vector<std::size_t> starts;
  const std::string job = jobBytes(c.lines, c.length, starts);
  const std::string printout = printer->printout();
  EXPECT_EQ(printout.size(), byteWisePrintout(job, starts, taken).size()) << taken << " taken";
  EXPECT_TRUE(printout == byteWisePrintout(job, starts, taken)) << taken << " taken";
  if (taken == kPipeTakes) {
    bool atStart = false;
    for (std::size_t s : starts) atStart = atStart || s == taken;
    EXPECT_EQ(atStart, c.where == Where::AtALineStart);
    if (c.printedAll != 0) {
      EXPECT_EQ(printout.size(), c.printedAll);
    }
  }
  terminal.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
  terminal.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_TRUE(terminal.waitExit().has_value());
}

INSTANTIATE_TEST_SUITE_P(Printers, PrinterRetryTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brugnafo::e2e
