// The tests' proxy: a poll loop over pairs of connections, client to service and back.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/cups/CupsProxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>
#include <vector>

namespace brugnafo::cups_testing {
namespace {

using Clock = std::chrono::steady_clock;

// run() stops polling a client once this many of its bytes wait. The check comes before a read of
// up to 16384 bytes, so at most 16383 + 16384 = 32767 bytes wait for one pair.
constexpr std::size_t kMostWaiting = 16384;

sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

int connectTo(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = addressOf(path);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// send() may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into an error return instead of a SIGPIPE that would end the test process.
void sendAll(int fd, const char* data, std::size_t length) {
  while (length > 0 && fd >= 0) {
    const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Setting -1 makes a second call do nothing and lets poll() pass over the entry.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Holds plain descriptors without a destructor, so run() must close both before it drops a pair.
struct Pair {
  int client = -1;
  int service = -1;
  bool marked = false;
  bool withheld = false;  // opened while the service was silenced, or marked under Withhold
  Clock::time_point markedAt{};
  std::string seen;       // the client's bytes searched for the marker
  std::string toService;  // client bytes waiting for the upload rate
  std::string toClient;   // answer bytes waiting for their time
  double credit = 0;      // bytes the upload rate allows now
  Clock::time_point lastCredit = Clock::now();
};

}  // namespace

CupsProxy::CupsProxy(const std::filesystem::path& folder, std::string serviceSocket, Rules rules)
    : socketPath_((folder / "proxy.sock").string()),
      serviceSocket_(std::move(serviceSocket)),
      rules_(std::move(rules)) {
  listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = addressOf(socketPath_);
  ::unlink(socketPath_.c_str());
  ::bind(listening_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::listen(listening_, 16);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) == 0) {
    stopRead_ = fds[0];
    stopWrite_ = fds[1];
  }
  if (const char* server = std::getenv("CUPS_SERVER")) previousServer_ = server;
  ::setenv("CUPS_SERVER", socketPath_.c_str(), 1);
  thread_ = std::thread([this] { run(); });
}

CupsProxy::~CupsProxy() {
  // The byte wakes the poll loop. The descriptors are closed only after the join, since run() uses
  // them until it returns.
  const char stop = 1;
  [[maybe_unused]] const ssize_t n = ::write(stopWrite_, &stop, 1);
  thread_.join();
  closeFd(listening_);
  closeFd(stopRead_);
  closeFd(stopWrite_);
  ::unlink(socketPath_.c_str());
  ::setenv("CUPS_SERVER", previousServer_.c_str(), 1);
}

// Called from the test's thread; run() sees the flag on its next pass, and poll() itself waits 10
// ms at most.
void CupsProxy::speak() {
  speaking_ = true;
}

// Works on thread_ and keeps the pairs as locals, so no lock is needed: of what it shares with the
// test's thread, only the two atomics change while it runs.
void CupsProxy::run() {
  std::list<Pair> pairs;
  bool silenced = false;  // a Withhold rule has been met: later connections get no answer
  char buffer[16384];
  for (;;) {
    std::vector<pollfd> fds = {{stopRead_, POLLIN, 0}, {listening_, POLLIN, 0}};
    for (const Pair& pair : pairs) {
      // The client is read only as fast as its bytes go on, so its upload feels the rate.
      fds.push_back({pair.toService.size() < kMostWaiting ? pair.client : -1, POLLIN, 0});
      // A descriptor of -1, for a paused client or a closed service, is skipped by poll() and
      // comes back with revents 0.
      fds.push_back({pair.service, POLLIN, 0});
    }
    ::poll(fds.data(), fds.size(), 10);
    if (fds[0].revents != 0) break;
    const auto now = Clock::now();
    std::size_t index = 2;
    // The entries were built in list order, two per pair from index 2, so index moves on by 2 even
    // when the pair is erased.
    for (auto it = pairs.begin(); it != pairs.end(); index += 2) {
      Pair& pair = *it;
      bool ended = false;
      // Client to service, searched for the marker and held to the upload rate.
      if (fds[index].fd >= 0 && fds[index].revents != 0) {
        const ssize_t n = ::read(pair.client, buffer, sizeof buffer);
        if (n <= 0) {
          ended = true;
        } else {
          std::string_view bytes(buffer, static_cast<std::size_t>(n));
          if (!pair.marked && !rules_.marker.empty() && !speaking_) {
            const std::size_t before = pair.seen.size();
            pair.seen.append(bytes);
            const std::size_t at = pair.seen.find(rules_.marker);
            if (at != std::string::npos) {
              pair.marked = true;
              pair.markedAt = now;
              ++marked_;
              if (rules_.answer == Answer::Withhold) pair.withheld = silenced = true;
              // Here `before` counts the bytes of `seen` that came from earlier reads. With before
              // = 13 and the marker at 20, the first 7 bytes of this read go on after what was
              // waiting, without regard to the upload rate.
              if (rules_.answer == Answer::CutUpload) {
                pair.toService.append(bytes.substr(0, at > before ? at - before : 0));
                sendAll(pair.service, pair.toService.data(), pair.toService.size());
                ended = true;
              }
            } else if (pair.seen.size() > rules_.marker.size()) {
              // Keeps a tail as long as the marker, so a marker split over two reads is still
              // found: for "Stampa file [" the last 13 bytes stay.
              pair.seen.erase(0, pair.seen.size() - rules_.marker.size());
            }
          }
          if (!ended) pair.toService.append(bytes);
        }
      }
      if (!ended && !pair.toService.empty() && pair.service >= 0) {
        std::size_t allowed = pair.toService.size();
        if (rules_.uploadBytesPerSecond > 0) {
          pair.credit += rules_.uploadBytesPerSecond *
                         std::chrono::duration<double>(now - pair.lastCredit).count();
          // Caps the credit at a tenth of a second's worth, which limits bursts: at 100000 bytes
          // per second a 10 ms pass adds 1000, and at most 10000 go out in one pass.
          pair.credit = std::min(pair.credit, rules_.uploadBytesPerSecond / 10);
          allowed = std::min(allowed, static_cast<std::size_t>(pair.credit));
          pair.credit -= static_cast<double>(allowed);
        }
        sendAll(pair.service, pair.toService.data(), allowed);
        pair.toService.erase(0, allowed);
      }
      // Moved on in each pass, even with nothing waiting, so idle time earns no credit.
      pair.lastCredit = now;
      // Service to client, as the rule says.
      if (!ended && fds[index + 1].revents != 0) {
        const ssize_t n = ::read(pair.service, buffer, sizeof buffer);
        if (n <= 0) {
          closeFd(pair.service);  // what it said still goes out in its time
          if (pair.withheld) ended = true;
        } else {
          pair.toClient.append(buffer, static_cast<std::size_t>(n));
        }
        if (pair.marked && rules_.answer == Answer::Drop && !pair.toClient.empty()) ended = true;
      }
      // Held bytes stay in toClient while reads go on. With a delay of 2 seconds, an answer read
      // 0.5 seconds after the marker goes out in the first pass at 2 seconds or later; the 10 ms
      // poll timeout brings that pass about without traffic.
      const bool holding =
          !speaking_ && (pair.withheld || (pair.marked && rules_.answer == Answer::Delay &&
                                           now - pair.markedAt <
                                               std::chrono::duration<double>(rules_.delaySeconds)));
      if (!ended && !holding && !pair.toClient.empty()) {
        sendAll(pair.client, pair.toClient.data(), pair.toClient.size());
        pair.toClient.clear();
      }
      if (pair.service < 0 && pair.toClient.empty()) ended = true;
      if (ended) {
        closeFd(pair.client);
        closeFd(pair.service);
        it = pairs.erase(it);
      } else {
        ++it;
      }
    }
    // New connections join after the poll's entries have been gone through.
    if (fds[1].revents & POLLIN) {
      Pair pair;
      pair.client = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
      pair.service = connectTo(serviceSocket_);
      pair.withheld = silenced;
      if (pair.client >= 0 && pair.service >= 0) {
        // The move copies the two descriptors, and the local pair has no destructor to close them,
        // so the list now owns them.
        pairs.push_back(std::move(pair));
      } else {
        closeFd(pair.client);
        closeFd(pair.service);
      }
    }
  }
  for (Pair& pair : pairs) {
    closeFd(pair.client);
    closeFd(pair.service);
  }
}

}  // namespace brugnafo::cups_testing
