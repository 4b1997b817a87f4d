// Runs a reader with no terminal anywhere and collects its exit status and output.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/e2e/RunWithoutTerminal.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace brugnafo::e2e {
namespace {

// Takes over `fd` and closes it once read() gives 0 or an error. End of file comes only when no
// process holds the pipe's write end any more.
std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(fd);
  return text;
}

}  // namespace

Outcome runWithoutTerminal(const std::string& program, const std::vector<std::string>& arguments,
                           const char* outputFile) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    // `outputFile` must exist already, since it is opened without O_CREAT. The reader's output
    // then goes there and `Outcome::out` stays empty.
    const int file = outputFile ? open(outputFile, O_WRONLY) : out[1];
    if (in < 0 || file < 0 || dup2(in, 0) < 0 || dup2(file, 1) < 0 || dup2(err[1], 2) < 0) {
      // Status 126 tells a failed set-up from 127, a failed execv().
      _exit(126);
    }
    setsid();  // no controlling terminal either
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent's copies of the write ends must go before reading: with them open, readAll() would
  // wait for an end of file that never comes.
  close(out[1]);
  close(err[1]);
  Outcome outcome;
  outcome.out = readAll(out[0]);
  outcome.err = readAll(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace brugnafo::e2e
