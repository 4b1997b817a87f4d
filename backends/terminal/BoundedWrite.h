// Writing to the terminal with a time limit, for the moments it must be given back.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>

namespace brugnafo {

// A slow terminal still taking output may take this many times the wait below in all.
inline constexpr int kMostWaitsInAll = 10;

// Writes `length` bytes to `fd`, giving up when the terminal takes nothing for `milliseconds`
// (a stalled link, output stopped by XOFF), or after kMostWaitsInAll times that in all. The
// descriptor is made non-blocking for the while and put back as it was. True when every byte
// went out. Async-signal-safe.
bool writeWithin(int fd, const char* bytes, std::size_t length, int milliseconds) noexcept;

}  // namespace brugnafo
