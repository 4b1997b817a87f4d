// The printer as a byte sink: open, write one byte, end a job, close, each fault an error number.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brugnafo {

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;

  // Opens the printer for writing raw bytes. Answers 0, or the error number of the failure
  // (68 when there is no printer to open).
  virtual int open() = 0;
  // Hands one byte to the printer and answers 0 once it has taken it, or the error number of
  // the fault (24 off line, 25 device fault, 27 out of paper, 57 other I/O error, 68 gone).
  // A refused byte is not sent; the next call may offer it again.
  virtual int writeByte(std::uint8_t byte) = 0;
  // Closes the printer; does nothing when it is not open. A job not yet handed over is dropped.
  virtual void close() noexcept = 0;

  // The job boundary. A print service takes a whole job at once: the bytes taken since the last
  // finishJob or cancelJob are one job, which finishJob hands over (0, or the error number of
  // the fault, the job kept for another try) and cancelJob drops, so nothing of it comes out.
  // A device prints every byte as it takes it and has nothing to do at either.
  virtual int finishJob() { return 0; }
  virtual void cancelJob() noexcept {}

  // A port that gathers bytes before it writes them (a file, a pipe): how many of the bytes it
  // took have not reached the printer yet. After a fault they still wait, in order, until
  // dropWaiting() lets them go, for the caller to offer them again from the fault on. A port
  // that passes each byte on as it takes it has none.
  virtual std::size_t bytesWaiting() const noexcept { return 0; }
  virtual void dropWaiting() noexcept {}
  // The name under which the next jobs are listed (a print service's queue shows it).
  virtual void nameJob(const std::string& /*name*/) {}
};

}  // namespace brugnafo
