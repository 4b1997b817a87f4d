// Writing to the terminal with a time limit, for the moments it must be given back.
#pragma once

#include <cstddef>

namespace brugnafo {

// Writes `length` bytes to `fd`, waiting at most `milliseconds` in all for a terminal that does
// not take them (a stalled link, output stopped by XOFF). The descriptor is made non-blocking
// for the while and put back as it was. True when every byte went out. Async-signal-safe.
bool writeWithin(int fd, const char* bytes, std::size_t length, int milliseconds) noexcept;

}  // namespace brugnafo
