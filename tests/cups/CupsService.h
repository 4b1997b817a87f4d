// A private print service for tests: cupsd with its own configuration, spool and socket.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace brugnafo::cups_testing {

// Starts cupsd in a fresh scratch folder and points this process's CUPS_SERVER (and so every
// program it starts) at its socket; stops it and removes the folder at the end. Queues are
// added with lpadmin.
class CupsService {
 public:
  // Whether cupsd and the client programs are installed.
  static bool installed();

  CupsService();
  ~CupsService();
  CupsService(const CupsService&) = delete;
  CupsService& operator=(const CupsService&) = delete;

  // False when cupsd did not come up; failure() says why.
  bool running() const noexcept { return pid_ > 0; }
  const std::string& failure() const noexcept { return failure_; }
  const std::filesystem::path& folder() const noexcept { return folder_; }
  std::string socketPath() const { return (folder_ / "cups.sock").string(); }

  // A queue on a file device whose only filter passes text through unchanged, so the file
  // holds the exact bytes of each job's text. Answers the file.
  std::filesystem::path addFileQueue(const std::string& name);
  // A PDF queue (cups-pdf); its files land in cups-pdf's folder for anonymous users.
  void addPdfQueue(const std::string& name);
  // A raw queue on a socket device (AppSocket) at 127.0.0.1:port.
  void addSocketQueue(const std::string& name, int port);

  // Runs a command through the shell; its exit status. Output goes to the service's log.
  int run(const std::string& command) const;
  // Runs a command through the shell and answers its standard output.
  std::string output(const std::string& command) const;
  // Waits until job `id` of `queue` has completed; false if it has not within the timeout.
  bool waitForCompletedJob(const std::string& queue, int id, double timeoutSeconds = 60) const;
  // The jobs of `queue` that printed (canceled and aborted ones left out), asked of the service
  // itself over a connection of its own.
  int completedJobCount(const std::string& queue) const;
  // The state of job `id` (IPP job-state), 0 when the service does not know it.
  int jobState(const std::string& queue, int id) const;
  // The jobs of `queue` in any state (lpstat -W all), one line each.
  std::string allJobs(const std::string& queue) const;
  // Stops cupsd now, as a service that has gone away.
  void stop();

 private:
  bool waitUntilReady(double timeoutSeconds);

  std::filesystem::path folder_;
  std::string previousServer_;
  bool hadServer_ = false;
  pid_t pid_ = -1;
  std::string failure_;
};

}  // namespace brugnafo::cups_testing
