// Disks made at test time from a folder: FAT images with mkfs.fat and mcopy, BPB-less images of
// DOS 1 written here, archives with zip, 7z and lha, and the bytes of a few hostile ones.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace brugnafo::testing {

namespace fs = std::filesystem;

// Runs `argv` in `directory` with its output thrown away; throws unless it exits with 0.
inline void runTool(const std::vector<std::string>& argv, const fs::path& directory = ".") {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    dup2(null, 0), dup2(null, 1), dup2(null, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(argv[0] + " failed with status " + std::to_string(status));
  }
}

// Sets entry `n` of the FAT12 table that starts at byte `fatOffset` of `image`: twelve bits,
// packed two entries to three bytes.
inline void setFat12Entry(std::string& image, std::size_t fatOffset, std::size_t n,
                          unsigned value) {
  const std::size_t at = fatOffset + n + n / 2;
  if (n % 2 == 0) {
    image[at] = static_cast<char>(value & 0xFF);
    image[at + 1] = static_cast<char>((image[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
  } else {
    image[at] = static_cast<char>((image[at] & 0x0F) | ((value & 0x0F) << 4));
    image[at + 1] = static_cast<char>(value >> 4);
  }
}

inline std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

inline void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The regular files of `folder` by name (no subfolders).
inline std::map<std::string, std::string> filesOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = fileBytes(entry.path());
  }
  return files;
}

// The files of `folder`, sorted by name, for tools that take a list.
inline std::vector<std::string> namesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : filesOf(folder)) names.push_back(name);
  return names;
}

// A FAT image of `kilobytes` (360, 720, 1440, 2880) holding the files of `folder`, made by
// mkfs.fat (with `options` besides its own choice) and mcopy; `into` names a folder on the
// image to put them in ("" for the root).
inline fs::path makeFatImage(const fs::path& image, const fs::path& folder, int kilobytes,
                             const std::string& into = "",
                             const std::vector<std::string>& options = {}) {
  fs::remove(image);
  std::vector<std::string> format{"mkfs.fat", "-C", "-n", "BRUGNAFO"};
  format.insert(format.end(), options.begin(), options.end());
  format.push_back(image.string());
  format.push_back(std::to_string(kilobytes));
  runTool(format);
  std::vector<std::string> copy{"mcopy", "-i", image.string()};
  if (!into.empty()) runTool({"mmd", "-i", image.string(), "::/" + into});
  for (const std::string& name : namesOf(folder)) copy.push_back((folder / name).string());
  copy.push_back("::/" + into);
  runTool(copy);
  return image;
}

// The geometry of a disk of DOS 1, which had no BPB: its size, the media byte that starts its
// FAT, and the layout that the two tell. Written out here as DOS 1 formatted them.
struct BpbLessGeometry {
  const char* name;
  std::size_t bytes;
  unsigned media, sectorsPerCluster, rootEntries, sectorsPerFat;
};
inline constexpr BpbLessGeometry kBpbLessGeometries[] = {
    {"160KB", 163840, 0xFE, 1, 64, 1},   // one side, 8 sectors a track
    {"180KB", 184320, 0xFC, 1, 64, 2},   // one side, 9 sectors a track
    {"320KB", 327680, 0xFF, 2, 112, 1},  // two sides, 8 sectors a track
    {"360KB", 368640, 0xFD, 2, 112, 2},  // two sides, 9 sectors a track
};

// One short folder entry as written on the disk: the 11 bytes of its 8.3 name (a first byte
// E5 marks it deleted), the case bits of byte 12 (08 lower-case name, 10 lower-case extension)
// and its bytes.
struct ShortEntry {
  std::string name83;
  std::string bytes;
  unsigned char caseBits = 0;
};

// The files of `folder` as the entries DOS would write for them: upper case 8.3, in name order.
inline std::vector<ShortEntry> shortEntriesOf(const std::map<std::string, std::string>& files) {
  std::vector<ShortEntry> entries;
  for (const auto& [name, bytes] : files) {
    std::string base = name, extension;
    if (const auto dot = name.find('.'); dot != std::string::npos) {
      base = name.substr(0, dot), extension = name.substr(dot + 1);
    }
    std::string shortName = (base + "        ").substr(0, 8) + (extension + "   ").substr(0, 3);
    std::transform(shortName.begin(), shortName.end(), shortName.begin(), ::toupper);
    entries.push_back({shortName, bytes});
  }
  return entries;
}

// An image as DOS 1 wrote it, with no BPB: a boot sector of zeros, two FATs, the root folder
// and the files, each on clusters that follow each other (a deleted entry's clusters are free).
inline std::string bpbLessImage(const BpbLessGeometry& g, const std::vector<ShortEntry>& files) {
  constexpr std::size_t kSector = 512;
  const std::size_t cluster = g.sectorsPerCluster * kSector;
  const std::size_t root = (1 + 2 * g.sectorsPerFat) * kSector;
  const std::size_t data = root + g.rootEntries * 32;
  const std::size_t clusters = (g.bytes - data) / cluster;
  std::string image(g.bytes, '\0');
  std::vector<std::uint16_t> fat(clusters + 2, 0);
  fat[0] = static_cast<std::uint16_t>(0xF00 | g.media), fat[1] = 0xFFF;
  std::uint16_t next = 2;
  std::size_t slot = 0;
  for (const ShortEntry& file : files) {
    std::string entry(32, '\0');
    entry.replace(0, 11, file.name83);
    entry[11] = 0x20;  // archive bit
    entry[12] = static_cast<char>(file.caseBits);
    const std::size_t used = (file.bytes.size() + cluster - 1) / cluster;
    const std::uint16_t first = file.bytes.empty() ? 0 : next;
    entry[26] = static_cast<char>(first & 0xFF), entry[27] = static_cast<char>(first >> 8);
    for (int i = 0; i < 4; ++i) entry[28 + i] = static_cast<char>(file.bytes.size() >> (8 * i));
    if (slot >= g.rootEntries || next + used > fat.size())
      throw std::runtime_error(std::string("the files do not fit on ") + g.name);
    image.replace(root + 32 * slot++, 32, entry);
    image.replace(data + (next - 2) * cluster, file.bytes.size(), file.bytes);
    const bool deleted = static_cast<unsigned char>(file.name83[0]) == 0xE5;
    for (std::size_t i = 0; i < used; ++i, ++next) {
      if (!deleted) fat[next] = i + 1 == used ? 0xFFF : next + 1;
    }
  }
  for (std::size_t copy = 0; copy < 2; ++copy) {
    for (std::size_t n = 0; n < fat.size(); ++n)
      setFat12Entry(image, (1 + copy * g.sectorsPerFat) * kSector, n, fat[n]);
  }
  return image;
}

// A 160 KB image as DOS 1 wrote it, with no BPB, holding the files of `folder`.
inline std::string bpbLess160Image(const fs::path& folder) {
  return bpbLessImage(kBpbLessGeometries[0], shortEntriesOf(filesOf(folder)));
}

// An archive of the files of `folder` made with `tool` ("zip", "7z", "lha"), under `prefix` in
// the archive when it is not empty (a folder of that name). The lzh archive is written by jlha,
// named as such: `lha` is an alternative that may point to lhasa, which only extracts.
inline fs::path makeArchive(const fs::path& archive, const fs::path& folder,
                            const std::string& tool, const std::string& prefix = "") {
  fs::remove(archive);
  fs::path from = folder;
  std::vector<std::string> names = namesOf(folder);
  if (!prefix.empty()) {
    from = archive.parent_path() / ("staging-" + archive.filename().string());
    fs::create_directories(from / prefix);
    for (const std::string& name : names) fs::copy_file(folder / name, from / prefix / name);
    names = {prefix};
  }
  std::vector<std::string> argv;
  if (tool == "zip") argv = {"zip", "-q", "-r", archive.string()};
  if (tool == "7z") argv = {"7z", "a", "-bd", archive.string()};
  if (tool == "lha") argv = {"jlha", "-aq", archive.string()};
  if (argv.empty()) throw std::runtime_error("no such tool: " + tool);
  argv.insert(argv.end(), names.begin(), names.end());
  runTool(argv, from);
  return archive;
}

// A zip whose one entry is stored under `name` as written (no tool keeps "../x" as it is).
inline std::string storedZip(const std::string& name, const std::string& bytes) {
  const auto le = [](std::uint32_t value, int width) {
    std::string out;
    for (int i = 0; i < width; ++i) out += static_cast<char>(value >> (8 * i));
    return out;
  };
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  crc = ~crc;
  const auto size = static_cast<std::uint32_t>(bytes.size());
  const auto nameLength = static_cast<std::uint32_t>(name.size());
  const std::string common = le(10, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0x21, 2) + le(crc, 4) +
                             le(size, 4) + le(size, 4) + le(nameLength, 2) + le(0, 2);
  const std::string local = "PK\x03\x04" + common + name + bytes;
  const std::string central = std::string("PK\x01\x02") + le(20, 2) + common + le(0, 2) + le(0, 2) +
                              le(0, 2) + le(0, 4) + le(0, 4) + name;
  const std::string end = std::string("PK\x05\x06") + le(0, 2) + le(0, 2) + le(1, 2) + le(1, 2) +
                          le(static_cast<std::uint32_t>(central.size()), 4) +
                          le(static_cast<std::uint32_t>(local.size()), 4) + le(0, 2);
  return local + central + end;
}

}  // namespace brugnafo::testing
