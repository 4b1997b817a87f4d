// What the browser's disk code says, in the page's words.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "apps/WebDiskWords.h"

#include <algorithm>
#include <cstring>

namespace brugnafo {

std::string notADisk(const std::string& label, const std::string& why) {
  return "Non riesco ad aprire " + label + " come dischetto: " + why + ".";
}

std::string outOfMemory(const std::string& label) {
  return label + " non entra in memoria: " + kDiskKept + ".";
}

void answer(char* out, std::size_t size, const std::string& text) {
  if (size == 0) return;
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

}  // namespace brugnafo
