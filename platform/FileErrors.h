// The platform's error numbers for the host's file errors.
#pragma once

namespace brugnafo {

// The error number for an errno value of a file operation (2 ENOENT gives 53 "File not found").
int fileErrorCode(int error) noexcept;

[[noreturn]] void raiseFileError(int error, const char* operation);

}  // namespace brugnafo
