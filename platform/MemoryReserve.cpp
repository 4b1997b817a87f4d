// The memory reserve: taken when the program starts, given back by the handler of error 7.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/MemoryReserve.h"

#include <cstddef>
#include <memory>

namespace brugnafo {
namespace {

constexpr std::size_t kReserveSize = 1 << 20;

std::unique_ptr<char[]>& reserve() {
  static std::unique_ptr<char[]> block(new char[kReserveSize]);
  return block;
}

// Taken before main runs, while memory is certainly there.
[[maybe_unused]] const bool kTaken = reserve() != nullptr;

}  // namespace

void releaseMemoryReserve() noexcept {
  reserve().reset();
}

}  // namespace brugnafo
