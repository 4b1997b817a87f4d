// Terminal size query and the too-small notice.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/terminal/TerminalSize.h"

#include <sys/ioctl.h>

#include <algorithm>

#include "platform/ScreenModel.h"

namespace brugnafo {

TerminalSize querySize(int fd) noexcept {
  winsize ws{};
  // A terminal can answer successfully with zero columns or rows, which counts as not telling.
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    return {ScreenModel::Columns, ScreenModel::Rows};
  }
  return {ws.ws_col, ws.ws_row};
}

bool fitsScreen(TerminalSize size) noexcept {
  return size.columns >= ScreenModel::Columns && size.rows >= ScreenModel::Rows;
}

std::string sizeNoticeText(TerminalSize size) {
  return "BRUGNAFO: allarga il terminale ad almeno 80x25 (ora " + std::to_string(size.columns) +
         "x" + std::to_string(size.rows) + ")";
}

std::string sizeNoticeFrame(TerminalSize size) {
  // Attributes are reset before the clear, so the erased cells don't take a leftover background
  // colour.
  return "\x1b[r\x1b[0m\x1b[H\x1b[2J" + sizeNoticeText(size);
}

int rowBelowSizeNotice(TerminalSize size) noexcept {
  // The notice is plain ASCII, so its bytes equal its columns.
  const int length = static_cast<int>(sizeNoticeText(size).size());
  // Keeps the division below from dividing by zero.
  const int columns = std::max(size.columns, 1);
  // Rounds up to whole rows, then steps one below: at 40x20 the 58 characters wrap onto 2 rows,
  // giving row 3.
  return (length + columns - 1) / columns + 1;
}

}  // namespace brugnafo
