// Text file access on one disk: names looked up as DOS does, the creating probe, the line rule.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/FileStore.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "platform/PlatformError.h"

namespace brugnafo {
namespace {

// Backslashes and colons pass; an empty name, a slash or a NUL makes lookUp raise BadFileName
// before the disk is asked.
bool isBareName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Only ASCII letters fold, whatever the locale, so accented letters must match exactly.
char foldCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameButCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return foldCase(x) == foldCase(y);
         });
}

}  // namespace

FileStore::FileStore(std::unique_ptr<Disk> disk) : disk_(std::move(disk)) {}

FileStore::~FileStore() {
  closeFile();
}

std::string FileStore::lookUp(const std::string& name, const char* operation) {
  if (!isBareName(name)) raisePlatformError(ErrorCode::BadFileName, operation, name);
  if (disk_->has(name)) return name;
  const std::string* first = nullptr;
  const std::vector<std::string> names = disk_->names();
  // The disk lists names in any order, so the loop runs to the end to find the smallest: "read.me"
  // picks "READ.ME" over "Read.me".
  for (const std::string& candidate : names) {
    if (sameButCase(candidate, name) && (first == nullptr || candidate < *first)) {
      first = &candidate;
    }
  }
  return first != nullptr ? *first : name;
}

std::optional<std::string> FileStore::find(const std::string& name) {
  const std::string found = lookUp(name, "find");
  // lookUp falls back to the name as written, so a second check tells a match from that fallback.
  if (!disk_->has(found)) return std::nullopt;
  return found;
}

std::int32_t FileStore::probeLength(const std::string& name) {
  closeFile();
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  const std::uint64_t length = disk_->probe(lookUp(name, "probeLength"));
  // A file of 3,000,000,000 bytes gives 2,147,483,647 instead of wrapping negative.
  return static_cast<std::int32_t>(std::min(length, kMax));
}

void FileStore::openLines(const std::string& name) {
  closeFile();
  lineBytes_ = readText(name);
  linesName_ = name;
  // The scanner only views lineBytes_, which must be filled first and stay unchanged while lines_
  // is set.
  lines_.emplace(lineBytes_, name);
}

std::string FileStore::readText(const std::string& name, std::uint64_t most) {
  return disk_->readFile(lookUp(name, "openLines"), "openLines", most);
}

void FileStore::closeFile() noexcept {
  // The scanner goes before the buffer it views.
  lines_.reset();
  std::string().swap(lineBytes_);  // assigning an empty string would keep the buffer
  disk_->release();
}

bool FileStore::atEnd() {
  return !lines_ || lines_->atEnd();
}

std::string FileStore::readLine() {
  // With nothing open this looks like an empty line; atEnd tells them apart.
  if (!lines_) return {};
  try {
    return lines_->readLine();
  } catch (const std::bad_alloc&) {
    // The line in the making is gone by now, so the report has room to be made.
    raisePlatformError(ErrorCode::OutOfMemory, "readLine", linesName_);
  }
}

}  // namespace brugnafo
