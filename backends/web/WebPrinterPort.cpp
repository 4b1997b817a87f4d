// The browser's printer: the print job's bytes become a download and the print dialog's page.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/web/WebPrinterPort.h"

#include "platform/Cp437.h"
#include "backends/web/WebBridge.h"

namespace brugnafo {

int WebPrinterPort::writeByte(std::uint8_t byte) {
  pending_ += static_cast<char>(byte);
  return 0;
}

int WebPrinterPort::finishJob() {
  if (pending_.empty()) return 0;
  const std::string text = printoutText(pending_);
  pending_.clear();
  brugnafo_web_print(text.data(), text.size());
  return 0;
}

std::string printoutText(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == '\r' || byte == '\n' || byte == '\t' || byte == '\f') {
      text += c;
    } else {
      appendUtf8Glyph(text, byte);
    }
  }
  return text;
}

}  // namespace brugnafo
