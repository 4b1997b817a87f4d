// Resolves a printer setting's links before anything is created, and recognises the terminal.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/printer/PrinterPath.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace brugnafo {
namespace {

constexpr int kMostLinks = 40;  // as the kernel follows at most
constexpr unsigned kTtyMajor = 5;
constexpr unsigned kTtyMinor = 0;

// The folder part of `path`, its trailing slashes dropped ("/" for the root); empty when the
// path has no folder part.
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  const auto last = path.find_last_not_of('/', slash);
  return last == std::string::npos ? std::string("/") : path.substr(0, last + 1);
}

// `name` taken from `folder`: itself when absolute or when there is no folder.
std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.starts_with('/')) return name;
  return folder.ends_with('/') ? folder + name : folder + '/' + name;
}

// What the link at `path` holds; false when it cannot be read.
bool readLink(const std::string& path, std::string& target) {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      target = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);  // perhaps cut short: read it again with more room
  }
}

// The whole of a small file, such as one under /proc; empty when it cannot be read.
std::string readSmallFile(const char* path) {
  std::string text;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[512];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// Reads the next decimal number after blanks at `*cursor`; false when there is none or it is
// out of range.
bool nextNumber(const char** cursor, long& number) {
  char* end = nullptr;
  errno = 0;
  number = std::strtol(*cursor, &end, 10);
  if (end == *cursor || errno == ERANGE) return false;
  *cursor = end;
  return true;
}

// The controlling terminal's device from /proc/self/stat (field 7, tty_nr); 0 when none.
dev_t controllingTerminal() {
  const std::string text = readSmallFile("/proc/self/stat");
  const auto end = text.rfind(')');  // the command name may hold blanks and brackets
  if (end == std::string::npos) return 0;
  const char* cursor = text.c_str() + end + 1;
  const auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (isBlank(*cursor)) ++cursor;
  if (*cursor == '\0') return 0;
  while (*cursor != '\0' && !isBlank(*cursor)) ++cursor;  // the state letter
  long parent = 0, group = 0, session = 0, ttyNumber = 0;
  if (!nextNumber(&cursor, parent) || !nextNumber(&cursor, group) ||
      !nextNumber(&cursor, session) || !nextNumber(&cursor, ttyNumber) || ttyNumber == 0) {
    return 0;
  }
  const auto number = static_cast<unsigned long>(ttyNumber);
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
  std::string current = path;
  for (int link = 0; link <= kMostLinks; ++link) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) == 0) {
      if (!S_ISLNK(info.st_mode)) return {};
      std::string target;
      if (!readLink(current, target)) return {};
      current = joined(folderOf(current), target);
      continue;
    }
    if (errno != ENOENT) return {};
    const auto slash = current.rfind('/');
    const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return {};
    const std::string folder = folderOf(current);
    // The folder as the kernel reaches it: links first, then "..", never by the letters alone.
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(folder.empty() ? "." : folder.c_str(), nullptr), &std::free);
    if (!resolved) return {};
    return joined(resolved.get(), name);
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
