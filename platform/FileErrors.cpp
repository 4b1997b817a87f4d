// The platform's error numbers for the host's file errors.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/FileErrors.h"

#include <cerrno>

#include "platform/PlatformError.h"

namespace brugnafo {

// Works on the value passed in and never reads errno itself, so a call made in between cannot
// change the answer.
int fileErrorCode(int error) noexcept {
  switch (error) {
    case ENOENT:
      return ErrorCode::FileNotFound;
    case ENOTDIR:
      return ErrorCode::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return ErrorCode::PermissionDenied;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return ErrorCode::BadFileName;
    case EMFILE:
    case ENFILE:
      return ErrorCode::TooManyFiles;
    case ENOSPC:
    case EDQUOT:
      return ErrorCode::DiskFull;
    case EIO:
      return ErrorCode::DeviceIoError;
    case ENOMEM:
      return ErrorCode::OutOfMemory;
    // A value without a case above, 0 included, still gives number 75, so raiseFileError has a
    // number to raise for whatever it is handed.
    default:
      return ErrorCode::PathFileAccessError;
  }
}

// Never returns, because raisePlatformError throws.
void raiseFileError(int error, const char* operation, const std::string& name) {
  raisePlatformError(fileErrorCode(error), operation, name);
}

}  // namespace brugnafo
