// A printer that collects the job's bytes and hands them to the browser as a text file.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>

#include "platform/PrinterPort.h"

namespace brugnafo {

class WebPrinterPort final : public PrinterPort {
 public:
  int open() override { return 0; }
  int writeByte(std::uint8_t byte) override;
  void close() noexcept override { drop(); }
  // Offers the job's bytes to the page as a text download and for the print dialog.
  int finishJob() override;
  void cancelJob() noexcept override { drop(); }

  // Called before each pause of a long job, to show the screen as it stands.
  void onPause(std::function<void()> show) { show_ = std::move(show); }

  // A job pauses for the page after this long without one, checked every kCheckBytes bytes.
  static constexpr double kPauseEverySeconds = 0.05;
  static constexpr std::size_t kCheckBytes = 4096;

 private:
  // Gives the job's memory back.
  void drop() noexcept {
    std::string().swap(pending_);
    lastPause_ = -1;
  }

  std::string pending_;
  std::function<void()> show_;
  double lastPause_ = -1;
};

// The printout as UTF-8 text: line ends, tabs and page breaks stay, every other byte becomes its
// CP437 glyph, so nothing in a text acts as a control code where the file is shown.
std::string printoutText(const std::string& bytes);

}  // namespace brugnafo
