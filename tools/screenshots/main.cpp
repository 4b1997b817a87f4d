// brugnafo-screenshots: draws each screen of both readers as a PNG picture for the README.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/font/ConsoleFont.h"
#include "tools/font/ScreenPicture.h"
#include "tools/screenshots/ScreenCapture.h"

namespace {

namespace fs = std::filesystem;
using namespace brugnafo::screenshots;

// Runs a fixed list of shots from captured screen to picture file. The command line only replaces
// the default folders and font; main then loads the font once and, for each shot, captures the
// scene, draws it, encodes it and writes it. An exception ends the run with status 1 and leaves
// the pictures already written in place, while wrong arguments give status 2.
struct Options {
  fs::path disks = fs::path(BRUGNAFO_SOURCE_DIR) / "disks";
  fs::path out = fs::path(BRUGNAFO_SOURCE_DIR) / "docs" / "screens";
  std::string font = kDefaultFontPath;
};

constexpr const char* kUsage =
    "Usage: brugnafo-screenshots [--disks DIR] [--font PSF] [--out DIR]\n"
    "Runs both readers headless on copies of the sample disks (DIR/issue8, DIR/issue10) and\n"
    "writes a PNG picture of every screen into the output folder.\n";

// False on a wrong argument.
bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Each option needs a value, so an argument in last place is refused before its name is looked
    // at; --help passes only alone, through main.
    if (i + 1 >= argc) return false;
    if (arg == "--disks") {
      options.disks = argv[++i];
    } else if (arg == "--font") {
      options.font = argv[++i];
    } else if (arg == "--out") {
      options.out = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  // A failed open or write leaves the stream failed, and the flush brings out errors on bytes
  // still buffered, so one check covers all three.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!parse(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    const ConsoleFont font = ConsoleFont::load(options.font);
    fs::create_directories(options.out);
    for (const Shot& shot : readmeShots()) {
      // The edition's name doubles as the name of its disk folder.
      const auto screen =
          captureScene(*shot.edition, shot.scene, options.disks / shot.edition->name);
      writeFile(options.out / shot.fileName, encodePng(drawScreen(screen, font)));
      std::printf("%s\n", (options.out / shot.fileName).c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brugnafo-screenshots: %s\n", e.what());
    return 1;
  }
  return 0;
}
