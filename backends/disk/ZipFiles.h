// Our own zip reader, portable (the browser build has no libarchive): the central directory,
// stored and deflated entries, names in CP437 or UTF-8.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "backends/disk/DiskBudget.h"
#include "backends/disk/DiskContent.h"
#include "backends/disk/DiskFiles.h"
#include "backends/disk/DiskRefusal.h"

namespace brugnafo {

// Why a zip is refused, for a caller that says it in words of its own; `entry` names the entry
// where one is at fault.
enum class ZipFault { NoEnd, Cut, BadDirectory, Encrypted, Method, Damaged, TooLong };
class ZipRefusal : public DiskRefusal {
 public:
  ZipRefusal(ZipFault fault, const std::string& entry);
  ZipFault fault;
  std::string entry;
};

// True when `bytes` start as a zip does (a local header, or the end of an empty zip).
bool looksLikeZip(std::string_view bytes);

// The regular files among the zip's entries, each read whole, in the central directory's
// order: folders and symbolic links are left out. Paths are cleaned (ArchivePaths.h); a name
// marked UTF-8 becomes CP437 where CP437 has every character of it. Encrypted entries and
// methods other than stored and deflate are refused; so is an entry whose bytes do not match
// its CRC. Everything is counted against `budget` before it is held.
std::vector<DiskEntry> readZipEntries(std::string_view zip, DiskBudget& budget);

// Whether `bytes` are a floppy image of a kind the reader takes, raw or in an imaging format.
bool isImage(std::string_view bytes);

// The disk a zip holds, by the rule every archive follows: its floppy image (of any kind) when
// it holds exactly one, else the magazine's folder of its other files.
DiskFiles readZip(std::string_view zip);

}  // namespace brugnafo
