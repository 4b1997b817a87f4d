// A memory reserve held from the start, given back when memory runs out so the report has room.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace brugnafo {

// Whether the reserve is held: taken at the start (there may have been no room for it) and not
// given back yet.
bool memoryReserveHeld() noexcept;

// For the very start of main: when the reserve could not be taken, says "PROGRAM: Out of memory"
// on stderr without allocating anything and answers true (the program should end with status
// 1, before it builds anything: with so little memory even a thrown bad_alloc cannot be made).
bool outOfMemoryAtStart(const char* program) noexcept;

// Gives the reserve back; later calls do nothing.
void releaseMemoryReserve() noexcept;

}  // namespace brugnafo
