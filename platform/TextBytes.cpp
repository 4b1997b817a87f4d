// A text held in memory, read as a file would be.
#include "platform/TextBytes.h"

#include <algorithm>
#include <cstring>

namespace brugnafo {

std::size_t MemoryTextBytes::readAt(std::uint64_t offset, unsigned char* into, std::size_t size) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = std::min<std::uint64_t>(size, bytes_.size() - offset);
  std::memcpy(into, bytes_.data() + offset, count);
  return count;
}

}  // namespace brugnafo
