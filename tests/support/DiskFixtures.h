// Disks made at test time from a folder: FAT images with mkfs.fat and mcopy, a BPB-less 160 KB
// image written here, archives with zip, 7z and lha, and the bytes of a few hostile ones.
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
// mkfs.fat and mcopy; `into` names a folder on the image to put them in ("" for the root).
inline fs::path makeFatImage(const fs::path& image, const fs::path& folder, int kilobytes,
                             const std::string& into = "") {
  fs::remove(image);
  runTool({"mkfs.fat", "-C", "-n", "BRUGNAFO", image.string(), std::to_string(kilobytes)});
  std::vector<std::string> copy{"mcopy", "-i", image.string()};
  if (!into.empty()) runTool({"mmd", "-i", image.string(), "::/" + into});
  for (const std::string& name : namesOf(folder)) copy.push_back((folder / name).string());
  copy.push_back("::/" + into);
  runTool(copy);
  return image;
}

// A 160 KB image as DOS 1 wrote it, with no BPB: one side, 8 sectors a track, a boot sector
// of zeros, two FATs of one sector, 64 root entries, one sector a cluster. Names are made
// upper case 8.3; the files go in name order, each on clusters that follow each other.
inline std::string bpbLess160Image(const fs::path& folder) {
  constexpr std::size_t kSector = 512, kRoot = 3 * kSector, kData = 7 * kSector;
  std::string image(320 * kSector, '\0');
  std::vector<std::uint16_t> fat(315, 0);
  fat[0] = 0xFFE, fat[1] = 0xFFF;
  std::uint16_t cluster = 2;
  std::size_t slot = 0;
  for (const auto& [name, bytes] : filesOf(folder)) {
    std::string base = name, extension;
    if (const auto dot = name.find('.'); dot != std::string::npos) {
      base = name.substr(0, dot), extension = name.substr(dot + 1);
    }
    std::string entry(32, '\0');
    std::string shortName = (base + "        ").substr(0, 8) + (extension + "   ").substr(0, 3);
    std::transform(shortName.begin(), shortName.end(), shortName.begin(), ::toupper);
    entry.replace(0, 11, shortName);
    entry[11] = 0x20;  // archive bit
    const std::size_t clusters = (bytes.size() + kSector - 1) / kSector;
    const std::uint16_t first = bytes.empty() ? 0 : cluster;
    entry[26] = static_cast<char>(first & 0xFF), entry[27] = static_cast<char>(first >> 8);
    for (int i = 0; i < 4; ++i) entry[28 + i] = static_cast<char>(bytes.size() >> (8 * i));
    image.replace(kRoot + 32 * slot++, 32, entry);
    image.replace(kData + (cluster - 2) * kSector, bytes.size(), bytes);
    for (std::size_t i = 0; i < clusters; ++i, ++cluster) {
      fat[cluster] = i + 1 == clusters ? 0xFFF : cluster + 1;
    }
  }
  if (cluster > 315 || slot > 64) throw std::runtime_error("the folder does not fit on 160 KB");
  for (std::size_t copy = 1; copy <= 2; ++copy) {
    for (std::size_t n = 0; n < fat.size(); ++n) {
      const std::size_t at = copy * kSector + n + n / 2;
      if (n % 2 == 0) {
        image[at] = static_cast<char>(fat[n] & 0xFF);
        image[at + 1] = static_cast<char>((image[at + 1] & 0xF0) | (fat[n] >> 8));
      } else {
        image[at] = static_cast<char>((image[at] & 0x0F) | ((fat[n] & 0x0F) << 4));
        image[at + 1] = static_cast<char>(fat[n] >> 4);
      }
    }
  }
  return image;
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
