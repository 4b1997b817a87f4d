// The two editions' data; each deliverable links exactly one of them.
#pragma once

#include "state/Edition.h"

namespace brugnafo {

const Edition& issue8Edition();
const Edition& issue10Edition();

}  // namespace brugnafo
