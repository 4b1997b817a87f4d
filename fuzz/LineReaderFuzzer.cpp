// Fuzzes the line reader: any file, read through FileStore, must give the lines of the line rule,
// and the line table over the same bytes must hold those lines cut at 80 characters.
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The first input byte picks a filler of plain letters put before the rest, so that the rest
// lands next to a cut at 80 or 160 characters or next to the longest line allowed; the file is
// then read with probeLength, openLines, atEnd and readLine, from a folder and from a disk in
// memory, and compared with a direct rendering of the line rule over the same bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/disk/FolderDisk.h"
#include "backends/disk/MemoryDisk.h"
#include "platform/FileStore.h"
#include "platform/PlatformError.h"
#include "state/LineTable.h"

namespace {

using brugnafo::FileStore;
using brugnafo::PlatformError;

constexpr std::size_t kLongestLine = 32766;

// The lines the line rule gives, up to a line that is too long.
struct Expected {
  std::vector<std::string> lines;
  bool tooLong = false;
};

Expected expectedLines(std::string_view file) {
  const std::string_view text = file.substr(0, file.find('\x1a'));
  Expected result;
  std::size_t i = 0;
  while (i < text.size()) {
    std::string line;
    bool afterLineFeed = false;
    bool ended = false;
    while (i < text.size() && !ended) {
      const char b = text[i++];
      if (b == '\0') continue;
      if (b == '\r' && !afterLineFeed) {
        if (i < text.size() && text[i] == '\n') ++i;
        ended = true;
        continue;
      }
      afterLineFeed = b == '\n';
      line.push_back(b);
      if (line.size() > kLongestLine) {
        result.tooLong = true;
        return result;
      }
    }
    result.lines.push_back(std::move(line));
  }
  return result;
}

// The slots of the line table for those lines: each cut at 80 characters, then the end lines.
std::vector<std::string> expectedSlots(const std::vector<std::string>& lines) {
  std::vector<std::string> slots;
  for (const std::string& line : lines) {
    std::size_t from = 0;
    do {
      slots.push_back(line.substr(from, 80));
      from += 80;
    } while (from < line.size());
  }
  slots.push_back(std::string(72, ' '));
  slots.push_back("**--> Hai raggiunto la fine del file <--**");
  return slots;
}

// Reads every slot of the line table over `file`; the error code that ended the reading, if any.
std::optional<int> tableSlots(const std::string& file, std::vector<std::string>& slots) {
  brugnafo::LineTable table;
  try {
    table.load(file, "t");
    for (std::int64_t n = 1; table.reaches(n); ++n) slots.push_back(table.slot(n));
    if (table.slot(static_cast<std::int64_t>(slots.size()) + 1) != "") std::abort();
    if (table.lineCount() != static_cast<std::int64_t>(slots.size())) std::abort();
  } catch (const PlatformError& e) {
    return e.code();
  }
  return std::nullopt;
}

std::string fillerFor(std::uint8_t selector) {
  switch (selector % 4) {
    case 1:
      return std::string(72 + selector / 4 % 16, 'a');
    case 2:
      return std::string(kLongestLine - 8 + selector / 4 % 16, 'b');
    case 3:
      return std::string(152 + selector / 4 % 16, 'c');
    default:
      return {};
  }
}

std::filesystem::path& scratch() {
  static std::filesystem::path path;
  return path;
}

void removeScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : P_tmpdir;
  std::string pattern = std::string(base) + "/brugnafo-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  scratch() = pattern;
  std::atexit(removeScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string file = fillerFor(data[0]);
  file.append(reinterpret_cast<const char*>(data + 1), size - 1);
  std::ofstream(scratch() / "t", std::ios::binary | std::ios::trunc) << file;

  const Expected expected = expectedLines(file);
  FileStore store(brugnafo::folderDisk(scratch().string()));
  const auto length = store.probeLength("t");
  if (length != static_cast<std::int32_t>(file.size())) std::abort();
  store.closeFile();
  if (length == 0) return 0;

  std::vector<std::string> lines;
  std::optional<int> error;
  store.openLines("t");
  try {
    while (!store.atEnd()) lines.push_back(store.readLine());
  } catch (const PlatformError& e) {
    error = e.code();
  }
  store.closeFile();

  // The same file on a disk held in memory, found by its name in another case, reads alike.
  FileStore held(brugnafo::memoryDisk({{"t", file}}));
  std::vector<std::string> heldLines;
  std::optional<int> heldError;
  held.openLines("T");
  try {
    while (!held.atEnd()) heldLines.push_back(held.readLine());
  } catch (const PlatformError& e) {
    heldError = e.code();
  }
  if (heldLines != lines || heldError != error) std::abort();

  // The lines before a line that is too long are read whole; that line ends the reading.
  const std::optional<int> expectedError =
      expected.tooLong ? std::optional<int>(brugnafo::ErrorCode::OutOfStringSpace) : std::nullopt;
  if (error != expectedError || lines != expected.lines) std::abort();

  std::vector<std::string> slots;
  const std::optional<int> tableError = tableSlots(file, slots);
  if (tableError != expectedError) std::abort();
  if (!tableError && slots != expectedSlots(expected.lines)) std::abort();
  return 0;
}
