// Resolves a printer setting's links before anything is created, and recognises the terminal.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/printer/PrinterPath.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace brugnafo {
namespace {

namespace fs = std::filesystem;

constexpr int kMostLinks = 40;  // as the kernel follows at most
constexpr unsigned kTtyMajor = 5;
constexpr unsigned kTtyMinor = 0;

// The controlling terminal's device from /proc/self/stat (field 7, tty_nr); 0 when none.
dev_t controllingTerminal() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto end = text.rfind(')');  // the command name may hold blanks and brackets
  if (end == std::string::npos) return 0;
  std::istringstream fields(text.substr(end + 1));
  std::string state;
  long parent = 0, group = 0, session = 0, ttyNumber = 0;
  if (!(fields >> state >> parent >> group >> session >> ttyNumber) || ttyNumber == 0) return 0;
  const auto number = static_cast<unsigned long>(ttyNumber);
  // The low 8 bits of the minor number sit in bits 0 to 7, the major in bits 8 to 19 and the rest
  // of the minor from bit 20 up. For example 34816 (0x8800) gives major 136, minor 0.
  return makedev((number >> 8) & 0xfff, (number & 0xff) | ((number >> 12) & 0xfff00));
}

bool isTerminalOn(int fd, dev_t device) {
  struct stat info {};
  // st_rdev is the device a node stands for; st_dev would be the file system holding the node.
  return ::isatty(fd) == 1 && ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
         info.st_rdev == device;
}

}  // namespace

std::string creationTarget(const std::string& path) {
  fs::path current = path;
  // Up to 40 links are followed, and the extra pass looks at the name the last one leads to. A
  // loop of links runs out here and gives an empty result.
  for (int link = 0; link <= kMostLinks; ++link) {
    struct stat info {};
    // lstat sees a dangling link as a link; stat would report ENOENT and hide where it leads.
    if (::lstat(current.c_str(), &info) == 0) {
      if (!S_ISLNK(info.st_mode)) return {};
      std::error_code error;
      const fs::path target = fs::read_symlink(current, error);
      if (error) return {};
      // A relative target counts from the link's own folder: `/a/b` pointing to `c/d` leads to
      // `/a/c/d`.
      current = target.is_absolute() ? target : current.parent_path() / target;
      continue;
    }
    if (errno != ENOENT) return {};
    const fs::path name = current.filename();
    if (name.empty() || name == "." || name == "..") return {};
    fs::path folder = current.parent_path();
    // A bare file name has no parent part, and canonical needs a path that exists.
    if (folder.empty()) folder = ".";
    std::error_code error;
    // Resolving the folder's links too lets isUnderDev judge the result by its text alone.
    const fs::path resolved = fs::canonical(folder, error);
    if (error) return {};
    return (resolved / name).string();
  }
  return {};
}

bool isUnderDev(const std::string& absolutePath) {
  // The closing slash keeps a sibling such as `/devices` from matching.
  return absolutePath == "/dev" || absolutePath.starts_with("/dev/");
}

bool isReadersTerminal(const struct stat& info) {
  if (!S_ISCHR(info.st_mode)) return false;
  const dev_t device = info.st_rdev;
  // /dev/tty has a device number of its own, so comparing with the real terminal's number would
  // miss it.
  if (device == makedev(kTtyMajor, kTtyMinor)) return true;
  if (const dev_t own = controllingTerminal(); own != 0 && device == own) return true;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (isTerminalOn(fd, device)) return true;
  }
  return false;
}

}  // namespace brugnafo
