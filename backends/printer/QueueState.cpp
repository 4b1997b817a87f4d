// Decodes a print queue's state and state reasons into the printer's error numbers.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/printer/QueueState.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/PlatformError.h"

namespace brugnafo {
namespace {

constexpr std::array<std::string_view, 3> kSuffixes = {"-report", "-warning", "-error"};

// The reason's keyword without its severity suffix, and whether that suffix makes it a fault
// (no suffix counts as an error).
struct Reason {
  std::string_view keyword;
  bool fault;
};

// The service's own reasons (cups-...) and connecting-to-device are news of a job under way
// unless marked as errors.
Reason splitReason(std::string_view reason) {
  for (std::string_view suffix : kSuffixes) {
    if (reason.size() > suffix.size() && reason.ends_with(suffix)) {
      return {reason.substr(0, reason.size() - suffix.size()), suffix == "-error"};
    }
  }
  const bool news = reason.starts_with("cups-") || reason == "connecting-to-device";
  return {reason, !news};
}

bool isOneOf(std::string_view keyword, std::initializer_list<std::string_view> keywords) {
  return std::find(keywords.begin(), keywords.end(), keyword) != keywords.end();
}

}  // namespace

int printerCodeFromQueueState(int printerState, const std::vector<std::string>& reasons,
                              bool acceptingJobs) {
  bool noPaper = false;
  bool offLine = printerState == QueueStateValue::Stopped;
  bool otherFault = false;
  for (const std::string& text : reasons) {
    const Reason reason = splitReason(text);
    if (reason.keyword == "none") continue;
    if (reason.keyword == "offline") {
      offLine = true;  // also as a report: the printer does not answer
    } else if (!reason.fault) {
      continue;
    } else if (isOneOf(reason.keyword, {"media-empty", "media-needed", "media-jam"})) {
      noPaper = true;
    } else if (isOneOf(reason.keyword, {"paused", "moving-to-paused", "stopped", "stopping",
                                        "shutdown", "timed-out", "unreachable"})) {
      offLine = true;
    } else {
      otherFault = true;
    }
  }
  if (noPaper) return ErrorCode::OutOfPaper;
  if (offLine) return ErrorCode::DeviceTimeout;
  if (otherFault) return ErrorCode::DeviceFault;
  if (!acceptingJobs) return ErrorCode::DeviceIoError;
  return 0;
}

}  // namespace brugnafo
