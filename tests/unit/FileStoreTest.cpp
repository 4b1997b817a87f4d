// The file store: the creating probe, the line rule, the longest line, refused names, and names
// looked up as DOS does on a folder and on a disk in memory.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "backends/disk/FolderDisk.h"
#include "backends/disk/MemoryDisk.h"
#include "platform/FileStore.h"
#include "platform/PlatformError.h"
#include "tests/support/ErrorCodeOf.h"
#include "tests/support/ScratchDirectory.h"

namespace brugnafo {
namespace {

using testing::ScratchDirectory;

// atEnd is asked before each readLine, so a file without lines gives an empty vector. An error
// thrown by readLine would skip closeFile, so a test that expects one opens and closes the file
// itself.
std::vector<std::string> readAllLines(FileStore& files, const std::string& name) {
  std::vector<std::string> lines;
  files.openLines(name);
  while (!files.atEnd()) lines.push_back(files.readLine());
  files.closeFile();
  return lines;
}

using testing::errorCodeOf;

TEST(FileStoreTest, ProbeCreatesMissingFileEmptyAndReportsLength) {
  ScratchDirectory dir;
  FileStore files(folderDisk(dir.path().string()));
  EXPECT_EQ(files.probeLength("NOTHERE"), 0);
  files.closeFile();
  EXPECT_TRUE(dir.exists("NOTHERE"));
  // The second probe finds the file that the first one made and must give the same answer.
  EXPECT_EQ(files.probeLength("NOTHERE"), 0);
  files.closeFile();

  dir.write("SOME", "12345");
  EXPECT_EQ(files.probeLength("SOME"), 5);
  files.closeFile();
  // The byte 0x1A counts towards the length but ends the text for the line reader, so the length
  // is 1 and there are no lines.
  dir.write("CTRLZ", "\x1a");
  EXPECT_EQ(files.probeLength("CTRLZ"), 1);
  files.closeFile();
  EXPECT_TRUE(readAllLines(files, "CTRLZ").empty());
}

// The lines' file is let go with closeFile, its memory too.
TEST(FileStoreTest, CloseFileGivesTheLinesMemoryBack) {
  ScratchDirectory dir;
  std::string text;
  while (text.size() < (std::size_t{1} << 20)) text += "una riga del testo lungo\r\n";
  dir.write("LUNGO", text);
  FileStore files(folderDisk(dir.path().string()));
  files.openLines("LUNGO");
  // At least, not exactly, the size of the text: a string's capacity may be larger than its
  // contents.
  EXPECT_GE(files.heldBytes(), text.size());
  files.closeFile();
  EXPECT_EQ(files.heldBytes(), std::string().capacity());  // what an empty one holds
}

// Runs `check` as an unprivileged user (in a child process when the tests run as root, since
// root writes through every permission) and returns its exit code.
int runUnprivileged(const std::filesystem::path& dir, const std::function<int()>& check) {
  if (geteuid() != 0) return check();
  // Giving up root cannot be undone in the process that does it, so a child does it and the later
  // tests keep their rights.
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // Ownership has to change while the child is still root. The checks call chmod, which only the
    // owner or root may do, and they need to reach the files as their owner.
    if (chown(dir.c_str(), kNobody, kNobody) != 0) _exit(90);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (chown(entry.path().c_str(), kNobody, kNobody) != 0) _exit(91);
    }
    // The group goes first: after setuid the process would no longer have the right to change it.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(92);
    // _exit ends the child without unwinding or running exit handlers, so the child neither
    // destroys the caller's scratch directory nor carries on with the test run.
    _exit(check());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Codes 90 to 92 mean that the set-up failed, 99 that the child did not exit normally; the
  // checks themselves return 0, 1 or 2, so a failure shows where it arose.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// Mode 0444 denies writing even to the owner, so the probe has to manage with reading alone. The
// expected 5 is "abc" plus CR and LF.
TEST(FileStoreTest, ReadOnlyFileIsProbedToo) {
  ScratchDirectory dir;
  dir.write("LOCKED", "abc\r\n");
  const int result = runUnprivileged(dir.path(), [&] {
    chmod((dir.path() / "LOCKED").c_str(), 0444);
    FileStore files(folderDisk(dir.path().string()));
    const int length = files.probeLength("LOCKED");
    files.closeFile();
    return length == 5 ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
}

// Mode 0555 still lets names be looked up but no entry be added: the probe of an existing file
// works, and only the one that would have to create fails. Result 1 means the first part went
// wrong, 2 the second.
TEST(FileStoreTest, ProbeInWriteProtectedDirectoryFailsWithPermissionDenied) {
  ScratchDirectory dir;
  dir.write("THERE", "x");
  const int result = runUnprivileged(dir.path(), [&] {
    chmod(dir.path().c_str(), 0555);
    FileStore files(folderDisk(dir.path().string()));
    if (files.probeLength("THERE") != 1) return 1;
    files.closeFile();
    return errorCodeOf([&] { files.probeLength("MISSING"); }) == ErrorCode::PermissionDenied ? 0
                                                                                             : 2;
  });
  EXPECT_EQ(result, 0);
}

// CR ends a line and takes one LF after it along. An LF without a CR before it is text, and so is
// a CR straight after such an LF: "a\n\n\r\rb" keeps its first CR and breaks at the second, giving
// "a\n\n\r" and "b". NUL bytes are dropped, 0x1A ends the text, and a line end at the very end
// adds no empty line.
TEST(FileStoreTest, LineRule) {
  // Bytes containing NUL need an explicit length, or the string would stop at the first one. The
  // literal is split after \x1a because the "a" that follows would otherwise be read as a further
  // hex digit.
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"last", {"last"}},
      {"abc\r\n", {"abc"}},
      {"abc\r\n\x1a more\r\n", {"abc"}},
      {std::string("text\r\n\x1a"
                   "after",
                   12),
       {"text"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\rb", {"a", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\nb\r\n", {"a\nb"}},
      {"a\n\rb\rc", {"a\n\rb", "c"}},
      {"a\n\n\r\rb", {"a\n\n\r", "b"}},
      {"a\r\n\nb", {"a", "\nb"}},
      {"a\n\r\nb\r", {"a\n\r\nb"}},
      {std::string("a\0b\0\r\n", 6), {"ab"}},
      {"a\r\x1a\r\n", {"a"}},
      {"1\n14\n", {"1\n14\n"}},
      {"x\r\ny", {"x", "y"}},
  };
  ScratchDirectory dir;
  FileStore files(folderDisk(dir.path().string()));
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "CASE" + std::to_string(n++);
    dir.write(name, c.bytes);
    EXPECT_EQ(readAllLines(files, name), c.lines) << "bytes of case " << name;
  }
}

TEST(FileStoreTest, ManyLinesAreReadWholeAndInOrder) {
  ScratchDirectory dir;
  std::string bytes;
  // Lines are 8 to 12 bytes long, about 709,000 bytes in all, so line ends fall at shifting
  // offsets and a reader working in blocks would meet lines that straddle them.
  for (int i = 0; i < 60000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  dir.write("BIG", bytes);
  FileStore files(folderDisk(dir.path().string()));
  const auto lines = readAllLines(files, "BIG");
  ASSERT_EQ(lines.size(), 60000u);
  EXPECT_EQ(lines[12345], "line 12345");
  EXPECT_EQ(lines.back(), "line 59999");
}

TEST(FileStoreTest, LineOf32766IsReadAnd32767EndsWithAnError) {
  ScratchDirectory dir;
  // The limit counts the text without CR and LF. The line after the longest one shows that reading
  // goes on in the right place.
  dir.write("LONGOK", std::string(32766, 'x') + "\r\nnext");
  dir.write("TOOLONG", std::string(32767, 'x'));
  FileStore files(folderDisk(dir.path().string()));
  const auto lines = readAllLines(files, "LONGOK");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 32766u);
  // Opening succeeds; the error comes only when the line is read. The file has no line end, so its
  // length alone causes it, and it is still open afterwards and has to be closed.
  files.openLines("TOOLONG");
  EXPECT_EQ(errorCodeOf([&] { files.readLine(); }), ErrorCode::OutOfStringSpace);
  files.closeFile();
}

TEST(FileStoreTest, RefusedNamesAndNonFilesEndWithTheirErrors) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir.path() / "FOLDER");
  FileStore files(folderDisk(dir.path().string()));
  EXPECT_EQ(errorCodeOf([&] { files.probeLength("../ESCAPE"); }), ErrorCode::BadFileName);
  EXPECT_EQ(errorCodeOf([&] { files.probeLength(""); }), ErrorCode::BadFileName);
  // Linux file systems commonly take names of up to 255 bytes; 300 is beyond that.
  EXPECT_EQ(errorCodeOf([&] { files.probeLength(std::string(300, 'N')); }), ErrorCode::BadFileName);
  EXPECT_EQ(errorCodeOf([&] { files.probeLength("FOLDER"); }), ErrorCode::PathFileAccessError);
  // Unlike the probe, openLines does not create a missing file, which the next check confirms.
  EXPECT_EQ(errorCodeOf([&] { files.openLines("GONE"); }), ErrorCode::FileNotFound);
  EXPECT_FALSE(dir.exists("GONE"));
  ASSERT_EQ(mkfifo((dir.path() / "PIPE").c_str(), 0600), 0);
  EXPECT_EQ(errorCodeOf([&] { files.probeLength("PIPE"); }), ErrorCode::PathFileAccessError);
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "ESCAPE"));
}

TEST(FileStoreTest, CloseWithNothingOpenDoesNothing) {
  ScratchDirectory dir;
  FileStore files(folderDisk(dir.path().string()));
  files.closeFile();
  files.closeFile();
  // With nothing open the store counts as being at its end, so a loop such as the one in
  // readAllLines would stop at once.
  EXPECT_TRUE(files.atEnd());
}

// The shared tests run over both kinds, so that the two disks are held to the same answers.
enum class DiskKind { Folder, Memory };

// A file store over `files`, written into `dir` for a folder or held in memory.
std::unique_ptr<FileStore> storeOn(DiskKind kind, const ScratchDirectory& dir,
                                   const DiskFiles& files) {
  if (kind == DiskKind::Memory) return std::make_unique<FileStore>(memoryDisk(files));
  for (const DiskFile& file : files) dir.write(file.name, file.bytes);
  return std::make_unique<FileStore>(folderDisk(dir.path().string()));
}

std::string kindName(DiskKind kind) {
  return kind == DiskKind::Folder ? "folder" : "memory";
}

// A name not found as written is found without regard to the case of ASCII letters: the exact
// spelling first, else the first match in byte order; only a name with no match is created.
TEST(FileStoreTest, NamesAreFoundAsDosFindsThem) {
  // An empty `lines` stands for a name without a match: the probe is then expected to create an
  // empty file.
  struct Case {
    DiskFiles files;
    std::string probed;
    std::vector<std::string> lines;  // of the file found
  } cases[] = {
      {{{"brucolor.xam", "low\r\n"}}, "BRUCOLOR.XAM", {"low"}},
      {{{"Brucolor.Xam", "mixed\r\n"}}, "brucolor.xam", {"mixed"}},
      {{{"brucolor.xam", "low\r\n"}, {"BRUCOLOR.XAM", "UP\r\n"}}, "brucolor.xam", {"low"}},
      {{{"brucolor.xam", "low\r\n"}, {"BRUCOLOR.XAM", "UP\r\n"}}, "BRUCOLOR.XAM", {"UP"}},
      {{{"brucolor.xam", "low\r\n"}, {"Brucolor.Xam", "mixed\r\n"}}, "BRUCOLOR.XAM", {"mixed"}},
      {{{"Brucolor.Xam", "mixed\r\n"}, {"brucolor.xam", "low\r\n"}}, "bRUCOLOR.xAM", {"mixed"}},
      {{{"t01", "t\r\n"}}, "T01", {"t"}},
      // Only ASCII letters fold: CP437's accented capitals are other names.
      {{{"caff\x8a", "small\r\n"}}, "CAFF\x8a", {"small"}},
      {{{"caff\x8a", "small\r\n"}}, "caff\x90", {}},
  };
  // The folder cases hold names that differ only in case, so the scratch directory must lie on a
  // case-sensitive file system.
  for (const DiskKind kind : {DiskKind::Folder, DiskKind::Memory}) {
    for (const Case& c : cases) {
      ScratchDirectory dir;
      const auto files = storeOn(kind, dir, c.files);
      const std::string where = kindName(kind) + ", " + c.probed;
      std::size_t length = 0;
      // Each line is stored with CR and LF, hence the 2: {"mixed"} gives 7. A case without lines
      // gives 0, the length of the newly created file.
      for (const std::string& line : c.lines) length += line.size() + 2;
      EXPECT_EQ(files->probeLength(c.probed), static_cast<std::int32_t>(length)) << where;
      files->closeFile();
      // The probe has to come first: where no name matches, openLines finds only the file that the
      // probe has just created.
      EXPECT_EQ(readAllLines(*files, c.probed), c.lines) << where;
      // Stable: asked again, the same file.
      EXPECT_EQ(files->probeLength(c.probed), static_cast<std::int32_t>(length)) << where;
      files->closeFile();
      if (kind == DiskKind::Folder) {
        const auto count = std::distance(std::filesystem::directory_iterator(dir.path()),
                                         std::filesystem::directory_iterator());
        // A match must leave the count as it was; no match adds exactly one. For "caff\x90" beside
        // "caff\x8a" that makes two.
        EXPECT_EQ(static_cast<std::size_t>(count), c.files.size() + (c.lines.empty() ? 1 : 0))
            << where << ": a file was created beside the one found";
      }
    }
  }
}

// A file longer than the caller takes is refused before it is read, as memory would refuse it.
TEST(FileStoreTest, AFileLongerThanTakenIsRefusedUnread) {
  for (const DiskKind kind : {DiskKind::Folder, DiskKind::Memory}) {
    ScratchDirectory dir;
    const auto files = storeOn(kind, dir, {{"T", "12345"}});
    // The limit is inclusive: five bytes are refused with a limit of 4 and read with a limit of 5.
    EXPECT_THROW(files->readText("T", 4), std::bad_alloc) << kindName(kind);
    EXPECT_EQ(files->readText("T", 5), "12345") << kindName(kind);
  }
}

// On a disk in memory the probe's empty file is the run's own: it is found by the next probe and
// read as empty, and nothing is written anywhere.
TEST(FileStoreTest, MemoryDiskProbeCreatesTheEmptyFileInMemoryOnly) {
  FileStore files(memoryDisk({{"00", "testo\r\n"}}));
  EXPECT_EQ(files.probeLength("BRUCOLOR.XAM"), 0);
  files.closeFile();
  EXPECT_TRUE(readAllLines(files, "BRUCOLOR.XAM").empty());
  EXPECT_TRUE(readAllLines(files, "brucolor.xam").empty()) << "found by its letters as any other";
  EXPECT_EQ(files.probeLength("brucolor.xam"), 0);
  files.closeFile();
  EXPECT_EQ(readAllLines(files, "00"), std::vector<std::string>{"testo"});
  // Opening for lines creates nothing here either, and the next check shows that names are refused
  // as on a folder.
  EXPECT_EQ(errorCodeOf([&] { files.openLines("A1"); }), ErrorCode::FileNotFound);
  EXPECT_EQ(errorCodeOf([&] { files.probeLength("../A1"); }), ErrorCode::BadFileName);
  // A bare name is looked up in the working directory, where a file written by mistake under that
  // name would turn up.
  EXPECT_FALSE(std::filesystem::exists("BRUCOLOR.XAM"));
  EXPECT_FALSE(std::filesystem::exists("brucolor.xam"));
}

}  // namespace
}  // namespace brugnafo
