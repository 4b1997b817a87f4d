// The real issue8 in a pseudo-terminal printing through a private cupsd and on printer files:
// a stopped queue's prompt and R once it runs again, Q that leaves no job, a lost answer and a
// cut upload, faults that keep the prompt, a resize during a long job, and the reader's own
// terminal refused as a printer.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/cups/CupsProxy.h"
#include "tests/cups/CupsService.h"
#include "tests/e2e/PtyTerminal.h"

namespace brugnafo {
namespace {

namespace fs = std::filesystem;
using cups_testing::CupsProxy;
using cups_testing::CupsService;
using e2e::PtyTerminal;
using e2e::ScratchDirectory;
using e2e::ShownCell;

constexpr const char* kTitlePrompt = "[Batti un tasto]";  // row 25, column 60
constexpr const char* kViewerTopLine = "Funzione di visualizzazione testi ASCII";
constexpr const char* kPrompt = "Stampante fuori linea  Q=abortisce  R=riprova ";
constexpr const char* kIndicator = "Stampo";  // row 1, column 72

// The opening text in CP437, and the job it makes as UTF-8 text.
const std::string kOpeningText = "Caff\x8A \xCD\xCD\xCD\r\nseconda riga\r\n";
const std::string kPrintedText = "Stampa file [ 00]\r\nCaffè ═══\r\nseconda riga\r\n\f\r\n";

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PrinterReaderTest : ::testing::Test {
  ScratchDirectory disk;
  PtyTerminal terminal;

  void TearDown() override { ::unsetenv("BRUGNAFO_PRINTER"); }

  // Starts issue8 on the printer setting and opens the opening text in the viewer.
  void startViewing(const std::string& printer) {
    disk.write("00", kOpeningText);
    ::setenv("BRUGNAFO_PRINTER", printer.c_str(), 1);
    terminal.start(BRUGNAFO_ISSUE8, disk.path());
    ASSERT_TRUE(terminal.waitForText(25, 60, kTitlePrompt));
    terminal.typeText("x");
    ASSERT_TRUE(terminal.waitForText(1, 1, kViewerTopLine));
  }

  // Waits until the job has ended and the viewer has drawn its page again.
  bool waitForViewerAgain() {
    return terminal.waitFor([&] {
      return terminal.textAt(1, 72, 6) != kIndicator &&
             terminal.textAt(1, 1, 39) == kViewerTopLine &&
             terminal.textAt(25, 1, 9) != "Stampante";
    });
  }
};

struct PrinterReaderOnTheServiceTest : PrinterReaderTest {
  std::unique_ptr<CupsService> service;
  fs::path printout;

  void SetUp() override {
    if (!CupsService::installed()) GTEST_SKIP() << "cupsd is not installed";
    service = std::make_unique<CupsService>();
    ASSERT_TRUE(service->running()) << service->failure();
    printout = service->addFileQueue("testo");
  }
};

TEST_F(PrinterReaderOnTheServiceTest, AStoppedQueuePromptsAndRPrintsOnceItRunsAgain) {
  ASSERT_EQ(service->run("cupsdisable testo"), 0);
  startViewing("cups:testo");
  terminal.typeText("p");
  ASSERT_TRUE(terminal.waitForText(25, 1, kPrompt));
  EXPECT_EQ(service->allJobs("testo"), "");
  ASSERT_EQ(service->run("cupsenable testo"), 0);
  terminal.typeText("r");
  ASSERT_TRUE(waitForViewerAgain());
  ASSERT_TRUE(service->waitForCompletedJob("testo", 1));
  EXPECT_EQ(readAll(printout), kPrintedText);
  EXPECT_EQ(service->allJobs("testo").find("testo-2 "), std::string::npos);  // one job only
}

TEST_F(PrinterReaderOnTheServiceTest, QLeavesNoJobInTheQueue) {
  ASSERT_EQ(service->run("cupsdisable testo"), 0);
  startViewing("cups:testo");
  terminal.typeText("p");
  ASSERT_TRUE(terminal.waitForText(25, 1, kPrompt));
  terminal.typeText("q");
  ASSERT_TRUE(waitForViewerAgain());
  ASSERT_EQ(service->run("cupsenable testo"), 0);
  EXPECT_EQ(service->allJobs("testo"), "");

  // The queue works: the next print is one job of its own, and the first one never comes.
  terminal.typeText("p");
  ASSERT_TRUE(waitForViewerAgain());
  ASSERT_TRUE(service->waitForCompletedJob("testo", 1));
  EXPECT_EQ(readAll(printout), kPrintedText);
  EXPECT_EQ(service->allJobs("testo").find("testo-2 "), std::string::npos);
}

TEST_F(PrinterReaderTest, AFileAtTheSizeLimitGivesThePromptAndTheReaderGoesOn) {
  const fs::path file = disk.path() / "stampa.prn";
  disk.write("00", kOpeningText);
  ::setenv("BRUGNAFO_PRINTER", file.c_str(), 1);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 10;  // inherited by the reader; the header alone is longer
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  terminal.start(BRUGNAFO_ISSUE8, disk.path());
  setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_TRUE(terminal.waitForText(25, 60, kTitlePrompt));
  terminal.typeText("x");
  ASSERT_TRUE(terminal.waitForText(1, 1, kViewerTopLine));
  terminal.typeText("p");
  ASSERT_TRUE(terminal.waitForText(25, 1, kPrompt));
  terminal.typeText("q");
  ASSERT_TRUE(waitForViewerAgain());
  EXPECT_EQ(readAll(file), "Stampa fil");
}

TEST_F(PrinterReaderTest, APrinterFileDeletedOrWithoutItsFolderLosesNoJobUnseen) {
  const std::string kRawJob =
      "Stampa file [ 00]\r\nCaff\x8A \xCD\xCD\xCD\r\nseconda riga\r\n\f\r\n";
  const fs::path folder = disk.path() / "stampe";
  fs::create_directory(folder);
  const fs::path file = folder / "stampa.prn";
  startViewing(file.string());
  const auto printed = [&] { return readAll(file) == kRawJob; };
  terminal.typeText("p");
  ASSERT_TRUE(terminal.waitFor(printed));
  ASSERT_TRUE(waitForViewerAgain());

  fs::remove(file);  // the next job makes the file afresh at its path
  terminal.typeText("p");
  EXPECT_TRUE(terminal.waitFor(printed));
  ASSERT_TRUE(waitForViewerAgain());

  fs::remove_all(folder);  // with its folder gone the prompt says the job is not written
  terminal.typeText("p");
  ASSERT_TRUE(terminal.waitForText(25, 1, kPrompt));
  fs::create_directory(folder);
  terminal.typeText("r");
  EXPECT_TRUE(terminal.waitFor(printed));
  EXPECT_TRUE(waitForViewerAgain());
}

TEST_F(PrinterReaderTest, TheReadersOwnTerminalIsNoPrinter) {
  for (const char* printer : {"/dev/tty", "/proc/self/fd/1"}) {
    PtyTerminal reader;
    ScratchDirectory folder;
    folder.write("00", "\x1B]0;titolo\x07\x1B[2Jtesto\r\n");
    ::setenv("BRUGNAFO_PRINTER", printer, 1);
    reader.start(BRUGNAFO_ISSUE8, folder.path());
    ASSERT_TRUE(reader.waitForText(25, 60, kTitlePrompt)) << printer;
    reader.typeText("x");
    ASSERT_TRUE(reader.waitForText(1, 1, kViewerTopLine)) << printer;
    const std::size_t before = reader.outputSize();
    reader.typeText("p");
    EXPECT_TRUE(reader.waitForText(1, 1, "errore numero  68   programma abortito ")) << printer;
    const std::string written = reader.outputSince(before);
    EXPECT_EQ(written.find("Stampa file"), std::string::npos) << printer;
    EXPECT_EQ(written.find("\x1B]0;titolo"), std::string::npos) << printer;
  }
}

// The service's answer to the job is lost: the reader asks about the job, finds it printed, and
// shows no fault; the job is printed once.
TEST_F(PrinterReaderOnTheServiceTest, ALostAnswerIsNoFaultAndTheJobPrintsOnce) {
  CupsProxy between(service->folder(), service->socketPath(),
                    {"Stampa file [", CupsProxy::Answer::Drop, 0, 0});
  startViewing("cups:testo");
  terminal.typeText("p");
  ASSERT_TRUE(service->waitForCompletedJob("testo", 1));
  EXPECT_TRUE(terminal.waitIdle());
  ASSERT_TRUE(waitForViewerAgain());
  EXPECT_EQ(between.markedConnections(), 1);
  EXPECT_EQ(readAll(printout), kPrintedText);
  EXPECT_EQ(service->completedJobCount("testo"), 1);
  EXPECT_EQ(terminal.textAt(25, 1, 9), std::string(9, ' '));  // never prompted
}

// An upload cut short did not print: the prompt says so, and R prints the job once.
TEST_F(PrinterReaderOnTheServiceTest, AnUploadCutShortPromptsAndRPrintsTheJobOnce) {
  CupsProxy between(service->folder(), service->socketPath(),
                    {"Stampa file [", CupsProxy::Answer::CutUpload, 0, 0});
  startViewing("cups:testo");
  terminal.typeText("p");
  ASSERT_TRUE(terminal.waitForText(25, 1, kPrompt));
  EXPECT_EQ(service->completedJobCount("testo"), 0);
  between.speak();
  terminal.typeText("r");
  ASSERT_TRUE(waitForViewerAgain());
  ASSERT_TRUE(service->waitForCompletedJob("testo", 2));
  EXPECT_EQ(readAll(printout), kPrintedText);
  EXPECT_EQ(service->completedJobCount("testo"), 1);
}

// Reads a pipe slowly on a thread of its own, as a slow printer takes its bytes.
class SlowPrinter {
 public:
  explicit SlowPrinter(const fs::path& fifo) {
    ::mkfifo(fifo.c_str(), 0600);
    fd_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread_ = std::thread([this] {
      char buffer[4096];
      while (!stop_) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
          const std::lock_guard<std::mutex> lock(mutex_);
          received_.append(buffer, static_cast<std::size_t>(n));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // about 200 KB/s
      }
    });
  }
  ~SlowPrinter() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string received() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

// Shrinking the terminal during a long job shows the too-small notice; back at 80x25 the
// screen is painted again as it stands (the indicator on row 1, row 25 untouched), and the job
// goes on to its end.
TEST_F(PrinterReaderTest, AResizeDuringALongJobShowsTheNoticeAndTheRepaintAndTheJobGoesOn) {
  constexpr int kLines = 30000;
  std::string text;
  std::string job = "Stampa file [ 00]\r\n";
  for (int n = 1; n <= kLines; ++n) {
    const std::string line = "Riga " + std::to_string(n) + " di un testo lungo";
    text += line + "\r\n";
    job += line + "\r\n";
    if (n % 64 == 0) job += "\f\r\n";
  }
  job += "\f\r\n";
  SlowPrinter printer(disk.path() / "printer");
  disk.write("00", text);
  ::setenv("BRUGNAFO_PRINTER", (disk.path() / "printer").c_str(), 1);
  terminal.start(BRUGNAFO_ISSUE8, disk.path());
  ASSERT_TRUE(terminal.waitForText(25, 60, kTitlePrompt));
  terminal.typeText("x");
  ASSERT_TRUE(terminal.waitForText(1, 1, "Funzione di visualizzazione testi ASCII"));
  terminal.typeText("p");
  ASSERT_TRUE(terminal.waitForText(1, 72, kIndicator));
  // The screen as the job shows it: the page, the status of the key P, the indicator.
  const std::vector<std::string> shown = terminal.screenText();
  std::vector<ShownCell> lastRow;
  for (int column = 1; column <= 80; ++column) lastRow.push_back(terminal.cell(25, column));

  terminal.resize(25, 79);
  ASSERT_TRUE(
      terminal.waitForText(1, 1, "BRUGNAFO: allarga il terminale ad almeno 80x25 (ora 79x25)", 5));
  terminal.resize(25, 80);
  ASSERT_TRUE(terminal.waitFor([&] { return terminal.screenText() == shown; }, 5));
  EXPECT_LT(printer.received().size(), job.size());  // the job was still under way
  for (int column = 1; column <= 80; ++column) {
    const ShownCell cell = terminal.cell(25, column);
    const ShownCell& before = lastRow[static_cast<std::size_t>(column - 1)];
    EXPECT_TRUE(vterm_color_is_equal(&cell.background, &before.background)) << column;
    EXPECT_TRUE(vterm_color_is_equal(&cell.foreground, &before.foreground)) << column;
  }
  ASSERT_TRUE(terminal.waitFor([&] { return terminal.textAt(1, 72, 6) != kIndicator; }, 60));
  ASSERT_TRUE(waitForViewerAgain());
  EXPECT_TRUE(terminal.waitFor([&] { return printer.received().size() >= job.size(); }, 10));
  EXPECT_EQ(printer.received(), job);
}

}  // namespace
}  // namespace brugnafo
