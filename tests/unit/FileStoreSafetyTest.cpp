// The probe creates only in the folder, opens only regular files, probes running programs.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "backends/disk/FolderDisk.h"
#include "platform/FileStore.h"
#include "platform/PlatformError.h"
#include "tests/support/ErrorCodeOf.h"
#include "tests/support/ScratchDirectory.h"

// POSIX leaves the declaration of this variable to the program; posix_spawn needs it to hand the
// child this process's environment.
extern char** environ;

namespace brugnafo {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

using testing::errorCodeOf;

// Both links lie in the folder while their targets do not exist. The probe must answer 0, as for
// an empty file, yet make nothing: an open with O_CREAT would follow "00" and create "nologin" in
// the other directory, which the checks after the probes would notice.
TEST(FileStoreSafetyTest, DanglingLinkGivesAMissingTextAndCreatesNothing) {
  ScratchDirectory dir;
  ScratchDirectory elsewhere;
  const fs::path target = elsewhere.path() / "nologin";
  fs::create_symlink(target, dir.path() / "00");                 // absolute
  fs::create_symlink("../no-such-folder/x", dir.path() / "01");  // relative, into nothing
  FileStore files(folderDisk(dir.path().string()));
  EXPECT_EQ(files.probeLength("00"), 0);
  files.closeFile();
  EXPECT_EQ(files.probeLength("01"), 0);
  files.closeFile();
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "00"));
  EXPECT_EQ(fs::read_symlink(dir.path() / "00"), target);
}

TEST(FileStoreSafetyTest, LinkToAnExistingFileIsReadThroughAndLeftAsItWas) {
  ScratchDirectory dir;
  ScratchDirectory elsewhere;
  elsewhere.write("text", "riga\r\n");
  fs::create_symlink(elsewhere.path() / "text", dir.path() / "00");
  FileStore files(folderDisk(dir.path().string()));
  // Six bytes are the four letters plus CR and LF: the probe counts the line end, while readLine
  // leaves it out.
  EXPECT_EQ(files.probeLength("00"), 6);
  files.closeFile();
  files.openLines("00");
  EXPECT_EQ(files.readLine(), "riga");
  files.closeFile();
  EXPECT_EQ(elsewhere.read("text"), "riga\r\n");
}

// Counts the opens of `path` that inotify saw since `watch` was set.
int opensSeen(int inotify) {
  // The descriptor must be non-blocking: once the queue is drained, read fails and ends the loop,
  // where a blocking one would hang. Reading also consumes the events, so each call counts only
  // the opens since the call before.
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(inotify, buffer, sizeof buffer);
    if (got <= 0) return opens;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_OPEN) ++opens;
      // Events vary in size: a fixed header is followed by `len` bytes of name, so the step has to
      // be taken from the event itself.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

TEST(FileStoreSafetyTest, SpecialFilesAreRefusedWithoutBeingOpened) {
  ScratchDirectory dir;
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  // The link leads to the same pipe, so the one watch set on the pipe also catches an open made
  // through "00".
  fs::create_symlink(fifo, dir.path() / "00");
  fs::create_directory(dir.path() / "01");
  const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(inotify, 0);
  ASSERT_GE(::inotify_add_watch(inotify, fifo.c_str(), IN_OPEN), 0);
  FileStore files(folderDisk(dir.path().string()));
  for (const char* name : {"pipe", "00"}) {
    EXPECT_EQ(errorCodeOf([&] { files.probeLength(name); }), ErrorCode::PathFileAccessError)
        << name;
    EXPECT_EQ(errorCodeOf([&] { files.openLines(name); }), ErrorCode::PathFileAccessError) << name;
    EXPECT_EQ(errorCodeOf([&] { files.readText(name); }), ErrorCode::PathFileAccessError) << name;
  }
  EXPECT_EQ(errorCodeOf([&] { files.probeLength("01"); }), ErrorCode::PathFileAccessError);
  EXPECT_EQ(opensSeen(inotify), 0);
  // The watch itself works: an open of the pipe is seen.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // O_NONBLOCK lets a read-only open of a pipe return at once; without it the open would wait for
  // a writer that never comes.
  ASSERT_GE(reader, 0);
  ::close(reader);
  EXPECT_EQ(opensSeen(inotify), 1);
  ::close(inotify);
}

// Linux refuses to open a running program's file for writing, so a probe that asked for write
// access would fail here.
TEST(FileStoreSafetyTest, RunningProgramIsProbedReadOnly) {
  ScratchDirectory dir;
  const fs::path program = dir.path() / "00";
  fs::copy_file("/bin/sleep", program);
  // The copy must be executable to be spawned, and writable by its owner so that the later open
  // fails because the file is busy and not for lack of permission.
  fs::permissions(program, fs::perms::owner_all);
  pid_t child = 0;
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
  ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // Wait until the child runs the copy, which makes it busy for writing.
  const fs::path exe = "/proc/" + std::to_string(child) + "/exe";
  // Waits at most 2000 times 5 ms, about 10 seconds. A failed read_symlink gives an empty path
  // instead of throwing, so the loop just tries again.
  for (int i = 0; i < 2000; ++i) {
    std::error_code ignored;
    if (fs::read_symlink(exe, ignored) == program) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Proves the precondition before the probe is tried: the file really is busy. errno is checked
  // straight after, before another call can change it.
  ASSERT_EQ(::open(program.c_str(), O_RDWR), -1);
  ASSERT_EQ(errno, ETXTBSY);
  FileStore files(folderDisk(dir.path().string()));
  EXPECT_EQ(files.probeLength("00"), static_cast<std::int32_t>(fs::file_size(program)));
  files.closeFile();
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace brugnafo
