// The files the real reader holds open, read in /proc: nothing of the disk stays open while a
// screen waits, so the disk can be unmounted meanwhile.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"

namespace brugnafo::e2e {
namespace {

namespace fs = std::filesystem;

// What the program's descriptors lead to that is the folder `folder` itself or a file in it.
std::vector<std::string> filesHeldIn(pid_t pid, const fs::path& folder) {
  std::vector<std::string> held;
  const fs::path canonicalFolder = fs::canonical(folder);
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && (target == canonicalFolder || target.parent_path() == canonicalFolder)) {
      held.push_back(target.string());
    }
  }
  return held;
}

std::string numberedLine(int n) {
  return "riga " + std::to_string(n) + " del testo";
}

std::string numberedText(int lines) {
  std::string text;
  for (int n = 1; n <= lines; ++n) text += numberedLine(n) + "\r\n";
  return text;
}

std::string padded(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

struct Case {
  const char* name;
  int lines;
};

class OpenTextFilesTest : public ::testing::TestWithParam<Case> {};

TEST_P(OpenTextFilesTest, NoTextIsOpenWhileTheViewerOrTheMenuWaits) {
  const Case& c = GetParam();
  ScratchDirectory disk;
  disk.write("00", numberedText(c.lines));
  PtyTerminal terminal;
  terminal.start(issue10().path, disk.path());
  ASSERT_TRUE(terminal.waitForText(25, issue10().promptColumn, issue10().titlePrompt));
  ASSERT_TRUE(terminal.waitIdle());
  EXPECT_EQ(filesHeldIn(terminal.pid(), disk.path()), std::vector<std::string>{})
      << "on the title screen";
  terminal.typeText("x");
  ASSERT_TRUE(terminal.waitForText(1, 1, kViewerTopLine));
  ASSERT_TRUE(terminal.waitIdle());
  EXPECT_EQ(terminal.rowText(2), padded(numberedLine(1)));
  EXPECT_EQ(filesHeldIn(terminal.pid(), disk.path()), std::vector<std::string>{})
      << "on the first page";

  // Down until the text's last line shows on row 20, in batches the key queue takes whole:
  // shown from memory, nothing opened meanwhile.
  const int downs = std::max(0, c.lines - 19);
  for (int done = 0; done < downs;) {
    for (int k = 0; k < 10 && done < downs; ++k, ++done) terminal.pressKey(VTERM_KEY_DOWN);
    ASSERT_TRUE(terminal.waitIdle()) << "after " << done << " Downs";
  }
  const std::string last = padded(numberedLine(c.lines));
  const int lastRow = c.lines >= 19 ? 20 : c.lines + 1;
  ASSERT_TRUE(terminal.waitFor([&] { return terminal.rowText(lastRow) == last; }))
      << terminal.rowText(lastRow);
  EXPECT_EQ(filesHeldIn(terminal.pid(), disk.path()), std::vector<std::string>{})
      << "at the last line";

  terminal.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
  ASSERT_TRUE(terminal.waitIdle());
  EXPECT_EQ(filesHeldIn(terminal.pid(), disk.path()), std::vector<std::string>{}) << "in the menu";
  terminal.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_TRUE(terminal.waitExit().has_value());
}

INSTANTIATE_TEST_SUITE_P(Texts, OpenTextFilesTest,
                         ::testing::Values(Case{"OneLine", 1}, Case{"TwoThousandLines", 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A small tmpfs mounted on a scratch folder for one test, unmounted (lazily, if still busy) at
// the end; mounted() is false where this process may not mount.
class ScratchMount {
 public:
  ScratchMount() {
    mounted_ =
        ::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0;
    error_ = errno;
  }
  ~ScratchMount() {
    if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool mounted() const { return mounted_; }
  std::string error() const { return std::strerror(error_); }
  const ScratchDirectory& folder() const { return folder_; }
  // Unmounts now, as umount(8) does: 0, or the errno of the refusal (EBUSY while held).
  int unmount() {
    if (::umount2(folder_.path().c_str(), 0) != 0) return errno;
    mounted_ = false;
    return 0;
  }

 private:
  ScratchDirectory folder_;
  bool mounted_ = false;
  int error_ = 0;
};

TEST(UnmountTest, TheDisksFilesystemUnmountsWhileATextIsShown) {
  ScratchMount disk;
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << disk.error();
  disk.folder().write("00", numberedText(30));
  // Started elsewhere, the disk named on the command line: a reader started in the folder
  // holds it as its working folder, which no program can help.
  ScratchDirectory elsewhere;
  PtyTerminal terminal;
  terminal.start(issue10().path, elsewhere.path(), {disk.folder().path().string()});
  ASSERT_TRUE(terminal.waitForText(25, issue10().promptColumn, issue10().titlePrompt));
  terminal.typeText("x");
  ASSERT_TRUE(terminal.waitForText(1, 1, kViewerTopLine));
  ASSERT_TRUE(terminal.waitIdle());
  EXPECT_EQ(terminal.rowText(2), padded(numberedLine(1)));
  const int refused = disk.unmount();
  EXPECT_EQ(refused, 0) << "umount refused: " << std::strerror(refused);
  // The text stays on the screen and in memory: paging on needs no disk.
  terminal.pressKey(VTERM_KEY_DOWN);
  ASSERT_TRUE(terminal.waitFor([&] { return terminal.rowText(2) == padded(numberedLine(2)); }))
      << terminal.rowText(2);
  terminal.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
  terminal.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_TRUE(terminal.waitExit().has_value());
}

}  // namespace
}  // namespace brugnafo::e2e
