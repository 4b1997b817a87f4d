// Throughput of the printer channel on the file printer: a long job printed to a file and into a
// pipe, beside `cat` copying the same bytes to a file, for bench/run.
// SPDX-License-Identifier: GPL-2.0-or-later
//
//   printer_throughput [MiB]   prints the table (default 64 MiB of 80-character lines)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/printer/LinuxPrinterPort.h"
#include "printing/PrinterChannel.h"

namespace brugnafo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kGoalMegabytesPerSecond = 20;
constexpr int kRuns = 5;

std::string lineOf(long n) {
  std::string line = "Riga " + std::to_string(n) + " ";
  line.resize(80, static_cast<char>('a' + n % 26));
  return line;
}

// Seconds to print `lines` lines through the channel to `path`, the job handed over at the end.
double printSeconds(const std::string& path, long lines) {
  LinuxPrinterPort port(path);
  PrinterChannel channel(port);
  const auto start = Clock::now();
  channel.printLine({"Stampa file [ ", "00", "]"});
  for (long n = 1; n <= lines; ++n) channel.printLine({lineOf(n)});
  channel.printLine({"\f"});
  channel.finishJob();
  channel.close();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds to print into a pipe that a child process reads and throws away.
double pipeSeconds(long lines) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[1]);
    std::vector<char> buffer(1 << 16);
    while (::read(fds[0], buffer.data(), buffer.size()) > 0) {
    }
    _exit(0);
  }
  ::close(fds[0]);
  const double seconds = printSeconds("/proc/self/fd/" + std::to_string(fds[1]), lines);
  ::close(fds[1]);
  ::waitpid(child, nullptr, 0);
  return seconds;
}

double catSeconds(const fs::path& from, const fs::path& to) {
  const std::string command = "cat '" + from.string() + "' > '" + to.string() + "'";
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void row(const char* measure, double megabytesPerSecond, const char* goal, bool met) {
  std::printf("| %-46s | MB/s | %8.1f | %-6s | %-3s |\n", measure, megabytesPerSecond, goal,
              met ? "yes" : "no");
}

}  // namespace
}  // namespace brugnafo

int main(int argc, char** argv) {
  using namespace brugnafo;
  const long mebibytes = argc > 1 ? std::atol(argv[1]) : 64;
  const long lines = mebibytes * 1024 * 1024 / 82;  // 80 characters and CR LF each
  std::string pattern = (fs::temp_directory_path() / "printer-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path folder = pattern;
  const fs::path printout = folder / "printout.prn";

  std::vector<double> file;
  std::vector<double> pipe;
  std::vector<double> cat;
  double bytes = 0;
  for (int run = 0; run < kRuns; ++run) {
    fs::remove(printout);
    file.push_back(printSeconds(printout.string(), lines));
    bytes = static_cast<double>(fs::file_size(printout));
    pipe.push_back(pipeSeconds(lines));
    fs::remove(folder / "copy");
    cat.push_back(catSeconds(printout, folder / "copy"));
  }
  fs::remove_all(folder);
  const double megabytes = bytes / 1e6;
  std::printf("Printing %.0f MB (%ld lines of 80 characters), median of %d runs:\n\n", megabytes,
              lines, kRuns);
  std::printf("| %-46s | Unit | %8s | %-6s | Met |\n", "Measure", "Value", "Goal");
  std::printf(
      "|------------------------------------------------|------|----------|--------|-----|\n");
  const double toFile = megabytes / median(file);
  const double toPipe = megabytes / median(pipe);
  row("P to a file", toFile, ">= 20", toFile >= kGoalMegabytesPerSecond);
  row("P into a pipe", toPipe, ">= 20", toPipe >= kGoalMegabytesPerSecond);
  row("cat of the printout to a file, for comparison", megabytes / median(cat), "-", true);
  return 0;
}
