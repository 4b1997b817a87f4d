// Where a printer setting leads: the file a missing name would create, and the reader's terminal.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/stat.h>

#include <string>

namespace brugnafo {

// The absolute path at which a missing printer file would be created: the setting with every
// symbolic link followed, its last part included. Empty when the name exists (as anything but
// a link), its folder does not, a link cannot be read, or links lead on too long.
std::string creationTarget(const std::string& path);

// True for /dev and everything below it, where a missing name is never created.
bool isUnderDev(const std::string& absolutePath);

// True when `info` is the reader's own terminal: /dev/tty, the controlling terminal, or the
// terminal on standard input, output or error. A terminal is never a printer.
bool isReadersTerminal(const struct stat& info);

}  // namespace brugnafo
