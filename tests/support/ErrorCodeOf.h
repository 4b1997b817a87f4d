// The platform error number an operation fails with, for tests of failing operations.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>

#include "platform/PlatformError.h"

namespace brugnafo::testing {

// The error number `operation` raises, or 0 when it succeeds.
inline int errorCodeOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const PlatformError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace brugnafo::testing
