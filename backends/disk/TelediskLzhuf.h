// Teledisk's "advanced compression": LZ77 over a 4 KiB window with an adaptive Huffman code
// (LZHUF), unpacked on demand as the records after the header are read.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brugnafo {

class TelediskLzhuf {
 public:
  explicit TelediskLzhuf(std::string_view packed);

  // Appends the next `length` unpacked bytes to `out`; false where the packed bytes end first.
  bool unpack(std::size_t length, std::string& out);

  // The model's sizes, shared with whoever writes the code.
  static constexpr unsigned kWindow = 4096, kLongest = 60, kThreshold = 2;
  static constexpr unsigned kSymbols = 256 - kThreshold + kLongest;  // bytes, then lengths
  static constexpr unsigned kNodes = 2 * kSymbols - 1;
  static constexpr unsigned kRoot = kNodes - 1;

 private:
  bool bit(unsigned& out);
  bool bits(unsigned count, unsigned& out);
  bool symbol(unsigned& out);
  bool position(unsigned& out);
  void update(unsigned symbol);
  void rebuild();

  std::string_view packed_;
  std::size_t at_ = 0;      // the next packed byte
  unsigned bitBuffer_ = 0;  // bits not yet taken, the next one highest
  unsigned bitCount_ = 0;

  std::array<std::uint16_t, kNodes + 1> freq_{};
  std::array<std::uint16_t, kNodes + kSymbols> parent_{};  // leaves are at kNodes + symbol
  std::array<std::uint16_t, kNodes> child_{};              // the first of two, or a leaf

  std::array<std::uint8_t, kWindow> window_{};
  unsigned windowAt_ = kWindow - kLongest;
  unsigned copyFrom_ = 0, copyLeft_ = 0;  // a match not yet wholly given out
};

}  // namespace brugnafo
