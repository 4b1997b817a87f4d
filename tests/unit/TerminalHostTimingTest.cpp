// The terminal back end's timing: how long a lone Esc is held; and that it rings every bell asked.
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Each case runs a TerminalHost in a child process on a pseudo-terminal whose master side the
// test holds, as a terminal would. The child reports what it saw and when on the host's clock
// (CLOCK_MONOTONIC, the same clock the test reads), so every check compares measured times with
// bounds that hold however the machine schedules the two processes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "backends/terminal/KeyDecoder.h"
#include "backends/terminal/TerminalHost.h"
#include "tests/support/HostInPty.h"

namespace brugnafo {
namespace {

using testing::HostInPty;
using testing::monotonicNow;
using testing::Reporter;

// How long the host holds a lone Esc: the decoder's named delay, with ESCDELAY unset.
double loneEscDelay() {
  return KeyDecoder::kLoneEscDelay;
}

// ---- The bell --------------------------------------------------------------------------------

// The host rings at every call, however close together: spacing the bells is the Console's rule.
TEST(TerminalBellTest, EveryCallWritesOneBell) {
  constexpr int kCalls = 5;
  // The child writes "|" after each call, so the terminal's output, cut at the marks, tells
  // what each call wrote.
  HostInPty child([](TerminalHost& host, const Reporter& reporter) {
    for (int i = 0; i < kCalls; ++i) {
      host.ringBell();
      if (::write(STDOUT_FILENO, "|", 1) != 1) return;
    }
    reporter.line("done");
  });
  std::vector<std::string> lines;
  ASSERT_EQ(child.finish(lines), 0) << (lines.empty() ? "" : lines.front());
  const std::string& out = child.output();
  std::size_t from = 0;
  for (int i = 0; i < kCalls; ++i) {
    const std::size_t mark = out.find('|', from);
    ASSERT_NE(mark, std::string::npos) << "fewer marks than calls";
    EXPECT_EQ(std::count(out.begin() + static_cast<long>(from),
                         out.begin() + static_cast<long>(mark), '\a'),
              1)
        << "call " << i;
    from = mark + 1;
  }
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
