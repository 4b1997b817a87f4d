// End-to-end harness: a program in a pseudo-terminal whose output drives a libvterm screen.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/ScratchDirectory.h"

namespace brugnafo::e2e {

using testing::ScratchDirectory;

struct TerminalOptions {
  int rows = 25;
  int columns = 80;
  std::string term = "xterm-256color";  // empty: TERM unset
  std::string colorterm;                // empty: COLORTERM unset
  // More NAME=value entries (ESCDELAY is unset otherwise; BRUGNAFO_SOUND=off unless set here).
  std::vector<std::string> environment;
  // false: the program runs in a session of its own, with the terminal only on its standard
  // input, output and error, so closing the terminal sends it no SIGHUP.
  bool controllingTerminal = true;
  // false: the emulator keeps one screen and ignores the switches to the alternate screen and
  // back altogether (no cursor saved or restored by them), as GNU screen does by default
  // (altscreen off).
  bool altScreen = true;
};

// One cell as the emulator shows it.
struct ShownCell {
  char32_t glyph = U' ';
  VTermColor foreground{};
  VTermColor background{};
  bool blink = false;
  bool bold = false;
};

// Whether `colour` is how a terminal shows DOS colour `dos` (0-15): its VGA value as 24-bit
// colour, or the ANSI palette entry of that colour (DOS 1 blue is ANSI 4, DOS 9 is ANSI 12).
bool showsDosColour(const VTermColor& colour, int dos);

// The pseudo-terminal's master side, read into a libvterm screen of the same size. Keys are
// typed through libvterm's keyboard, so they arrive as a terminal sends them. Every wait is
// bounded by a timeout; none measures speed.
class PtyTerminal {
 public:
  explicit PtyTerminal(TerminalOptions options = {});
  ~PtyTerminal();  // kills the program if it still runs
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Starts `program` with `arguments` in `directory`, on the pseudo-terminal's slave side
  // (standard input, output and error), as its controlling terminal unless the options say not.
  void start(const std::string& program, const std::filesystem::path& directory,
             const std::vector<std::string>& arguments = {});

  void pressKey(VTermKey key);
  // Opens the program's side of the pseudo-terminal once more (not as a controlling terminal),
  // for a test to act on it as the system would; -1 on failure. The caller closes it.
  int openSlave() const;
  void typeText(std::string_view utf8);
  void typeBytes(std::string_view bytes);

  // Reads output until `condition` holds; false if `timeoutSeconds` pass first.
  bool waitFor(const std::function<bool()>& condition, double timeoutSeconds = 10);
  // Waits until row `row` (1-based) shows `text` from `column` on.
  bool waitForText(int row, int column, std::string_view text, double timeoutSeconds = 10);

  // The glyphs of row `row` (1-based) as UTF-8, every column included.
  std::string rowText(int row) const;
  // Columns `column` to `column` + length - 1 of row `row` as UTF-8.
  std::string textAt(int row, int column, int length) const;
  ShownCell cell(int row, int column) const;
  std::vector<std::string> screenText() const;

  // Resizes the pseudo-terminal (the program gets SIGWINCH) and the emulator.
  void resize(int rows, int columns);
  void sendSignal(int signal);
  // Closes the master side, as a terminal window that is closed: the program is hung up on.
  void hangUp();

  // Reads output until the program has read every byte typed so far and sleeps waiting for
  // input with no timeout (no tone, no held Esc): it has acted on every key and waits for the
  // next. False if `timeoutSeconds` pass first. Reads the program's state in /proc.
  bool waitIdle(double timeoutSeconds = 10);

  // Reads output until the program ends; its wait status, or nothing after the timeout.
  std::optional<int> waitExit(double timeoutSeconds = 10);

  // The pseudo-terminal's settings as the program left them (read through the master).
  termios settings() const;
  bool cursorVisible() const { return cursorVisible_; }
  // Whether the emulator shows its alternate screen.
  bool onAltScreen() const { return altScreen_; }
  // Shows `bytes` on the emulator as output written before the program started (a shell's).
  void showShellOutput(std::string_view bytes);
  // The cursor, 1-based.
  int cursorRow() const;
  int cursorColumn() const;
  // Probes the emulator with line feeds and reverse indexes from every row: true when no
  // scrolling region is left set. Moves the emulator's cursor; use once the program has ended.
  bool scrollRegionIsReset();

  // The program's process id (-1 before start()).
  pid_t pid() const { return pid_; }

  // Bytes the program has written so far.
  std::size_t outputSize() const { return output_.size(); }
  std::string outputSince(std::size_t offset) const { return output_.substr(offset); }

 private:
  bool pump(double timeoutSeconds);
  void feed(const char* bytes, std::size_t length);
  static void sendToProgram(const char* bytes, std::size_t length, void* self);
  static int onTermProp(VTermProp prop, VTermValue* value, void* self);

  TerminalOptions options_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  // Bytes typed since the program was last seen idle, and how much it had read by then.
  std::size_t typedSinceIdle_ = 0;
  unsigned long long readAtIdle_ = 0;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  std::string output_;
  std::string heldBack_;  // output that may begin a screen switch, kept until it is told apart
};

}  // namespace brugnafo::e2e
