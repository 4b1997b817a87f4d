// The print-service port when the service's answer is late, lost or never comes, or the upload
// is slow or cut: a job the service has is never sent twice, one it lacks is sent once more.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "backends/printer/CupsPrinterPort.h"
#include "platform/PlatformError.h"
#include "printing/PrinterChannel.h"
#include "tests/cups/CupsProxy.h"
#include "tests/cups/CupsService.h"

namespace brugnafo {
namespace {

namespace fs = std::filesystem;
using cups_testing::CupsProxy;
using cups_testing::CupsService;

constexpr const char* kMarker = "Stampa file [";
constexpr double kDeadline = 1.0;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The job's text: a header and `lines` numbered lines, as the queue's file holds it.
std::string jobText(int lines) {
  std::string text = "Stampa file [ 00]\r\n";
  for (int n = 1; n <= lines; ++n) {
    text += "Riga " + std::to_string(n) + std::string(60, '-') + "\r\n";
  }
  return text;
}

void printJobText(PrinterChannel& channel, int lines) {
  channel.printLine({"Stampa file [ ", "00", "]"});
  for (int n = 1; n <= lines; ++n) {
    channel.printLine({"Riga " + std::to_string(n) + std::string(60, '-')});
  }
}

struct CupsAnswerTest : ::testing::Test {
  std::unique_ptr<CupsService> service;
  fs::path printout;

  void SetUp() override {
    if (!CupsService::installed()) GTEST_SKIP() << "cupsd is not installed";
    service = std::make_unique<CupsService>();
    ASSERT_TRUE(service->running()) << service->failure();
    printout = service->addFileQueue("testo");
  }

  std::unique_ptr<CupsProxy> proxy(CupsProxy::Answer answer, double delaySeconds = 0,
                                   double uploadBytesPerSecond = 0) {
    return std::make_unique<CupsProxy>(
        service->folder(), service->socketPath(),
        CupsProxy::Rules{kMarker, answer, delaySeconds, uploadBytesPerSecond});
  }

  static CupsPrinterPort::Settings settings() {
    CupsPrinterPort::Settings settings;
    settings.queue = "testo";
    settings.deadlineSeconds = kDeadline;
    return settings;
  }

  int completedJobs() const { return service->completedJobCount("testo"); }
};

// An answer later than the deadline, an answer lost, and an upload slower than the deadline:
// the service has the job each time, so it counts as printed, once.
TEST_F(CupsAnswerTest, AJobTheServiceHasIsPrintedOnceWhateverBecameOfTheAnswer) {
  struct Case {
    const char* name;
    CupsProxy::Answer answer;
    double delaySeconds;
    double uploadBytesPerSecond;
    int lines;
  };
  const Case cases[] = {
      {"late answer", CupsProxy::Answer::Delay, 3 * kDeadline, 0, 20},
      {"lost answer", CupsProxy::Answer::Drop, 0, 0, 20},
      {"slow upload", CupsProxy::Answer::Pass, 0, 64 * 1024, 4000},  // 270 KB, about 4 s
  };
  int printed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto between = proxy(c.answer, c.delaySeconds, c.uploadBytesPerSecond);
    CupsPrinterPort port(settings());
    PrinterChannel channel(port);
    printJobText(channel, c.lines);
    EXPECT_NO_THROW(channel.finishJob());
    EXPECT_EQ(between->markedConnections(), 1);
    EXPECT_EQ(port.jobOfOpenFate(), 0);
    EXPECT_EQ(port.heldBytes(), 0u);
    ASSERT_GT(port.lastJobId(), 0);
    ASSERT_TRUE(service->waitForCompletedJob("testo", port.lastJobId()));
    EXPECT_EQ(completedJobs(), ++printed);
    EXPECT_EQ(readAll(printout), jobText(c.lines));
  }
}

// An upload cut short leaves the service a job without its document: not printed. It is
// cancelled, the fault is told, and the retry prints the job once.
TEST_F(CupsAnswerTest, AJobCutShortIsToldAsAFaultAndTheRetryPrintsItOnce) {
  CupsPrinterPort port(settings());
  PrinterChannel channel(port);
  {
    const auto between = proxy(CupsProxy::Answer::CutUpload);
    printJobText(channel, 20);
    try {
      channel.finishJob();
      ADD_FAILURE() << "the cut upload was taken as printed";
    } catch (const PlatformError& error) {
      EXPECT_EQ(error.code(), ErrorCode::DeviceIoError);
    }
    EXPECT_EQ(port.jobOfOpenFate(), 0);
  }
  EXPECT_EQ(completedJobs(), 0);
  EXPECT_NO_THROW(channel.finishJob());
  ASSERT_TRUE(service->waitForCompletedJob("testo", port.lastJobId()));
  EXPECT_EQ(completedJobs(), 1);
  EXPECT_EQ(readAll(printout), jobText(20));
}

// No answer at all, not even to the question about the job: its fate stays open. The retry
// asks again before it sends anything: a job the service has printed is not sent again; one it
// aborted (its printer failed, and the queue aborts such jobs) is sent once more.
TEST_F(CupsAnswerTest, AJobOfOpenFateIsAskedAboutAgainAndSentAgainOnlyIfNotPrinted) {
  struct Case {
    const char* name;
    bool aborted;
  };
  // A printer nobody answers, given up on after a second.
  ASSERT_EQ(service->run("lpadmin -p fallisce -E -v 'socket://127.0.0.1:9/?contimeout=1' -m raw "
                         "-o printer-error-policy=abort-job"),
            0);
  for (const Case c : {Case{"printed", false}, Case{"aborted", true}}) {
    SCOPED_TRACE(c.name);
    const std::string queue = c.aborted ? "fallisce" : "testo";
    CupsPrinterPort::Settings onQueue = settings();
    onQueue.queue = queue;
    const auto between = proxy(CupsProxy::Answer::Withhold);
    CupsPrinterPort port(onQueue);
    PrinterChannel channel(port);
    printJobText(channel, 20);
    EXPECT_THROW(channel.finishJob(), PlatformError);
    const int id = port.jobOfOpenFate();
    ASSERT_GT(id, 0);
    between->speak();
    if (c.aborted) {
      bool aborted = false;
      for (int wait = 0; wait < 600 && !aborted; ++wait) {
        aborted = service->jobState(queue, id) == IPP_JSTATE_ABORTED;
        if (!aborted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      ASSERT_TRUE(aborted) << "state " << service->jobState(queue, id);
    }
    EXPECT_NO_THROW(channel.finishJob());
    if (c.aborted) {
      EXPECT_GT(port.lastJobId(), id);  // made and sent again
      EXPECT_NE(service->jobState(queue, port.lastJobId()), 0);
    } else {
      EXPECT_EQ(port.lastJobId(), id);
      EXPECT_EQ(between->markedConnections(), 1);  // the document went once
      ASSERT_TRUE(service->waitForCompletedJob(queue, id));
      EXPECT_EQ(completedJobs(), 1);
    }
  }
}

// Giving up a job of open fate cancels it, if the service still has it (here it holds jobs).
TEST_F(CupsAnswerTest, GivingUpAJobOfOpenFateCancelsIt) {
  ASSERT_EQ(service->run("lpadmin -p testo -o job-hold-until-default=indefinite"), 0);
  const auto between = proxy(CupsProxy::Answer::Withhold);
  CupsPrinterPort port(settings());
  PrinterChannel channel(port);
  printJobText(channel, 20);
  EXPECT_THROW(channel.finishJob(), PlatformError);
  const int id = port.jobOfOpenFate();
  ASSERT_GT(id, 0);
  between->speak();
  EXPECT_EQ(service->jobState("testo", id), IPP_JSTATE_HELD);
  channel.cancelJob();
  EXPECT_EQ(port.jobOfOpenFate(), 0);
  EXPECT_EQ(service->jobState("testo", id), IPP_JSTATE_CANCELED);
  EXPECT_EQ(completedJobs(), 0);
}

// The job is held once while it is made, and its memory is given back after the hand-over.
TEST_F(CupsAnswerTest, TheJobsMemoryIsGivenBackAfterTheHandOver) {
  CupsPrinterPort port(settings());
  PrinterChannel channel(port);
  printJobText(channel, 40000);  // 2.7 MB
  const std::size_t text = jobText(40000).size();
  EXPECT_GE(port.heldBytes(), text);
  EXPECT_LE(port.heldBytes(), text + (std::size_t{1} << 20) + 4096);  // at most one spare block
  channel.finishJob();
  EXPECT_EQ(port.heldBytes(), 0u);
  ASSERT_TRUE(service->waitForCompletedJob("testo", port.lastJobId()));
  EXPECT_EQ(readAll(printout), jobText(40000));
}

TEST_F(CupsAnswerTest, AMissingServiceLibraryIsNoPrinter) {
  CupsPrinterPort::Settings missing = settings();
  missing.libraryName = "libbrugnafo-no-such-library.so.0";
  CupsPrinterPort port(missing);
  EXPECT_EQ(port.open(), ErrorCode::DeviceUnavailable);
  EXPECT_NE(cupsLibraryFailure().find("libbrugnafo-no-such-library.so.0"), std::string::npos)
      << cupsLibraryFailure();
}

}  // namespace
}  // namespace brugnafo
