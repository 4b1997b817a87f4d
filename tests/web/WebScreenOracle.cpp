// Runs a reader headless on a copy of a disk with scripted keys and prints what it did as JSON, so
// the browser tests can compare the web edition's cells, tones and printout with the native
// program's.
// SPDX-License-Identifier: GPL-2.0-or-later
//
//   brugnafo-web-oracle issue8|issue10 DISK [--delete NAME]... KEY...
//   DISK: a folder, or a floppy image or an archive as the terminal reader opens it
//   KEY: Up, Down, Home, End, Esc, Enter, or one character
// Prints {"glyphs": [2000 bytes], "attrs": [...], "status": N (-1 while the reader still waits
// for a key), "tones": [[hz, seconds]...], "printer": [bytes], "codePoints": [256 glyphs],
// "files": [the file names of entries A to V]}.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/disk/DiskContent.h"
#include "backends/disk/native/HostDisk.h"
#include "backends/headless/ScriptedPrinterPort.h"
#include "editions/Editions.h"
#include "platform/Cp437.h"
#include "platform/KeyText.h"
#include "printing/PrintJob.h"
#include "printing/PrinterChannel.h"
#include "tests/support/ProgramFixture.h"

namespace {

using namespace brugnafo;

KeyText keyFromName(const std::string& name) {
  if (name == "Up") return extendedKey(ScanCode::Up);
  if (name == "Down") return extendedKey(ScanCode::Down);
  if (name == "Home") return extendedKey(ScanCode::Home);
  if (name == "End") return extendedKey(ScanCode::End);
  if (name == "Esc") return "\x1b";
  if (name == "Enter") return "\r";
  if (name.size() == 1) return name;
  throw std::runtime_error("unknown key " + name);
}

void printCells(const ScreenModel& screen, bool attrs) {
  const char* separator = "";
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    for (int column = 1; column <= ScreenModel::Columns; ++column) {
      const Cell& cell = screen.at(row, column);
      std::printf("%s%d", separator, attrs ? cell.attr : cell.glyph);
      separator = ",";
    }
  }
}

std::string jsonString(const std::string& cp437) {
  std::string out = "\"";
  for (const char c : cp437ToUtf8(cp437)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s issue8|issue10 DISK [--delete NAME]... KEY...\n", argv[0]);
    return 2;
  }
  try {
    const std::string name = argv[1];
    const Edition& edition = name == "issue8" ? issue8Edition() : issue10Edition();
    testing::ReaderFixture reader(edition);
    ScriptedPrinterPort port;
    PrinterChannel channel(port);
    PrintJob printing(channel);
    if (&edition == &issue8Edition()) reader.state->printing = &printing;
    if (std::filesystem::is_directory(argv[2])) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[2]))
        std::filesystem::copy_file(entry.path(), reader.disk.path() / entry.path().filename());
    } else {
      // An image or an archive: its files as the terminal reader reads them.
      const auto disk = openHostDisk(argv[2]);
      for (const std::string& file : disk->names())
        reader.disk.write(file, disk->readFile(file, "oracle", kLargestDisk));
    }
    double at = 0;
    for (int i = 3; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--delete" && i + 1 < argc) {
        std::filesystem::remove(reader.disk.path() / argv[++i]);
        continue;
      }
      reader.host.type(keyFromName(arg), at += 10);  // ten virtual seconds: every tone has ended
    }
    const int status = reader.run();
    std::printf("{\"glyphs\": [");
    printCells(reader.screen(), false);
    std::printf("],\n\"attrs\": [");
    printCells(reader.screen(), true);
    std::printf("],\n\"status\": %d,\n\"tones\": [", status);
    const char* separator = "";
    for (const auto& tone : reader.sound.tones()) {
      std::printf("%s[%.17g, %.17g]", separator, tone.hz, tone.seconds);
      separator = ",";
    }
    std::printf("],\n\"printer\": [");
    separator = "";
    for (const char byte : port.taken()) {
      std::printf("%s%d", separator, static_cast<unsigned char>(byte));
      separator = ",";
    }
    std::printf("],\n\"codePoints\": [");
    for (int byte = 0; byte < 256; ++byte)
      std::printf("%s%u", byte ? "," : "",
                  static_cast<unsigned>(cp437Glyph(static_cast<std::uint8_t>(byte))));
    std::printf("],\n\"files\": [");
    for (std::size_t entry = 0; entry < edition.contents.size(); ++entry)
      std::printf("%s%s", entry ? "," : "", jsonString(edition.contents[entry].fileName).c_str());
    std::printf("]}\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
