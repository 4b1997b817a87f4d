// What the reader asks of its printer through ioctl(2), seen by strace: a printer device is set
// to report a fault rather than retry for ever (LPABORT on); a file is asked nothing.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"

namespace brugnafo::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStrace = "/usr/bin/strace";
constexpr const char* kLpAbort = "0x604";  // LPABORT, as strace shows it raw

struct Printer {
  const char* name;
  const char* path;       // empty: a file in the test's folder
  const char* ioctlSeen;  // the lp ioctl call as strace shows it, or empty for none at all
};

void PrintTo(const Printer& printer, std::ostream* os) {
  *os << printer.name;
}

// /dev/null is a character device, so it is written as a printer device is.
const Printer kPrinters[] = {
    {"CharacterDevice", "/dev/null", ", 0x604, 0x1)"},
    {"File", "", ""},
};

class PrinterDeviceTest : public ::testing::TestWithParam<Printer> {};

TEST_P(PrinterDeviceTest, ADeviceIsSetToAbortOnAFaultAndAFileIsAskedNothing) {
  if (!fs::exists(kStrace)) GTEST_SKIP() << "strace is not installed";
  const Printer& printer = GetParam();
  ScratchDirectory folder;
  folder.write("00", "testo\r\n");
  const std::string path =
      *printer.path != '\0' ? printer.path : (folder.path() / "stampa.prn").string();
  const fs::path log = folder.path() / "ioctl.log";
  TerminalOptions options;
  // LeakSanitizer cannot work under a tracer and aborts the traced reader at its end: in a
  // sanitized build the traced run leaves leak checking to the untraced ones.
  std::string sanitizerOptions = "detect_leaks=0";
  if (const char* given = std::getenv("ASAN_OPTIONS"))
    sanitizerOptions.insert(0, std::string(given) + ":");
  options.environment = {"BRUGNAFO_PRINTER=" + path, "ASAN_OPTIONS=" + sanitizerOptions};
  PtyTerminal terminal(options);
  const EditionBinary& issue8 = kEditionBinaries[0];
  terminal.start(kStrace, folder.path(),
                 {"-f", "-e", "trace=ioctl", "-e", "raw=ioctl", "-o", log.string(), issue8.path});
  if (!terminal.waitForText(25, issue8.promptColumn, issue8.titlePrompt)) {
    // Where tracing is not allowed (a container without ptrace), strace says so and stops.
    if (terminal.outputSince(0).rfind("strace: ", 0) == 0) {
      GTEST_SKIP() << terminal.outputSince(0);
    }
    FAIL() << "no title screen";
  }
  terminal.typeText("x");
  ASSERT_TRUE(terminal.waitForText(1, 1, kViewerTopLine));
  terminal.typeText("p");
  terminal.pressKey(VTERM_KEY_END);  // read once the job is done
  ASSERT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
  terminal.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(terminal.waitExit().has_value());

  std::ifstream in(log);
  const std::string calls{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (*printer.ioctlSeen != '\0') {
    EXPECT_NE(calls.find(printer.ioctlSeen), std::string::npos) << calls;
  } else {
    EXPECT_EQ(calls.find(kLpAbort), std::string::npos) << calls;
  }
  if (*printer.path == '\0') {
    std::ifstream printout(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(printout), {}),
              "Stampa file [ 00]\r\ntesto\r\n\f\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Printers, PrinterDeviceTest, ::testing::ValuesIn(kPrinters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brugnafo::e2e
