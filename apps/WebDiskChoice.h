// The disk a reader of the browser edition chooses, read by the core's disk code: the page
// hands the chosen files over in the in-memory file system and gets the disk or a refusal.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "apps/WebReaderMain.h"
#include "state/Edition.h"

namespace brugnafo {

// The issue whose page this is and the other one, whose disk is told apart from it.
void setDiskChoiceEditions(const Edition& edition, const OtherEdition& other);

}  // namespace brugnafo
