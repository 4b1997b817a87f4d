// Writes the screen font as a script for the page: 256 CP437 glyphs of 16 rows each, in base64.
// SPDX-License-Identifier: GPL-2.0-or-later
//
//   font-script FONT.psf.gz OUT.js
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/font/ConsoleFont.h"

namespace {

// Turns a console font into a script for a page: main joins the glyph rows in code order into one
// byte string, base64 makes it text, and the written script decodes that back into a byte array.
// The order fixes the offsets, so glyph 65 starts at byte 1040.
std::string base64(const std::string& bytes) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Without the unsigned cast, a byte from 0x80 up could be sign-extended and spoil the other
    // bits of the group.
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(value >> 18) & 63];
    out += kDigits[(value >> 12) & 63];
    // Padding marks the bytes a short last group lacks: 4096 font bytes are 1365 full groups and
    // one byte over, so the text ends in "==".
    out += i + 1 < bytes.size() ? kDigits[(value >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FONT.psf.gz OUT.js\n", argv[0]);
    return 2;
  }
  try {
    const auto font = brugnafo::screenshots::ConsoleFont::load(argv[1]);
    std::string bytes;
    for (int code = 0; code < 256; ++code) {
      for (const std::uint8_t row : font.glyph(static_cast<std::uint8_t>(code)))
        bytes += static_cast<char>(row);
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << "// The 8x16 screen font: glyph n's 16 rows at bytes 16n..16n+15, leftmost pixel in the "
           "top bit.\n"
        << "globalThis.brugnafoFont = Uint8Array.from(atob('" << base64(bytes)
        << "'), (c) => c.charCodeAt(0));\n";
    return out ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
