// Running out of memory gives error 7's report: child processes with a used-up address space.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "backends/disk/FolderDisk.h"
#include "editions/Editions.h"
#include "platform/FileStore.h"
#include "platform/PlatformError.h"
#include "tests/support/Golden.h"
#include "tests/support/ProgramFixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define BRUGNAFO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRUGNAFO_UNDER_ASAN 1
#endif
#endif

namespace brugnafo {
namespace {

using testing::ReaderFixture;
using testing::rowBytes;

// Limits the address space to what is in use now and a little more, then takes every block that
// malloc still gives, large to small; the blocks are chained through their first word.
void* useUpMemory() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  const rlim_t inUse = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  struct rlimit limit {};
  ::getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = inUse + (16 << 20);
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(90);
  void* chain = nullptr;
  for (std::size_t size : {1u << 20, 1u << 16, 1u << 12, 1u << 8, 32u}) {
    while (void* block = std::malloc(size)) {
      *static_cast<void**>(block) = chain;
      chain = block;
    }
  }
  return chain;
}

// Runs `body` in a child process; its exit status (0 when every check in it held).
int inChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(OutOfMemoryTest, ReaderShowsTheReportOfError7AndEnds) {
#ifdef BRUGNAFO_UNDER_ASAN
  GTEST_SKIP() << "the sanitizer's allocator ends the process instead of failing an allocation";
#endif
  const Edition* editions[] = {&issue8Edition(), &issue10Edition()};
  for (const Edition* edition : editions) {
    const int result = inChild([edition] {
      ReaderFixture reader{*edition};
      reader.disk.write("00", "riga\r\n");
      reader.host.type(" ", 1);
      reader.host.type("x", 2);
      useUpMemory();
      const int status = reader.run();
      if (status != 1) return 10 + status;
      const ScreenModel& screen = reader.screen();
      for (int row = 1; row < 25; ++row) {
        if (rowBytes(screen, row, 1, 24) == "Out of memory in startUp" &&
            rowBytes(screen, row + 1, 1, 31) == "Hit any key to return to system") {
          return reader.host.keyWaitScreens().size() == 1 ? 0 : 3;
        }
      }
      std::fprintf(stderr, "%s", testing::screenGlyphs(screen).c_str());
      return 2;
    });
    EXPECT_EQ(result, 0) << edition->name;
  }
}

// A text is read whole: one too large for the memory left ends with error 7's report, before
// anything of it is shown.
TEST(OutOfMemoryTest, TextTooLargeForMemoryEndsWithTheReportOfError7) {
#ifdef BRUGNAFO_UNDER_ASAN
  GTEST_SKIP() << "the sanitizer's allocator ends the process instead of failing an allocation";
#endif
  constexpr std::size_t kText = 48u << 20;
  std::string text;
  for (std::size_t n = 0; text.size() < kText; ++n) text += "riga " + std::to_string(n) + "\r\n";
  const int result = inChild([&] {
    ReaderFixture reader{issue10Edition()};
    reader.disk.write("00", text);
    std::string().swap(text);
    reader.host.type(" ", 1);
    reader.host.type("x", 2);
    // Room for the reader and its report, not for the text.
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    struct rlimit limit {};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (24u << 20);
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return 90;
    const int status = reader.run();
    if (status != 1) return 10 + status;
    const ScreenModel& screen = reader.screen();
    bool report = false;
    for (int row = 1; row < 25; ++row) {
      report = report || (rowBytes(screen, row, 1, 25) == "Out of memory in viewText" &&
                          rowBytes(screen, row + 1, 1, 31) == "Hit any key to return to system");
    }
    if (!report) {
      std::fprintf(stderr, "%s", testing::screenGlyphs(screen).c_str());
      return 2;
    }
    return reader.host.keyWaitScreens().size() == 2 ? 0 : 3;
  });
  EXPECT_EQ(result, 0) << "2: no report, 3: another key wait, 10 + n: status n";
}

// A text longer than the line table can index (a sparse file of 5 GiB) gets the same report at
// once, before any of it is read.
TEST(OutOfMemoryTest, TextBeyondWhatTheTableIndexesEndsWithTheReportUnread) {
  ReaderFixture reader{issue10Edition()};
  reader.disk.write("00", "");
  std::filesystem::resize_file(reader.disk.path() / "00", 5ull << 30);
  reader.host.type(" ", 1);
  reader.host.type("x", 2);
  EXPECT_EQ(reader.run(), 1);
  const ScreenModel& screen = reader.screen();
  bool report = false;
  for (int row = 1; row < 25; ++row) {
    report = report || (rowBytes(screen, row, 1, 25) == "Out of memory in viewText" &&
                        rowBytes(screen, row + 1, 1, 31) == "Hit any key to return to system");
  }
  EXPECT_TRUE(report) << testing::screenGlyphs(screen);
}

TEST(OutOfMemoryTest, ALongLineThatFindsNoMemoryEndsWithError7InReadLine) {
#ifdef BRUGNAFO_UNDER_ASAN
  GTEST_SKIP() << "the sanitizer's allocator ends the process instead of failing an allocation";
#endif
  testing::ScratchDirectory dir;
  dir.write("T", std::string(30000, 'x') + "\r\nfine\r\n");
  const int result = inChild([&] {
    FileStore files(folderDisk(dir.path().string()));
    files.openLines("T");
    // A little is left: enough for the report, not for the line.
    void* chain = useUpMemory();
    for (int i = 0; i < 64 && chain != nullptr; ++i) {
      void* next = *static_cast<void**>(chain);
      std::free(chain);
      chain = next;
    }
    try {
      files.readLine();
    } catch (const PlatformError& e) {
      return e.code() == ErrorCode::OutOfMemory && e.where() == "readLine" &&
                     std::string(e.what()) == "Out of memory"
                 ? 0
                 : 2;
    } catch (...) {
      return 3;
    }
    return 4;
  });
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace brugnafo
