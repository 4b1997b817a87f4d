// The printer issue8 chooses from BRUGNAFO_PRINTER and BRUGNAFO_PRINTER_CHARSET.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "backends/printer/CupsPrinterPort.h"
#include "backends/printer/LinuxPrinterPort.h"
#include "backends/printer/PrinterChoice.h"

namespace brugnafo {
namespace {

namespace fs = std::filesystem;

// Sets one or both environment variables, asks openPrinterPortFromEnvironment() for a port, and
// checks which kind came back and with what settings. The helpers tell the kinds apart by
// dynamic_cast: pathOf gives the path of a device or file port and an empty string for any other,
// while serviceOf gives the CUPS port or null. The environment belongs to the whole process, so
// TearDown clears both variables after each test, even one stopped by a failed ASSERT.
struct PrinterFromEnvironment : ::testing::Test {
  void TearDown() override {
    unsetenv("BRUGNAFO_PRINTER");
    unsetenv("BRUGNAFO_PRINTER_CHARSET");
  }
  static std::string pathOf(const std::unique_ptr<PrinterPort>& port) {
    const auto* named = dynamic_cast<const LinuxPrinterPort*>(port.get());
    return named != nullptr ? named->path() : "";
  }
  static const CupsPrinterPort* serviceOf(const std::unique_ptr<PrinterPort>& port) {
    return dynamic_cast<const CupsPrinterPort*>(port.get());
  }
};

TEST_F(PrinterFromEnvironment, NamesADeviceOrAFile) {
  // A path that merely contains or starts with "cups", or spells it in capitals, is still a file.
  for (const char* path : {"/dev/usb/lp0", "/tmp/stampa.prn", "./cups", "cupsfile", "CUPS"}) {
    setenv("BRUGNAFO_PRINTER", path, 1);
    EXPECT_EQ(pathOf(openPrinterPortFromEnvironment()), path);
  }
}

TEST_F(PrinterFromEnvironment, NamesTheServiceQueue) {
  struct Case {
    const char* setting;
    const char* queue;
  };
  // The queue is whatever follows the first colon, so "cups:a:b" gives "a:b"; with nothing after
  // it the queue stays empty.
  for (const Case c : {Case{"cups", ""}, Case{"cups:", ""}, Case{"cups:Ufficio", "Ufficio"},
                       Case{"cups:a:b", "a:b"}}) {
    setenv("BRUGNAFO_PRINTER", c.setting, 1);
    const auto port = openPrinterPortFromEnvironment();
    const CupsPrinterPort* service = serviceOf(port);
    ASSERT_NE(service, nullptr) << c.setting;
    EXPECT_EQ(service->settings().queue, c.queue) << c.setting;
    EXPECT_EQ(service->settings().encoding, PrintoutEncoding::Utf8Text);
    EXPECT_EQ(service->settings().noServiceCode, 57) << c.setting;
  }
}

TEST_F(PrinterFromEnvironment, SendsRawCodePage437OnlyWhenSet) {
  setenv("BRUGNAFO_PRINTER", "cups:Aghi", 1);
  // The match is exact: capitals with a trailing space, another charset or an empty value all
  // leave UTF-8 text.
  for (const char* value : {"cp437", "utf-8", "CP437 ", ""}) {
    setenv("BRUGNAFO_PRINTER_CHARSET", value, 1);
    const auto port = openPrinterPortFromEnvironment();
    ASSERT_NE(serviceOf(port), nullptr);
    EXPECT_EQ(serviceOf(port)->settings().encoding, std::string(value) == "cp437"
                                                        ? PrintoutEncoding::RawCp437
                                                        : PrintoutEncoding::Utf8Text)
        << value;
  }
}

TEST_F(PrinterFromEnvironment, UnsetIsTheFirstParallelPortElseTheDefaultQueue) {
  struct stat info {};
  // The expected port depends on the machine, so a run checks just one of the two branches below.
  const bool parallelPort = ::stat("/dev/lp0", &info) == 0;
  // A variable set to nothing must choose the same port as an unset one.
  for (bool empty : {false, true}) {
    if (empty) {
      setenv("BRUGNAFO_PRINTER", "", 1);
    } else {
      unsetenv("BRUGNAFO_PRINTER");
    }
    const auto port = openPrinterPortFromEnvironment();
    if (parallelPort) {
      EXPECT_EQ(pathOf(port), "/dev/lp0");
    } else {
      const CupsPrinterPort* service = serviceOf(port);
      ASSERT_NE(service, nullptr);
      EXPECT_EQ(service->settings().queue, "");
      EXPECT_EQ(service->settings().noServiceCode, 68);  // no printer at all
    }
  }
}

TEST_F(PrinterFromEnvironment, OpensNothingBeforeTheFirstByte) {
  const fs::path file = fs::temp_directory_path() / "brugnafo-printer-lazy-open.prn";
  // A file left by an earlier run would make the check before open() fail.
  fs::remove(file);
  setenv("BRUGNAFO_PRINTER", file.c_str(), 1);
  auto port = openPrinterPortFromEnvironment();
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(port->open(), 0);
  EXPECT_TRUE(fs::exists(file));
  port->close();
  fs::remove(file);
}

}  // namespace
}  // namespace brugnafo
