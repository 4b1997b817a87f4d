// The memory reserve: taken when the program starts, given back by the handler of error 7.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/MemoryReserve.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace brugnafo {
namespace {

constexpr std::size_t kReserveSize = 1 << 20;

struct FreeBlock {
  void operator()(void* block) const noexcept { std::free(block); }
};
using Block = std::unique_ptr<void, FreeBlock>;

Block& reserve() {
  // Under a tight limit on memory there may be no room even for this, and then main says so.
  // malloc, not new (std::nothrow): that one throws and catches inside, and a throw with no
  // memory left for the exception ends the program before main.
  static Block block(std::malloc(kReserveSize));
  return block;
}

// Taken before main runs.
[[maybe_unused]] const bool kTaken = static_cast<bool>(reserve());

}  // namespace

bool memoryReserveHeld() noexcept {
  return static_cast<bool>(reserve());
}

bool outOfMemoryAtStart(const char* program) noexcept {
  if (memoryReserveHeld()) return false;
  std::fputs(program, stderr);  // stderr is unbuffered: nothing is allocated
  std::fputs(": Out of memory\n", stderr);
  return true;
}

void releaseMemoryReserve() noexcept {
  reserve().reset();
}

}  // namespace brugnafo
