// Writing to the terminal: the one write loop, its waits bounded when the terminal is given back.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>

namespace brugnafo {

// A slow terminal still taking output may take this many times the wait below in all.
inline constexpr int kMostWaitsInAll = 10;

// Writes `length` bytes to `fd`. A terminal that takes nothing (a non-blocking descriptor
// answers EAGAIN) is waited on for up to `milliseconds` at a time, and in all, when
// `mostWaitsInAll` is above 0, for at most that many times `milliseconds`. True when every byte
// went out; false when the terminal took nothing in time, hung up or failed. Async-signal-safe.
bool writeAll(int fd, const char* bytes, std::size_t length, int milliseconds,
              int mostWaitsInAll) noexcept;

// writeAll on the descriptor made non-blocking for the while and put back as it was, so that a
// stalled link or output stopped by XOFF cannot hold it: within `milliseconds` of silence and
// kMostWaitsInAll times that in all. Async-signal-safe.
bool writeWithin(int fd, const char* bytes, std::size_t length, int milliseconds) noexcept;

}  // namespace brugnafo
