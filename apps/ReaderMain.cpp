// The common main: answers the command line, takes over the terminal, runs, restores.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "apps/ReaderMain.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/CommandLine.h"
#include "backends/sound/SoundFactory.h"
#include "backends/terminal/TerminalHost.h"
#include "platform/Console.h"
#include "platform/Disk.h"
#include "platform/PlatformError.h"
#include "platform/ProgramEnd.h"
#include "shell/Program.h"

#ifndef BRUGNAFO_VERSION
#define BRUGNAFO_VERSION "1.0.0"
#endif

namespace brugnafo {
namespace {

int silenceStderr() {
  const int saved = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  return saved;
}

void restoreStderr(int saved) {
  if (saved < 0) return;
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
}

}  // namespace

std::string afterRunNote(const std::string& program, const RunEnd& end) {
  if (end.way == RunEnd::Way::Failed) return program + ": " + escapedForTerminal(end.message);
  if (end.way == RunEnd::Way::PrinterAbort && end.code == ErrorCode::DeviceUnavailable) {
    return program +
           ": no printer to print on: name one in BRUGNAFO_PRINTER (a device, a file, cups or "
           "cups:QUEUE) or make a CUPS queue the default (lpadmin -d QUEUE); see ENVIRONMENT "
           "in " +
           program + "(1)";
  }
  return {};
}

int readerMain(const Edition& edition, int argc, char** argv, TextPrinting* printing) {
  // A text's blocks (its bytes, its line offsets) are mapped on their own and go back to the
  // system when the text is left. glibc would raise this threshold after the first big block
  // freed, so that the next text's offsets grow in the heap and stay resident after it.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  std::unique_ptr<Disk> disk;  // opened and checked before the terminal is touched
  if (const int status = answerCommandLine(line, edition.name, printing != nullptr,
                                           BRUGNAFO_VERSION, stdout, stderr, disk);
      status >= 0) {
    return status;
  }

  std::string error;
  auto terminal = openTerminal(error);
  if (!terminal) {
    std::fprintf(stderr, "%s: %s\n", edition.name.c_str(), error.c_str());
    return ExitStatus::Failure;
  }
  // While the screen is ours, nothing a library writes to stderr may scribble on it.
  const int savedStderr = silenceStderr();
  auto sound = openSoundDevice();
  Console console(*terminal, *sound);
  const RunEnd end = runReader(edition, console, std::move(disk), printing);
  sound.reset();
  console.finish();
  restoreStderr(savedStderr);
  // Said only once the screen is given back, so the user can read it.
  if (const std::string note = afterRunNote(edition.name, end); !note.empty()) {
    std::fprintf(stderr, "%s\n", note.c_str());
  }
  return exitStatusOf(end);
}

}  // namespace brugnafo
