// Pseudo-terminal harness: starting the program, pumping its output into libvterm, typing keys.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/e2e/PtyTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/Cp437.h"
#include "tests/support/DosColours.h"

// Runs a program on the slave side of a pseudo-terminal and plays the terminal at the master side,
// on one thread. Output moves only when a wait calls pump(), which reads the master and hands the
// bytes to feed(), and from there to the record and the libvterm screen that the row and cell
// readers look at. Typing goes the other way: libvterm encodes a key and calls sendToProgram(),
// which writes it to the master and counts its bytes. waitIdle() compares that count with what
// /proc reports as read. start() must come before typing or waiting, and waitExit() is what
// collects the wait status.
extern char** environ;

namespace brugnafo::e2e {
namespace {

// A steady clock, so that a change of the system time can neither shorten nor stretch a deadline.
double secondsNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The bytes the process has taken in through read calls so far (rchar in /proc/PID/io).
std::optional<unsigned long long> bytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  unsigned long long value = 0;
  // The file holds lines such as "rchar: 5009", taken as pairs of name and number. When it cannot
  // be opened the loop never runs and the result is empty.
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return std::nullopt;
}

// Whether the process sleeps in poll or ppoll with no timeout, from /proc/PID/syscall: the
// call's number, then its arguments in hex.
bool waitsWithoutTimeout(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string fds, count, timeout;
  if (!(file >> number >> fds >> count >> timeout)) return false;  // "running", or gone
  // The third argument is the timeout for both calls, but of different kinds: poll takes an int of
  // milliseconds, ppoll a pointer. Cast to int, 0xffffffff becomes -1, which is negative and so
  // means no timeout.
  const unsigned long long value = std::stoull(timeout, nullptr, 16);
  if (number == SYS_ppoll) return value == 0;  // no timespec: wait for ever
  if (number == SYS_poll) return static_cast<int>(value) < 0;
  return false;
}

// The name of an environment entry NAME=VALUE.
std::string_view nameOf(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

// The environment for the program: ours, with the terminal variables replaced, the options'
// entries in place of ours of the same name, and sound off unless the options turn it on.
std::vector<std::string> programEnvironment(const TerminalOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const auto name = nameOf(entry);
    if (name == "TERM" || name == "COLORTERM" || name == "LINES" || name == "COLUMNS" ||
        name == "BRUGNAFO_SOUND" || name == "ESCDELAY") {
      continue;
    }
    const bool given =
        std::any_of(options.environment.begin(), options.environment.end(),
                    [name](const std::string& extra) { return nameOf(extra) == name; });
    if (!given) env.emplace_back(entry);
  }
  if (!options.term.empty()) env.push_back("TERM=" + options.term);
  if (!options.colorterm.empty()) env.push_back("COLORTERM=" + options.colorterm);
  bool soundSet = false;  // a test that sets BRUGNAFO_SOUND itself has it as it says
  for (const std::string& extra : options.environment) {
    env.push_back(extra);
    soundSet = soundSet || extra.rfind("BRUGNAFO_SOUND=", 0) == 0;
  }
  if (!soundSet) env.emplace_back("BRUGNAFO_SOUND=off");
  return env;
}

}  // namespace

bool showsDosColour(const VTermColor& colour, int dos) {
  // The terminal's default colour matches no DOS colour, even if its RGB value happens to be
  // equal: the program must have set the colour itself.
  if ((colour.type & VTERM_COLOR_DEFAULT_MASK) != 0) return false;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx == testing::kAnsiOfDos[dos];
  return testing::isVgaColour(colour.rgb.red, colour.rgb.green, colour.rgb.blue, dos);
}

PtyTerminal::PtyTerminal(TerminalOptions options) : options_(std::move(options)) {
  vt_ = vterm_new(options_.rows, options_.columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtyTerminal::sendToProgram, this);
  screen_ = vterm_obtain_screen(vt_);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &PtyTerminal::onTermProp;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // As xterm: smcup and rmcup switch screens (unless the options keep one screen).
  vterm_screen_enable_altscreen(screen_, options_.altScreen ? 1 : 0);
  // Bold shows bright, as on xterm and the Linux console.
  vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
  vterm_screen_reset(screen_, 1);
}

PtyTerminal::~PtyTerminal() {
  // Once `status_` is set the process has been reaped and its id may belong to another one, so it
  // must not be signalled. Otherwise waitpid() after the kill leaves no zombie.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vt_);
}

void PtyTerminal::start(const std::string& program, const std::filesystem::path& directory,
                        const std::vector<std::string>& arguments) {
  int slave = -1;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options_.rows);
  size.ws_col = static_cast<unsigned short>(options_.columns);
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // The strings and pointer arrays are built before fork(), so that the child has little left to
  // do but system calls. `envp` and `argv` point into `env`, `program` and `arguments`, which must
  // stay unchanged until execve().
  const std::vector<std::string> env = programEnvironment(options_);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string dir = directory.string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(master_);
    // login_tty() starts a session, makes the slave its controlling terminal and puts it on
    // descriptors 0 to 2. The other branch does the same without claiming the terminal.
    const bool attached =
        options_.controllingTerminal
            ? login_tty(slave) == 0
            : setsid() >= 0 && dup2(slave, 0) == 0 && dup2(slave, 1) == 1 && dup2(slave, 2) == 2;
    // _exit() skips the exit handlers and stdio buffers copied from the test process. A status of
    // 126 means the set-up failed, 127 that the program could not be executed.
    if (!attached || chdir(dir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // With the parent's copy closed, reading the master fails once the program's side is closed,
  // instead of waiting for more.
  close(slave);
  // Programs started later must not inherit the master, or hangUp() would close only one of
  // several copies and nothing would be hung up.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
}

int PtyTerminal::openSlave() const {
  const char* name = ptsname(master_);
  return name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

void PtyTerminal::pressKey(VTermKey key) {
  vterm_keyboard_key(vt_, key, VTERM_MOD_NONE);
}

void PtyTerminal::typeText(std::string_view utf8) {
  // Only ASCII and two-byte UTF-8 are needed here.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto b = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp = b;
    if (b >= 0xC0 && i + 1 < utf8.size()) {
      // For "é", bytes C3 A9, this gives (0x03 << 6) | 0x29 = 0xE9.
      cp = ((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    }
    vterm_keyboard_unichar(vt_, cp, VTERM_MOD_NONE);
  }
}

void PtyTerminal::typeBytes(std::string_view bytes) {
  sendToProgram(bytes.data(), bytes.size(), this);
}

void PtyTerminal::sendToProgram(const char* bytes, std::size_t length, void* self) {
  auto* terminal = static_cast<PtyTerminal*>(self);
  // Bytes are counted, not keys, because waitIdle() compares with a byte count: one arrow key is
  // usually three bytes.
  terminal->typedSinceIdle_ += length;
  // A write may take only part of the bytes, so the rest is tried again. Any error but an
  // interruption drops what is left.
  while (length > 0) {
    const ssize_t n = ::write(terminal->master_, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

int PtyTerminal::onTermProp(VTermProp prop, VTermValue* value, void* self) {
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    static_cast<PtyTerminal*>(self)->cursorVisible_ = value->boolean != 0;
  }
  if (prop == VTERM_PROP_ALTSCREEN) {
    static_cast<PtyTerminal*>(self)->altScreen_ = value->boolean != 0;
  }
  return 1;
}

void PtyTerminal::showShellOutput(std::string_view bytes) {
  // Goes to the emulator alone: outputSize() and outputSince() cover only what the program wrote.
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

namespace {

// The switches to the alternate screen and back (DEC private modes 47, 1047 and 1049).
constexpr std::string_view kScreenSwitches[] = {"\x1b[?1049h", "\x1b[?1049l", "\x1b[?1047h",
                                                "\x1b[?1047l", "\x1b[?47h",   "\x1b[?47l"};

// `bytes` without the screen switches; a tail that may begin one is left in `bytes`.
std::string withoutScreenSwitches(std::string& bytes) {
  std::string shown;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes[at] != '\x1b') {
      shown += bytes[at++];
      continue;
    }
    const std::string_view rest = std::string_view(bytes).substr(at);
    bool dropped = false;
    bool maybe = false;
    for (std::string_view sequence : kScreenSwitches) {
      if (rest.substr(0, sequence.size()) == sequence) {
        at += sequence.size();
        dropped = true;
        break;
      }
      if (rest.size() < sequence.size() && sequence.substr(0, rest.size()) == rest) maybe = true;
    }
    if (dropped) continue;
    if (maybe) break;
    shown += bytes[at++];
  }
  bytes.erase(0, at);
  return shown;
}

}  // namespace

void PtyTerminal::feed(const char* bytes, std::size_t length) {
  output_.append(bytes, length);
  if (options_.altScreen) {
    vterm_input_write(vt_, bytes, length);
    return;
  }
  heldBack_.append(bytes, length);
  const std::string shown = withoutScreenSwitches(heldBack_);
  vterm_input_write(vt_, shown.data(), shown.size());
}

// Reads what the program has written, waiting up to `timeoutSeconds` for the first byte.
bool PtyTerminal::pump(double timeoutSeconds) {
  // After hangUp() there is nothing to poll; the short sleep keeps waitFor() and waitExit() from
  // spinning.
  if (master_ < 0) {
    usleep(static_cast<useconds_t>(std::min(timeoutSeconds, 0.01) * 1e6));
    return false;
  }
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeoutSeconds * 1000)) <= 0) return false;
  char buffer[65536];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) {
    // EIO: the program's side is closed. Avoid a spin while waiting for its status.
    if (timeoutSeconds > 0) usleep(static_cast<useconds_t>(std::min(timeoutSeconds, 0.01) * 1e6));
    return false;
  }
  feed(buffer, static_cast<std::size_t>(n));
  return true;
}

bool PtyTerminal::waitFor(const std::function<bool()>& condition, double timeoutSeconds) {
  const double deadline = secondsNow() + timeoutSeconds;
  for (;;) {
    if (condition()) return true;
    const double left = deadline - secondsNow();
    if (left <= 0) return false;
    // Slices of at most 10 ms, so that a condition which depends on /proc and not on output is
    // checked again soon.
    pump(std::min(left, 0.01));
  }
}

bool PtyTerminal::waitIdle(double timeoutSeconds) {
  // All typed bytes have been read when the count of bytes read has grown by as many since the
  // last idle moment (file reads only add to it), and none waits in the terminal's input queue.
  // Reading them is not enough: the program is idle once it sleeps with no timeout as well.
  const auto idle = [this] {
    if (pid_ <= 0 || status_ || master_ < 0) return false;
    const auto read = bytesRead(pid_);
    if (!read || *read < readAtIdle_ + typedSinceIdle_) return false;
    const int slave = ::open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return false;
    int waiting = -1;
    const bool drained = ioctl(slave, FIONREAD, &waiting) == 0 && waiting == 0;
    close(slave);
    if (!drained || !waitsWithoutTimeout(pid_)) return false;
    readAtIdle_ = *read;
    typedSinceIdle_ = 0;
    return true;
  };
  if (!waitFor(idle, timeoutSeconds)) return false;
  // What the program wrote before it went to sleep may still wait in the terminal: take it all,
  // so the screen is the one it left.
  while (pump(0)) {
  }
  return true;
}

bool PtyTerminal::waitForText(int row, int column, std::string_view text, double timeoutSeconds) {
  return waitFor(
      [&] {
        // compare() works in bytes, while `column` counts cells. The text before it is rebuilt to
        // get the offset: after two glyphs of three bytes, column 3 starts at byte 6.
        const std::string shown = rowText(row);
        std::string prefix;
        for (int c = 1; c < column; ++c) prefix += textAt(row, c, 1);
        return shown.compare(prefix.size(), text.size(), text) == 0;
      },
      timeoutSeconds);
}

ShownCell PtyTerminal::cell(int row, int column) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  ShownCell shown;
  // A cell never written to holds 0; shown as a space, it keeps the later columns in place.
  shown.glyph = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  shown.foreground = c.fg;
  shown.background = c.bg;
  shown.blink = c.attrs.blink != 0;
  shown.bold = c.attrs.bold != 0;
  return shown;
}

std::string PtyTerminal::textAt(int row, int column, int length) const {
  std::string text;
  for (int c = column; c < column + length && c <= options_.columns; ++c) {
    appendUtf8(text, cell(row, c).glyph);
  }
  return text;
}

std::string PtyTerminal::rowText(int row) const {
  return textAt(row, 1, options_.columns);
}

std::vector<std::string> PtyTerminal::screenText() const {
  std::vector<std::string> rows;
  for (int r = 1; r <= options_.rows; ++r) rows.push_back(rowText(r));
  return rows;
}

void PtyTerminal::resize(int rows, int columns) {
  options_.rows = rows;
  options_.columns = columns;
  // The emulator takes the new size before the program is told, so a redraw lands on a screen that
  // already fits.
  vterm_set_size(vt_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the foreground group
}

void PtyTerminal::sendSignal(int signal) {
  kill(pid_, signal);
}

void PtyTerminal::hangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

std::optional<int> PtyTerminal::waitExit(double timeoutSeconds) {
  const double deadline = secondsNow() + timeoutSeconds;
  while (!status_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    const double left = deadline - secondsNow();
    if (left <= 0) return std::nullopt;
    // Output must be read while waiting: a program blocked on a full terminal buffer would never
    // end.
    pump(std::min(left, 0.02));
  }
  // Output written just before the end may still be queued, so it is read until nothing comes,
  // without waiting. The value returned is the raw wait status: exit code 3 is 768.
  while (pump(0)) {
  }
  return status_;
}

termios PtyTerminal::settings() const {
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

int PtyTerminal::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int PtyTerminal::cursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

bool PtyTerminal::scrollRegionIsReset() {
  // Puts the cursor in column 1 of `row`, sends one movement and returns the row it ends on. The
  // bytes go straight to the emulator and are not recorded as program output.
  const auto probe = [this](int row, const char* move) {
    const std::string bytes = "\x1b[" + std::to_string(row) + ";1H" + move;
    vterm_input_write(vt_, bytes.data(), bytes.size());
    return cursorRow();
  };
  // The last row is left out, since a line feed there scrolls even with no region set; for the
  // same reason the upward pass starts at row 2. With a region ending at row 20, a line feed on
  // row 20 stays there instead of reaching 21.
  for (int row = 1; row < options_.rows; ++row) {
    if (probe(row, "\n") != row + 1) return false;  // a region ending at `row` would scroll
  }
  for (int row = 2; row <= options_.rows; ++row) {
    if (probe(row, "\x1bM") != row - 1) return false;  // one starting at `row` would too
  }
  return true;
}

}  // namespace brugnafo::e2e
