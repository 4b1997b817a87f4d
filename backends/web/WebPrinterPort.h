// A printer that collects the job's bytes and hands them to the browser as a text file.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/PrinterPort.h"

namespace brugnafo {

class WebPrinterPort final : public PrinterPort {
 public:
  int open() override { return 0; }
  int writeByte(std::uint8_t byte) override;
  void close() noexcept override { pending_.clear(); }
  // Offers the job's bytes to the page as a text download and for the print dialog.
  int finishJob() override;
  void cancelJob() noexcept override { pending_.clear(); }

 private:
  std::string pending_;
};

// The printout as UTF-8 text: line ends, tabs and page breaks stay, every other byte becomes its
// CP437 glyph, so nothing in a text acts as a control code where the file is shown.
std::string printoutText(const std::string& bytes);

}  // namespace brugnafo
