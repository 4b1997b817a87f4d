// The print-service port against a real cupsd: exact bytes, one job per print, the queue's
// faults before the job and at the hand-over, cancelled jobs, a service gone or silent, PDF.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backends/printer/CupsPrinterPort.h"
#include "platform/PlatformError.h"
#include "printing/PrinterChannel.h"
#include "tests/cups/CupsService.h"

namespace brugnafo {
namespace {

namespace fs = std::filesystem;
using cups_testing::CupsService;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

long lineCount(const std::string& text) {
  return std::count(text.begin(), text.end(), '\n');
}

int writeAll(PrinterPort& port, std::string_view bytes) {
  for (char c : bytes) {
    if (const int code = port.writeByte(static_cast<std::uint8_t>(c)); code != 0) return code;
  }
  return 0;
}

CupsPrinterPort::Settings queueSettings(const std::string& queue) {
  CupsPrinterPort::Settings settings;
  settings.queue = queue;
  return settings;
}

// A header and a line with accents, box lines and control bytes in CP437, and a page break.
const std::string kJobCp437 =
    "Stampa file [ 00]\r\n"
    "Caff\x8A per \x97n p\x85 \xC9\xCD\xBB \x1B[2J\x07\r\n"
    "\f\r\n";
const std::string kJobUtf8 =
    "Stampa file [ 00]\r\n"
    "Caffè per ùn pà ╔═╗ ←[2J•\r\n"
    "\f\r\n";

struct CupsPrinterPortTest : ::testing::Test {
  std::unique_ptr<CupsService> service;

  void SetUp() override {
    if (!CupsService::installed()) GTEST_SKIP() << "cupsd is not installed";
    service = std::make_unique<CupsService>();
    ASSERT_TRUE(service->running()) << service->failure();
  }
};

TEST_F(CupsPrinterPortTest, HandsTheWholeJobOverAsOneUtf8TextJob) {
  const fs::path file = service->addFileQueue("testo");
  CupsPrinterPort port(queueSettings("testo"));
  PrinterChannel channel(port);
  channel.printLine({"Stampa file [ ", "00", "]"});
  channel.printLine({"Caff\x8A per \x97n p\x85 \xC9\xCD\xBB \x1B[2J\x07"});
  channel.printLine({"\f"});
  EXPECT_EQ(service->allJobs("testo"), "");  // nothing reaches the queue before the end
  channel.finishJob();
  ASSERT_GT(port.lastJobId(), 0);
  ASSERT_TRUE(service->waitForCompletedJob("testo", port.lastJobId()));
  EXPECT_EQ(readAll(file), kJobUtf8);
  EXPECT_EQ(lineCount(service->output("lpstat -W completed -o testo")), 1);

  // The next job is a job of its own with only its own bytes.
  channel.printLine({"due"});
  channel.finishJob();
  ASSERT_TRUE(service->waitForCompletedJob("testo", port.lastJobId()));
  EXPECT_EQ(readAll(file), "due\r\n");
  EXPECT_EQ(lineCount(service->output("lpstat -W completed -o testo")), 2);
}

// Accepts one connection on a local TCP port and reads it to its end.
class SocketPrinter {
 public:
  SocketPrinter() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(fd_, 4);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SocketPrinter() { ::close(fd_); }
  int port() const { return port_; }
  std::string receive(int timeoutMilliseconds = 60000) {
    pollfd listening{fd_, POLLIN, 0};
    if (::poll(&listening, 1, timeoutMilliseconds) != 1) return "(no connection)";
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    std::string bytes;
    char buffer[4096];
    for (;;) {
      pollfd entry{peer, POLLIN, 0};
      if (::poll(&entry, 1, timeoutMilliseconds) != 1) break;
      const ssize_t n = ::read(peer, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(peer);
    return bytes;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(CupsPrinterPortTest, TheRawSettingSendsTheCodePage437BytesUnchanged) {
  SocketPrinter printer;
  service->addSocketQueue("aghi", printer.port());
  CupsPrinterPort::Settings settings = queueSettings("aghi");
  settings.encoding = PrintoutEncoding::RawCp437;
  CupsPrinterPort port(settings);
  ASSERT_EQ(port.open(), 0);
  ASSERT_EQ(writeAll(port, kJobCp437), 0);
  ASSERT_EQ(port.finishJob(), 0);
  EXPECT_EQ(printer.receive(), kJobCp437);
}

TEST_F(CupsPrinterPortTest, AStoppedQueueIsOffLineBeforeTheJobAndAtTheHandOver) {
  const fs::path file = service->addFileQueue("testo");
  CupsPrinterPort port(queueSettings("testo"));
  ASSERT_EQ(port.open(), 0);

  ASSERT_EQ(service->run("cupsdisable testo"), 0);
  EXPECT_EQ(port.writeByte('a'), 24);  // read before the job starts
  EXPECT_EQ(port.writeByte('a'), 24);  // and again at every try
  ASSERT_EQ(service->run("cupsenable testo"), 0);
  ASSERT_EQ(writeAll(port, "a\r\n"), 0);

  ASSERT_EQ(service->run("cupsdisable testo"), 0);
  EXPECT_EQ(port.finishJob(), 24);  // read again before the hand-over
  EXPECT_EQ(service->allJobs("testo"), "");
  ASSERT_EQ(service->run("cupsenable testo"), 0);
  ASSERT_EQ(port.finishJob(), 0);  // the job was kept for the retry
  ASSERT_TRUE(service->waitForCompletedJob("testo", port.lastJobId()));
  EXPECT_EQ(readAll(file), "a\r\n");
}

TEST_F(CupsPrinterPortTest, AQueueThatRefusesJobsIsAnIoError) {
  service->addFileQueue("testo");
  CupsPrinterPort port(queueSettings("testo"));
  ASSERT_EQ(port.open(), 0);
  ASSERT_EQ(service->run("cupsreject testo"), 0);
  EXPECT_EQ(port.writeByte('a'), 57);
  ASSERT_EQ(service->run("cupsaccept testo"), 0);
  ASSERT_EQ(port.writeByte('a'), 0);
  ASSERT_EQ(service->run("cupsreject testo"), 0);
  EXPECT_EQ(port.finishJob(), 57);
  EXPECT_EQ(service->allJobs("testo"), "");
}

TEST_F(CupsPrinterPortTest, NoSuchQueueAndNoDefaultQueueAreDeviceUnavailable) {
  CupsPrinterPort named(queueSettings("nessuna"));
  EXPECT_EQ(named.open(), 68);
  EXPECT_EQ(named.writeByte('a'), 68);
  CupsPrinterPort byDefault(queueSettings(""));
  EXPECT_EQ(byDefault.open(), 68);

  // A name no queue can have is none, whatever follows it in the request line.
  service->addFileQueue("testo");
  for (const char* name : {"testo HTTP/1.1\r\nX: y", "testo/../testo", "testo#1", "te sto",
                           "testo\x7F", "testo?a=b"}) {
    CupsPrinterPort odd(queueSettings(name));
    EXPECT_EQ(odd.open(), 68) << name;
  }
  CupsPrinterPort tooLong(queueSettings(std::string(127, 'q') + "x"));
  EXPECT_EQ(tooLong.open(), 68);  // longer than any name

  CupsPrinterPort vanishing(queueSettings("testo"));
  ASSERT_EQ(vanishing.open(), 0);
  ASSERT_EQ(service->run("lpadmin -x testo"), 0);
  EXPECT_EQ(vanishing.writeByte('a'), 68);
}

TEST_F(CupsPrinterPortTest, TheDefaultQueueIsTheServicesDefault) {
  const fs::path file = service->addFileQueue("ufficio");
  service->addFileQueue("altra");
  ASSERT_EQ(service->run("lpadmin -d ufficio"), 0);
  ::unsetenv("LPDEST");
  ::unsetenv("PRINTER");
  CupsPrinterPort port(queueSettings(""));
  ASSERT_EQ(port.open(), 0);
  EXPECT_EQ(port.queue(), "ufficio");
  ASSERT_EQ(writeAll(port, "x\r\n"), 0);
  ASSERT_EQ(port.finishJob(), 0);
  ASSERT_TRUE(service->waitForCompletedJob("ufficio", port.lastJobId()));
  EXPECT_EQ(readAll(file), "x\r\n");
}

TEST_F(CupsPrinterPortTest, ACancelledOrUnfinishedJobNeverReachesTheQueue) {
  const fs::path file = service->addFileQueue("testo");
  {
    CupsPrinterPort port(queueSettings("testo"));
    PrinterChannel channel(port);
    channel.printLine({"primo"});
    channel.cancelJob();
    channel.printLine({"secondo"});
    channel.finishJob();
    ASSERT_TRUE(service->waitForCompletedJob("testo", port.lastJobId()));
    EXPECT_EQ(readAll(file), "secondo\r\n");
    channel.printLine({"terzo, mai finito"});
  }  // the program ends with the job unfinished
  EXPECT_EQ(lineCount(service->allJobs("testo")), 1);
  EXPECT_EQ(readAll(file), "secondo\r\n");
}

TEST_F(CupsPrinterPortTest, AServiceThatHasGoneIsAnIoError) {
  service->addFileQueue("testo");
  CupsPrinterPort port(queueSettings("testo"));
  ASSERT_EQ(port.open(), 0);
  ASSERT_EQ(writeAll(port, "a"), 0);
  service->stop();
  EXPECT_EQ(port.finishJob(), 57);
  EXPECT_EQ(port.writeByte('b'), 0);  // the job goes on; only its hand-over failed
  CupsPrinterPort::Settings settings = queueSettings("testo");
  settings.noServiceCode = 68;
  CupsPrinterPort fresh(settings);
  EXPECT_EQ(fresh.open(), 68);
}

TEST_F(CupsPrinterPortTest, AServiceThatNeverAnswersIsGivenUpAtTheDeadline) {
  // A socket that takes connections and never says a word.
  const fs::path silent = service->folder() / "silent.sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, silent.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  ::setenv("CUPS_SERVER", silent.c_str(), 1);
  CupsPrinterPort::Settings settings = queueSettings("testo");
  settings.deadlineSeconds = 0.5;
  CupsPrinterPort port(settings);
  EXPECT_EQ(port.open(), 57);
  ::setenv("CUPS_SERVER", service->socketPath().c_str(), 1);
  ::close(fd);
}

const fs::path kAnonymousPdfs = "/var/spool/cups-pdf/ANONYMOUS";

std::set<fs::path> filesIn(const fs::path& folder) {
  std::set<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) files.insert(entry.path());
  return files;
}

// A file new since `before`, or written again since `since`: each private service numbers its
// jobs from 1, so an earlier run's file of the same name may be overwritten.
fs::path newFileEndingIn(const fs::path& folder, const std::string& start,
                         const std::string& ending, const std::set<fs::path>& before,
                         fs::file_time_type since) {
  for (const fs::path& file : filesIn(folder)) {
    const std::string name = file.filename().string();
    if (!name.starts_with(start) || !name.ends_with(ending)) continue;
    std::error_code error;
    const auto written = fs::last_write_time(file, error);
    if (!before.contains(file) || (!error && written >= since)) return file;
  }
  return {};
}

// Prints one job of `lines` named `name` and this process's number on the PDF queue (tests
// that run at the same time share cups-pdf's folder); the PDF's file name and its text.
struct PdfPrintout {
  std::string fileName;
  std::string text;
};

PdfPrintout printToPdf(CupsService& service, const std::string& name,
                       const std::vector<std::string>& lines) {
  const std::set<fs::path> before = filesIn(kAnonymousPdfs);
  const auto since = fs::file_time_type::clock::now() - std::chrono::seconds(1);
  // cups-pdf puts the files of a user it does not know in its folder for anonymous users.
  const std::string user = "brugnafo-" + std::to_string(::getpid());
  ::setenv("CUPS_USER", user.c_str(), 1);
  cupsSetUser(nullptr);  // read the setting afresh
  CupsPrinterPort port(queueSettings("pdf"));
  PrinterChannel channel(port);
  const std::string jobName = name + " " + std::to_string(::getpid());
  channel.nameJob(jobName);
  for (const std::string& line : lines) channel.printLine({line});
  channel.finishJob();
  ::unsetenv("CUPS_USER");
  cupsSetUser(nullptr);
  if (!service.waitForCompletedJob("pdf", port.lastJobId())) return {};
  // cups-pdf names the file after the job, its blanks made underscores.
  std::string start = jobName;
  std::replace(start.begin(), start.end(), ' ', '_');
  const fs::path pdf = newFileEndingIn(
      kAnonymousPdfs, start, "-job_" + std::to_string(port.lastJobId()) + ".pdf", before, since);
  if (pdf.empty()) return {};
  PdfPrintout printout{pdf.filename().string(),
                       service.output("pdftotext -layout " + pdf.string() + " -")};
  fs::remove(pdf);
  return printout;
}

TEST_F(CupsPrinterPortTest, APdfQueueShowsTheAccentsAndBoxLinesAndNamesTheFileAfterTheJob) {
  if (!fs::exists("/usr/lib/cups/backend/cups-pdf") || !fs::exists("/usr/bin/pdftotext")) {
    GTEST_SKIP() << "cups-pdf or pdftotext is not installed";
  }
  service->addPdfQueue("pdf");
  const PdfPrintout printout = printToPdf(
      *service, "BRUGNAFO 8 - A LETTERE",
      {"Stampa file [ 00]", "Caff\x8A per \x97n p\x85 \xC9\xCD\xBB", "\f", "pagina due", "\f"});
  ASSERT_FALSE(printout.fileName.empty()) << "no new PDF in " << kAnonymousPdfs;
  const std::string& text = printout.text;
  EXPECT_TRUE(printout.fileName.starts_with("BRUGNAFO_8_-_A_LETTERE_")) << printout.fileName;
  EXPECT_NE(text.find("Stampa file [ 00]"), std::string::npos) << text;
  EXPECT_NE(text.find("Caffè per ùn pà ╔═╗"), std::string::npos) << text;
  // Each form feed ends a page: pdftotext marks the page ends with form feeds too.
  const auto second = text.find("pagina due");
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_NE(text.rfind('\f', second), std::string::npos) << text;
}

// A line of all 80 columns fits one line of the page, followed by the empty line its automatic
// line end brings, whatever margins the queue's printer has.
TEST_F(CupsPrinterPortTest, APdfQueueFitsEightyColumnsOnALine) {
  if (!fs::exists("/usr/lib/cups/backend/cups-pdf") || !fs::exists("/usr/bin/pdftotext")) {
    GTEST_SKIP() << "cups-pdf or pdftotext is not installed";
  }
  service->addPdfQueue("pdf");
  std::string full = "colonna 80:";
  for (int n = 0; full.size() < 80; ++n) full += static_cast<char>('0' + n % 10);
  const PdfPrintout printout = printToPdf(*service, "BRUGNAFO 8 - B", {full, "dopo", "\f"});
  ASSERT_FALSE(printout.fileName.empty()) << "no new PDF in " << kAnonymousPdfs;
  EXPECT_NE(printout.text.find(full + "\n\ndopo"), std::string::npos) << printout.text;
}

}  // namespace
}  // namespace brugnafo
