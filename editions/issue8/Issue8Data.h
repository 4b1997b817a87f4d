// The issue-8 edition's content tables, each defined in its own file of this folder.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <vector>

#include "state/Edition.h"

namespace brugnafo {

// Entries 1 to 22 of the contents table (letters A to V).
std::array<ContentsEntry, 22> issue8Contents();
// The title screen's drawing steps, in drawing order.
std::vector<TitleStep> issue8TitleSteps();

}  // namespace brugnafo
