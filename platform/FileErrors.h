// The platform's error numbers for the host's file errors.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace brugnafo {

// The error number for an errno value of a file operation (2 ENOENT gives 53 "File not found").
int fileErrorCode(int error) noexcept;

// Raises that error for `operation` on the file `name`.
[[noreturn]] void raiseFileError(int error, const char* operation, const std::string& name);

}  // namespace brugnafo
