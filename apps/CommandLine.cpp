// The readers' command line: parsing, opening the disk, and writing help and version safely.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "apps/CommandLine.h"

#include <cerrno>
#include <cstring>

#include "backends/disk/DiskRefusal.h"
#include "backends/disk/native/HostDisk.h"
#include "platform/PlatformError.h"
#include "platform/ProgramEnd.h"
#include "platform/Utf8.h"

namespace brugnafo {
namespace {

// Turns the argument list into a CommandLine value, then acts on it. parseCommandLine only
// decides: it prints nothing and opens nothing, and answerCommandLine afterwards prints the text
// asked for or opens the disk. A bad argument travels as a Refuse action whose complaint is
// already escaped, so answerCommandLine prints it as it stands, while messages about opening a
// disk are escaped there. Output goes through writeFully, and the message for a failed help or
// version text relies on the errno it leaves.
CommandLine refuse(std::string complaint) {
  CommandLine line;
  line.action = CommandLine::Action::Refuse;
  line.complaint = std::move(complaint);
  return line;
}

// A lone "-" and an empty argument are no options, so each is taken as the disk's name.
bool isOption(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '-';
}

// Length of the valid UTF-8 sequence that starts at `at`, or 0. C1 controls (U+0080 to U+009F),
// overlong forms and surrogates count as invalid, so they are escaped too.
std::size_t utf8Length(const std::string& text, std::size_t at) {
  const Utf8Char c = decodeUtf8(text, at);
  // U+0085, coded as C2 85, gives 0 here, so the caller writes \xc2 and then \x85; U+00E9 lies
  // above 0x9F and keeps its length of 2.
  return c.codePoint <= 0x9F ? 0 : c.length;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool haveDisk = false;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    // After "--" nothing counts as an option, so "-- --help" opens a disk called "--help".
    const bool option = !optionsEnded && isOption(argument);
    if (option && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (option && (argument == "-h" || argument == "--help" || argument == "--version")) {
      // An option stands alone: anything before or after it is the wrong argument.
      if (arguments.size() != 1) {
        // Blames the argument that is not this option: "x --help" and "--help x" both name x. With
        // "--help --help" the second one is named.
        const std::string& other = arguments[0] == argument ? arguments[1] : arguments[0];
        return refuse("unexpected argument " + quotedForTerminal(other));
      }
      line.action =
          argument == "--version" ? CommandLine::Action::Version : CommandLine::Action::Help;
      return line;
    }
    if (option) return refuse("unknown option " + quotedForTerminal(argument));
    // The flag is needed because `disk` starts as ".", which a user may also type.
    if (haveDisk) return refuse("unexpected argument " + quotedForTerminal(argument));
    line.disk = argument;
    haveDisk = true;
  }
  return line;
}

std::string escapedForTerminal(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted;
  for (std::size_t i = 0; i < text.size();) {
    // Unsigned, so that bytes from 0x80 up stay above the ASCII tests and the shift below gives an
    // index within kHex even where char is signed.
    const auto byte = static_cast<unsigned char>(text[i]);
    // Doubling keeps the result unambiguous: a typed \x1b shows as \\x1b, while a real escape byte
    // shows as \x1b.
    if (byte == '\\') {
      quoted += "\\\\";
      ++i;
      continue;
    }
    if (byte >= 0x20 && byte < 0x7F) {
      quoted += text[i++];
      continue;
    }
    if (const std::size_t length = byte >= 0x80 ? utf8Length(text, i) : 0; length > 0) {
      quoted += text.substr(i, length);
      i += length;
      continue;
    }
    // Byte 0x1B has the halves 1 and 11, which gives \x1b. Only one byte is consumed, so what
    // follows a broken sequence is judged afresh.
    quoted += "\\x";
    quoted += kHex[byte >> 4];
    quoted += kHex[byte & 0xF];
    ++i;
  }
  return quoted;
}

std::string quotedForTerminal(const std::string& text) {
  return "'" + escapedForTerminal(text) + "'";
}

std::string usageText(const std::string& program) {
  return "Usage: " + program + " [DISK]\n       " + program + " -h | --help | --version\n";
}

std::string helpText(const std::string& program, bool printing) {
  std::string text = usageText(program);
  text +=
      "Reads the BRUGNAFO magazine texts on DISK (default: the current folder):\n"
      "the title screen, the opening text \"00\", then the contents menu (letters A to V,\n"
      "Esc ends). DISK is a folder, a FAT12/16 floppy image (.img .ima .dsk .vfd), a\n"
      "Teledisk (.td0), ImageDisk (.imd) or CopyQM (.cqm) image of a FAT floppy, or an\n"
      "archive (zip, 7z, lzh, rar, tar.gz and more), told by its content; an archive\n"
      "that holds one image, or one folder, opens as that. Names are found in any case.\n"
      "To make a Teledisk image of a raw one: dsktrans -format pcw1440 -otype tele\n"
      "in.img out.td0 (-otype imd, copyqm for the others; libdsk-utils).\n"
      "For every name it does not find, it leaves an empty file in a folder; on an\n"
      "image or archive, which is never written, only in memory for the run.\n";
  text += printing ? "Viewer keys: Up and Down scroll one line, Home shows the top, End returns\n"
                     "to the menu, P prints.\n"
                   : "Viewer keys: Up and Down scroll one line, Home shows the top, End returns\n"
                     "to the menu.\n";
  // This line is left open because each branch below ends it, with a full stop or with a semicolon
  // and the printer's line.
  text += "Environment: BRUGNAFO_SOUND=off silences the tones";
  text += printing
              ? ";\nBRUGNAFO_PRINTER names the printer (cups, cups:QUEUE, a device or a file).\n"
              : ".\n";
  text += "See " + program + "(1) for the files it reads and leaves, the settings and the\n" +
          "exit statuses.\n";
  return text;
}

std::string versionText(const std::string& program, const std::string& version) {
  return program + " (BRUGNAFO reader) " + version + "\n";
}

bool writeFully(std::FILE* stream, const std::string& text) {
  // Cleared so that a value found after a failure does not come from some earlier call.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // The flush comes first in the expression so that it runs even after a short write. Buffered
  // text may fail only here, on a full device for example.
  return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

int answerCommandLine(const CommandLine& line, const std::string& program, bool printing,
                      const std::string& version, std::FILE* out, std::FILE* err,
                      std::unique_ptr<Disk>& disk) {
  const auto complain = [&](const std::string& complaint) {
    writeFully(err, program + ": " + complaint + "\n");
  };
  switch (line.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version: {
      const bool help = line.action == CommandLine::Action::Help;
      const std::string text = help ? helpText(program, printing) : versionText(program, version);
      if (writeFully(out, text)) return ExitStatus::Success;
      // Read before complain, whose own writeFully sets errno back to 0. EIO stands in when the
      // failure left no cause, since strerror(0) would describe no error.
      const int error = errno != 0 ? errno : EIO;
      complain(std::string("cannot write the ") + (help ? "help" : "version") +
               " text: " + std::strerror(error));
      return ExitStatus::Failure;
    }
    case CommandLine::Action::Refuse:
      writeFully(err, program + ": " + line.complaint + "\n" + usageText(program));
      return ExitStatus::Usage;
    case CommandLine::Action::Run:
      break;
  }
  try {
    // If opening throws, the assignment never happens and `disk` keeps what it held.
    disk = openHostDisk(line.disk);
  } catch (const DiskRefusal& refusal) {
    complain(escapedForTerminal(refusal.what()));
    return ExitStatus::Usage;
  } catch (const PlatformError& error) {
    // Plain quotes, because the whole message is escaped at once: with quotedForTerminal inside,
    // one backslash in the path would come out as four.
    complain(escapedForTerminal("cannot open the disk '" + line.disk + "': " + error.what()));
    return ExitStatus::Usage;
  }
  return -1;
}

}  // namespace brugnafo
