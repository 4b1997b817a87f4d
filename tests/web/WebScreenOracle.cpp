// Runs a reader headless on a copy of a disk with scripted keys and prints the last screen, so
// the browser tests can compare the web edition's cells with the native program's.
//
//   brugnafo-web-oracle issue8|issue10 DISK [--delete NAME]... KEY...
//   KEY: Up, Down, Home, End, Esc, Enter, or one character
// Prints 25 lines of 80 glyph bytes in hex, 25 lines of attributes in hex, then "status N"
// (-1 while the reader still waits for a key).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/KeyText.h"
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

void printHexRows(const ScreenModel& screen, bool attrs) {
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    for (int column = 1; column <= ScreenModel::Columns; ++column) {
      const Cell& cell = screen.at(row, column);
      std::printf("%02x", attrs ? cell.attr : cell.glyph);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s issue8|issue10 DISK [--delete NAME]... KEY...\n", argv[0]);
    return 2;
  }
  try {
    const std::string edition = argv[1];
    testing::ReaderFixture reader(edition == "issue8" ? issue8Edition() : issue10Edition());
    for (const auto& entry : std::filesystem::directory_iterator(argv[2]))
      std::filesystem::copy_file(entry.path(), reader.disk.path() / entry.path().filename());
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
    printHexRows(reader.screen(), false);
    printHexRows(reader.screen(), true);
    std::printf("status %d\n", status);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
