// Builds a whole reader over the headless host in a scratch directory, for whole-screen tests.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "apps/HeadlessReader.h"
#include "tests/support/DosText.h"
#include "tests/support/ScratchDirectory.h"

namespace brugnafo::testing {

// The scratch folder comes first, so that it is there when the reader opens it as its disk.
struct ScratchDisk {
  ScratchDirectory disk;
};

// The reader on a scratch folder that the test fills, read and written in place.
struct ReaderFixture : ScratchDisk, HeadlessReader {
  explicit ReaderFixture(const Edition& edition);
};

}  // namespace brugnafo::testing
