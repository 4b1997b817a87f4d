// The browser's disk choice through the core's disk code: kind by content, the magazine's folder
// and the DOS look-up; refusals in the page's words. A zip or a floppy image is unpacked first by
// the disk opener (apps/WebDiskOpener.cpp), which the page loads only then.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "apps/WebDiskChoice.h"

#include <dirent.h>
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "apps/WebDiskWords.h"
#include "backends/disk/DiskBudget.h"
#include "backends/disk/DiskContent.h"
#include "backends/disk/MemoryDisk.h"
#include "platform/FileStore.h"
#include "shell/ColourSettings.h"

namespace brugnafo {
namespace {

const Edition* ownEdition = nullptr;
const OtherEdition* otherEdition = nullptr;

// A refusal in the page's words; `other` when the disk is the other issue's.
struct Refusal {
  std::string message;
  bool other = false;
};

std::string numberOf(const std::string& editionName) {
  return editionName.substr(editionName.find_first_of("0123456789"));
}

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The files of `staging` and of its folders, with their paths from it; their bytes only when
// `withBytes` (else each stands for its name alone). Counted against `budget`.
void walk(const std::string& root, const std::string& prefix, bool withBytes,
          std::vector<DiskEntry>& out, DiskBudget& budget) {
  DIR* folder = ::opendir((prefix.empty() ? root : root + '/' + prefix).c_str());
  if (folder == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(folder);
  for (const std::string& name : names) {
    const std::string path = prefix.empty() ? name : prefix + '/' + name;
    struct stat info {};
    if (::stat((root + '/' + path).c_str(), &info) != 0) continue;
    budget.claimEntry(path);
    if (S_ISDIR(info.st_mode)) {
      walk(root, path, withBytes, out, budget);
      continue;
    }
    std::string bytes;
    if (withBytes) {
      budget.claimBytes(static_cast<std::uint64_t>(info.st_size));
      bytes.resize(static_cast<std::size_t>(info.st_size));
      std::FILE* in = std::fopen((root + '/' + path).c_str(), "rb");
      if (in == nullptr) continue;
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
      std::fclose(in);
    }
    out.push_back({path, std::move(bytes)});
  }
}

// The entries of the staged choice, counted against a disk's bounds.
std::vector<DiskEntry> stagedEntries(const std::string& staging, bool withBytes) {
  DiskBudget budget;
  std::vector<DiskEntry> entries;
  walk(staging, "", withBytes, entries, budget);
  return entries;
}

// Every name the program opens on a disk: the opening text and the colour settings, then the
// issue's texts.
std::vector<std::string> openedNames(const std::array<ContentsEntry, 22>& contents) {
  std::vector<std::string> names = {"00", kColourSettingsFile};
  for (const ContentsEntry& entry : contents) names.push_back(entry.fileName);
  return names;
}

// How many of `names` the disk of `files` has, found as the program finds them.
int countFound(const DiskFiles& files, const std::vector<std::string>& names) {
  FileStore store(memoryDisk(files));
  int found = 0;
  for (const std::string& name : names) found += store.find(name) ? 1 : 0;
  return found;
}

int ownTexts(const DiskFiles& files) {
  std::vector<std::string> names;
  for (const ContentsEntry& entry : ownEdition->contents) names.push_back(entry.fileName);
  return countFound(files, names);
}

// The other issue's texts that this one lacks: they tell the other issue's disk.
int otherTexts(const DiskFiles& files) {
  std::vector<std::string> names;
  for (const ContentsEntry& entry : otherEdition->contents) {
    bool own = false;
    for (const ContentsEntry& mine : ownEdition->contents)
      own = own || mine.fileName == entry.fileName;
    if (!own) names.push_back(entry.fileName);
  }
  return countFound(files, names);
}

// For a disk with none of the issue's texts: the other issue's disk is told as such, and one
// with neither issue's texts is refused unless it has the opening text.
void refuseForIssue(const DiskFiles& files, bool otherSeen) {
  const std::string number = numberOf(ownEdition->name);
  if (otherSeen || otherTexts(files) > 0) {
    throw Refusal{"Questo sembra il dischetto del numero " + numberOf(otherEdition->name) +
                      ", non del numero " + number + ".",
                  true};
  }
  if (countFound(files, {"00"}) > 0) return;
  throw Refusal{"Qui non c'è nessuno dei testi del numero " + number + ": " + kDiskKept + "."};
}

// A folder of the choice: its files by bare name (the first of two alike), each standing for
// its path in the choice.
struct Folder {
  std::string path;
  DiskFiles files;  // name, and the path in the choice as bytes
};

Folder folderFromEntries(const std::vector<DiskEntry>& entries) {
  std::vector<DiskEntry> paths;
  for (const DiskEntry& entry : entries) paths.push_back({entry.path, entry.path});
  Folder folder;
  folder.files = magazineFolder(std::move(paths));
  if (!folder.files.empty()) folder.path = folderOf(folder.files.front().bytes);
  return folder;
}

// The folder of the choice that holds the magazine: the core's magazine folder, or else the
// first folder one level down that holds the issue's texts. Says what is wrong when none does.
Folder magazineOf(const std::vector<DiskEntry>& entries) {
  Folder best = folderFromEntries(entries);
  bool otherSeen = otherTexts(best.files) > 0 && ownTexts(best.files) == 0;
  if (ownTexts(best.files) == 0) {
    std::vector<std::string> tops;
    for (const DiskEntry& entry : entries) {
      const auto slash = entry.path.find('/');
      if (slash == std::string::npos) continue;
      const std::string top = entry.path.substr(0, slash);
      if (std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
    }
    for (const std::string& top : tops) {
      std::vector<DiskEntry> inside;
      for (const DiskEntry& entry : entries) {
        if (entry.path.rfind(top + '/', 0) == 0 && folderOf(entry.path) == top)
          inside.push_back(entry);
      }
      Folder candidate = folderFromEntries(inside);
      if (ownTexts(candidate.files) > 0) return candidate;
      otherSeen = otherSeen || otherTexts(candidate.files) > 0;
    }
  }
  if (ownTexts(best.files) == 0) refuseForIssue(best.files, otherSeen);
  return best;
}

// The paths in the choice of the files that the program opens, each once.
std::vector<std::string> wantedPaths(const Folder& folder) {
  FileStore store(memoryDisk(folder.files));
  std::vector<std::string> paths;
  for (const std::string& name : openedNames(ownEdition->contents)) {
    const auto found = store.find(name);
    if (!found) continue;
    for (const DiskFile& file : folder.files) {
      if (file.name == *found && std::find(paths.begin(), paths.end(), file.bytes) == paths.end())
        paths.push_back(file.bytes);
    }
  }
  return paths;
}

// The disk read from a choice; `where` the image or folder inside it.
struct Chosen {
  DiskFiles files;
  std::string where;
  std::size_t count = 0;
};

// A zip or a floppy image, which the disk opener unpacks first.
struct NeedsOpener {};

// One file: one of the texts the program opens is a disk of that one text; anything else should
// be a zip or a floppy image.
Chosen oneFile(const DiskEntry& file) {
  const DiskFiles alone = {{file.path, file.bytes}};
  if (diskKindOf(file.bytes) != DiskKind::Unknown ||
      countFound(alone, openedNames(ownEdition->contents)) == 0)
    throw NeedsOpener{};
  return {alone, "", 1};
}

// The files of a folder's magazine that the program opens, and how many the magazine has.
Chosen fromFolder(const std::vector<DiskEntry>& entries) {
  const Folder folder = magazineOf(entries);
  const std::vector<std::string> paths = wantedPaths(folder);
  Chosen chosen;
  for (const DiskFile& named : folder.files) {
    if (std::find(paths.begin(), paths.end(), named.bytes) == paths.end()) continue;
    for (const DiskEntry& entry : entries) {
      if (entry.path == named.bytes) {
        chosen.files.push_back({named.name, entry.bytes});
        break;
      }
    }
  }
  chosen.where = folder.path;
  chosen.count = folder.files.size();
  return chosen;
}

void writeDisk(const Chosen& chosen, const std::string& out) {
  ::mkdir(out.c_str(), 0700);
  for (const DiskFile& file : chosen.files) {
    std::FILE* to = std::fopen((out + '/' + file.name).c_str(), "wb");
    if (to == nullptr) continue;
    std::fwrite(file.bytes.data(), 1, file.bytes.size(), to);
    std::fclose(to);
  }
}

// Runs one step of a choice: a refusal becomes -1 (or -2 for the other issue's disk) with the
// page's words in `out`; a file for the disk opener becomes -3.
template <typename Step>
int answering(const std::string& label, char* out, std::size_t size, Step step) {
  try {
    return step();
  } catch (const Refusal& refusal) {
    answer(out, size, refusal.message);
    return refusal.other ? -2 : -1;
  } catch (const NeedsOpener&) {
    return -3;
  } catch (const DiskRefusal& refusal) {
    answer(out, size, notADisk(label, refusal.what()));
  } catch (const std::bad_alloc&) {
    answer(out, size, outOfMemory(label));
  }
  return -1;
}

// The disk of `chosen` written into the folder `disk`, unless it has none of the issue's texts:
// the number of files on the disk returned, and where in the choice they were found in `out`.
int takeChosen(const Chosen& chosen, const char* disk, char* out, std::size_t size) {
  if (ownTexts(chosen.files) == 0) refuseForIssue(chosen.files, false);
  writeDisk(chosen, disk);
  answer(out, size, chosen.where);
  return static_cast<int>(chosen.count);
}

}  // namespace

void setDiskChoiceEditions(const Edition& edition, const OtherEdition& other) {
  ownEdition = &edition;
  otherEdition = &other;
}

// A folder chosen or files dropped, staged as empty files of their paths: the paths of the
// files the program opens, one a line, into `out` (their number returned); or a refusal.
extern "C" EMSCRIPTEN_KEEPALIVE int brugnafo_web_disk_wanted(const char* staging, const char* label,
                                                             char* out, std::size_t size) {
  return answering(label, out, size, [&] {
    const std::vector<DiskEntry> entries = stagedEntries(staging, false);
    if (entries.empty()) throw Refusal{std::string(label) + " è vuoto: " + kDiskKept + "."};
    const std::vector<std::string> paths = wantedPaths(magazineOf(entries));
    std::string lines;
    for (const std::string& path : paths) lines += path + '\n';
    if (lines.size() >= size) throw std::bad_alloc();
    answer(out, size, lines);
    return static_cast<int>(paths.size());
  });
}

// The choice staged whole (one file), or with the files that brugnafo_web_disk_wanted named
// filled in: the disk's files written into the folder `disk`, their number on the disk
// returned, and where in the choice they were found in `out` ("" for its top); or a refusal,
// or -3 for a zip or an image, which the disk opener unpacks first.
extern "C" EMSCRIPTEN_KEEPALIVE int brugnafo_web_open_disk(const char* staging, const char* label,
                                                           const char* disk, char* out,
                                                           std::size_t size) {
  return answering(label, out, size, [&] {
    std::vector<DiskEntry> entries = stagedEntries(staging, true);
    if (entries.empty()) throw Refusal{std::string(label) + " è vuoto: " + kDiskKept + "."};
    const bool one = entries.size() == 1 && entries.front().path.find('/') == std::string::npos;
    return takeChosen(one ? oneFile(entries.front()) : fromFolder(entries), disk, out, size);
  });
}

// What the disk opener unpacked from the file `label` into `staging`, as it told (`unpacked`):
// "image\nWHERE", a floppy image's files (WHERE the image inside a zip), or "folder", a zip's
// files by their paths. Taken as brugnafo_web_open_disk takes a choice.
extern "C" EMSCRIPTEN_KEEPALIVE int brugnafo_web_open_unpacked(const char* staging,
                                                               const char* label,
                                                               const char* unpacked,
                                                               const char* disk, char* out,
                                                               std::size_t size) {
  return answering(label, out, size, [&] {
    std::vector<DiskEntry> entries = stagedEntries(staging, true);
    const std::string told = unpacked;
    if (told.rfind("image\n", 0) != 0) return takeChosen(fromFolder(entries), disk, out, size);
    Chosen chosen;
    for (DiskEntry& entry : entries) chosen.files.push_back({entry.path, std::move(entry.bytes)});
    chosen.where = told.substr(6);
    chosen.count = chosen.files.size();
    return takeChosen(chosen, disk, out, size);
  });
}

}  // namespace brugnafo
