// The common main: answers --help and --version, takes over the terminal, runs, restores.
#include "apps/ReaderMain.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/Console.h"
#include "platform/FileStore.h"
#include "platform/PlatformError.h"
#include "platform/ProgramEnd.h"
#include "platform/sound/SoundFactory.h"
#include "platform/terminal/TerminalHost.h"
#include "shell/Program.h"
#include "state/ProgramState.h"

#ifndef BRUGNAFO_VERSION
#define BRUGNAFO_VERSION "1.0.0"
#endif

namespace brugnafo {
namespace {

void printHelp(const std::string& name, bool printing) {
  std::printf(
      "Usage: %s [--help] [--version]\n"
      "Reads the BRUGNAFO magazine texts in the current directory: the title screen, the\n"
      "opening text \"00\", then the contents menu (letters A to V, Esc ends).\n"
      "Viewer keys: Up and Down scroll, Home shows the top, End returns to the menu%s.\n"
      "Environment: BRUGNAFO_SOUND=off silences the tones%s.\n"
      "See %s(1) for the files it reads and leaves, the settings and the exit statuses.\n",
      name.c_str(), printing ? ", P prints" : "",
      printing ? "; BRUGNAFO_PRINTER names the printer (default /dev/lp0)" : "", name.c_str());
}

// Returns -1 to go on, or the status to exit with.
int handleArguments(const Edition& edition, bool printing, int argc, char** argv) {
  if (argc <= 1) return -1;
  const std::string arg = argv[1];
  if (argc == 2 && arg == "--help") {
    printHelp(edition.name, printing);
    return 0;
  }
  if (argc == 2 && arg == "--version") {
    std::printf("%s (BRUGNAFO reader) %s\n", edition.name.c_str(), BRUGNAFO_VERSION);
    return 0;
  }
  std::fprintf(stderr, "%s: unexpected argument '%s'\nUsage: %s [--help] [--version]\n",
               edition.name.c_str(), arg.c_str(), edition.name.c_str());
  return ExitStatus::Usage;
}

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
  const int argumentStatus = handleArguments(edition, printing != nullptr, argc, argv);
  if (argumentStatus >= 0) return argumentStatus;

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
    FileStore files(".");
    ProgramState state(edition, console, files, printing);
    status = runProgram(state);
  } catch (const PlatformError& e) {
    failure = std::string(e.what()) + " in " + e.where();
  } catch (const std::exception& e) {
    failure = std::string("unexpected failure: ") + e.what();
  } catch (...) {
    failure = "unexpected failure";
  }
  sound.reset();
  terminal->restore(console.screen(), console.row());
  restoreStderr(savedStderr);
  // Said only once the screen is given back, so the user can read it.
  if (!failure.empty()) std::fprintf(stderr, "%s: %s\n", edition.name.c_str(), failure.c_str());
  return status;
}

}  // namespace brugnafo
