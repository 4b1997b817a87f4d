// Frame rendering: scroll replay, cell diff, cursor moves and SGR in as few bytes as possible.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/terminal/TerminalRenderer.h"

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

bool isBlank(std::uint8_t glyph) {
  return glyph == ' ' || glyph == 0;  // NUL shows as a blank too
}

// Whether the terminal's cell already shows what `want` shows.
bool looksSame(const TerminalCell& shown, const Cell& want) {
  if (!shown.known) return false;
  if (isBlank(want.glyph)) {
    return isBlank(shown.cell.glyph) &&
           attrBackground(shown.cell.attr) == attrBackground(want.attr);
  }
  return shown.cell == want;
}

// The background most blank cells of rows top..bottom have (0 when there are none).
int commonBlankBackground(const ScreenModel& screen, int top, int bottom) {
  std::array<int, 8> counts{};
  for (int r = top; r <= bottom; ++r) {
    for (int c = 1; c <= ScreenModel::Columns; ++c) {
      const Cell& cell = screen.at(r, c);
      if (isBlank(cell.glyph)) ++counts[attrBackground(cell.attr)];
    }
  }
  return static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// The colours of the first non-blank cell on `background` in rows top..bottom: a pen for erasing
// there that the glyphs drawn next can use as it is.
std::optional<std::uint8_t> textAttrOn(const ScreenModel& screen, int top, int bottom,
                                       int background) {
  for (int r = top; r <= bottom; ++r) {
    for (int c = 1; c <= ScreenModel::Columns; ++c) {
      const Cell& cell = screen.at(r, c);
      if (!isBlank(cell.glyph) && attrBackground(cell.attr) == background) return cell.attr;
    }
  }
  return std::nullopt;
}

// A frame of changes this long may be beaten by erasing the whole screen and drawing afresh.
constexpr std::size_t kWorthErasingAll = 64;

}  // namespace

std::string TerminalRenderer::render(const ScreenModel& screen, std::span<const RowShift> shifts) {
  if (!drawn_) return renderFromErased(screen);
  TerminalRenderer changed = *this;
  std::string out = changed.renderChanges(screen, shifts);
  if (backColourErase_ && out.size() > kWorthErasingAll) {
    TerminalRenderer erased = *this;
    std::string fresh = erased.renderFromErased(screen);
    if (fresh.size() < out.size()) {
      *this = erased;
      return fresh;
    }
  }
  *this = changed;
  return out;
}

std::string TerminalRenderer::linesOf(const ScreenModel& screen, int rows, int width,
                                      bool colours) const {
  const auto showsSomething = [](const Cell& cell) {
    const bool blankGlyph = isBlank(cell.glyph) || cell.glyph == 255;
    return !blankGlyph || attrBackground(cell.attr) != 0;
  };
  TerminalRenderer writer(mode_, false, false);
  std::string out;
  width = std::clamp(width, 0, ScreenModel::Columns);
  for (int row = 1; row <= std::min(rows, ScreenModel::Rows); ++row) {
    int last = width;
    while (last >= 1 && !showsSomething(screen.at(row, last))) --last;
    for (int column = 1; column <= last; ++column) {
      const Cell& cell = screen.at(row, column);
      if (colours) writer.setPen(cell.attr, out);
      appendUtf8Glyph(out, cell.glyph);
    }
    if (writer.pen_) out += "\x1b[0m";
    writer.pen_.reset();
    out += "\r\n";
  }
  return out;
}

std::string TerminalRenderer::renderChanges(const ScreenModel& screen,
                                            std::span<const RowShift> shifts) {
  std::string out;
  replayShifts(screen, shifts, out);
  drawDifferences(screen, out);
  return out;
}

std::string TerminalRenderer::renderFromErased(const ScreenModel& screen) {
  std::string out;
  eraseAll(screen, out);
  drawDifferences(screen, out);
  return out;
}

// Erases the terminal. With bce it is erased in the background most blanks have, so only the
// other cells remain to draw; without, its cells are in colours of its own and all unknown.
void TerminalRenderer::eraseAll(const ScreenModel& screen, std::string& out) {
  if (!drawn_ || regionSet()) out += "\x1b[r";
  regionTop_ = regionBottom_ = 0;
  if (!drawn_) pen_.reset();
  TerminalCell erased{};
  if (backColourErase_) {
    const int background = commonBlankBackground(screen, 1, ScreenModel::Rows);
    setBackground(background, textAttrOn(screen, 1, ScreenModel::Rows, background), out);
    erased = TerminalCell{Cell{' ', *pen_}, true};
  } else {
    out += "\x1b[0m";
    pen_.reset();
  }
  out += "\x1b[H\x1b[2J";
  for (auto& row : shown_) row.fill(erased);
  cursorRow_ = 1;
  cursorColumn_ = 1;
  drawn_ = true;
}

void TerminalRenderer::drawDifferences(const ScreenModel& screen, std::string& out) {
  for (int row = 1; row <= ScreenModel::Rows; ++row) drawRow(screen, row, out);
}

void TerminalRenderer::drawRow(const ScreenModel& screen, int row, std::string& out) {
  int column = 1;
  while (column <= ScreenModel::Columns) {
    const Cell& want = screen.at(row, column);
    if (looksSame(shown_[row - 1][column - 1], want)) {
      ++column;
    } else if (isBlank(want.glyph)) {
      column = drawBlanks(screen, row, column, out);
    } else {
      writeCell(screen, row, column, out);
      ++column;
    }
  }
}

// Draws the run of blanks on one background that starts at `column` up to its last cell that
// differs, in the fewest bytes: spaces, erase-characters, or erase to the end of the line.
// Returns the column after the cells drawn.
int TerminalRenderer::drawBlanks(const ScreenModel& screen, int row, int column, std::string& out) {
  const int background = attrBackground(screen.at(row, column).attr);
  const auto sameBlank = [&](int c) {
    const Cell& cell = screen.at(row, c);
    return isBlank(cell.glyph) && attrBackground(cell.attr) == background;
  };
  int runEnd = column;
  while (runEnd < ScreenModel::Columns && sameBlank(runEnd + 1)) ++runEnd;
  int last = runEnd;
  while (last > column && looksSame(shown_[row - 1][last - 1], screen.at(row, last))) --last;
  const int count = last - column + 1;

  // The pen for the blanks: the colours of the next glyph to draw on the same background.
  std::optional<std::uint8_t> next;
  for (int c = last + 1; c <= ScreenModel::Columns; ++c) {
    const Cell& cell = screen.at(row, c);
    if (!isBlank(cell.glyph) && !looksSame(shown_[row - 1][c - 1], cell)) {
      if (attrBackground(cell.attr) == background) next = cell.attr;
      break;
    }
  }
  moveTo(screen, row, column, out);
  setBackground(background, next, out);

  // Spaces leave the cursor after the run, where the next change often is; an erase leaves it
  // at the run's start, so it costs a move on when something right after the run differs.
  const bool changeFollows =
      last < ScreenModel::Columns && !looksSame(shown_[row - 1][last], screen.at(row, last + 1));
  enum class Way { Spaces, EraseCharacters, EraseLine } way = Way::Spaces;
  std::size_t cost = static_cast<std::size_t>(count);
  const std::size_t eraseCost =
      csi(count, 'X').size() + (changeFollows ? csi(count, 'C').size() : 0);
  if (backColourErase_ && eraseCharacters_ && eraseCost < cost) {
    way = Way::EraseCharacters;
    cost = eraseCost;
  }
  if (backColourErase_ && runEnd == ScreenModel::Columns && 3 <= cost) way = Way::EraseLine;

  const TerminalCell blank{Cell{' ', *pen_}, true};
  switch (way) {
    case Way::Spaces:
      out.append(static_cast<std::size_t>(count), ' ');
      if (last < ScreenModel::Columns) {
        cursorColumn_ = last + 1;
      } else {
        cursorRow_ = 0;  // terminals differ in where the cursor waits after the last column
      }
      break;
    case Way::EraseCharacters:
      out += csi(count, 'X');
      break;
    case Way::EraseLine:
      out += "\x1b[K";
      last = ScreenModel::Columns;
      break;
  }
  for (int c = column; c <= last; ++c) shown_[row - 1][c - 1] = blank;
  return last + 1;
}

void TerminalRenderer::replayShifts(const ScreenModel& screen, std::span<const RowShift> shifts,
                                    std::string& out) {
  for (std::size_t i = 0; i < shifts.size();) {
    std::size_t j = i;
    while (j < shifts.size() && shifts[j] == shifts[i]) ++j;
    replayShift(shifts[i], static_cast<int>(j - i), screen, out);
    i = j;
  }
}

// Repeats `count` equal shifts with the scrolling region when that leaves fewer bytes to write.
void TerminalRenderer::replayShift(const RowShift& shift, int count, const ScreenModel& screen,
                                   std::string& out) {
  if (shift.top < 1 || shift.bottom > ScreenModel::Rows || shift.top >= shift.bottom) return;
  // With bce the rows that come free are blank in the pen's background; the pen is chosen to
  // be the background most of those rows' blanks have in the screen to be shown.
  const int freedTop = shift.up ? std::max(shift.top, shift.bottom - count + 1) : shift.top;
  const int freedBottom = shift.up ? shift.bottom : std::min(shift.bottom, shift.top + count - 1);
  const int freedBackground = commonBlankBackground(screen, freedTop, freedBottom);
  TerminalCell freed{};
  if (backColourErase_) freed = TerminalCell{Cell{' ', makeAttr(7, freedBackground, false)}, true};

  Shown shifted = shown_;
  for (int k = 0; k < count; ++k) {
    if (shift.up) {
      for (int r = shift.top; r < shift.bottom; ++r) shifted[r - 1] = shifted[r];
      shifted[shift.bottom - 1].fill(freed);
    } else {
      for (int r = shift.bottom; r > shift.top; --r) shifted[r - 1] = shifted[r - 2];
      shifted[shift.top - 1].fill(freed);
    }
  }
  // Roughly the bytes still to write: each differing cell, and a cursor move per run of them.
  const auto bytesToWrite = [&](const Shown& shown) {
    int n = 0;
    for (int r = shift.top; r <= shift.bottom; ++r) {
      bool inRun = false;
      for (int c = 1; c <= ScreenModel::Columns; ++c) {
        const bool differs = !looksSame(shown[r - 1][c - 1], screen.at(r, c));
        if (differs) n += inRun ? 1 : 1 + kMoveCost;
        inRun = differs;
      }
    }
    return n;
  };
  const bool regionReady = regionTop_ == shift.top && regionBottom_ == shift.bottom;
  const int scrollCost = (regionReady ? 0 : kScrollCost) + kMoveCost + count;
  if (bytesToWrite(shifted) + scrollCost >= bytesToWrite(shown_)) return;

  if (!regionReady) {
    out += "\x1b[" + std::to_string(shift.top) + ';' + std::to_string(shift.bottom) + 'r';
    regionTop_ = shift.top;
    regionBottom_ = shift.bottom;
    cursorRow_ = 0;  // setting the region also moves the cursor
  }
  if (backColourErase_) {
    setBackground(freedBackground, textAttrOn(screen, freedTop, freedBottom, freedBackground), out);
  }
  const int edge = shift.up ? shift.bottom : shift.top;
  if (cursorRow_ != edge) {
    out += cursorPosition(edge, 1);
    cursorRow_ = edge;
    cursorColumn_ = 1;
  }
  // A line feed at the region's bottom, or a reverse index at its top, scrolls it; the cursor
  // stays where it is.
  if (shift.up) {
    out.append(static_cast<std::size_t>(count), '\n');
  } else {
    for (int k = 0; k < count; ++k) out += "\x1bM";
  }
  if (backColourErase_) {
    freed = TerminalCell{Cell{' ', *pen_}, true};
    for (int r = freedTop; r <= freedBottom; ++r) shifted[r - 1].fill(freed);
  }
  shown_ = shifted;
}

void TerminalRenderer::writeCell(const ScreenModel& screen, int row, int column, std::string& out) {
  const Cell cell = screen.at(row, column);
  moveTo(screen, row, column, out);
  setPen(cell.attr, out);
  appendUtf8Glyph(out, cell.glyph);
  shown_[row - 1][column - 1] = TerminalCell{cell, true};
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
    if (!regionSet()) {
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
    const TerminalCell& s = shown_[row - 1][c - 1];
    if (!looksSame(s, screen.at(row, c))) return false;
    // A blank shows only its background, so any pen with that background redraws it.
    const bool same = isBlank(s.cell.glyph) ? attrBackground(s.cell.attr) == attrBackground(*pen_)
                                            : s.cell.attr == *pen_;
    if (!same) return false;
    bytes += utf8Length(s.cell.glyph);
  }
  if (bytes > static_cast<int>(csi(gap, 'C').size())) return false;
  for (int c = cursorColumn_; c < column; ++c) {
    const std::uint8_t glyph = screen.at(row, c).glyph;
    appendUtf8Glyph(out, glyph);
    shown_[row - 1][c - 1] = TerminalCell{Cell{glyph, *pen_}, true};
  }
  cursorColumn_ = column;
  return true;
}

// Makes the pen's background `background` for drawing blanks, whose foreground does not show:
// `preferred` when it has that background, else the pen with only its background changed.
void TerminalRenderer::setBackground(int background, std::optional<std::uint8_t> preferred,
                                     std::string& out) {
  if (pen_ && attrBackground(*pen_) == background) return;
  if (preferred && attrBackground(*preferred) == background) {
    setPen(*preferred, out);
    return;
  }
  const std::uint8_t base = pen_.value_or(makeAttr(7, 0, false));
  setPen(static_cast<std::uint8_t>((base & 0x8F) | ((background & 7) << 4)), out);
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
