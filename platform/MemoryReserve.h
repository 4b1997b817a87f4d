// A memory reserve held from the start, given back when memory runs out so the report has room.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace brugnafo {

// Gives the reserve back; later calls do nothing.
void releaseMemoryReserve() noexcept;

}  // namespace brugnafo
