// The printer as a queue of the system print service (CUPS), reached through libcups.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "backends/printer/CupsLibrary.h"
#include "backends/printer/PrintoutEncoding.h"
#include "platform/PlatformError.h"
#include "platform/PrinterPort.h"

namespace brugnafo {

// Collects the bytes of one job, held once in blocks of memory, and hands them to the queue as
// one print job when the job is finished, so a job given up or cut short by the end of the
// program never reaches paper; the memory is given back after the hand-over. The queue's state
// is read when a job's first byte comes and again just before the hand-over; a fault it shows
// refuses the byte or the hand-over with its error number (see printerCodeFromQueueState).
//
// The hand-over makes the job first (Create-Job, whose answer names the job) and then sends its
// bytes (Send-Document). When the answer to that is late or lost, the service is asked about
// the job: pending, held, processing or completed counts as handed over; canceled, aborted,
// unknown or still missing part of its document (which is then canceled) is not, and 57 is
// answered; a question without an answer leaves the job's fate open (57), and the next
// finishJob asks again before it sends anything. So a job the service has taken is never sent
// twice. cancelJob cancels a job of open fate that the service may still hold.
//
// No queue of that name is 68, and so is a print-service library that cannot be loaded (it is
// loaded at the first open, with dlopen); a service that cannot be reached, does not answer,
// or refuses the job, is 57. The deadline measures silence: no wait on the service goes on
// longer than that without a sign of progress, while an upload that keeps moving goes on. No
// password is ever asked for.
class CupsPrinterPort final : public PrinterPort {
 public:
  static constexpr double kDefaultDeadlineSeconds = 10.0;

  struct Settings {
    std::string queue;  // empty: the service's default queue
    PrintoutEncoding encoding = PrintoutEncoding::Utf8Text;
    double deadlineSeconds = kDefaultDeadlineSeconds;
    // The error number of an opening that finds no service at all.
    int noServiceCode = ErrorCode::DeviceIoError;
    // The print service's library (a name of the program's own; tests name a missing one).
    const char* libraryName = kCupsLibraryName;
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
  // The job's name as the queue lists it (a PDF printer names its file after it); "BRUGNAFO"
  // until one is given. Control characters are left out, and the name cut to what IPP allows.
  void nameJob(const std::string& name) override;

  const Settings& settings() const noexcept { return settings_; }
  // The queue that open() found; empty before.
  const std::string& queue() const noexcept { return queue_; }
  // The service's number of the last job handed over; 0 before the first.
  int lastJobId() const noexcept { return lastJobId_; }
  // The service's number of a job sent whose fate is not known yet; 0 when there is none.
  int jobOfOpenFate() const noexcept { return jobId_; }
  // The bytes of memory that the job being collected holds.
  std::size_t heldBytes() const noexcept;

 private:
  int handedOver() noexcept;
  void dropJob() noexcept;

  Settings settings_;
  const CupsLibrary* cups_ = nullptr;
  std::string queue_;
  std::string jobName_;
  std::vector<std::string> blocks_;
  bool open_ = false;
  bool jobStarted_ = false;
  int jobId_ = 0;
  int lastJobId_ = 0;
};

}  // namespace brugnafo
