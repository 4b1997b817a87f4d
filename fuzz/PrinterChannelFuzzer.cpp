// Fuzzes the printer channel over a scripted port: line ends, the 80-column width and faults.
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The input's first bytes script faults (a refused opening, refused bytes at chosen positions
// with the printer's error numbers); the rest is a run of printLine calls of one to three texts.
// A faulting printLine is repeated, as the fault recovery's retry does, until it goes through.
// Checked:
// - only the scripted error numbers come out, and the channel's column stays 0 to 80;
// - the column and the carriage-return flag agree with the bytes the printer took;
// - every carriage return the printer took is followed by a line feed, and no paper line holds
//   more than 80 printable characters;
// - without faults the bytes are exactly those of the channel's rules, worked out here afresh.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "backends/headless/ScriptedPrinterPort.h"
#include "fuzz/FuzzScript.h"
#include "platform/PlatformError.h"
#include "printing/PrinterChannel.h"

namespace {

using brugnafo::PrinterChannel;
using brugnafo::ScriptedPrinterPort;

constexpr int kCodes[] = {24, 25, 27, 57, 68};
constexpr std::size_t kMaxAttempts = 64;

using Script = brugnafo::fuzzing::FuzzScript;

// The paper as the channel's rules make it from the lines, with no fault.
class ExpectedPaper {
 public:
  void printLine(const std::vector<std::string_view>& texts) {
    for (std::string_view text : texts) {
      if (column_ > 0 && text.size() > static_cast<std::size_t>(80 - column_)) lineEnd();
      for (char c : text) send(static_cast<std::uint8_t>(c));
    }
    lineEnd();
  }
  const std::string& bytes() const { return bytes_; }

 private:
  void send(std::uint8_t b) {
    if (b == '\r') {
      lineEnd();
      return;
    }
    bytes_.push_back(static_cast<char>(b));
    if (b >= 32) {
      if (++column_ >= 80) lineEnd();
    } else if (b == 8 && column_ > 0) {
      --column_;
    }
  }
  void lineEnd() {
    bytes_ += "\r\n";
    column_ = 0;
  }
  std::string bytes_;
  int column_ = 0;
};

void printLine(PrinterChannel& channel, const std::vector<std::string_view>& texts) {
  switch (texts.size()) {
    case 1:
      channel.printLine({texts[0]});
      break;
    case 2:
      channel.printLine({texts[0], texts[1]});
      break;
    default:
      channel.printLine({texts[0], texts[1], texts[2]});
      break;
  }
}

bool isScriptedCode(int code) {
  for (int c : kCodes) {
    if (c == code) return true;
  }
  return false;
}

// Prints the line, repeating it after each fault; false when it never went through.
bool printWithRetries(PrinterChannel& channel, const std::vector<std::string_view>& texts) {
  for (std::size_t attempt = 0; attempt < kMaxAttempts; ++attempt) {
    try {
      printLine(channel, texts);
      return true;
    } catch (const brugnafo::PlatformError& e) {
      if (!isScriptedCode(e.code())) std::abort();
    }
    if (channel.column() < 0 || channel.column() > 80) std::abort();
  }
  return false;
}

// Walks the bytes taken: the column by the channel's counting rule, CRs followed by LFs.
void checkTaken(const std::string& taken, const PrinterChannel& channel) {
  int column = 0;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(taken[i]);
    if (b == '\r') {
      if (i + 1 < taken.size() && taken[i + 1] != '\n') std::abort();
      column = 0;
    } else if (b >= 32) {
      if (++column > 80) std::abort();
    } else if (b == 8 && column > 0) {
      --column;
    }
  }
  if (column != channel.column()) std::abort();
  const bool endsInCarriageReturn =
      (!taken.empty() && taken.back() == '\r') ||
      (taken.size() >= 2 && taken.compare(taken.size() - 2, 2, "\r\n") == 0);
  if (channel.carriageReturnSent() != endsInCarriageReturn) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Script script(data, size);
  ScriptedPrinterPort port;
  const int faults = script.byte() % 8;
  if (script.byte() % 4 == 0) port.refuseOpen(kCodes[script.byte() % 5], 1 + script.byte() % 2);
  for (int i = 0; i < faults; ++i) {
    const std::size_t position = script.byte() | (script.byte() % 4) << 8;
    port.refuseAt(position, kCodes[script.byte() % 5], 1 + script.byte() % 3);
  }

  PrinterChannel channel(port);
  ExpectedPaper paper;
  while (!script.done()) {
    std::vector<std::string_view> texts(1 + script.byte() % 3);
    for (auto& text : texts) text = script.text(99);
    if (!printWithRetries(channel, texts)) std::abort();
    paper.printLine(texts);
    checkTaken(port.taken(), channel);
  }
  if (port.refused() == 0 && port.taken() != paper.bytes()) std::abort();
  return 0;
}
