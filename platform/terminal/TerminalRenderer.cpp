// Frame rendering: scroll replay, cell diff, cursor moves and SGR in as few bytes as possible.
#include "platform/terminal/TerminalRenderer.h"

#include <algorithm>
#include <string_view>

#include "platform/Cp437.h"
#include "platform/VgaPalette.h"

namespace brugnafo {
namespace {

constexpr std::array<int, 8> kAnsiIndex = {0, 4, 2, 6, 1, 5, 3, 7};  // DOS colour -> ANSI

// About the bytes of a shift's replay and of a cursor move, to weigh a replay against a rewrite.
constexpr int kScrollCost = 20;
constexpr int kMoveCost = 6;
constexpr int kLongestGap = 3;  // unchanged cells rewritten instead of a cursor move

void appendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

std::string csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) appendNumber(s, n);
  s.push_back(final);
  return s;
}

std::string cursorPosition(int row, int column) {
  std::string s = "\x1b[";
  if (row != 1 || column != 1) appendNumber(s, row);
  if (column != 1) {
    s.push_back(';');
    appendNumber(s, column);
  }
  s.push_back('H');
  return s;
}

void addParameter(std::string& params, std::string_view p) {
  if (!params.empty()) params.push_back(';');
  params += p;
}

void addParameter(std::string& params, int p) {
  addParameter(params, std::to_string(p));
}

void addRgb(std::string& params, int selector, int dosColour) {
  const Rgb& c = kVgaPalette[dosColour];
  addParameter(params, std::to_string(selector) + ";2;" + std::to_string(c.red) + ';' +
                           std::to_string(c.green) + ';' + std::to_string(c.blue));
}

int utf8Length(std::uint8_t glyph) {
  std::string s;
  appendUtf8Glyph(s, glyph);
  return static_cast<int>(s.size());
}

}  // namespace

std::string TerminalRenderer::render(const ScreenModel& screen) {
  std::string out;
  if (drawn_) {
    replayShifts(screen, out);
  } else {
    startOver(out);
  }
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    for (int column = 1; column <= ScreenModel::Columns; ++column) {
      const ShownCell& shown = shown_[row - 1][column - 1];
      if (!shown.known || !(shown.cell == screen.at(row, column))) {
        writeCell(screen, row, column, out);
      }
    }
  }
  if (regionSet_) {
    out += "\x1b[r";  // resetting the region also moves the cursor, so its place is unknown
    regionSet_ = false;
    cursorRow_ = 0;
  }
  return out;
}

void TerminalRenderer::startOver(std::string& out) {
  out += "\x1b[r\x1b[0m\x1b[H\x1b[2J";
  for (auto& row : shown_) row.fill(ShownCell{});
  pen_.reset();
  cursorRow_ = 1;
  cursorColumn_ = 1;
  drawn_ = true;
}

void TerminalRenderer::replayShifts(const ScreenModel& screen, std::string& out) {
  const auto& shifts = screen.pendingShifts();
  for (std::size_t i = 0; i < shifts.size();) {
    std::size_t j = i;
    while (j < shifts.size() && shifts[j] == shifts[i]) ++j;
    replayShift(shifts[i], static_cast<int>(j - i), screen, out);
    i = j;
  }
}

// Repeats `count` equal shifts with the scrolling region when that leaves fewer cells to write.
void TerminalRenderer::replayShift(const RowShift& shift, int count, const ScreenModel& screen,
                                   std::string& out) {
  if (shift.top < 1 || shift.bottom > ScreenModel::Rows || shift.top >= shift.bottom) return;
  Shown shifted = shown_;
  for (int k = 0; k < count; ++k) {
    if (shift.up) {
      for (int r = shift.top; r < shift.bottom; ++r) shifted[r - 1] = shifted[r];
      shifted[shift.bottom - 1].fill(ShownCell{});
    } else {
      for (int r = shift.bottom; r > shift.top; --r) shifted[r - 1] = shifted[r - 2];
      shifted[shift.top - 1].fill(ShownCell{});
    }
  }
  // Roughly the bytes still to write: each differing cell, and a cursor move per run of them.
  const auto bytesToWrite = [&](const Shown& shown) {
    int n = 0;
    for (int r = shift.top; r <= shift.bottom; ++r) {
      bool inRun = false;
      for (int c = 1; c <= ScreenModel::Columns; ++c) {
        const ShownCell& s = shown[r - 1][c - 1];
        const bool differs = !s.known || !(s.cell == screen.at(r, c));
        if (differs) n += inRun ? 1 : 1 + kMoveCost;
        inRun = differs;
      }
    }
    return n;
  };
  if (bytesToWrite(shifted) + kScrollCost >= bytesToWrite(shown_)) return;

  out += "\x1b[" + std::to_string(shift.top) + ';' + std::to_string(shift.bottom) + 'r';
  if (shift.up) {
    out += cursorPosition(shift.bottom, 1);
    out.append(static_cast<std::size_t>(count), '\n');
  } else {
    out += cursorPosition(shift.top, 1);
    for (int k = 0; k < count; ++k) out += "\x1bM";
  }
  // The region stays set while the frame's cells are written, so the freed row is written from
  // where the shift left the cursor; it is reset at the end of the frame.
  regionSet_ = true;
  cursorRow_ = shift.up ? shift.bottom : shift.top;
  cursorColumn_ = 1;
  shown_ = shifted;
}

void TerminalRenderer::writeCell(const ScreenModel& screen, int row, int column, std::string& out) {
  const Cell cell = screen.at(row, column);
  moveTo(screen, row, column, out);
  setPen(cell.attr, out);
  appendUtf8Glyph(out, cell.glyph);
  shown_[row - 1][column - 1] = ShownCell{cell, true};
  if (column < ScreenModel::Columns) {
    cursorColumn_ = column + 1;
  } else {
    cursorRow_ = 0;  // terminals differ in where the cursor waits after the last column
  }
}

void TerminalRenderer::moveTo(const ScreenModel& screen, int row, int column, std::string& out) {
  const bool known = cursorRow_ != 0;
  if (known && cursorRow_ == row && cursorColumn_ == column) return;
  if (known && cursorRow_ == row && rewriteGap(screen, row, column, out)) return;

  std::string best = cursorPosition(row, column);
  const auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (known) {
    if (row == cursorRow_ && column > cursorColumn_) consider(csi(column - cursorColumn_, 'C'));
    if (row == cursorRow_ && column < cursorColumn_) consider(csi(cursorColumn_ - column, 'D'));
    if (row == cursorRow_) consider("\r" + (column > 1 ? csi(column - 1, 'C') : ""));
    // Vertical moves relative to the cursor stop at, or scroll, the margins of a scroll region,
    // so while one is set only absolute moves go up or down.
    if (!regionSet_) {
      if (row > cursorRow_ && column == 1) {
        // Line feeds stay inside the screen: the terminal has 25 rows or more.
        consider("\r" + std::string(static_cast<std::size_t>(row - cursorRow_), '\n'));
      }
      if (column == cursorColumn_ && row > cursorRow_) consider(csi(row - cursorRow_, 'B'));
      if (column == cursorColumn_ && row < cursorRow_) consider(csi(cursorRow_ - row, 'A'));
    }
  }
  out += best;
  cursorRow_ = row;
  cursorColumn_ = column;
}

// Moves right over a few unchanged cells by writing them again, when that is shorter.
bool TerminalRenderer::rewriteGap(const ScreenModel& screen, int row, int column,
                                  std::string& out) {
  const int gap = column - cursorColumn_;
  if (gap <= 0 || gap > kLongestGap || !pen_) return false;
  int bytes = 0;
  for (int c = cursorColumn_; c < column; ++c) {
    const ShownCell& s = shown_[row - 1][c - 1];
    if (!s.known || s.cell.attr != *pen_) return false;
    bytes += utf8Length(s.cell.glyph);
  }
  if (bytes > static_cast<int>(csi(gap, 'C').size())) return false;
  for (int c = cursorColumn_; c < column; ++c) appendUtf8Glyph(out, screen.at(row, c).glyph);
  cursorColumn_ = column;
  return true;
}

void TerminalRenderer::setPen(std::uint8_t attr, std::string& out) {
  if (pen_ && *pen_ == attr) return;
  const bool all = !pen_;
  const std::uint8_t old = pen_.value_or(0);
  const int fg = attrForeground(attr);
  const int bg = attrBackground(attr);
  const bool fgChanged = all || fg != attrForeground(old);
  const bool bgChanged = all || bg != attrBackground(old);
  std::string params;
  if (all) params = "0";
  switch (mode_) {
    case ColourMode::TrueColour:
      if (fgChanged) addRgb(params, 38, fg);
      if (bgChanged) addRgb(params, 48, bg);
      break;
    case ColourMode::Ansi16:
      if (fgChanged) addParameter(params, (fg < 8 ? 30 : 90) + kAnsiIndex[fg & 7]);
      if (bgChanged) addParameter(params, 40 + kAnsiIndex[bg]);
      break;
    case ColourMode::Ansi8: {
      const bool bright = fg >= 8;
      if (all ? bright : bright != (attrForeground(old) >= 8)) {
        addParameter(params, bright ? 1 : 22);
      }
      // The colour goes again with every change of brightness: some terminals brighten the
      // colour when bold is set and keep it bright after bold is reset.
      if (all || fg != attrForeground(old)) {
        addParameter(params, 30 + kAnsiIndex[fg & 7]);
      }
      if (bgChanged) addParameter(params, 40 + kAnsiIndex[bg]);
      break;
    }
  }
  const bool blink = attrBlink(attr);
  if (all ? blink : blink != attrBlink(old)) addParameter(params, blink ? 5 : 25);
  out += "\x1b[" + params + 'm';
  pen_ = attr;
}

}  // namespace brugnafo
