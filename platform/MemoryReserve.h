// A memory reserve held from the start, given back when memory runs out so the report has room.
#pragma once

namespace brugnafo {

// Whether the reserve is held: taken at the start (there may have been no room for it) and not
// given back yet.
bool memoryReserveHeld() noexcept;

// Gives the reserve back; later calls do nothing.
void releaseMemoryReserve() noexcept;

}  // namespace brugnafo
