// Key decoding: a byte-at-a-time state machine over escape sequences and UTF-8, with key tables.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/terminal/KeyDecoder.h"

#include <array>

#include "platform/Cp437.h"
#include "platform/Utf8.h"

namespace brugnafo {
namespace {

constexpr std::size_t kMaxSequence = 32;  // longer sequences are swallowed without being kept
constexpr unsigned char kShiftTab = 15;
constexpr unsigned char kCtrlAt = 3;  // what the PC gives for NUL (Ctrl-@, Ctrl-2)

struct FinalKey {
  char final;
  unsigned char scanCode;
};

// CSI and SS3 sequences that end in a letter, with any parameters: CSI 1;5A is Ctrl-Up.
constexpr std::array<FinalKey, 15> kLetterKeys = {{
    {'A', ScanCode::Up},
    {'B', ScanCode::Down},
    {'C', ScanCode::Right},
    {'D', ScanCode::Left},
    {'H', ScanCode::Home},
    {'F', ScanCode::End},
    {'P', ScanCode::F1},
    {'Q', ScanCode::F1 + 1},
    {'R', ScanCode::F1 + 2},
    {'S', ScanCode::F1 + 3},
    {'Z', kShiftTab},
    {'a', ScanCode::Up},  // rxvt: CSI a-d with Shift, SS3 a-d with Ctrl
    {'b', ScanCode::Down},
    {'c', ScanCode::Right},
    {'d', ScanCode::Left},
}};

struct NumberKey {
  int number;
  unsigned char scanCode;
};

// CSI n ~ (and rxvt's CSI n $, n ^, n @ with Shift, Ctrl, both).
constexpr std::array<NumberKey, 20> kNumberKeys = {{
    {1, ScanCode::Home},    {2, ScanCode::Insert},   {3, ScanCode::Delete},  {4, ScanCode::End},
    {5, ScanCode::PageUp},  {6, ScanCode::PageDown}, {7, ScanCode::Home},    {8, ScanCode::End},
    {11, ScanCode::F1},     {12, ScanCode::F1 + 1},  {13, ScanCode::F1 + 2}, {14, ScanCode::F1 + 3},
    {15, ScanCode::F1 + 4}, {17, ScanCode::F1 + 5},  {18, ScanCode::F1 + 6}, {19, ScanCode::F1 + 7},
    {20, ScanCode::F1 + 8}, {21, ScanCode::F1 + 9},  {23, ScanCode::F11},    {24, ScanCode::F12},
}};

// Alt with a key other than a letter or digit, as the PC's keyboard codes them.
constexpr std::array<FinalKey, 15> kAltOtherKeys = {{
    {'-', 130},
    {'=', 131},
    {'[', 26},
    {']', 27},
    {';', 39},
    {'\'', 40},
    {'`', 41},
    {'\\', 43},
    {',', 51},
    {'.', 52},
    {'/', 53},
    {'\r', 28},    // Alt-Enter
    {'\x7f', 14},  // Alt-Backspace
    {'\b', 14},
    {'\t', 165},  // Alt-Tab
}};

template <typename Table, typename Key>
unsigned char lookUp(const Table& table, Key key) {
  for (const auto& entry : table) {
    if (entry.final == key) return entry.scanCode;
  }
  return ScanCode::Unknown;
}

unsigned char numberKey(int number) {
  for (const auto& entry : kNumberKeys) {
    if (entry.number == number) return entry.scanCode;
  }
  return ScanCode::Unknown;
}

// The PC's scan code for Alt with the key that types `ch` (0 for none).
unsigned char altScanCode(std::uint8_t ch) {
  static constexpr std::array<std::string_view, 3> kLetterRows = {"qwertyuiop", "asdfghjkl",
                                                                  "zxcvbnm"};
  static constexpr std::array<unsigned char, 3> kRowStarts = {16, 30, 44};
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<std::uint8_t>(ch - 'A' + 'a');
  for (std::size_t row = 0; row < kLetterRows.size(); ++row) {
    const auto at = kLetterRows[row].find(static_cast<char>(ch));
    if (at != std::string_view::npos) return static_cast<unsigned char>(kRowStarts[row] + at);
  }
  if (ch >= '1' && ch <= '9') return static_cast<unsigned char>(120 + (ch - '1'));
  if (ch == '0') return 129;
  return lookUp(kAltOtherKeys, static_cast<char>(ch));
}

bool isParameterByte(std::uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool isIntermediateByte(std::uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool isFinalByte(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
bool isStringIntroducer(std::uint8_t b) {
  return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X';
}

}  // namespace

bool KeyDecoder::addSequence(std::string_view bytes, unsigned char scanCode) {
  if (bytes.size() < 2 || bytes.size() > kMaxSequence || bytes[0] != '\x1b') return false;
  terminalSequences_[std::string(bytes)] = scanCode;
  return true;
}

void KeyDecoder::feed(std::string_view bytes, KeyQueue& keys) {
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // A byte handed back is taken by the state it leads to: Ground and Escape take every byte.
    if (!step(byte, keys)) step(byte, keys);
  }
}

void KeyDecoder::flush(KeyQueue& keys) {
  switch (state_) {
    case State::Ground:
      return;
    case State::Utf8:
      if (altCharacter_) keys.push_back(extendedKey(ScanCode::Unknown));
      break;
    case State::Escape:
      keys.emplace_back("\x1b");
      break;
    case State::EscapeEscape:
      keys.emplace_back("\x1b");
      keys.emplace_back("\x1b");
      break;
    case State::ControlSequence:
    case State::String:
      // Only the introducer came: that was Alt with "[", "O", "P" and so on.
      keys.push_back(extendedKey(sequence_.size() == 2
                                     ? altScanCode(static_cast<std::uint8_t>(sequence_[1]))
                                     : ScanCode::Unknown));
      break;
    case State::LinuxFunction:
    case State::Mouse:
    case State::StringEscape:
      keys.push_back(extendedKey(ScanCode::Unknown));
      break;
  }
  state_ = State::Ground;
  sequence_.clear();
}

bool KeyDecoder::step(std::uint8_t byte, KeyQueue& keys) {
  switch (state_) {
    case State::Ground:
      return stepGround(byte, keys);
    case State::Utf8:
      return stepUtf8(byte, keys);
    case State::Escape:
      return stepEscape(byte, keys);
    case State::EscapeEscape:
      return stepEscapeEscape(byte, keys);
    case State::ControlSequence:
      return stepControlSequence(byte, keys);
    case State::LinuxFunction:
      return stepLinuxFunction(byte, keys);
    case State::Mouse:
      return stepMouse(keys);
    case State::String:
      return stepString(byte, keys);
    case State::StringEscape:
      return stepStringEscape(byte, keys);
  }
  return true;
}

bool KeyDecoder::stepGround(std::uint8_t byte, KeyQueue& keys) {
  if (byte == 0x1B) {
    sequence_.assign(1, '\x1b');
    overlong_ = false;
    state_ = State::Escape;
  } else if (byte == 0x7F) {
    keys.emplace_back("\b");
  } else if (byte == 0) {
    keys.push_back(extendedKey(kCtrlAt));
  } else if (byte < 0x80) {
    keys.emplace_back(1, static_cast<char>(byte));
  } else if (utf8LengthFromLead(byte) > 1) {
    startUtf8(byte, false);
  }
  return true;  // stray continuation bytes and impossible lead bytes are dropped
}

void KeyDecoder::startUtf8(std::uint8_t lead, bool afterEscape) {
  utf8_.assign(1, static_cast<char>(lead));
  altCharacter_ = afterEscape;
  state_ = State::Utf8;
}

bool KeyDecoder::stepUtf8(std::uint8_t byte, KeyQueue& keys) {
  if ((byte & 0xC0) != 0x80) {
    // Cut short: the character is dropped and the byte starts afresh.
    if (altCharacter_) keys.push_back(extendedKey(ScanCode::Unknown));
    state_ = State::Ground;
    return false;
  }
  utf8_.push_back(static_cast<char>(byte));
  if (utf8_.size() < utf8LengthFromLead(static_cast<std::uint8_t>(utf8_[0]))) return true;
  state_ = State::Ground;
  if (altCharacter_) {
    keys.push_back(extendedKey(ScanCode::Unknown));
    return true;
  }
  const Utf8Char c = decodeUtf8(utf8_, 0);
  if (c.length == 0) return true;
  // The glyphs CP437 shows for control codes (the arrow at 27 among them) are typed only by
  // pasting them; as keys they would be those control codes, so they are dropped.
  if (const auto cp437 = cp437FromCodePoint(c.codePoint); cp437 && *cp437 >= 32) {
    keys.emplace_back(1, static_cast<char>(*cp437));
  }
  return true;
}

bool KeyDecoder::stepEscape(std::uint8_t byte, KeyQueue& keys) {
  if (byte == '[' || byte == 'O') {
    startSequence(byte);
  } else if (isStringIntroducer(byte)) {
    append(byte);
    state_ = State::String;
  } else if (byte == 0x1B) {
    state_ = State::EscapeEscape;
  } else if (byte >= 0x80) {
    // Alt with a character outside ASCII: one extended key once the character is read.
    if (utf8LengthFromLead(byte) > 1) {
      startUtf8(byte, true);
    } else {
      finish(keys, ScanCode::Unknown);
    }
  } else {
    append(byte);
    finish(keys, completedScanCode());
  }
  return true;
}

bool KeyDecoder::stepEscapeEscape(std::uint8_t byte, KeyQueue& keys) {
  if (byte == '[' || byte == 'O') {
    // Alt with a cursor or function key: the key itself, modifiers being ignored.
    sequence_.assign(1, '\x1b');
    startSequence(byte);
    return true;
  }
  keys.emplace_back("\x1b");
  sequence_.assign(1, '\x1b');
  state_ = State::Escape;
  return false;
}

void KeyDecoder::startSequence(std::uint8_t introducer) {
  append(introducer);
  introducer_ = introducer;
  state_ = State::ControlSequence;
}

bool KeyDecoder::stepControlSequence(std::uint8_t byte, KeyQueue& keys) {
  const bool csi = introducer_ == '[';
  if (csi && byte == '[' && sequence_.size() == 2) {
    append(byte);
    state_ = State::LinuxFunction;
  } else if (isParameterByte(byte)) {
    append(byte);
  } else if (isIntermediateByte(byte)) {
    // rxvt ends Shift with Home, End, Insert and so on in "$": CSI 7$ is Shift-Home.
    const bool rxvtShift = csi && byte == '$' && !overlong_ && sequence_.size() > 2 &&
                           sequence_.find_first_not_of("0123456789", 2) == std::string::npos;
    append(byte);
    if (rxvtShift) finish(keys, completedScanCode());
  } else if (isFinalByte(byte)) {
    append(byte);
    if (csi && byte == 'M' && sequence_.size() == 3) {
      state_ = State::Mouse;  // X10 mouse report: three raw bytes follow
      mouseBytesLeft_ = 3;
    } else {
      finish(keys, completedScanCode());
    }
  } else {
    // A control byte or a byte outside ASCII cuts the sequence short; it counts on its own.
    finish(keys, ScanCode::Unknown);
    return false;
  }
  return true;
}

bool KeyDecoder::stepLinuxFunction(std::uint8_t byte, KeyQueue& keys) {
  if (byte < 0x20 || byte > 0x7E) {
    finish(keys, ScanCode::Unknown);
    return false;
  }
  append(byte);
  finish(keys, completedScanCode());
  return true;
}

bool KeyDecoder::stepMouse(KeyQueue& keys) {
  if (--mouseBytesLeft_ == 0) finish(keys, ScanCode::Unknown);
  return true;
}

bool KeyDecoder::stepString(std::uint8_t byte, KeyQueue& keys) {
  if (byte == 0x07 || byte == 0x18 || byte == 0x1A) {  // BEL ends it; CAN and SUB cancel it
    finish(keys, ScanCode::Unknown);
  } else if (byte == 0x1B) {
    state_ = State::StringEscape;
  } else {
    append(byte);
  }
  return true;
}

bool KeyDecoder::stepStringEscape(std::uint8_t byte, KeyQueue& keys) {
  if (byte == '\\') {
    finish(keys, ScanCode::Unknown);
    return true;
  }
  // Esc not followed by "\" ends the string and begins a new sequence.
  finish(keys, ScanCode::Unknown);
  sequence_.assign(1, '\x1b');
  overlong_ = false;
  state_ = State::Escape;
  return false;
}

void KeyDecoder::append(std::uint8_t byte) {
  if (sequence_.size() < kMaxSequence) {
    sequence_.push_back(static_cast<char>(byte));
  } else {
    overlong_ = true;
  }
}

void KeyDecoder::finish(KeyQueue& keys, unsigned char scanCode) {
  keys.push_back(extendedKey(scanCode));
  state_ = State::Ground;
  sequence_.clear();
  overlong_ = false;
}

// The scan code of the sequence in sequence_, which has just ended.
unsigned char KeyDecoder::completedScanCode() const {
  if (overlong_) return ScanCode::Unknown;
  if (const auto it = terminalSequences_.find(sequence_); it != terminalSequences_.end()) {
    return it->second;
  }
  const auto last = static_cast<std::uint8_t>(sequence_.back());
  switch (state_) {
    case State::Escape:
      return altScanCode(last);
    case State::ControlSequence:
      return controlSequenceScanCode();
    case State::LinuxFunction:
      return last >= 'A' && last <= 'E' ? static_cast<unsigned char>(ScanCode::F1 + (last - 'A'))
                                        : ScanCode::Unknown;
    default:
      return ScanCode::Unknown;
  }
}

unsigned char KeyDecoder::controlSequenceScanCode() const {
  std::string_view body(sequence_);
  body.remove_prefix(2);  // Esc and the introducer
  const char final = body.back();
  body.remove_suffix(1);
  if (!body.empty() && body.find_first_of("<=>?") == 0) return ScanCode::Unknown;  // private
  for (char c : body) {
    if (isIntermediateByte(static_cast<std::uint8_t>(c))) return ScanCode::Unknown;
  }
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (introducer_ != '[') return ScanCode::Unknown;
    int number = 0;
    std::size_t digits = 0;
    for (; digits < body.size() && body[digits] >= '0' && body[digits] <= '9'; ++digits) {
      if (digits == 4) return ScanCode::Unknown;
      number = number * 10 + (body[digits] - '0');
    }
    return digits == 0 ? ScanCode::Unknown : numberKey(number);
  }
  return lookUp(kLetterKeys, final);
}

}  // namespace brugnafo
