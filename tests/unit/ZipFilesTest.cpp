// Our zip reader on zips made by zip and by Python's zipfile: names in CP437 or marked UTF-8,
// stored and deflated entries, the zip cut in its directory, and the refusal of each fault.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "backends/disk/DiskBudget.h"
#include "backends/disk/Inflate.h"
#include "backends/disk/ZipFiles.h"
#include "tests/support/DiskFixtures.h"
#include "tests/support/ScratchDirectory.h"

namespace brugnafo {
namespace {

using testing::ScratchDirectory;
namespace fs = std::filesystem;

const fs::path kIssue10 = fs::path(BRUGNAFO_SOURCE_DIR) / "disks" / "issue10";

std::map<std::string, std::string> entriesOf(const std::string& zip) {
  DiskBudget budget;
  std::map<std::string, std::string> map;
  for (const DiskEntry& e : readZipEntries(zip, budget)) map[e.path] = e.bytes;
  return map;
}

// A zip written by Python's zipfile: each entry its name (marked UTF-8 when it is not ASCII),
// its bytes and its method (8 deflate, 0 stored, 12 bzip2).
std::string pythonZip(const ScratchDirectory& dir,
                      const std::vector<std::tuple<std::string, std::string, int>>& entries) {
  std::vector<std::string> argv = {"python3", "-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, data, method in zip(sys.argv[2::3], sys.argv[3::3], sys.argv[4::3]):
        z.writestr(zipfile.ZipInfo(name), data.encode(), compress_type=int(method))
)",
                                   (dir.path() / "p.zip").string()};
  for (const auto& [name, bytes, method] : entries) {
    argv.push_back(name);
    argv.push_back(bytes);
    argv.push_back(std::to_string(method));
  }
  testing::runTool(argv);
  return dir.read("p.zip");
}

TEST(ZipFilesTest, StoredAndDeflatedZipsHoldTheFolder) {
  ScratchDirectory dir;
  for (const char* level : {"-0", "-9"}) {
    std::vector<std::string> argv = {"zip", "-q", level, "-j", (dir.path() / "d.zip").string()};
    for (const std::string& name : testing::namesOf(kIssue10))
      argv.push_back((kIssue10 / name).string());
    fs::remove(dir.path() / "d.zip");
    testing::runTool(argv);
    EXPECT_EQ(entriesOf(dir.read("d.zip")), testing::filesOf(kIssue10)) << level;
  }
}

// A name marked UTF-8 is CP437 where CP437 has its characters; one not marked is CP437 already.
TEST(ZipFilesTest, NamesMarkedUtf8BecomeCp437WhereTheyCan) {
  ScratchDirectory dir;
  const std::string zip = pythonZip(dir, {{"CAFFÉ", "uno", 8},
                                          {"Numero 10 \u2013 copia/00", "due", 8},
                                          {"./RIVISTA//LETTERE", "tre", 0}});
  const std::map<std::string, std::string> expected = {
      {"CAFF\x90", "uno"}, {"Numero 10 \u2013 copia/00", "due"}, {"RIVISTA/LETTERE", "tre"}};
  EXPECT_EQ(entriesOf(zip), expected);
  // Not marked: the bytes are the name, as DOS wrote it.
  std::string cp437 = testing::storedZip("CAFF\x90", "uno");
  EXPECT_EQ(entriesOf(cp437), (std::map<std::string, std::string>{{"CAFF\x90", "uno"}}));
}

TEST(ZipFilesTest, EachFaultIsRefusedForWhatItIs) {
  ScratchDirectory dir;
  dir.write("00", "segreto\r\n");
  testing::runTool({"zip", "-q", "-P", "parola", "locked.zip", "00"}, dir.path());
  std::string good = testing::storedZip("00", "testo del numero dieci\r\n");
  const std::size_t data = good.find("testo");
  std::string badCrc = good;
  badCrc[data] = 'T';
  std::string badDirectory = good;
  badDirectory[good.find("PK\x01\x02") + 1] = 'X';
  std::string cut = good.substr(0, data + 3);
  const std::string bzip2 = pythonZip(dir, {{"00", "testo", 12}});
  std::string shrunk = pythonZip(dir, {{"00", std::string(400, 'a'), 8}});
  // Both sizes of "unpacked" (local header and directory) say 100 bytes: it grows past them.
  for (const std::size_t at : {shrunk.find("PK\x03\x04") + 22, shrunk.find("PK\x01\x02") + 24}) {
    shrunk[at] = 100, shrunk[at + 1] = 0;
  }
  struct Case {
    const char* what;
    std::string zip;
    ZipFault fault;
  };
  const Case cases[] = {
      {"encrypted", dir.read("locked.zip"), ZipFault::Encrypted},
      {"bzip2", bzip2, ZipFault::Method},
      {"a wrong CRC", badCrc, ZipFault::Damaged},
      {"a damaged directory", badDirectory, ZipFault::BadDirectory},
      {"cut in the data", cut, ZipFault::NoEnd},
      {"growing past its size", shrunk, ZipFault::TooLong},
      {"no zip", std::string(100, 'x'), ZipFault::NoEnd},
  };
  for (const Case& c : cases) {
    try {
      entriesOf(c.zip);
      ADD_FAILURE() << c.what << " was read";
    } catch (const ZipRefusal& refusal) {
      EXPECT_EQ(refusal.fault, c.fault) << c.what << ": " << refusal.what();
      if (c.fault == ZipFault::Encrypted || c.fault == ZipFault::Method) {
        EXPECT_EQ(refusal.entry, "00") << c.what;
      }
    }
  }
}

// Deflate's three kinds of block, and data that lies about itself.
TEST(InflateTest, ReadsEveryKindOfBlockAndRefusesDamage) {
  // "ab" in a stored block; "a" in a fixed block; a dynamic block from zlib for 300 bytes.
  EXPECT_EQ(inflate(std::string("\x01\x02\x00\xfd\xff"
                                "ab",
                                7),
                    2),
            "ab");
  EXPECT_EQ(inflate(std::string("\x4b\x04\x00", 3), 1), "a");
  ScratchDirectory dir;
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>("lorem ipsum dolor"[i % 17] + i % 3);
  const std::string zip = pythonZip(dir, {{"00", text, 8}});
  EXPECT_EQ(entriesOf(zip).at("00"), text);
  EXPECT_THROW(inflate(std::string("\x01\x02\x00\xfd\xff"
                                   "ab",
                                   7),
                       1),
               InflateTooLong);
  EXPECT_THROW(inflate(std::string("\x01\x02\x00\xfe\xff"
                                   "ab",
                                   7),
                       2),
               InflateDamage);
  EXPECT_THROW(inflate(std::string("\x07", 1), 10), InflateDamage);  // block kind 3
  EXPECT_THROW(inflate(std::string("\x4b", 1), 10), InflateDamage);  // cut short
  // A fixed block whose first code copies from one byte back, before the start.
  EXPECT_THROW(inflate(std::string("\x03\x02\x00", 3), 10), InflateDamage);
}

}  // namespace
}  // namespace brugnafo
