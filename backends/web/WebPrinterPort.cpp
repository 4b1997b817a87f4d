// The browser's printer: the print job's bytes become a download and the print dialog's page.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/web/WebPrinterPort.h"

#include <emscripten.h>

#include "backends/web/WebBridge.h"
#include "platform/Cp437.h"

namespace brugnafo {

// A long job gives the page a moment now and then, so that it paints its progress and stays
// responsive; keys typed meanwhile wait in the page's buffer.
int WebPrinterPort::writeByte(std::uint8_t byte) {
  pending_ += static_cast<char>(byte);
  if (pending_.size() % kCheckBytes == 0) {
    const double now = emscripten_get_now() / 1000.0;
    if (lastPause_ < 0) lastPause_ = now;
    if (now - lastPause_ >= kPauseEverySeconds) {
      if (show_) show_();
      brugnafo_web_print_progress(static_cast<double>(pending_.size()));
      lastPause_ = emscripten_get_now() / 1000.0;
    }
  }
  return 0;
}

int WebPrinterPort::finishJob() {
  if (pending_.empty()) return 0;
  const std::string text = printoutText(pending_);
  drop();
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
