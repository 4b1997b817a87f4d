// Teledisk's "advanced compression" written for the tests, as no tool at hand writes it: the
// LZHUF code (adaptive Huffman over bytes and match lengths, fixed code for positions) over
// greedy matches in a 4 KiB window, and the "td" file made from a "TD" one.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace brugnafo::testing {

class LzhufPacker {
 public:
  static constexpr unsigned kWindow = 4096, kLongest = 60, kThreshold = 2;
  static constexpr unsigned kSymbols = 256 - kThreshold + kLongest;
  static constexpr unsigned kNodes = 2 * kSymbols - 1, kRoot = kNodes - 1;

  LzhufPacker() {
    for (unsigned i = 0; i < kSymbols; ++i) {
      freq_[i] = 1, son_[i] = i + kNodes, parent_[i + kNodes] = i;
    }
    for (unsigned i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
      freq_[j] = freq_[i] + freq_[i + 1], son_[j] = i, parent_[i] = parent_[i + 1] = j;
    }
    freq_[kNodes] = 0xFFFF, parent_[kRoot] = 0;
  }

  // A literal byte, or a match of `length` (3 to 60) bytes starting `distance` (1 to 4096)
  // bytes back in what the unpacker has given out (its window starts as 4096 spaces).
  void literal(unsigned char byte) { symbol(byte); }
  void match(unsigned distance, unsigned length) {
    symbol(255 - kThreshold + length);
    const unsigned p = distance - 1, high = p >> 6;
    const unsigned bits = high < 1    ? 3
                          : high < 4  ? 4
                          : high < 12 ? 5
                          : high < 24 ? 6
                          : high < 48 ? 7
                                      : 8;
    put(positionCode(high) >> (8 - bits), bits);
    put(p & 0x3F, 6);
  }

  // The bytes written, the last one filled with zero bits.
  std::string finish() {
    if (count_ > 0) out_ += static_cast<char>(buffer_ << (8 - count_)), count_ = 0;
    return out_;
  }

  // `bytes` packed with greedy matches found through a hash of three bytes; matches may reach
  // back into the spaces the window starts with.
  static std::string pack(const std::string& bytes) {
    const std::size_t spaces = kWindow - kLongest;
    const std::string data = std::string(spaces, ' ') + bytes;
    LzhufPacker packer;
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> seen;
    const auto key = [&](std::size_t at) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at]) |
                                        static_cast<unsigned char>(data[at + 1]) << 8 |
                                        static_cast<unsigned char>(data[at + 2]) << 16);
    };
    for (std::size_t at = 0; at + 3 <= spaces; ++at) seen[key(at)].push_back(at);
    for (std::size_t at = spaces; at < data.size();) {
      unsigned best = 0, bestDistance = 0;
      if (at + 3 <= data.size()) {
        auto& chain = seen[key(at)];
        for (std::size_t c = chain.size(), tried = 0; c > 0 && tried < 16; --c, ++tried) {
          const std::size_t from = chain[c - 1];
          if (at - from > kWindow - kLongest) break;
          unsigned length = 0;
          while (length < kLongest && at + length < data.size() &&
                 data[from + length] == data[at + length]) {
            ++length;
          }
          if (length > best) best = length, bestDistance = static_cast<unsigned>(at - from);
          if (best == kLongest) break;
        }
      }
      const std::size_t step = best > kThreshold ? best : 1;
      if (best > kThreshold) {
        packer.match(bestDistance, best);
      } else {
        packer.literal(static_cast<unsigned char>(data[at]));
      }
      for (std::size_t n = 0; n < step; ++n, ++at) {
        if (at + 3 <= data.size()) seen[key(at)].push_back(at);
      }
    }
    return packer.finish();
  }

 private:
  // The canonical code of a position's high six bits, left-aligned in a byte.
  static unsigned positionCode(unsigned high) {
    unsigned code = 0;
    for (unsigned value = 0; value < high; ++value) {
      const unsigned bits = value < 1    ? 3
                            : value < 4  ? 4
                            : value < 12 ? 5
                            : value < 24 ? 6
                            : value < 48 ? 7
                                         : 8;
      code += 256u >> bits;
    }
    return code;
  }

  void put(unsigned value, unsigned bits) {
    for (unsigned n = bits; n > 0; --n) {
      buffer_ = buffer_ << 1 | ((value >> (n - 1)) & 1);
      if (++count_ == 8) out_ += static_cast<char>(buffer_), buffer_ = 0, count_ = 0;
    }
  }

  // The path from the root to the leaf of `s`: each node's place tells which of two it is.
  void symbol(unsigned s) {
    std::vector<unsigned> path;
    for (unsigned k = parent_[s + kNodes]; k != kRoot; k = parent_[k]) path.push_back(k & 1);
    for (auto it = path.rbegin(); it != path.rend(); ++it) put(*it, 1);
    update(s);
  }

  void update(unsigned s) {
    if (freq_[kRoot] == 0x8000) rebuild();
    unsigned c = parent_[s + kNodes];
    do {
      const unsigned k = ++freq_[c];
      unsigned l = c + 1;
      if (k > freq_[l]) {
        while (k > freq_[++l]) {
        }
        --l;
        freq_[c] = freq_[l], freq_[l] = k;
        const unsigned i = son_[c];
        parent_[i] = l;
        if (i < kNodes) parent_[i + 1] = l;
        const unsigned j = son_[l];
        son_[l] = i;
        parent_[j] = c;
        if (j < kNodes) parent_[j + 1] = c;
        son_[c] = j;
        c = l;
      }
      c = parent_[c];
    } while (c != 0);
  }

  void rebuild() {
    unsigned j = 0;
    for (unsigned i = 0; i < kNodes; ++i) {
      if (son_[i] >= kNodes) freq_[j] = (freq_[i] + 1) / 2, son_[j] = son_[i], ++j;
    }
    for (unsigned i = 0, node = kSymbols; node < kNodes; i += 2, ++node) {
      const unsigned f = freq_[i] + freq_[i + 1];
      unsigned k = node;
      while (k > 0 && f < freq_[k - 1]) --k;
      for (unsigned m = node; m > k; --m) freq_[m] = freq_[m - 1], son_[m] = son_[m - 1];
      freq_[k] = f, son_[k] = i;
    }
    for (unsigned i = 0; i < kNodes; ++i) {
      const unsigned k = son_[i];
      parent_[k] = i;
      if (k < kNodes) parent_[k + 1] = i;
    }
  }

  std::array<unsigned, kNodes + 1> freq_{};
  std::array<unsigned, kNodes + kSymbols> parent_{};
  std::array<unsigned, kNodes> son_{};
  std::string out_;
  unsigned buffer_ = 0, count_ = 0;
};

// The CRC of Teledisk's records: polynomial 0xA097, from 0, high bit first.
inline std::uint16_t telediskCrc(const std::string& bytes) {
  std::uint16_t crc = 0;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
    for (int n = 0; n < 8; ++n)
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0xA097 : crc << 1);
  }
  return crc;
}

// The "td" file of a "TD" one: the signature in lower case, the header's CRC made again, and
// every record after the header packed.
inline std::string packedTeledisk(const std::string& plain) {
  std::string header = plain.substr(0, 10);
  header[0] = 't', header[1] = 'd';
  const std::uint16_t crc = telediskCrc(header);
  header += static_cast<char>(crc & 0xFF);
  header += static_cast<char>(crc >> 8);
  return header + LzhufPacker::pack(plain.substr(12));
}

}  // namespace brugnafo::testing
