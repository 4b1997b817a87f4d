// Converts a job's CP437 bytes for the print service, and names the document format it sends.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/printer/PrintoutEncoding.h"

#include "platform/Cp437.h"

namespace brugnafo {
namespace {

constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kFirstAscii = 32;
constexpr std::uint8_t kLastAscii = 126;

}  // namespace

void appendPrintoutByte(std::string& out, std::uint8_t byte, PrintoutEncoding encoding) {
  const bool plain = (byte >= kFirstAscii && byte <= kLastAscii) || byte == kLineFeed ||
                     byte == kFormFeed || byte == kCarriageReturn;
  if (encoding == PrintoutEncoding::RawCp437 || plain) {
    out.push_back(static_cast<char>(byte));
  } else {
    appendUtf8Glyph(out, byte);
  }
}

const char* documentFormat(PrintoutEncoding encoding) noexcept {
  return encoding == PrintoutEncoding::RawCp437 ? "application/vnd.cups-raw" : "text/plain";
}

}  // namespace brugnafo
