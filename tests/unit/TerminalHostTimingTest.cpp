// The terminal back end's timing: how long a lone Esc is held, and how often the bell rings.
//
// Each case runs a TerminalHost in a child process on a pseudo-terminal whose master side the
// test holds, as a terminal would. The child reports what it saw and when on the host's clock
// (CLOCK_MONOTONIC, the same clock the test reads), so every check compares measured times with
// bounds that hold however the machine schedules the two processes.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/KeyDecoder.h"
#include "platform/terminal/TerminalHost.h"

namespace brugnafo {
namespace {

// How long the host holds a lone Esc: the decoder's named delay, with ESCDELAY unset.
double loneEscDelay() {
  return KeyDecoder::kLoneEscDelay;
}

// Bells closer together than this ring once.
constexpr double kBellInterval = 0.1;

double monotonicNow() {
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

// ---- The bell --------------------------------------------------------------------------------

struct BellCall {
  double before;  // host clock just before ringBell
  double after;   // and just after it
  bool rang;
};

TEST(TerminalBellTest, BellsCloserThanATenthOfASecondRingOnce) {
  constexpr double kRingingFor = 0.45;
  // The child rings about every 5 ms and writes "|" after each call, so the terminal's output,
  // cut at the marks, tells which calls wrote a bell.
  HostInPty child([](TerminalHost& host, const Reporter& reporter) {
    std::ostringstream times;
    times << std::fixed << std::setprecision(9);
    const double start = host.now();
    while (host.now() - start < kRingingFor) {
      const double before = host.now();
      host.ringBell();
      const double after = host.now();
      if (::write(STDOUT_FILENO, "|", 1) != 1) return;
      times << before << ' ' << after << '\n';
      usleep(5000);
    }
    reporter.line(times.str());
  });
  std::vector<std::string> lines;
  ASSERT_EQ(child.finish(lines), 0) << (lines.empty() ? "" : lines.front());

  std::vector<BellCall> calls;
  std::istringstream times;
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  times.str(all);
  BellCall call{};
  while (times >> call.before >> call.after) calls.push_back(call);
  const std::string& out = child.output();
  std::size_t from = 0;
  for (BellCall& c : calls) {
    const std::size_t mark = out.find('|', from);
    ASSERT_NE(mark, std::string::npos) << "fewer marks than calls";
    const auto bells = std::count(out.begin() + static_cast<long>(from),
                                  out.begin() + static_cast<long>(mark), '\a');
    ASSERT_LE(bells, 1) << "one call wrote several bells";
    c.rang = bells == 1;
    from = mark + 1;
  }
  ASSERT_GE(calls.size(), 20u) << "the child made too few calls to tell";
  ASSERT_TRUE(calls.front().rang) << "the first bell did not ring";

  // A call rings exactly when the last bell that rang is a tenth of a second or more ago. The
  // host reads its clock inside each call, between `before` and `after`.
  const BellCall* lastRung = &calls.front();
  int rings = 1;
  for (std::size_t i = 1; i < calls.size(); ++i) {
    const BellCall& c = calls[i];
    if (c.rang) {
      EXPECT_GE(c.after - lastRung->before, kBellInterval)
          << "call " << i << " rang " << c.after - lastRung->before << " s after a bell";
      lastRung = &c;
      ++rings;
    } else {
      EXPECT_LT(c.before - lastRung->after, kBellInterval)
          << "call " << i << " was silent " << c.before - lastRung->after << " s after a bell";
    }
  }
  EXPECT_GE(rings, 3) << "bells " << kBellInterval << " s apart must each ring";
}

// ---- The lone Esc ----------------------------------------------------------------------------

// The child waits for keys and reports each wake-up ("wake TIME") and every key ("key HEX TIME")
// on the host's clock, until it reads "q".
void reportKeys(TerminalHost& host, const Reporter& reporter) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (;;) {
    KeyQueue keys;
    host.wait(host.now() + 10, keys);
    const double at = host.now();
    char time[32];
    std::snprintf(time, sizeof time, "%.9f", at);
    for (const KeyText& key : keys) {
      if (key == "q") return;
      std::string hex;
      for (unsigned char b : key) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
      }
      reporter.line("key " + hex + " " + time);
    }
    reporter.line(std::string("wake ") + time);
  }
}

struct Report {
  std::string kind;  // "key" or "wake"
  std::string key;   // in hex
  double at = 0;
};

std::optional<Report> nextReport(HostInPty& child, double timeoutSeconds = 10) {
  const auto line = child.nextReport(timeoutSeconds);
  if (!line) return std::nullopt;
  std::istringstream in(*line);
  Report r;
  in >> r.kind;
  if (r.kind == "key") in >> r.key;
  in >> r.at;
  return r;
}

// The next key the child reports, skipping wake-ups.
std::optional<Report> nextKey(HostInPty& child, double timeoutSeconds = 10) {
  const double deadline = monotonicNow() + timeoutSeconds;
  while (auto r = nextReport(child, deadline - monotonicNow())) {
    if (r->kind == "key") return r;
  }
  return std::nullopt;
}

TEST(LoneEscTest, IsEscOnlyOnceTheDelayHasPassedAndThenWithoutMoreInput) {
  HostInPty child(reportKeys);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const double typed = monotonicNow();
    child.type("\x1b");
    const auto key = nextKey(child, loneEscDelay() + 5);
    ASSERT_TRUE(key.has_value()) << "a lone Esc never came out";
    EXPECT_EQ(key->key, "1B");
    EXPECT_GE(key->at - typed, loneEscDelay()) << "Esc came out before the delay had passed";
    EXPECT_LT(key->at - typed, loneEscDelay() + 1.0) << "Esc was held far past the delay";
  }
  child.type("q");
  std::vector<std::string> rest;
  EXPECT_EQ(child.finish(rest), 0);
}

// Reads reports up to the end of the host's current wake-up.
void skipToWake(HostInPty& child) {
  while (auto r = nextReport(child)) {
    if (r->kind == "wake") return;
  }
}

// Sleeps until `at` on the monotonic clock.
void sleepUntil(double at) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(at);
  ts.tv_nsec = static_cast<long>((at - static_cast<double>(ts.tv_sec)) * 1e9);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

TEST(LoneEscTest, ArrowSplitAfterItsEscWithinTheDelayIsOneArrow) {
  HostInPty child(reportKeys);
  // The rest of the arrow comes half the delay after its Esc, once the host has read the Esc.
  // Should the machine stall the test or the host for the other half, the Esc comes out alone,
  // as it must then; so a few tries are allowed, and only an Esc in every try fails.
  constexpr int kTries = 5;
  std::vector<std::string> firstKeys;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const double typed = monotonicNow();
    child.type("\x1b");
    std::optional<Report> r = nextReport(child);
    ASSERT_TRUE(r.has_value()) << "the host did not wake for the Esc";
    const bool heldTheEsc = r->kind == "wake";
    if (heldTheEsc) {
      sleepUntil(typed + loneEscDelay() / 2);
      child.type("[B");
      r = nextKey(child);
      ASSERT_TRUE(r.has_value()) << "no key after the arrow's last bytes";
    }
    firstKeys.push_back(r->key);
    if (r->key == "0050") break;
    ASSERT_EQ(r->key, "1B") << "neither Down nor Esc";
    if (heldTheEsc) {
      // "[" and "B" come after the lone Esc as keys of their own.
      for (const char* rest : {"5B", "42"}) {
        const auto next = nextKey(child);
        ASSERT_TRUE(next.has_value());
        ASSERT_EQ(next->key, rest);
      }
    }
    skipToWake(child);
  }
  ASSERT_FALSE(firstKeys.empty());
  EXPECT_EQ(firstKeys.back(), "0050")
      << "the split arrow came out as Esc in all " << firstKeys.size() << " tries";
  child.type("q");
  std::vector<std::string> rest;
  EXPECT_EQ(child.finish(rest), 0);
}

}  // namespace
}  // namespace brugnafo
