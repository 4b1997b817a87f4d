// The print queue's state decoded into error numbers, and the job's bytes as the service gets them.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/printer/PrintoutEncoding.h"
#include "backends/printer/QueueState.h"

namespace brugnafo {
namespace {

// Feeds tables of cases to the functions that decode the queue's state and encode the printout.
// The first test passes a state, its reason words and the accepting flag to
// printerCodeFromQueueState and compares the number, where 0 means no error. The second sends
// strings through encoded() in both encodings, then checks the document format that goes with
// each.
TEST(PrinterQueueState, ReasonsAndStatesGiveTheirErrorNumbers) {
  constexpr int idle = QueueStateValue::Idle;
  constexpr int busy = QueueStateValue::Processing;
  constexpr int stopped = QueueStateValue::Stopped;
  struct Case {
    int state;
    std::vector<std::string> reasons;
    bool accepting;
    int code;
  };
  // The rows fix an order: a stopped printer gives 24 even with an open door or when jobs are
  // refused, and refusal gives 57 when nothing else is wrong. A "-report" or "-warning" ending
  // makes the media and toner reasons harmless, yet "offline-report" still gives 24.
  const std::vector<Case> cases = {
      {idle, {"none"}, true, 0},
      {busy, {}, true, 0},
      {busy, {"connecting-to-device", "cups-waiting-for-job-completed"}, true, 0},
      {idle, {"media-low-warning", "toner-low-report", "cups-missing-filter-warning"}, true, 0},
      {idle, {"media-empty-error"}, true, 27},
      {idle, {"media-needed"}, true, 27},
      {busy, {"media-jam-error"}, true, 27},
      {stopped, {"paused", "media-empty"}, true, 27},  // no paper wins over the rest
      {idle, {"media-empty-report"}, true, 0},
      {stopped, {"paused"}, true, 24},
      {stopped, {}, true, 24},
      {idle, {"offline-report"}, true, 24},  // the back end cannot reach the printer
      {idle, {"offline"}, true, 24},
      {busy, {"timed-out-error"}, true, 24},
      {idle, {"shutdown"}, true, 24},
      {stopped, {"door-open-error"}, true, 24},
      {idle, {"door-open-error"}, true, 25},
      {idle, {"toner-empty"}, true, 25},
      {idle, {"cups-insecure-filter-error"}, true, 25},
      {idle, {"other"}, true, 25},
      {idle, {"none"}, false, 57},  // the queue refuses jobs
      {stopped, {"paused"}, false, 24},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& reason : c.reasons) shown += reason + " ";
    EXPECT_EQ(printerCodeFromQueueState(c.state, c.reasons, c.accepting), c.code)
        << "state " << c.state << " reasons " << shown << " accepting " << c.accepting;
  }
}

std::string encoded(const std::string& cp437, PrintoutEncoding encoding) {
  std::string out;
  // Through uint8_t, \x82 arrives as 130 even where char is signed.
  for (char c : cp437) appendPrintoutByte(out, static_cast<std::uint8_t>(c), encoding);
  return out;
}

TEST(PrinterEncoding, Utf8TextKeepsLineEndsAndPageBreaksAndShowsEveryOtherByteAsItsGlyph) {
  struct Case {
    std::string cp437;
    std::string utf8;
  };
  // The explicit length 4 carries the zero byte into the string, where a bare literal would stop
  // after "a"; that byte must come out as a space.
  const std::vector<Case> cases = {
      {"Stampa file [ 00]\r\n", "Stampa file [ 00]\r\n"},
      {"\f\r\n", "\f\r\n"},
      {"perch\x82 pi\x97 citt\x85", "perché più città"},
      {"\xC9\xCD\xBB\xBA\xC8\xBC\xB0\xDB", "╔═╗║╚╝░█"},
      {"\x1B[2J\x07\x08\x09", "←[2J•◘○"},  // escape, bell, backspace, tab: glyphs, never commands
      {std::string("a\0b\x7F", 4), "a b⌂"},
      {"\xE1\xF8\xFF", "ß°\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encoded(c.cp437, PrintoutEncoding::Utf8Text), c.utf8) << c.utf8;
    // Raw output must return the input unchanged, control bytes included.
    EXPECT_EQ(encoded(c.cp437, PrintoutEncoding::RawCp437), c.cp437) << c.utf8;
  }
  EXPECT_STREQ(documentFormat(PrintoutEncoding::Utf8Text), "text/plain");
  EXPECT_STREQ(documentFormat(PrintoutEncoding::RawCp437), "application/vnd.cups-raw");
}

}  // namespace
}  // namespace brugnafo
