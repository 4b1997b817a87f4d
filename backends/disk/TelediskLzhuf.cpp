// Unpacking Teledisk's LZHUF stream: adaptive Huffman symbols for bytes and match lengths, a
// position's high six bits in a fixed prefix code and its low six as they are.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/TelediskLzhuf.h"

#include <algorithm>

namespace brugnafo {
namespace {

constexpr std::uint16_t kMostFrequency = 0x8000;

// The fixed code of a position's high six bits, by the byte it starts: which six bits, and
// how many bits the code takes (3 for 0, up to 8 for 48 to 63).
struct PositionCode {
  std::array<std::uint8_t, 256> high{}, length{};
  PositionCode() {
    unsigned byte = 0;
    for (unsigned value = 0; value < 64; ++value) {
      const unsigned bits = value < 1    ? 3
                            : value < 4  ? 4
                            : value < 12 ? 5
                            : value < 24 ? 6
                            : value < 48 ? 7
                                         : 8;
      for (unsigned n = 0; n < (256u >> bits); ++n, ++byte) {
        high[byte] = static_cast<std::uint8_t>(value);
        length[byte] = static_cast<std::uint8_t>(bits);
      }
    }
  }
};
const PositionCode kPositionCode;

}  // namespace

TelediskLzhuf::TelediskLzhuf(std::string_view packed) : packed_(packed) {
  // Every symbol starts with a count of one; the inner nodes sum their two children.
  for (unsigned i = 0; i < kSymbols; ++i) {
    freq_[i] = 1;
    child_[i] = static_cast<std::uint16_t>(i + kNodes);
    parent_[i + kNodes] = static_cast<std::uint16_t>(i);
  }
  for (unsigned i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
    freq_[j] = static_cast<std::uint16_t>(freq_[i] + freq_[i + 1]);
    child_[j] = static_cast<std::uint16_t>(i);
    parent_[i] = parent_[i + 1] = static_cast<std::uint16_t>(j);
  }
  freq_[kNodes] = 0xFFFF;  // a guard above every count
  parent_[kRoot] = 0;
  // The window starts as spaces, as the packer's did.
  window_.fill(' ');
}

bool TelediskLzhuf::bit(unsigned& out) {
  if (bitCount_ == 0) {
    if (at_ >= packed_.size()) return false;
    bitBuffer_ = static_cast<unsigned char>(packed_[at_++]);
    bitCount_ = 8;
  }
  --bitCount_;
  out = (bitBuffer_ >> bitCount_) & 1;
  return true;
}

bool TelediskLzhuf::bits(unsigned count, unsigned& out) {
  out = 0;
  for (unsigned n = 0; n < count; ++n) {
    unsigned b = 0;
    if (!bit(b)) return false;
    out = out << 1 | b;
  }
  return true;
}

bool TelediskLzhuf::symbol(unsigned& out) {
  unsigned node = child_[kRoot];
  while (node < kNodes) {
    unsigned b = 0;
    if (!bit(b)) return false;
    node = child_[node + b];
  }
  out = node - kNodes;
  update(out);
  return true;
}

bool TelediskLzhuf::position(unsigned& out) {
  unsigned first = 0, rest = 0;
  if (!bits(8, first)) return false;
  const unsigned more = kPositionCode.length[first] - 2u;
  if (!bits(more, rest)) return false;
  out = static_cast<unsigned>(kPositionCode.high[first]) << 6 | (((first << more) | rest) & 0x3F);
  return true;
}

// Halves the counts and builds the tree again, when the root's count reaches the most.
void TelediskLzhuf::rebuild() {
  unsigned j = 0;
  for (unsigned i = 0; i < kNodes; ++i) {
    if (child_[i] >= kNodes) {
      freq_[j] = static_cast<std::uint16_t>((freq_[i] + 1) / 2);
      child_[j] = child_[i];
      ++j;
    }
  }
  for (unsigned i = 0, node = kSymbols; node < kNodes; i += 2, ++node) {
    const auto sum = static_cast<std::uint16_t>(freq_[i] + freq_[i + 1]);
    unsigned k = node - 1;
    while (sum < freq_[k]) --k;
    ++k;
    std::copy_backward(freq_.begin() + k, freq_.begin() + node, freq_.begin() + node + 1);
    freq_[k] = sum;
    std::copy_backward(child_.begin() + k, child_.begin() + node, child_.begin() + node + 1);
    child_[k] = static_cast<std::uint16_t>(i);
  }
  for (unsigned i = 0; i < kNodes; ++i) {
    const unsigned k = child_[i];
    parent_[k] = static_cast<std::uint16_t>(i);
    if (k < kNodes) parent_[k + 1] = static_cast<std::uint16_t>(i);
  }
}

// Counts one more of `symbol`, moving each node on its path up past those it now outweighs.
void TelediskLzhuf::update(unsigned symbol) {
  if (freq_[kRoot] == kMostFrequency) rebuild();
  unsigned c = parent_[symbol + kNodes];
  do {
    const unsigned k = ++freq_[c];
    unsigned l = c + 1;
    if (k > freq_[l]) {
      while (k > freq_[++l]) {
      }
      --l;
      freq_[c] = freq_[l];
      freq_[l] = static_cast<std::uint16_t>(k);
      const unsigned i = child_[c];
      parent_[i] = static_cast<std::uint16_t>(l);
      if (i < kNodes) parent_[i + 1] = static_cast<std::uint16_t>(l);
      const unsigned j = child_[l];
      child_[l] = static_cast<std::uint16_t>(i);
      parent_[j] = static_cast<std::uint16_t>(c);
      if (j < kNodes) parent_[j + 1] = static_cast<std::uint16_t>(c);
      child_[c] = static_cast<std::uint16_t>(j);
      c = l;
    }
    c = parent_[c];
  } while (c != 0);
}

bool TelediskLzhuf::unpack(std::size_t length, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + length);
  char* const to = out.data() + start;
  for (std::size_t n = 0; n < length;) {
    if (copyLeft_ == 0) {
      unsigned s = 0;
      if (!symbol(s)) return out.resize(start + n), false;
      if (s < 256) {
        window_[windowAt_] = static_cast<std::uint8_t>(s);
        windowAt_ = (windowAt_ + 1) & (kWindow - 1);
        to[n++] = static_cast<char>(s);
        continue;
      }
      unsigned back = 0;
      if (!position(back)) return out.resize(start + n), false;
      copyFrom_ = (windowAt_ - back - 1) & (kWindow - 1);
      copyLeft_ = s - 256 + kThreshold + 1;
    }
    // The match, byte by byte: it may overlap what it puts in the window.
    const std::size_t run = std::min<std::size_t>(copyLeft_, length - n);
    for (std::size_t k = 0; k < run; ++k) {
      const std::uint8_t byte = window_[copyFrom_];
      copyFrom_ = (copyFrom_ + 1) & (kWindow - 1);
      window_[windowAt_] = byte;
      windowAt_ = (windowAt_ + 1) & (kWindow - 1);
      to[n++] = static_cast<char>(byte);
    }
    copyLeft_ -= static_cast<unsigned>(run);
  }
  return true;
}

}  // namespace brugnafo
