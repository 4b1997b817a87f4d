// brugnafo-site-data: what the archive pages of one issue show, taken from the reader itself.
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Runs the reader headless on a scratch copy of a disk, as a reader would type: the title
// screen (drawn as the cover picture, its rows kept as text), the contents menu (the titles as
// it shows them) and every text's viewer, scrolled one line at a time to its last line, so each
// line is the row the viewer itself draws for it. Writes cover.png and issue.json.
// With --unpack it writes the files of a folder, a floppy image or an archive into a folder
// instead, for the browser reader's disk and the pages to be built from.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/HeadlessReader.h"
#include "backends/disk/DiskBudget.h"
#include "backends/disk/DiskContent.h"
#include "backends/disk/DiskRefusal.h"
#include "backends/disk/MemoryDisk.h"
#include "backends/disk/native/HostDisk.h"
#include "editions/Editions.h"
#include "platform/Cp437.h"
#include "platform/ErrorReport.h"
#include "platform/FileStore.h"
#include "platform/KeyText.h"
#include "platform/PlatformError.h"
#include "state/LineTable.h"
#include "tools/font/ConsoleFont.h"
#include "tools/font/ScreenPicture.h"

namespace {

namespace fs = std::filesystem;
using namespace brugnafo;

constexpr double kKeyInterval = 10;  // virtual seconds between keys: every tone has ended
constexpr int kWindowTop = 2;
constexpr int kWindowRows = 19;
constexpr int kWindowBottom = kWindowTop + kWindowRows - 1;

constexpr const char* kUsage =
    "Usage: brugnafo-site-data --edition issue8|issue10 --disk DIR --out DIR [--font PSF]\n"
    "       brugnafo-site-data --unpack DISK --out DIR\n"
    "Runs the reader headless on a copy of the disk DIR and writes the issue's cover picture\n"
    "(cover.png) and its title screen, contents and texts as the viewer shows them\n"
    "(issue.json) into the output folder. --unpack writes the magazine's files of a folder, a\n"
    "floppy image or an archive into the (new or empty) output folder; status 2 when it\n"
    "refuses the disk.\n";

// Row `row` of the screen from `from` to `to` (1-based, inclusive) as UTF-8, trailing blanks
// left out.
std::string rowText(const ScreenModel& screen, int row, int from = 1,
                    int to = ScreenModel::Columns) {
  std::string cp437;
  for (int column = from; column <= to; ++column)
    cp437 += static_cast<char>(screen.at(row, column).glyph);
  cp437.erase(cp437.find_last_not_of(' ') + 1);
  return cp437ToUtf8(cp437);
}

std::string jsonString(const std::string& utf8) {
  std::string out = "\"";
  for (const unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string jsonStrings(const std::vector<std::string>& items, const char* separator) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += jsonString(items[i]);
  }
  return out + "]";
}

// The text the reader would read for `name`, found on the disk as the reader finds it; none
// when the disk has no file of that name.
std::optional<std::string> textOnDisk(const DiskFiles& disk, const std::string& name) {
  FileStore files(memoryDisk(disk));
  try {
    return files.readText(name);
  } catch (const PlatformError& error) {
    if (error.code() == ErrorCode::FileNotFound) return std::nullopt;
    throw std::runtime_error(errorReportLine(error));
  }
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// The screens the reader waits on for a key, after typing `keys` from the title screen on.
// The disk is held in memory: nothing the run does reaches the folder it was read from.
std::vector<ScreenModel> screensAfter(const Edition& edition, const DiskFiles& disk,
                                      const std::vector<KeyText>& keys) {
  HeadlessReader reader(edition, memoryDisk(disk));
  double at = 0;
  for (const KeyText& key : keys) reader.host.type(key, at += kKeyInterval);
  const int status = reader.run();
  auto waits = reader.host.keyWaitScreens();
  if (status != -1 || waits.size() != keys.size() + 1) {
    const std::string report = waits.empty() ? std::string() : rowText(waits.back(), 1);
    throw std::runtime_error(edition.name + " ended before the screen to take" +
                             (report.empty() ? "" : ": " + report));
  }
  return waits;
}

struct Text {
  std::string letter;
  std::string title;
  std::string fileName;
  bool missing = false;
  std::vector<std::string> lines;  // the viewer's rows, or the notice's words
};

// Every line of the text under `letter`, as the rows the viewer draws for it: the first page,
// then the row that each Down brings in at the bottom of the window.
Text takeText(const Edition& edition, const DiskFiles& disk, int entry, const std::string& title) {
  Text text;
  text.letter = std::string(1, static_cast<char>('A' + entry));
  text.title = title;
  text.fileName = cp437ToUtf8(edition.contents[entry].fileName);
  const auto file = textOnDisk(disk, edition.contents[entry].fileName);
  const KeyText end = extendedKey(ScanCode::End);
  std::vector<KeyText> keys = {" ", end, text.letter};
  if (!file || file->empty()) {
    // The reader's own notice, without its key prompt.
    text.missing = true;
    text.lines.push_back(rowText(screensAfter(edition, disk, keys).back(), 1));
    return text;
  }
  LineTable table;
  table.load(*file, edition.contents[entry].fileName);
  const auto lineCount = table.lineCount();
  const auto downs = std::max<std::int64_t>(0, lineCount - kWindowRows);
  keys.insert(keys.end(), downs, extendedKey(ScanCode::Down));
  const auto screens = screensAfter(edition, disk, keys);
  const ScreenModel& page = screens[3];
  for (int row = kWindowTop; row <= kWindowBottom && row - 1 <= lineCount; ++row)
    text.lines.push_back(rowText(page, row));
  for (std::size_t down = 1; down <= static_cast<std::size_t>(downs); ++down)
    text.lines.push_back(rowText(screens[3 + down], kWindowBottom));
  return text;
}

// `text` with its control bytes as \xHH, fit for a terminal.
std::string shown(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    }
  }
  return out;
}

// The one check of a name that the web build takes from a disk into its folder, and so into
// the build's own files (make rules, the emscripten package): letters and digits (in any code
// page), and of the other characters only those that mean nothing to make, CMake or a shell:
// ' - _ . ! @ ~ ^ { }. It starts with no '.' or '-' and has at most 255 bytes. Any other name
// refuses the disk, so nothing of a disk is ever read as a build's instruction.
bool isBuildName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name[0] == '.' || name[0] == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) != 0 ||
           std::string_view("'-_.!@~^{}").find(c) != std::string_view::npos;
  });
}

// The magazine's files of a folder, an image or an archive, as the reader would read them (of
// a folder its regular files), written into `out`. A name that fails isBuildName is refused.
void unpack(const std::string& diskPath, const fs::path& out) {
  const auto disk = openHostDisk(diskPath);
  const bool folder = fs::is_directory(diskPath);
  std::vector<std::string> names;
  for (const std::string& name : disk->names()) {
    if (folder && !fs::is_regular_file(fs::symlink_status(fs::path(diskPath) / name))) continue;
    if (!isBuildName(name)) {
      throw DiskRefusal("cannot unpack the disk '" + shown(diskPath) + "': the name '" +
                        shown(cp437ToUtf8(name)) +
                        "' is not one the web build takes (letters, digits and ' - _ . ! @ ~ ^ "
                        "{ } only)");
    }
    names.push_back(name);
  }
  // A folder's files count against the disk's bound as an image's or an archive's do; all are
  // read before the first is written, so a refused disk writes nothing.
  DiskBudget budget;
  std::vector<std::string> contents;
  for (const std::string& name : names) {
    try {
      contents.push_back(disk->readFile(name, "unpack", budget.bytesLeft()));
    } catch (const std::bad_alloc&) {
      throw DiskRefusal("cannot unpack the disk '" + shown(diskPath) + "': it holds more than " +
                        std::to_string(kDiskBounds.fileBytes >> 20) + " MiB of files");
    }
    budget.claimBytes(contents.back().size());
  }
  fs::create_directories(out);
  if (!fs::is_empty(out)) throw std::runtime_error(out.string() + " is not empty");
  for (std::size_t i = 0; i < names.size(); ++i) writeFile(out / names[i], contents[i]);
  std::fprintf(stderr, "  %zu files from %s\n", names.size(), shown(diskPath).c_str());
}

struct Options {
  std::string unpack;
  std::string edition;
  fs::path disk;
  fs::path out;
  std::string font = screenshots::kDefaultFontPath;
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; i += 2) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    if (arg == "--unpack") {
      options.unpack = argv[i + 1];
    } else if (arg == "--edition") {
      options.edition = argv[i + 1];
    } else if (arg == "--disk") {
      options.disk = argv[i + 1];
    } else if (arg == "--out") {
      options.out = argv[i + 1];
    } else if (arg == "--font") {
      options.font = argv[i + 1];
    } else {
      return false;
    }
  }
  if (!options.unpack.empty())
    return options.edition.empty() && options.disk.empty() && !options.out.empty();
  return (options.edition == "issue8" || options.edition == "issue10") && !options.disk.empty() &&
         !options.out.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Options options;
  if (!parse(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    if (!options.unpack.empty()) {
      unpack(options.unpack, options.out);
      return 0;
    }
    const Edition& edition = options.edition == "issue8" ? issue8Edition() : issue10Edition();
    if (!fs::is_directory(options.disk))
      throw std::runtime_error(options.disk.string() + " is no folder");
    const auto font = screenshots::ConsoleFont::load(options.font);
    const DiskFiles disk = folderFiles(options.disk);
    const auto screens = screensAfter(edition, disk, {" ", extendedKey(ScanCode::End)});
    const ScreenModel& title = screens[0];
    const ScreenModel& menu = screens[2];
    fs::create_directories(options.out);
    writeFile(options.out / "cover.png",
              screenshots::encodePng(screenshots::drawScreen(title, font)));

    std::vector<std::string> titleRows;
    std::string dateLine;
    for (int row = 1; row <= ScreenModel::Rows; ++row) {
      titleRows.push_back(rowText(title, row));
      const auto at = titleRows.back().find("NUMERO");
      if (dateLine.empty() && at != std::string::npos) dateLine = titleRows.back().substr(at);
    }
    std::string json = "{\"edition\":" + jsonString(edition.name) +
                       ",\"dateLine\":" + jsonString(dateLine) +
                       ",\n\"titleRows\":" + jsonStrings(titleRows, ",\n") + ",\n\"texts\":[";
    std::string missing;
    std::size_t lines = 0;
    for (int entry = 0; entry < 22; ++entry) {
      // Entry k stands on row 2k + 2 (k from 1), left column from 8, right from 45, 32 wide.
      const int k = entry % 11 + 1;
      const int column = entry < 11 ? 8 : 45;
      const Text text =
          takeText(edition, disk, entry, rowText(menu, 2 * k + 2, column, column + 31));
      if (entry) json += ",";
      json += "\n{\"letter\":" + jsonString(text.letter) + ",\"title\":" + jsonString(text.title) +
              ",\"file\":" + jsonString(text.fileName) +
              ",\"missing\":" + (text.missing ? "true" : "false") +
              ",\"lines\":" + jsonStrings(text.lines, ",\n") + "}";
      if (text.missing) missing += " " + text.letter;
      lines += text.lines.size();
    }
    json += "]}\n";
    std::fprintf(stderr, "  %s: 22 texts, %zu lines; not on the disk:%s\n", edition.name.c_str(),
                 lines, missing.empty() ? " none" : missing.c_str());
    writeFile(options.out / "issue.json", json);
  } catch (const DiskRefusal& refusal) {
    std::fprintf(stderr, "brugnafo-site-data: %s\n", shown(refusal.what()).c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brugnafo-site-data: %s\n", shown(e.what()).c_str());
    return 1;
  }
  return 0;
}
