// The printer on Linux: a printer device such as /dev/lp0 or /dev/usb/lp0, or a file to append to.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/PrinterPort.h"

namespace brugnafo {

// Writes a device one byte at a time, each write(2) checked, so that nothing waits in a buffer
// of ours when a fault stops the output. A file, a pipe or a socket is written in large writes
// (up to kWriteSize bytes), at the latest when a job is handed over (finishJob), given up
// (cancelJob) or the port closed; a fault there refuses the byte or the hand-over, and the
// bytes not yet taken wait, in order (bytesWaiting), for the retry or until dropWaiting. A device
// is written non-blocking with LPABORT set: Linux never reports a printer time-out by itself, so a
// byte the printer does not take within the deadline counts as off line. After a failure the
// printer's status register (LPGETSTATUS) tells the conditions apart.
class LinuxPrinterPort final : public PrinterPort {
 public:
  static constexpr const char* kDefaultPath = "/dev/lp0";
  static constexpr double kDefaultDeadlineSeconds = 5.0;
  static constexpr std::size_t kWriteSize = 64 * 1024;

  // Nothing is opened here: the printer is opened by open(), at the first printed byte. A
  // missing file is created then where the setting's links lead, except under /dev, where a
  // missing device is no printer; the reader's own terminal is never opened as a printer (68).
  // A printer file that is deleted or replaced while open is opened afresh at the next job;
  // within a job its loss is reported (57), so no job vanishes unseen.
  explicit LinuxPrinterPort(std::string path, double deadlineSeconds = kDefaultDeadlineSeconds);
  ~LinuxPrinterPort() override;
  LinuxPrinterPort(const LinuxPrinterPort&) = delete;
  LinuxPrinterPort& operator=(const LinuxPrinterPort&) = delete;

  int open() override;
  int writeByte(std::uint8_t byte) override;
  int finishJob() override;
  void cancelJob() noexcept override;
  void close() noexcept override;
  std::size_t bytesWaiting() const noexcept override { return pending_.size(); }
  void dropWaiting() noexcept override { pending_.clear(); }

  const std::string& path() const noexcept { return path_; }

 private:
  int faultCode(int error, bool deadlinePassed) const;
  int checkFileStillNamed();
  int writeNow(std::uint8_t byte);
  int flush();
  void closeFile() noexcept;

  std::string path_;
  double deadlineSeconds_;
  int fd_ = -1;
  bool characterDevice_ = false;
  bool regularFile_ = false;
  bool buffered_ = false;              // a file, pipe or socket: written in large writes
  std::vector<std::uint8_t> pending_;  // bytes taken that wait to go out
  dev_t device_ = 0;  // the open file's identity, to compare with the file at the path
  ino_t inode_ = 0;
  bool lost_ = false;     // the open file was no longer the one at the path
  bool jobEnded_ = true;  // no byte taken since the last job ended
};

// The error number for a failed open or write with the given errno: ENOSPC out of paper (27),
// ENOENT, ENXIO and ENODEV no printer (68), anything else 57.
int printerCodeFromErrno(int error) noexcept;

// The error number that a printer status register (the LPGETSTATUS value) shows: paper out
// (bit 0x20) 27, not selected (bit 0x10 clear) 24, error (bit 0x08 clear, active low) 25;
// `fallback` when the status shows none of these.
int printerCodeFromStatus(int status, int fallback) noexcept;

}  // namespace brugnafo
