// Terminal checks and terminfo capabilities, read once when the terminal is opened.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/terminal/TerminalSetup.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

#include "backends/terminal/KeyDecoder.h"
#include "platform/KeyText.h"

// term.h defines a macro for every capability name; it comes last and only here.
#include <term.h>

namespace brugnafo {
namespace {

// Decides whether the terminal can show the screen and gathers its terminfo capabilities.
// readTerminalCapabilities first checks both descriptors, then has loadEntry call setupterm; the
// tigetstr, tigetflag and tigetnum lookups read the entry that setupterm made current, so none may
// run before it. A refusal sets the error text and returns nothing, while missing optional
// capabilities fall back to a default, stay empty or are skipped.
struct KeyCapability {
  const char* name;
  unsigned char scanCode;
};

// The terminal's own strings for the keys the program acts on by their scan code. Every other
// key matters only as one key, which the decoder's tables of the common sequences make of it.
constexpr std::array<KeyCapability, 4> kKeyCapabilities = {{
    {"kcuu1", ScanCode::Up},
    {"kcud1", ScanCode::Down},
    {"khome", ScanCode::Home},
    {"kend", ScanCode::End},
}};

// A string capability, or nothing when the entry lacks it.
std::optional<std::string> stringCapability(const char* name) {
  char* value = tigetstr(name);
  // tigetstr returns null for an absent capability and -1 for a name that is not a string
  // capability, so both must be ruled out before *value is read.
  if (value == nullptr || value == reinterpret_cast<char*>(-1) || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
}

bool flagCapability(const char* name) {
  // A name that is not a boolean gives -1, which a plain truth test would take as set.
  return tigetflag(name) > 0;
}

// Entries may define RGB as a flag, a number or a string, and each lookup answers only for its own
// type, so all three are tried.
bool hasDirectColour() {
  if (flagCapability("RGB") || flagCapability("Tc")) return true;
  const int number = tigetnum("RGB");
  if (number > 0) return true;
  return stringCapability("RGB").has_value();
}

bool loadEntry(const std::string& term, int outputFd, std::string& error) {
  if (term.empty()) {
    error = "TERM is not set: cannot tell what the terminal can do";
    return false;
  }
  if (term == "dumb" || term == "unknown") {
    error = "terminal type '" + term + "' cannot place the cursor";
    return false;
  }
  int status = 0;
  // With a status pointer setupterm returns on failure; given null it would print a message and
  // end the process.
  if (setupterm(term.c_str(), outputFd, &status) != 0 || status != 1) {
    error = "terminal type '" + term + "' is unknown to terminfo";
    return false;
  }
  const auto cup = stringCapability("cup");
  // hc marks a hardcopy terminal and gn a generic entry.
  if (flagCapability("hc") || flagCapability("gn") || !cup) {
    error = "terminal type '" + term + "' cannot place the cursor";
    return false;
  }
  // The screen is drawn with ANSI (ECMA-48) sequences, which a VT52-like terminal would print.
  if (cup->rfind("\x1b[", 0) != 0) {
    error = "terminal type '" + term + "' does not take ANSI cursor sequences";
    return false;
  }
  return true;
}

}  // namespace

ColourMode chooseColourMode(std::string_view colorterm, int colours, bool directColour) noexcept {
  if (colorterm == "truecolor" || colorterm == "24bit" || directColour || colours >= (1 << 24)) {
    return ColourMode::TrueColour;
  }
  // A count of 256 still gives Ansi16, and the negative number tigetnum returns for a missing
  // count ends in Ansi8.
  return colours >= 16 ? ColourMode::Ansi16 : ColourMode::Ansi8;
}

double escDelayFromText(const char* text, double fallback) noexcept {
  if (text == nullptr || *text == '\0') return fallback;
  constexpr long kLongest = 10000;  // ten seconds: anything longer is surely a mistake
  long milliseconds = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return fallback;
    milliseconds = milliseconds * 10 + (*p - '0');
    // Checked after each digit, so the value never exceeds 10000 * 10 + 9 = 100009 and a long run
    // of digits cannot overflow. "25" passes and gives 0.025 seconds.
    if (milliseconds > kLongest) return fallback;
  }
  return static_cast<double>(milliseconds) / 1000.0;
}

std::optional<TerminalCapabilities> readTerminalCapabilities(int inputFd, int outputFd,
                                                             std::string& error) {
  if (!isatty(inputFd) || !isatty(outputFd)) {
    error = "needs a terminal: standard input and output must both be a terminal";
    return std::nullopt;
  }
  const char* term = std::getenv("TERM");
  if (!loadEntry(term ? term : "", outputFd, error)) return std::nullopt;

  TerminalCapabilities caps;
  const char* colorterm = std::getenv("COLORTERM");
  caps.colourMode =
      chooseColourMode(colorterm ? colorterm : "", tigetnum("colors"), hasDirectColour());
  caps.hideCursor = stringCapability("civis").value_or("\x1b[?25l");
  caps.showCursor = stringCapability("cnorm").value_or("\x1b[?25h");
  caps.backColourErase = flagCapability("bce");
  // Only this exact string counts; an absent ech is an empty optional, which compares unequal.
  caps.eraseCharacters = stringCapability("ech") == std::string("\x1b[%p1%dX");
  // Only a pair is of use: entered without a way out, the user's screen would stay hidden.
  auto smcup = stringCapability("smcup");
  auto rmcup = stringCapability("rmcup");
  if (smcup && rmcup) {
    caps.enterAltScreen = *smcup;
    caps.leaveAltScreen = *rmcup;
  }
  caps.loneEscDelay = escDelayFromText(std::getenv("ESCDELAY"), KeyDecoder::kLoneEscDelay);
  for (const KeyCapability& key : kKeyCapabilities) {
    if (auto bytes = stringCapability(key.name)) caps.keyStrings.emplace_back(*bytes, key.scanCode);
  }
  return caps;
}

}  // namespace brugnafo
