// Fuzzes the key decoder: any bytes a terminal may send give well-formed keys and never a stuck
// state.
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Each input is decoded whole, one byte at a time and in chunks of 1 to 7 bytes; all three must
// give the same keys, since a read() may split the input anywhere. Then:
// - every key is one non-zero character, or a 0 character and a scan code;
// - Esc, the key that ends the program in the menu, comes at most once per Esc byte sent;
// - after flush() nothing is held, and a plain letter typed next comes out as itself, so no
//   input leaves the reader waiting for bytes that never come;
// - flushing part-way (as the lone-Esc delay does) still gives well-formed keys.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backends/terminal/KeyDecoder.h"

namespace {

using brugnafo::KeyDecoder;
using brugnafo::KeyQueue;

// The strings xterm's terminfo entry lists for cursor and function keys, as the host adds them.
void addTerminalStrings(KeyDecoder& decoder) {
  namespace Scan = brugnafo::ScanCode;
  const std::pair<const char*, unsigned char> strings[] = {
      {"\x1bOA", Scan::Up},      {"\x1bOB", Scan::Down},      {"\x1bOH", Scan::Home},
      {"\x1bOF", Scan::End},     {"\x1bOD", Scan::Left},      {"\x1bOC", Scan::Right},
      {"\x1b[5~", Scan::PageUp}, {"\x1b[6~", Scan::PageDown}, {"\x1b[2~", Scan::Insert},
      {"\x1b[3~", Scan::Delete}, {"\x1bOP", Scan::F1},        {"\x1b[15~", Scan::F1 + 4},
      {"\x1b[24~", Scan::F12},
  };
  for (const auto& [bytes, scanCode] : strings) decoder.addSequence(bytes, scanCode);
}

KeyQueue decodeInChunks(std::string_view bytes, std::size_t chunkPattern) {
  KeyDecoder decoder;
  addTerminalStrings(decoder);
  KeyQueue keys;
  std::size_t chunk = 0;
  for (std::size_t i = 0; i < bytes.size(); i += chunk) {
    chunk = chunkPattern == 0 ? bytes.size() : 1 + (i * chunkPattern + i / 3) % 7;
    if (chunkPattern == 1) chunk = 1;
    decoder.feed(bytes.substr(i, chunk), keys);
  }
  decoder.flush(keys);
  if (decoder.incomplete()) std::abort();
  KeyQueue next;
  decoder.feed("q", next);
  if (next != KeyQueue{"q"} || decoder.incomplete()) std::abort();
  return keys;
}

void checkWellFormed(const KeyQueue& keys, std::size_t escBytes) {
  std::size_t escKeys = 0;
  for (const auto& key : keys) {
    const bool character = key.size() == 1 && key[0] != '\0';
    const bool extended = key.size() == 2 && key[0] == '\0';
    if (!character && !extended) std::abort();
    if (key == "\x1b") ++escKeys;
  }
  if (escKeys > escBytes) std::abort();
}

// Feeds the input with a flush after every byte that leaves something held, as a slow link
// with gaps longer than the lone-Esc delay would.
void checkFlushedEverywhere(std::string_view bytes, std::size_t escBytes) {
  KeyDecoder decoder;
  addTerminalStrings(decoder);
  KeyQueue keys;
  for (char c : bytes) {
    decoder.feed(std::string_view(&c, 1), keys);
    if (decoder.incomplete()) decoder.flush(keys);
    if (decoder.incomplete()) std::abort();
  }
  checkWellFormed(keys, escBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t escBytes = 0;
  for (char c : bytes) escBytes += c == '\x1b';

  const KeyQueue whole = decodeInChunks(bytes, 0);
  if (decodeInChunks(bytes, 1) != whole) std::abort();
  if (decodeInChunks(bytes, 5) != whole) std::abort();
  checkWellFormed(whole, escBytes);
  checkFlushedEverywhere(bytes, escBytes);
  return 0;
}
