// The fuzz input read as a script of operations: bytes, and texts of a length the input chooses.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brugnafo::fuzzing {

// Reads the script's bytes; past the end every read gives 0.
class FuzzScript {
 public:
  FuzzScript(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return position_ >= size_; }
  std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
  // The next bytes as a text of at most `longest` characters, its length taken from one byte.
  std::string_view text(std::size_t longest) {
    const std::size_t length = std::min<std::size_t>(byte() % (longest + 1), size_ - position_);
    const std::string_view out(reinterpret_cast<const char*>(data_ + position_), length);
    position_ += length;
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

}  // namespace brugnafo::fuzzing
