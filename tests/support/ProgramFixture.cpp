// The whole-reader fixture for headless tests, on a scratch folder.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/ProgramFixture.h"

#include "backends/disk/FolderDisk.h"

namespace brugnafo::testing {

ReaderFixture::ReaderFixture(const Edition& edition)
    : HeadlessReader(edition, folderDisk(disk.path().string())) {}

}  // namespace brugnafo::testing
