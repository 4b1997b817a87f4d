// A PNG writer over zlib: signature, IHDR, one IDAT of unfiltered rows, IEND.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <zlib.h>

#include <stdexcept>
#include <vector>

#include "tools/font/ScreenPicture.h"

namespace brugnafo::screenshots {
namespace {

void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Length, type, data and the CRC over type and data.
void appendChunk(std::string& out, const char type[5], const std::string& data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  const auto* bytes = reinterpret_cast<const Bytef*>(typed.data());
  appendBigEndian(out, static_cast<std::uint32_t>(
                           crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(typed.size()))));
}

std::string header(const Picture& picture) {
  std::string data;
  appendBigEndian(data, static_cast<std::uint32_t>(picture.width()));
  appendBigEndian(data, static_cast<std::uint32_t>(picture.height()));
  data += std::string{8, 2, 0, 0, 0};  // 8 bits per sample, RGB, deflate, no filter, no interlace
  return data;
}

// Every row as filter type 0 followed by its RGB samples.
std::string scanlines(const Picture& picture) {
  std::string raw;
  raw.reserve(static_cast<std::size_t>(picture.height()) * (1 + 3 * picture.width()));
  for (int y = 0; y < picture.height(); ++y) {
    raw += '\0';
    for (int x = 0; x < picture.width(); ++x) {
      const Rgb& p = picture.at(x, y);
      raw += static_cast<char>(p.red);
      raw += static_cast<char>(p.green);
      raw += static_cast<char>(p.blue);
    }
  }
  return raw;
}

std::string deflate(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<Bytef> out(size);
  if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("zlib could not compress the picture");
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

}  // namespace

std::string encodePng(const Picture& picture) {
  std::string png = "\x89PNG\r\n\x1a\n";
  appendChunk(png, "IHDR", header(picture));
  appendChunk(png, "IDAT", deflate(scanlines(picture)));
  appendChunk(png, "IEND", "");
  return png;
}

}  // namespace brugnafo::screenshots
