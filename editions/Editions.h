// The two editions' data; each deliverable links exactly one of them.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "state/Edition.h"

namespace brugnafo {

const Edition& issue8Edition();
const Edition& issue10Edition();

}  // namespace brugnafo
