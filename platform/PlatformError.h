// The one error type of the platform layer and its message table.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace brugnafo {

// Error numbers as the reader's original runtime numbered them.
namespace ErrorCode {
inline constexpr int IllegalFunctionCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int TypeMismatch = 13;
inline constexpr int OutOfStringSpace = 14;
inline constexpr int DeviceTimeout = 24;
inline constexpr int DeviceFault = 25;
inline constexpr int OutOfPaper = 27;
inline constexpr int FileNotFound = 53;
inline constexpr int DeviceIoError = 57;
inline constexpr int DiskFull = 61;
inline constexpr int BadFileName = 64;
inline constexpr int TooManyFiles = 67;
inline constexpr int DeviceUnavailable = 68;
inline constexpr int PermissionDenied = 70;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
}  // namespace ErrorCode

// The runtime's message for an error number ("Illegal function call" for 5).
std::string_view errorMessage(int code) noexcept;

// A failed platform operation: the error number, its message, the operation that failed and,
// when known, what it was working on (a file name, "brucolor.xam, line 3").
class PlatformError : public std::runtime_error {
 public:
  PlatformError(int code, std::string where, std::string subject = "");
  int code() const noexcept { return code_; }
  const std::string& where() const noexcept { return where_; }
  const std::string& subject() const noexcept { return subject_; }

 private:
  int code_;
  std::string where_;
  std::string subject_;
};

[[noreturn]] void raisePlatformError(int code, std::string where, std::string subject = "");

}  // namespace brugnafo
