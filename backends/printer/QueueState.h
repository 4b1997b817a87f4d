// The error number that a print queue's state shows: no paper, stopped or off line, other faults.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

namespace brugnafo {

// The IPP printer-state values.
namespace QueueStateValue {
inline constexpr int Idle = 3;
inline constexpr int Processing = 4;
inline constexpr int Stopped = 5;
}  // namespace QueueStateValue

// What printer-state, printer-state-reasons and printer-is-accepting-jobs say about a new job:
// 0 when it may print; 27 no paper (media-empty, media-needed, media-jam); 24 a queue paused or
// stopped, a printer off line, shut down, timed out or unreachable; 25 any other error reason;
// 57 a queue that refuses jobs. A reason ending in "-report" or "-warning" is no fault, except
// offline-report, which the service's back ends give for a printer they cannot reach; nor are
// the service's own cups-... reasons and connecting-to-device, unless they end in "-error".
int printerCodeFromQueueState(int printerState, const std::vector<std::string>& reasons,
                              bool acceptingJobs);

}  // namespace brugnafo
