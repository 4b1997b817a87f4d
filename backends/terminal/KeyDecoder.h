// Turns the bytes a terminal sends for key presses into key texts, one byte at a time.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/KeyText.h"

namespace brugnafo {

// A pure, table-driven decoder with no clock of its own. Bytes go in through feed(); complete
// keys come out at once. Bytes that may still grow into a longer key (a lone Esc, a cut-off
// escape sequence or UTF-8 character) are held: while incomplete() is true the caller waits
// for more bytes (kLoneEscDelay, or what ESCDELAY says) and then calls flush().
//
// What comes out:
// - Up, Down, Home, End in every common form (CSI A/B/H/F, SS3 A/B/H/F, CSI 1~ 4~ 7~ 8~, with or
//   without modifier parameters, rxvt's $ ^ @ forms) become a 0 character and the scan code;
//   other known keys their DOS scan codes (modifiers are not told apart).
// - Any other escape sequence (CSI, SS3, OSC/DCS/APC/PM/SOS strings, X10 and SGR mouse reports,
//   focus reports, paste markers, device replies) is one extended key with scan code 0.
// - Esc followed at once by a character is Alt and that character, an extended key; two Escs
//   in a row are two Escs unless a CSI or SS3 sequence follows (Alt with a cursor key).
// - UTF-8 characters become their CP437 code, or nothing when CP437 has no such glyph; invalid
//   UTF-8 is dropped. DEL (127) becomes backspace (8); NUL becomes the extended key 3 as on the
//   PC; other control bytes pass as themselves.
class KeyDecoder {
 public:
  // Long enough for an arrow key split across network packets, short enough that a lone Esc
  // still acts at once to the eye.
  static constexpr double kLoneEscDelay = 0.1;  // seconds

  // Adds a terminal's own string for a key, as terminfo lists it. Only strings that begin with
  // Esc and have at least one more byte are taken; the result says whether this one was.
  bool addSequence(std::string_view bytes, unsigned char scanCode);

  // Decodes `bytes`, appending every complete key to `keys`.
  void feed(std::string_view bytes, KeyQueue& keys);

  // Whether bytes are held that further bytes could still complete.
  bool incomplete() const noexcept { return state_ != State::Ground; }

  // Ends what is held as though no byte will follow: a lone Esc becomes "\x1b", a cut-off
  // sequence one extended key, a cut-off UTF-8 character nothing.
  void flush(KeyQueue& keys);

 private:
  enum class State : std::uint8_t {
    Ground,
    Utf8,
    Escape,
    EscapeEscape,
    ControlSequence,  // CSI or SS3, by introducer_
    LinuxFunction,    // ESC [ [ and one more byte: the Linux console's F1 to F5
    Mouse,            // ESC [ M and three raw bytes
    String,           // OSC, DCS, APC, PM, SOS: up to BEL or ST
    StringEscape,
  };

  // Processes one byte; returns false when the byte must be processed again in the new state.
  bool step(std::uint8_t byte, KeyQueue& keys);
  bool stepGround(std::uint8_t byte, KeyQueue& keys);
  bool stepUtf8(std::uint8_t byte, KeyQueue& keys);
  bool stepEscape(std::uint8_t byte, KeyQueue& keys);
  bool stepEscapeEscape(std::uint8_t byte, KeyQueue& keys);
  bool stepControlSequence(std::uint8_t byte, KeyQueue& keys);
  bool stepLinuxFunction(std::uint8_t byte, KeyQueue& keys);
  bool stepMouse(KeyQueue& keys);
  bool stepString(std::uint8_t byte, KeyQueue& keys);
  bool stepStringEscape(std::uint8_t byte, KeyQueue& keys);

  void startUtf8(std::uint8_t lead, bool afterEscape);
  void startSequence(std::uint8_t introducer);
  void append(std::uint8_t byte);
  void finish(KeyQueue& keys, unsigned char scanCode);
  unsigned char completedScanCode() const;
  unsigned char controlSequenceScanCode() const;

  State state_ = State::Ground;
  std::string sequence_;  // bytes of the sequence so far, Esc first, up to kMaxSequence
  bool overlong_ = false;
  std::uint8_t introducer_ = 0;
  int mouseBytesLeft_ = 0;
  std::string utf8_;           // the bytes of the UTF-8 character being read
  bool altCharacter_ = false;  // the UTF-8 character being read followed an Esc
  std::map<std::string, unsigned char, std::less<>> terminalSequences_;
};

}  // namespace brugnafo
