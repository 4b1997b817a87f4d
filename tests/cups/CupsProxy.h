// A small proxy in front of the tests' private cupsd that delays or drops the service's answers.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace brugnafo::cups_testing {

// Listens on a socket of its own and passes every connection through to the service's socket.
// A connection whose client bytes carry `marker` (a text of the job's document) is treated as
// the rule says; every other connection passes unchanged unless the service is silenced.
// CUPS_SERVER points at the proxy while it lives.
class CupsProxy {
 public:
  enum class Answer {
    Pass,       // the answer goes through
    Delay,      // the answer goes through `delaySeconds` after the marker was seen
    Drop,       // the answer is thrown away and the client's connection closed
    CutUpload,  // the bytes from the marker on never reach the service; both ends are closed
    Withhold,   // no answer on this connection, nor on any later one, until speak()
  };
  struct Rules {
    std::string marker;
    Answer answer = Answer::Pass;
    double delaySeconds = 0;
    // The client's bytes go to the service at most this fast (0: as fast as they come).
    double uploadBytesPerSecond = 0;
  };

  CupsProxy(const std::filesystem::path& folder, std::string serviceSocket, Rules rules);
  ~CupsProxy();
  CupsProxy(const CupsProxy&) = delete;
  CupsProxy& operator=(const CupsProxy&) = delete;

  // From now on every answer goes through, withheld ones included, and the rule no longer acts.
  void speak();
  // Connections whose client bytes carried the marker so far.
  int markedConnections() const { return marked_.load(); }

 private:
  void run();

  std::string socketPath_;
  std::string serviceSocket_;
  Rules rules_;
  int listening_ = -1;
  int stopRead_ = -1;
  int stopWrite_ = -1;
  std::atomic<bool> speaking_{false};
  std::atomic<int> marked_{0};
  std::string previousServer_;
  std::thread thread_;
};

}  // namespace brugnafo::cups_testing
