// The printer as a queue of the system print service (CUPS), reached through libcups.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/PlatformError.h"
#include "platform/PrinterPort.h"
#include "backends/printer/PrintoutEncoding.h"

namespace brugnafo {

// Collects the bytes of one job and hands them to the queue as one print job when the job is
// finished, so a job given up or cut short by the end of the program never reaches paper. The
// queue's state is read when a job's first byte comes and again just before the hand-over;
// a fault it shows refuses the byte or the hand-over with its error number (see
// printerCodeFromQueueState). No queue of that name is 68; a service that cannot be reached or
// does not answer within the deadline, or refuses the job, is 57. Nothing here ever waits on
// the service longer than the deadline, and no password is ever asked for.
class CupsPrinterPort final : public PrinterPort {
 public:
  static constexpr double kDefaultDeadlineSeconds = 10.0;

  struct Settings {
    std::string queue;  // empty: the service's default queue
    PrintoutEncoding encoding = PrintoutEncoding::Utf8Text;
    double deadlineSeconds = kDefaultDeadlineSeconds;
    // The error number of an opening that finds no service at all.
    int noServiceCode = ErrorCode::DeviceIoError;
  };

  explicit CupsPrinterPort(Settings settings);
  ~CupsPrinterPort() override;
  CupsPrinterPort(const CupsPrinterPort&) = delete;
  CupsPrinterPort& operator=(const CupsPrinterPort&) = delete;

  // Finds the queue (the default one when none is named); nothing is printed yet.
  int open() override;
  int writeByte(std::uint8_t byte) override;
  int finishJob() override;
  void cancelJob() noexcept override;
  void close() noexcept override;

  const Settings& settings() const noexcept { return settings_; }
  // The queue that open() found; empty before.
  const std::string& queue() const noexcept { return queue_; }
  // The service's number of the last job handed over; 0 before the first.
  int lastJobId() const noexcept { return lastJobId_; }

 private:
  Settings settings_;
  std::string queue_;
  std::string job_;
  bool open_ = false;
  bool jobStarted_ = false;
  int lastJobId_ = 0;
};

}  // namespace brugnafo
