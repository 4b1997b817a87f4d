// Bounded terminal writes: non-blocking writes and poll() against a monotonic deadline.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/terminal/BoundedWrite.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace brugnafo {
namespace {

// Monotonic time, so that setting the system clock neither shortens nor stretches a wait.
long long nowMilliseconds() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

bool writeAll(int fd, const char* bytes, std::size_t length, int milliseconds,
              int mostWaitsInAll) noexcept {
  const long long start = nowMilliseconds();
  // -1 means no overall limit. With 200 ms and 10 waits the end is start + 2000; the cast comes
  // before the product, which thus cannot overflow an int.
  const long long end =
      mostWaitsInAll > 0 ? start + static_cast<long long>(milliseconds) * mostWaitsInAll : -1;
  // Capped by the overall end: 200 ms granted at 1900 with the end at 2000 gives 2000, not 2100.
  const auto nextDeadline = [&] {
    const long long deadline = nowMilliseconds() + milliseconds;
    return end < 0 ? deadline : std::min(deadline, end);
  };
  long long deadline = nextDeadline();
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
      deadline = nextDeadline();  // it is taking output
      continue;
    }
    // The deadline stays as it was, so repeated signals cannot lengthen the wait.
    if (n < 0 && errno == EINTR) continue;
    const long long left = deadline - nowMilliseconds();
    if (n < 0 && errno == EAGAIN && left > 0) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = poll(&p, 1, static_cast<int>(left));
      // A timeout (0) or a hang-up falls through to the failure return.
      if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0) continue;
      if (ready < 0 && errno == EINTR) continue;
    }
    return false;
  }
  return true;
}

bool writeWithin(int fd, const char* bytes, std::size_t length, int milliseconds) noexcept {
  const int flags = fcntl(fd, F_GETFL);
  // Descriptors duplicated from this one, even in other processes, share the flag, hence the
  // restore below.
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const bool complete = writeAll(fd, bytes, length, milliseconds, kMostWaitsInAll);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags);
  return complete;
}

}  // namespace brugnafo
