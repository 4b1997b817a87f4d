// A block of memory held from the start and given back when memory runs out, so that the error
// report can still be made.
#pragma once

namespace brugnafo {

// Gives the reserve back; later calls do nothing.
void releaseMemoryReserve() noexcept;

}  // namespace brugnafo
