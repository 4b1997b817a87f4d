// Checks shared by the end-to-end tests of how the readers leave the terminal and the machine.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/PtyTerminal.h"

namespace brugnafo::e2e {

// The parameters of the last SGR sequence (ESC [ ... m) in `out`, or "none".
inline std::string lastColourChange(const std::string& out) {
  std::string last = "none";
  for (std::size_t at = out.find("\x1b["); at != std::string::npos;
       at = out.find("\x1b[", at + 1)) {
    const std::size_t end = out.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && out[end] == 'm') last = out.substr(at + 2, end - at - 2);
  }
  return last.empty() ? "0" : last;
}

// The terminal as it was before the program took it: echo, canonical input, CR to NL on input,
// output processing, the cursor shown, no scrolling region, and the colours reset last.
inline ::testing::AssertionResult terminalGivenBack(PtyTerminal& terminal) {
  const termios settings = terminal.settings();
  std::string missing;
  if (!(settings.c_lflag & ECHO)) missing += " echo";
  if (!(settings.c_lflag & ICANON)) missing += " canonical";
  if (!(settings.c_iflag & ICRNL)) missing += " icrnl";
  if (!(settings.c_oflag & OPOST)) missing += " opost";
  if (!(settings.c_lflag & ISIG)) missing += " isig";
  if (!terminal.cursorVisible()) missing += " cursor";
  if (lastColourChange(terminal.outputSince(0)) != "0") missing += " colours";
  if (!terminal.scrollRegionIsReset()) missing += " scroll-region";
  if (missing.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not given back:" << missing;
}

// The process whose working directory is `directory` (each test runs its reader in its own), or
// 0 when there is none.
inline int processWorkingIn(const std::filesystem::path& directory) {
  int found = 0;
  std::error_code ignored;
  const auto wanted = std::filesystem::canonical(directory, ignored);
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  while (const dirent* entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::error_code error;
    const auto cwd =
        std::filesystem::read_symlink("/proc/" + std::string(entry->d_name) + "/cwd", error);
    if (!error && cwd == wanted) found = pid;
  }
  closedir(proc);
  return found;
}

// The processes still alive in session `session` (the reader's own, as login_tty made it).
inline std::vector<int> processesInSession(int session) {
  std::vector<int> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    // A process may end while it is looked at: its stat file then reads as nothing.
    std::string text(512, '\0');
    const int fd = ::open(("/proc/" + std::string(entry->d_name) + "/stat").c_str(), O_RDONLY);
    if (fd < 0) continue;
    const ssize_t got = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (got <= 0) continue;
    text.resize(static_cast<std::size_t>(got));
    // Fields after the command's closing parenthesis: state, ppid, pgrp, session.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    int parent = 0, group = 0, sessionOf = 0;
    fields >> state >> parent >> group >> sessionOf;
    if (sessionOf == session && state != "Z") found.push_back(pid);
  }
  closedir(proc);
  return found;
}

}  // namespace brugnafo::e2e
