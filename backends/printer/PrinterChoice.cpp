// Chooses the printer port from BRUGNAFO_PRINTER and BRUGNAFO_PRINTER_CHARSET.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/printer/PrinterChoice.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "backends/printer/CupsLibrary.h"
#include "backends/printer/CupsPrinterPort.h"
#include "backends/printer/LinuxPrinterPort.h"

namespace brugnafo {
namespace {

// Matched against the whole setting, while the next one is matched as a prefix. A value such as
// `cupsfile` fits neither and is taken as a path.
constexpr std::string_view kService = "cups";
constexpr std::string_view kServiceQueue = "cups:";

// A null from getenv becomes an empty string, so unset and empty settings are treated alike.
std::string setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Only the exact value `cp437` selects raw bytes; anything else leaves the encoding at its default
// in Settings.
std::unique_ptr<PrinterPort> serviceQueue(std::string queue, int noServiceCode) {
  CupsPrinterPort::Settings settings;
  settings.queue = std::move(queue);
  settings.noServiceCode = noServiceCode;
  if (setting("BRUGNAFO_PRINTER_CHARSET") == "cp437") {
    settings.encoding = PrintoutEncoding::RawCp437;
  }
  return std::make_unique<CupsPrinterPort>(std::move(settings));
}

}  // namespace

std::unique_ptr<PrinterPort> openPrinterPortFromEnvironment() {
  const std::string named = setting("BRUGNAFO_PRINTER");
  if (named == kService) return serviceQueue("", ErrorCode::DeviceIoError);
  if (named.starts_with(kServiceQueue)) {
    // `cups:office` gives the queue `office`; a bare `cups:` gives an empty name, just as `cups`
    // does.
    return serviceQueue(named.substr(kServiceQueue.size()), ErrorCode::DeviceIoError);
  }
  if (!named.empty()) return std::make_unique<LinuxPrinterPort>(named);
  struct stat info {};
  if (::stat(LinuxPrinterPort::kDefaultPath, &info) == 0) {
    return std::make_unique<LinuxPrinterPort>(LinuxPrinterPort::kDefaultPath);
  }
  // Reached only when nothing was set, hence a different code from the one used when the service
  // was asked for by name.
  return serviceQueue("", ErrorCode::DeviceUnavailable);
}

std::string printServiceFailure() {
  return cupsLibraryFailure();
}

}  // namespace brugnafo
