// The real issue8 in a pseudo-terminal printing through a private cupsd and on printer files:
// a stopped queue's prompt and R once it runs again, Q that leaves no job, faults that keep the
// prompt, and the reader's own terminal refused as a printer.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/cups/CupsService.h"
#include "tests/e2e/PtyTerminal.h"

namespace brugnafo {
namespace {

namespace fs = std::filesystem;
using cups_testing::CupsService;
using e2e::PtyTerminal;
using e2e::ScratchDirectory;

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

}  // namespace
}  // namespace brugnafo
