// Starts and stops a private cupsd in a scratch folder, and adds its test queues.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/cups/CupsService.h"

#include <cups/cups.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

namespace brugnafo::cups_testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPollStep = std::chrono::milliseconds(20);

// A printer description with one filter that copies text through unchanged (gziptoany), since
// a file device prints nothing without a filter.
constexpr const char* kPassThroughPpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PASSTEXT.PPD"
*Manufacturer: "Test"
*Product: "(Text pass-through)"
*ModelName: "Text pass-through"
*ShortNickName: "Text pass-through"
*NickName: "Text pass-through"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsFilter2: "text/plain application/vnd.cups-raw 0 gziptoany"
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*DefaultPageRegion: A4
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
)ppd";

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

bool canConnect(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

bool CupsService::installed() {
  return fs::exists("/usr/sbin/cupsd") && fs::exists("/usr/sbin/lpadmin") &&
         fs::exists("/usr/bin/lpstat");
}

// The folders come first, then the configuration in them, then CUPS_SERVER, which lpstat needs
// while waitUntilReady() runs, and then the fork. A cupsd that does not start throws nothing: pid_
// ends at -1 and failure_ holds the reason.
CupsService::CupsService() {
  // mkdtemp() writes the chosen name over the X's, so it needs this writable string.
  std::string pattern = (fs::temp_directory_path() / "brugnafo-cups-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    failure_ = "no scratch folder";
    return;
  }
  folder_ = pattern;
  for (const char* sub : {"conf", "spool", "spool/tmp", "cache", "state", "log", "out"}) {
    fs::create_directories(folder_ / sub);
  }
  // The filters run as the service's own user and must reach the folders.
  fs::permissions(folder_, fs::perms(0755));
  fs::permissions(folder_ / "out", fs::perms(0777));
  const std::string root = folder_.string();
  writeFile(folder_ / "conf/cupsd.conf", "Listen " + socketPath() +
                                             "\n"
                                             "LogLevel debug\n"
                                             "WebInterface No\n"
                                             "Browsing No\n"
                                             "DefaultAuthType None\n"
                                             "<Location />\n  Order allow,deny\n  Allow all\n"
                                             "</Location>\n");
  // Keeps cupsd's folders and logs under the scratch folder. FileDevice Yes is what lets
  // addFileQueue() use a file: device.
  writeFile(folder_ / "conf/cups-files.conf",
            "ServerRoot " + root + "/conf\nRequestRoot " + root + "/spool\nTempDir " + root +
                "/spool/tmp\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nErrorLog " +
                root + "/log/error_log\nAccessLog " + root + "/log/access_log\nPageLog " + root +
                "/log/page_log\nPrintcap " + root + "/state/printcap\nFileDevice Yes\n");
  writeFile(folder_ / "conf/passtext.ppd", kPassThroughPpd);

  // hadServer_ tells an unset variable from an empty one. The value is copied because setenv()
  // below may invalidate the pointer from getenv().
  if (const char* server = std::getenv("CUPS_SERVER")) {
    hadServer_ = true;
    previousServer_ = server;
  }
  ::setenv("CUPS_SERVER", socketPath().c_str(), 1);

  const std::string conf = root + "/conf/cupsd.conf";
  const std::string files = root + "/conf/cups-files.conf";
  const std::string log = root + "/log/cupsd.out";
  // The option -f keeps cupsd in the foreground, so pid_ is cupsd itself and can be waited for and
  // signalled. The child never leaves the block below: if execl() fails, _exit() ends it without
  // running the test process's exit handlers.
  pid_ = ::fork();
  if (pid_ == 0) {
    std::freopen(log.c_str(), "w", stdout);
    std::freopen(log.c_str(), "a", stderr);
    ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // A failed fork must not reach waitUntilReady(), as waitpid(-1) would collect any child. After a
  // timeout stop() sets pid_ to -1, so running() is false.
  if (pid_ < 0 || !waitUntilReady(30)) {
    if (failure_.empty()) failure_ = "cupsd did not start";
    stop();
  }
}

CupsService::~CupsService() {
  stop();
  if (hadServer_) {
    ::setenv("CUPS_SERVER", previousServer_.c_str(), 1);
  } else {
    ::unsetenv("CUPS_SERVER");
  }
  // With an error code, remove_all() reports a failure without throwing out of the destructor.
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

bool CupsService::waitUntilReady(double timeoutSeconds) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(timeoutSeconds));
  while (Clock::now() < deadline) {
    int status = 0;
    // A child that has ended is reaped here, so pid_ is cleared to keep stop() from signalling an
    // id the system may have given to another process.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      failure_ = "cupsd ended at once; see its log";
      return false;
    }
    // The cheap connect goes first, so lpstat is started only once the socket answers.
    if (canConnect(socketPath()) && run("lpstat -r") == 0) return true;
    std::this_thread::sleep_for(kPollStep);
  }
  return false;
}

// Can be called again, as the destructor does after a test's own call or a failed start: pid_ is
// then -1 and it returns at once.
void CupsService::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  int status = 0;
  // waitpid() gives 0 while cupsd still runs. After 20 seconds SIGKILL is sent and the blocking
  // waitpid() reaps the process, so no zombie is left.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(kPollStep);
  }
  pid_ = -1;
}

fs::path CupsService::addFileQueue(const std::string& name) {
  const fs::path file = folder_ / "out" / (name + ".prn");
  // The -E must follow -p, where it enables the queue and lets it accept jobs; placed before,
  // lpadmin takes it as a request for encryption.
  run("lpadmin -p " + name + " -E -v file://" + file.string() + " -P " +
      (folder_ / "conf/passtext.ppd").string());
  return file;
}

void CupsService::addPdfQueue(const std::string& name) {
  // The Cairo renderer keeps the text of the page readable by pdftotext.
  run("lpadmin -p " + name +
      " -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"
      " -o pdftops-renderer-default=pdftocairo");
}

void CupsService::addSocketQueue(const std::string& name, int port) {
  run("lpadmin -p " + name + " -E -v socket://127.0.0.1:" + std::to_string(port) + " -m raw");
}

// The exit status is that of the shell, 127 for a command it cannot find; -1 means that the shell
// was ended by a signal or that system() failed. Output is appended, so the log keeps earlier
// commands.
int CupsService::run(const std::string& command) const {
  const std::string logged =
      command + " >>" + (folder_ / "log/commands").string() + " 2>&1 </dev/null";
  const int status = std::system(logged.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An empty text can mean no output, a failed command or a failed popen().
std::string CupsService::output(const std::string& command) const {
  std::string text;
  FILE* pipe = ::popen((command + " 2>/dev/null </dev/null").c_str(), "r");
  if (pipe == nullptr) return text;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    text.append(buffer.data(), n);
  }
  ::pclose(pipe);
  return text;
}

bool CupsService::waitForCompletedJob(const std::string& queue, int id,
                                      double timeoutSeconds) const {
  // The trailing space ends the number: without it, "testo-1" would also be found in "testo-12".
  const std::string job = queue + "-" + std::to_string(id) + " ";
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(timeoutSeconds));
  while (Clock::now() < deadline) {
    if (output("lpstat -W completed -o " + queue).find(job) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::string CupsService::allJobs(const std::string& queue) const {
  return output("lpstat -W all -o " + queue);
}

namespace {

// Every job of `queue` with its state, over a fresh connection to the service's socket.
std::vector<std::pair<int, int>> jobStates(const std::string& socket, const std::string& queue) {
  std::vector<std::pair<int, int>> states;
  // A host that starts with a slash is taken as a local socket path. It is given outright, so
  // CUPS_SERVER plays no part and a CupsProxy in front is bypassed. The connection attempt gives
  // up after 5000 ms.
  http_t* http = httpConnect2(socket.c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER,
                              1, 5000, nullptr);
  if (http == nullptr) return states;
  cups_job_t* jobs = nullptr;
  // The 0 asks for the jobs of every user, not just the caller's. An error gives -1, so the loop
  // adds nothing and the result is empty, as for a queue without jobs.
  const int count = cupsGetJobs2(http, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < count; ++i) states.emplace_back(jobs[i].id, jobs[i].state);
  cupsFreeJobs(count, jobs);
  httpClose(http);
  return states;
}

}  // namespace

int CupsService::completedJobCount(const std::string& queue) const {
  int completed = 0;
  for (const auto& [id, state] : jobStates(socketPath(), queue)) {
    completed += state == IPP_JSTATE_COMPLETED ? 1 : 0;
  }
  return completed;
}

// IPP job states start at 3, so 0 cannot be mistaken for one; a failed connection gives 0 too.
int CupsService::jobState(const std::string& queue, int id) const {
  for (const auto& [job, state] : jobStates(socketPath(), queue)) {
    if (job == id) return state;
  }
  return 0;
}

}  // namespace brugnafo::cups_testing
