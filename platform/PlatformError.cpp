// Error numbers and messages in the style of the reader's original runtime.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/PlatformError.h"

#include <array>
#include <utility>

namespace brugnafo {

std::string_view errorMessage(int code) noexcept {
  // The size must match the entries: one too many does not compile, and a missing one leaves a
  // zero entry that would give code 0 an empty message. Being static, the texts outlive the
  // returned view.
  static constexpr std::array<std::pair<int, std::string_view>, 26> messages{{
      {2, "Syntax error"},
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {9, "Subscript out of range"},
      {13, "Type mismatch"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {51, "Internal error"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
  }};
  for (const auto& [number, text] : messages) {
    if (number == code) return text;
  }
  // Reached for a number not in the table, such as 3.
  return "Unprintable error";
}

// what() gives the message alone; the operation and subject are kept apart for errorReportLine to
// join.
PlatformError::PlatformError(int code, std::string where, std::string subject)
    : std::runtime_error(std::string(errorMessage(code))),
      code_(code),
      where_(std::move(where)),
      subject_(std::move(subject)) {}

// The strings are built before the throw, so when memory is short a std::bad_alloc can come out in
// place of the PlatformError.
void raisePlatformError(int code, std::string where, std::string subject) {
  throw PlatformError(code, std::move(where), std::move(subject));
}

}  // namespace brugnafo
