// The readers' command line: the disk to read, --help, --version, and the texts they print.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/Disk.h"

namespace brugnafo {

// What the arguments ask for.
struct CommandLine {
  enum class Action { Run, Help, Version, Refuse };
  Action action = Action::Run;
  std::string disk = ".";  // Run: the folder, floppy image or archive that holds the magazine
  std::string complaint;   // Refuse: what is wrong, for example "unexpected argument 'x'"
};

// Parses the arguments after the program's name: nothing, a DISK (after "--" also one that
// starts with "-"), -h or --help, or --version; anything else is refused with the argument
// that is wrong.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// `text` with every byte a terminal could take as a control (C0, DEL, C1, and bytes that are no
// valid UTF-8) written as \xNN, and every backslash doubled.
std::string escapedForTerminal(const std::string& text);
// The same in single quotes.
std::string quotedForTerminal(const std::string& text);

// The two usage lines.
std::string usageText(const std::string& program);
// The --help text; every line fits in 80 columns. `printing`: the edition prints.
std::string helpText(const std::string& program, bool printing);
std::string versionText(const std::string& program, const std::string& version);

// Writes `text` to `stream` and flushes it: false when any of it could not be written.
bool writeFully(std::FILE* stream, const std::string& text);

// Answers everything but Run (help, version, refusal) and opens Run's disk into `disk` (a
// folder, a floppy image or an archive, told by content). Returns -1 when the reader is to
// start, else the status to exit with: ExitStatus::Usage for a refusal or a disk that cannot be
// read, ExitStatus::Failure when the help or version cannot be written. Messages go to `err`
// prefixed with the program's name.
int answerCommandLine(const CommandLine& line, const std::string& program, bool printing,
                      const std::string& version, std::FILE* out, std::FILE* err,
                      std::unique_ptr<Disk>& disk);

}  // namespace brugnafo
