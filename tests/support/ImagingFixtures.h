// Floppy images in the imaging formats, made at test time from raw FAT images: by libdsk's
// dsktrans (the tests' oracle, which also turns them back to raw), and by small writers here
// for what no tool writes: sectors out of order, damaged records, an unpacking bomb.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/DiskFixtures.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/TelediskPacker.h"

namespace brugnafo::testing {

// The tracks of a raw floppy image of 360, 720 or 1440 KB, and libdsk's name for its format.
struct FloppyGeometry {
  unsigned cylinders, heads, sectors;
  const char* dsktransFormat;
};

inline FloppyGeometry geometryOf(const std::string& raw) {
  if (raw.size() == 368640) return {40, 2, 9, "ibm360"};
  if (raw.size() == 737280) return {80, 2, 9, "pcw720"};
  if (raw.size() == 1474560) return {80, 2, 18, "pcw1440"};
  throw std::runtime_error("no floppy of " + std::to_string(raw.size()) + " bytes");
}

// libdsk's name of each imaging format.
inline constexpr const char* kDsktransTypes[] = {"tele", "imd", "copyqm"};

// `raw` written by dsktrans as `type` ("tele", "imd", "copyqm"), with `comment` if not empty.
inline std::string dsktransFrom(const std::string& raw, const std::string& type,
                                const std::string& comment = "") {
  ScratchDirectory dir;
  writeBytes(dir.path() / "in.img", raw);
  std::vector<std::string> argv{"dsktrans", "-format", geometryOf(raw).dsktransFormat, "-otype",
                                type};
  if (!comment.empty()) argv.insert(argv.end(), {"-comment", comment});
  argv.insert(argv.end(), {"in.img", "out"});
  runTool(argv, dir.path());
  return fileBytes(dir.path() / "out");
}

// What dsktrans reads from `image`, an image of `type`, as a raw image.
inline std::string dsktransRaw(const std::string& image, const std::string& type) {
  ScratchDirectory dir;
  writeBytes(dir.path() / "in", image);
  runTool({"dsktrans", "-itype", type, "-otype", "raw", "in", "out.img"}, dir.path());
  return fileBytes(dir.path() / "out.img");
}

inline std::string le16(unsigned value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// One track of a raw image as the writers below lay it into their records.
struct TrackOfSectors {
  unsigned cylinder, head;
  std::vector<unsigned> numbers;  // in the order the file stores them
};

// The tracks of `g`, cylinder by cylinder, or last first where `backwards`; each track's
// sectors in the order of `interleave` (1: 1, 2, 3...; 2: 1, 3, 5..., 2, 4...).
inline std::vector<TrackOfSectors> tracksOf(const FloppyGeometry& g, bool backwards,
                                            unsigned interleave) {
  std::vector<TrackOfSectors> tracks;
  for (unsigned t = 0; t < g.cylinders * g.heads; ++t) {
    const unsigned track = backwards ? g.cylinders * g.heads - 1 - t : t;
    TrackOfSectors out{track / g.heads, track % g.heads, {}};
    for (unsigned start = 1; start <= interleave; ++start) {
      for (unsigned n = start; n <= g.sectors; n += interleave) out.numbers.push_back(n);
    }
    tracks.push_back(out);
  }
  return tracks;
}

inline std::string sectorOf(const std::string& raw, const FloppyGeometry& g, unsigned cylinder,
                            unsigned head, unsigned number) {
  return raw.substr(((cylinder * g.heads + head) * g.sectors + number - 1) * 512, 512);
}

// An ImageDisk file of `raw`: its comment, then a record a track (with the maps of its sectors'
// cylinders and heads where `maps`), a sector of one repeated byte kept as that byte; `change`
// may give one sector another record type (0 no data, 5 data error).
// One sector of a fixture made otherwise: its record type in ImageDisk, its flags in Teledisk.
struct SectorChange {
  unsigned cylinder = 0, head = 0, number = 0, type = 1;
};
inline std::string imageDiskOf(const std::string& raw, const std::string& comment, bool backwards,
                               unsigned interleave, bool maps, const SectorChange& change = {}) {
  const FloppyGeometry g = geometryOf(raw);
  std::string out = "IMD 1.18: 03/01/2027 10:00:00\r\n" + comment + "\x1A";
  for (const TrackOfSectors& t : tracksOf(g, backwards, interleave)) {
    const char head = static_cast<char>(t.head | (maps ? 0xC0 : 0));
    out += {g.sectors == 18 ? '\3' : '\5', static_cast<char>(t.cylinder), head,
            static_cast<char>(t.numbers.size()), '\2'};
    for (const unsigned n : t.numbers) out += static_cast<char>(n);
    if (maps) {
      // The cylinder and head each sector's ID gives: here those of its track.
      out += std::string(t.numbers.size(), static_cast<char>(t.cylinder));
      out += std::string(t.numbers.size(), static_cast<char>(t.head));
    }
    for (const unsigned n : t.numbers) {
      const std::string data = sectorOf(raw, g, t.cylinder, t.head, n);
      const bool changed =
          t.cylinder == change.cylinder && t.head == change.head && n == change.number;
      if (changed && change.type == 0) {
        out += '\0';
      } else if (data.find_first_not_of(data[0]) == std::string::npos) {
        out += static_cast<char>(changed ? change.type + 1 : 2);
        out += data[0];
      } else {
        out += static_cast<char>(changed ? change.type : 1);
        out += data;
      }
    }
  }
  return out;
}

// A Teledisk track record's four bytes.
inline std::string telediskTrack(unsigned count, unsigned cylinder, unsigned head) {
  std::string track{static_cast<char>(count), static_cast<char>(cylinder), static_cast<char>(head)};
  return track + static_cast<char>(telediskCrc(track) & 0xFF);
}

// A Teledisk sector record holding `data` as it is, with size code `sizeCode`.
// A Teledisk sector record holding `data` as it is, with size code `sizeCode` and `flags`
// (0x10 or 0x20: no data follows).
inline std::string telediskSector(unsigned cylinder, unsigned head, unsigned number,
                                  const std::string& data, unsigned sizeCode = 2,
                                  unsigned flags = 0) {
  std::string out{static_cast<char>(cylinder), static_cast<char>(head),
                  static_cast<char>(number),   static_cast<char>(sizeCode),
                  static_cast<char>(flags),    static_cast<char>(telediskCrc(data) & 0xFF)};
  if ((flags & 0x30) != 0) return out;
  return out + le16(static_cast<unsigned>(data.size() + 1)) + '\0' + data;
}

// A plain ("TD") Teledisk file of `raw`, its tracks and sectors in the order asked; `extra`
// goes in before the end of the disk (a track record more); with `cylinders` only the tracks
// of the first that many cylinders, as a copy that leaves out the unused end of a disk; with
// `change`, one sector's flags.
inline std::string telediskOf(const std::string& raw, bool backwards, unsigned interleave,
                              const std::string& extra = "", unsigned cylinders = 0,
                              const SectorChange& change = {}) {
  const FloppyGeometry g = geometryOf(raw);
  std::string header = std::string("TD\0\x2A\x15\x02\x04\x00\x00", 9) + static_cast<char>(g.heads);
  const std::uint16_t crc = telediskCrc(header);
  std::string out = header + le16(crc);
  for (const TrackOfSectors& t : tracksOf(g, backwards, interleave)) {
    if (cylinders != 0 && t.cylinder >= cylinders) continue;
    out += telediskTrack(static_cast<unsigned>(t.numbers.size()), t.cylinder, t.head);
    for (const unsigned n : t.numbers) {
      const bool changed =
          t.cylinder == change.cylinder && t.head == change.head && n == change.number;
      out += telediskSector(t.cylinder, t.head, n, sectorOf(raw, g, t.cylinder, t.head, n), 2,
                            changed ? change.type : 0);
    }
  }
  return out + extra + '\xFF';
}

// The checksum byte that makes a CopyQM header's 133 bytes sum to zero.
inline void sealCopyQmHeader(std::string& file) {
  unsigned sum = 0;
  for (std::size_t at = 0; at < 132; ++at) sum += static_cast<unsigned char>(file[at]);
  file[132] = static_cast<char>((256 - sum % 256) % 256);
}

// A packed ("td") Teledisk file of `tracks` track records of one 8 KiB sector of one byte
// repeated, cylinder 0 over and over: each sector packed as one literal and matches one byte
// back, so a small file unpacks to as much as asked.
inline std::string packedTelediskFlood(std::size_t tracks) {
  std::string header = std::string("td\0\x2A\x15\x02\x04\x00\x00\x02", 10);
  header += le16(telediskCrc(header));
  const std::string data(8192, '\xF6');
  const std::string records = telediskTrack(1, 0, 0) + telediskSector(0, 0, 1, data, 6);
  const std::string head = records.substr(0, records.size() - data.size());
  LzhufPacker packer;
  for (std::size_t t = 0; t < tracks; ++t) {
    for (const char c : head) packer.literal(static_cast<unsigned char>(c));
    packer.literal(0xF6);
    std::size_t left = data.size() - 1;
    for (; left >= 60; left -= 60) packer.match(1, 60);
    if (left >= 3) packer.match(1, static_cast<unsigned>(left)), left = 0;
    for (; left > 0; --left) packer.literal(0xF6);
  }
  return header + packer.finish();
}

// A raw image of the files of `folder` on a FAT floppy of `kilobytes`, in the imaging format
// libdsk calls `type`, written to `image`.
inline std::filesystem::path makeImagingImage(const std::filesystem::path& image,
                                              const std::filesystem::path& folder, int kilobytes,
                                              const std::string& type) {
  const std::filesystem::path raw = image.parent_path() / ("raw-" + image.filename().string());
  makeFatImage(raw, folder, kilobytes);
  writeBytes(image, dsktransFrom(fileBytes(raw), type));
  std::filesystem::remove(raw);
  return image;
}

}  // namespace brugnafo::testing
