// The reader in a tmux pane: reading a long text leaves nothing in the pane's history, and after
// Esc the shell's earlier output is still above the closing message.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"

namespace brugnafo::e2e {
namespace {

// A tmux server of its own (its own socket, no configuration file) with one 80x25 pane.
class TmuxPane {
 public:
  explicit TmuxPane(const std::filesystem::path& directory) {
    static int counter = 0;
    socket_ = "brugnafo-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    ok_ = run("new-session -d -x 80 -y 25 -c " + quoted(directory.string()) +
              " -e BRUGNAFO_SOUND=off -e 'PS1=$ ' /bin/sh")
              .has_value();
  }
  ~TmuxPane() { run("kill-server"); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool started() const { return ok_; }

  // Runs a tmux command on this server; its standard output, or nothing when it failed.
  std::optional<std::string> run(const std::string& command) const {
    const std::string line = "tmux -L " + socket_ + " -f /dev/null " + command + " 2>/dev/null";
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    return pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
  }

  void keys(const std::string& keys) const { run("send-keys " + keys); }

  // The pane's visible rows.
  std::vector<std::string> rows() const {
    std::vector<std::string> lines;
    const std::string text = run("capture-pane -p").value_or("");
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  // The row (1-based) of the first visible row that contains `text`, or 0.
  int rowContaining(const std::string& text) const {
    const std::vector<std::string> lines = rows();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
    }
    return 0;
  }

  // Waits until some visible row contains `text`.
  bool waitFor(const std::string& text, double seconds = 10) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (rowContaining(text) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  int historySize() const {
    return std::stoi(run("display-message -p '#{history_size}'").value_or("-1"));
  }

 private:
  static std::string quoted(const std::string& text) { return "'" + text + "'"; }

  std::string socket_;
  bool ok_ = false;
};

TEST(TmuxScrollbackTest, LongTextLeavesNoHistoryAndEarlierOutputStaysAboveTheEnd) {
  ScratchDirectory directory;
  std::string text;
  for (int n = 1; n <= 200; ++n) text += "Riga " + std::to_string(n) + " del testo lungo\r\n";
  directory.write("00", text);
  TmuxPane pane(directory.path());
  ASSERT_TRUE(pane.started()) << "tmux did not start";
  pane.keys("'echo uscita-di-prima' Enter");
  ASSERT_TRUE(pane.waitFor("uscita-di-prima"));
  pane.keys(std::string("'") + issue10().path + "' Enter");
  ASSERT_TRUE(pane.waitFor(issue10().titlePrompt)) << "no title screen";
  pane.keys("x");
  ASSERT_TRUE(pane.waitFor(kViewerTopLine));
  // 150 lines down, ten at a time (the reader keeps at most fifteen keys waiting).
  for (int line = 11; line <= 151; line += 10) {
    pane.keys("-N 10 Down");
    ASSERT_TRUE(pane.waitFor("Riga " + std::to_string(line) + " del")) << "line " << line;
  }
  EXPECT_EQ(pane.historySize(), 0) << "the band scroll filled the pane's history";
  pane.keys("End");
  ASSERT_TRUE(pane.waitFor("BRUGNAFO  [ menù"));
  pane.keys("Escape");
  const std::string quit = "Programma terminato regolarmente";  // tmux drops trailing blanks
  ASSERT_TRUE(pane.waitFor(quit));
  const int earlier = pane.rowContaining("uscita-di-prima");
  const int message = pane.rowContaining(quit);
  EXPECT_GT(earlier, 0) << "the earlier output is gone";
  EXPECT_LT(earlier, message);
  EXPECT_EQ(pane.historySize(), 0);
}

}  // namespace
}  // namespace brugnafo::e2e
