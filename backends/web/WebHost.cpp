// The browser's console host: waits suspend through Asyncify, so the program never busy-waits.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/web/WebHost.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "backends/palette/VgaPalette.h"
#include "backends/web/WebBridge.h"
#include "platform/Cp437.h"

namespace brugnafo {
namespace {

KeyText keyFromCode(int code) {
  if (code >= 256) return extendedKey(static_cast<unsigned char>(code - 256));
  return KeyText(1, static_cast<char>(code));
}

const std::uint8_t* cellBytes(const ScreenModel& screen) {
  static_assert(sizeof(Cell) == 2);
  return &screen.at(1, 1).glyph;
}

}  // namespace

std::string screenRowsText(const ScreenModel& screen) {
  std::string text;
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    int last = ScreenModel::Columns;
    while (last > 0 && (screen.at(row, last).glyph == ' ' || screen.at(row, last).glyph == 0))
      --last;
    for (int column = 1; column <= last; ++column)
      appendUtf8Glyph(text, screen.at(row, column).glyph);
    text += '\n';
  }
  return text;
}

WebHost::WebHost() {
  std::array<std::uint8_t, 48> palette{};
  for (int colour = 0; colour < 16; ++colour) {
    palette[3 * colour] = kVgaPalette[colour].red;
    palette[3 * colour + 1] = kVgaPalette[colour].green;
    palette[3 * colour + 2] = kVgaPalette[colour].blue;
  }
  std::array<std::uint32_t, 256> codePoints{};
  for (int byte = 0; byte < 256; ++byte)
    codePoints[byte] = cp437Glyph(static_cast<std::uint8_t>(byte));
  brugnafo_web_set_tables(palette.data(), codePoints.data());
}

double WebHost::now() {
  return emscripten_get_now() / 1000.0;
}

void WebHost::collectKeys(KeyQueue& keys) {
  for (int code = brugnafo_web_take_key(); code >= 0; code = brugnafo_web_take_key()) {
    keys.push_back(keyFromCode(code));
  }
}

// The canvas redraws changed cells; it has no scrolling of its own, so the shifts go unused.
void WebHost::present(const ScreenModel& screen, std::span<const RowShift>) {
  const std::string file = currentFile_ ? cp437ToUtf8(*currentFile_) : std::string();
  const ScreenPlace place = place_ ? *place_ : ScreenPlace{};
  if (anyShown_ && file == shownFile_ && place == shownPlace_ &&
      std::memcmp(cellBytes(screen), cellBytes(shown_), 2 * 80 * 25) == 0)
    return;
  shown_ = screen;
  shownFile_ = file;
  shownPlace_ = place;
  anyShown_ = true;
  const std::string rows = screenRowsText(screen);
  brugnafo_web_present(cellBytes(screen), rows.c_str(), file.c_str(),
                       static_cast<int>(place.screen), place.entry,
                       static_cast<double>(place.topLine));
}

void WebHost::wait(double deadline, KeyQueue& keys) {
  const double milliseconds = std::isinf(deadline) ? -1 : std::max(0.0, (deadline - now()) * 1000);
  brugnafo_web_wait(milliseconds);
  if (brugnafo_web_restart_asked()) {
    restartAsked_ = true;
    return;
  }
  collectKeys(keys);
}

void WebHost::ringBell() {
  brugnafo_web_bell();
}

// The page keeps the last screen in view; there is no cursor to place below it.
void WebHost::finish(const ScreenModel& screen, std::span<const RowShift> shifts, int) noexcept {
  try {
    present(screen, shifts);
  } catch (...) {
    // Out of memory for the rows' text: the canvas keeps what it last showed.
  }
}

std::string WebHost::diskDirectory() {
  char buffer[512] = {};
  brugnafo_web_disk_directory(buffer, sizeof buffer);
  return buffer;
}

void WebHost::waitForRestart(int status) {
  brugnafo_web_wait_for_restart(status);
}

}  // namespace brugnafo
