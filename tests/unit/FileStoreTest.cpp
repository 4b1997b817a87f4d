// The file store: the creating probe, the line rule, the longest line and refused names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "platform/FileStore.h"
#include "platform/PlatformError.h"
#include "tests/support/ErrorCodeOf.h"
#include "tests/support/ProgramFixture.h"

namespace brugnafo {
namespace {

using testing::ScratchDirectory;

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
  FileStore files(dir.path().string());
  EXPECT_EQ(files.probeLength("NOTHERE"), 0);
  files.closeFile();
  EXPECT_TRUE(dir.exists("NOTHERE"));
  EXPECT_EQ(files.probeLength("NOTHERE"), 0);
  files.closeFile();

  dir.write("SOME", "12345");
  EXPECT_EQ(files.probeLength("SOME"), 5);
  files.closeFile();
  dir.write("CTRLZ", "\x1a");
  EXPECT_EQ(files.probeLength("CTRLZ"), 1);
  files.closeFile();
  EXPECT_TRUE(readAllLines(files, "CTRLZ").empty());
}

// Runs `check` as an unprivileged user (in a child process when the tests run as root, since
// root writes through every permission) and returns its exit code.
int runUnprivileged(const std::filesystem::path& dir, const std::function<int()>& check) {
  if (geteuid() != 0) return check();
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (chown(dir.c_str(), kNobody, kNobody) != 0) _exit(90);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (chown(entry.path().c_str(), kNobody, kNobody) != 0) _exit(91);
    }
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(92);
    _exit(check());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(FileStoreTest, ReadOnlyFileIsProbedToo) {
  ScratchDirectory dir;
  dir.write("LOCKED", "abc\r\n");
  const int result = runUnprivileged(dir.path(), [&] {
    chmod((dir.path() / "LOCKED").c_str(), 0444);
    FileStore files(dir.path().string());
    const int length = files.probeLength("LOCKED");
    files.closeFile();
    return length == 5 ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
}

TEST(FileStoreTest, ProbeInWriteProtectedDirectoryFailsWithPermissionDenied) {
  ScratchDirectory dir;
  dir.write("THERE", "x");
  const int result = runUnprivileged(dir.path(), [&] {
    chmod(dir.path().c_str(), 0555);
    FileStore files(dir.path().string());
    if (files.probeLength("THERE") != 1) return 1;
    files.closeFile();
    return errorCodeOf([&] { files.probeLength("MISSING"); }) == ErrorCode::PermissionDenied ? 0
                                                                                             : 2;
  });
  EXPECT_EQ(result, 0);
}

TEST(FileStoreTest, LineRule) {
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
  FileStore files(dir.path().string());
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "CASE" + std::to_string(n++);
    dir.write(name, c.bytes);
    EXPECT_EQ(readAllLines(files, name), c.lines) << "bytes of case " << name;
  }
}

TEST(FileStoreTest, LinesAcrossTheReadBufferAreWhole) {
  ScratchDirectory dir;
  std::string bytes;
  for (int i = 0; i < 60000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  dir.write("BIG", bytes);
  FileStore files(dir.path().string());
  const auto lines = readAllLines(files, "BIG");
  ASSERT_EQ(lines.size(), 60000u);
  EXPECT_EQ(lines[12345], "line 12345");
  EXPECT_EQ(lines.back(), "line 59999");
}

TEST(FileStoreTest, LineOf32766IsReadAnd32767EndsWithAnError) {
  ScratchDirectory dir;
  dir.write("LONGOK", std::string(32766, 'x') + "\r\nnext");
  dir.write("TOOLONG", std::string(32767, 'x'));
  FileStore files(dir.path().string());
  const auto lines = readAllLines(files, "LONGOK");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 32766u);
  files.openLines("TOOLONG");
  EXPECT_EQ(errorCodeOf([&] { files.readLine(); }), ErrorCode::OutOfStringSpace);
  files.closeFile();
}

TEST(FileStoreTest, RefusedNamesAndNonFilesEndWithTheirErrors) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir.path() / "FOLDER");
  FileStore files(dir.path().string());
  EXPECT_EQ(errorCodeOf([&] { files.probeLength("../ESCAPE"); }), ErrorCode::BadFileName);
  EXPECT_EQ(errorCodeOf([&] { files.probeLength(""); }), ErrorCode::BadFileName);
  EXPECT_EQ(errorCodeOf([&] { files.probeLength(std::string(300, 'N')); }), ErrorCode::BadFileName);
  EXPECT_EQ(errorCodeOf([&] { files.probeLength("FOLDER"); }), ErrorCode::PathFileAccessError);
  EXPECT_EQ(errorCodeOf([&] { files.openLines("GONE"); }), ErrorCode::FileNotFound);
  EXPECT_FALSE(dir.exists("GONE"));
  ASSERT_EQ(mkfifo((dir.path() / "PIPE").c_str(), 0600), 0);
  EXPECT_EQ(errorCodeOf([&] { files.probeLength("PIPE"); }), ErrorCode::PathFileAccessError);
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "ESCAPE"));
}

// Holes in sparse files read as NULs: the lines are those of the same bytes with a short NUL run.
TEST(FileStoreTest, HolesInSparseFilesReadAsDroppedNuls) {
  ScratchDirectory dir;
  auto sparse = [&](const std::string& name, const std::string& head, const std::string& tail) {
    const int fd = ::open((dir.path() / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    constexpr off_t kHole = 256 << 20;
    ASSERT_EQ(::lseek(fd, kHole, SEEK_CUR), static_cast<off_t>(head.size()) + kHole);
    if (tail.empty()) {
      ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(head.size()) + kHole), 0);
    } else {
      ASSERT_EQ(::write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    }
    ::close(fd);
  };
  struct Case {
    std::string head, tail;
  } cases[] = {{"a\r\n", "b\r\n"}, {"a\r\n", ""}, {"a\r", "\nb"}, {"x", "y\r\n"}};
  FileStore files(dir.path().string());
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "SPARSE" + std::to_string(n++);
    sparse(name, c.head, c.tail);
    dir.write("PLAIN", c.head + std::string(5000, '\0') + c.tail);
    EXPECT_EQ(readAllLines(files, name), readAllLines(files, "PLAIN")) << name;
  }
}

TEST(FileStoreTest, CloseWithNothingOpenDoesNothing) {
  ScratchDirectory dir;
  FileStore files(dir.path().string());
  files.closeFile();
  files.closeFile();
  EXPECT_TRUE(files.atEnd());
}

}  // namespace
}  // namespace brugnafo
