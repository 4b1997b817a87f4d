// A terminal back end under test in a child process, on a pseudo-terminal the test holds.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "backends/terminal/TerminalHost.h"

namespace brugnafo::testing {

// CLOCK_MONOTONIC in seconds: the clock TerminalHost::now() reads, in any process.
inline double monotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Reports lines from the child to the test through a pipe.
class Reporter {
 public:
  explicit Reporter(int fd) : fd_(fd) {}
  void line(const std::string& text) const {
    const std::string out = text + "\n";
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_;
};

using HostBody = std::function<void(TerminalHost&, const Reporter&)>;

// A TerminalHost opened in a child process on a fresh 80x25 pseudo-terminal, running `body`.
class HostInPty {
 public:
  explicit HostInPty(const HostBody& body) {
    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("pipe failed");
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      close(report[0]);
      _exit(runChild(body, Reporter(report[1])));
    }
    close(report[1]);
    report_ = report[0];
  }

  ~HostInPty() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(report_);
  }
  HostInPty(const HostInPty&) = delete;
  HostInPty& operator=(const HostInPty&) = delete;

  void type(std::string_view bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The child's next report line; nothing once it has closed the pipe or `timeoutSeconds` pass.
  // What the host writes to the terminal meanwhile is kept in output().
  std::optional<std::string> nextReport(double timeoutSeconds = 10) {
    const double deadline = monotonicNow() + timeoutSeconds;
    for (;;) {
      const auto end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      const double left = deadline - monotonicNow();
      if (left <= 0 || reportClosed_) return std::nullopt;
      pollfd fds[2] = {{report_, POLLIN, 0}, {master_, POLLIN, 0}};
      if (poll(fds, 2, static_cast<int>(left * 1000) + 1) <= 0) continue;
      char buffer[4096];
      if (fds[1].revents & POLLIN) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
      }
      if (fds[0].revents != 0) {
        const ssize_t n = read(report_, buffer, sizeof buffer);
        if (n > 0) {
          pending_.append(buffer, static_cast<std::size_t>(n));
        } else {
          reportClosed_ = true;
        }
      }
    }
  }

  // Every report line up to the child's end, then the child's exit status (-1: it did not end).
  int finish(std::vector<std::string>& lines) {
    while (auto line = nextReport()) lines.push_back(*line);
    int status = 0;
    const double deadline = monotonicNow() + 10;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (monotonicNow() > deadline) return -1;
      drainOutput();
      usleep(1000);
    }
    exited_ = true;
    drainOutput();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& output() const { return output_; }

 private:
  static int runChild(const HostBody& body, const Reporter& reporter) {
    try {
      setenv("TERM", "xterm-256color", 1);
      unsetenv("ESCDELAY");
      unsetenv("COLORTERM");
      std::string error;
      auto host = openTerminal(error);
      if (!host) {
        reporter.line("error " + error);
        return 2;
      }
      body(*host, reporter);
      return 0;
    } catch (...) {
      reporter.line("error: exception in the child");
      return 3;
    }
  }

  void drainOutput() {
    char buffer[4096];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int report_ = -1;
  bool exited_ = false;
  bool reportClosed_ = false;
  std::string pending_;
  std::string output_;
};

}  // namespace brugnafo::testing
