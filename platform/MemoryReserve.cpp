// The memory reserve: taken when the program starts, given back by the handler of error 7.
#include "platform/MemoryReserve.h"

#include <cstddef>
#include <memory>
#include <new>

namespace brugnafo {
namespace {

constexpr std::size_t kReserveSize = 1 << 20;

std::unique_ptr<char[]>& reserve() {
  // Under a tight limit on memory there may be no room even for this: the program then starts
  // without a reserve, and memory running out later is reported all the same.
  static std::unique_ptr<char[]> block(new (std::nothrow) char[kReserveSize]);
  return block;
}

// Taken before main runs, while memory is certainly there.
[[maybe_unused]] const bool kTaken = static_cast<bool>(reserve());

}  // namespace

bool memoryReserveHeld() noexcept {
  return static_cast<bool>(reserve());
}

void releaseMemoryReserve() noexcept {
  reserve().reset();
}

}  // namespace brugnafo
