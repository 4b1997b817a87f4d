// The common main: answers the command line, takes over the terminal, runs, restores.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "apps/ReaderMain.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "apps/CommandLine.h"
#include "backends/sound/SoundFactory.h"
#include "backends/terminal/TerminalHost.h"
#include "platform/Console.h"
#include "platform/ErrorReport.h"
#include "platform/FileStore.h"
#include "platform/MemoryReserve.h"
#include "platform/PlatformError.h"
#include "platform/ProgramEnd.h"
#include "shell/Program.h"
#include "state/ProgramState.h"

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

int readerMain(const Edition& edition, int argc, char** argv, TextPrinting* printing) {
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
  int status = ExitStatus::Failure;
  std::string failure;
  try {
    FileStore files(std::move(disk));
    ProgramState state(edition, console, files, printing);
    status = runProgram(state);
  } catch (const PlatformError& e) {
    failure = escapedForTerminal(errorReportLine(e));
  } catch (const std::bad_alloc&) {
    releaseMemoryReserve();
    failure = std::string(errorMessage(ErrorCode::OutOfMemory)) + " in readerMain";
  } catch (const std::exception& e) {
    failure = escapedForTerminal(std::string("unexpected failure: ") + e.what());
  } catch (...) {
    failure = "unexpected failure";
  }
  sound.reset();
  terminal->restore(console.screen(), console.unshownShifts(), console.row());
  restoreStderr(savedStderr);
  // Said only once the screen is given back, so the user can read it.
  if (!failure.empty()) std::fprintf(stderr, "%s: %s\n", edition.name.c_str(), failure.c_str());
  return status;
}

}  // namespace brugnafo
