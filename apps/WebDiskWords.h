// What the browser's disk code says: the words both the reader and the disk opener use, and the
// answer buffer the page reads them from.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <string>

namespace brugnafo {

inline constexpr const char* kDiskKept = "il dischetto resta quello di prima";

// "Non riesco ad aprire LABEL come dischetto: WHY."
std::string notADisk(const std::string& label, const std::string& why);
// "LABEL non entra in memoria: il dischetto resta quello di prima."
std::string outOfMemory(const std::string& label);

// Copies `text` into the page's buffer of `size` bytes, cut to fit and always ended by a 0.
void answer(char* out, std::size_t size, const std::string& text);

}  // namespace brugnafo
