// Terminal renderer: frames fed into a real terminal emulator (libvterm) must show the model.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>

#include "backends/terminal/TerminalRenderer.h"
#include "platform/Cp437.h"
#include "tests/support/DosColours.h"

namespace brugnafo {
namespace {

// An 80x25 libvterm screen that frames are fed into. Bold shows bright, as on xterm and the
// Linux console, so 8-colour output can be read back as the colour the user sees.
class Emulator {
 public:
  Emulator() : vt_(vterm_new(ScreenModel::Rows, ScreenModel::Columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

std::string describe(const VTermColor& c) {
  if (VTERM_COLOR_IS_INDEXED(&c)) return "index " + std::to_string(c.indexed.idx);
  return "rgb " + std::to_string(c.rgb.red) + "," + std::to_string(c.rgb.green) + "," +
         std::to_string(c.rgb.blue);
}

// Whether the emulator's colour is what `mode` should make of DOS colour `dos`.
bool showsColour(ColourMode mode, const VTermColor& c, int dos) {
  if (mode == ColourMode::TrueColour) {
    return VTERM_COLOR_IS_RGB(&c) && testing::isVgaColour(c.rgb.red, c.rgb.green, c.rgb.blue, dos);
  }
  return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == testing::kAnsiOfDos[dos];
}

// A screen model with the log of its band shifts, as the Console keeps them.
struct ShiftedModel : ScreenModel {
  ShiftedModel() = default;
  ShiftedModel(const ScreenModel& cells) : ScreenModel(cells) {}  // NOLINT: a model's copy
  void shiftRows(int top, int bottom, bool up, Cell blank) {
    ScreenModel::shiftRows(top, bottom, up, blank);
    log.record({top, bottom, up});
  }
  ShiftLog log;
};

// The frame that shows `model`, its shifts since the last frame replayed; the shifts are taken.
std::string frame(TerminalRenderer& renderer, ShiftedModel& model) {
  std::string bytes = renderer.render(model, model.log.shifts());
  model.log.clear();
  return bytes;
}

// Compares every cell of the emulator with the model: glyph, colours, blink.
::testing::AssertionResult showsScreen(const Emulator& emulator, const ScreenModel& model,
                                       ColourMode mode) {
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    for (int column = 1; column <= ScreenModel::Columns; ++column) {
      const Cell want = model.at(row, column);
      const VTermScreenCell got = emulator.cell(row, column);
      const auto where = [&] {
        return "at " + std::to_string(row) + "," + std::to_string(column) + ": ";
      };
      const char32_t shown = got.chars[0] == 0 ? U' ' : got.chars[0];
      if (shown != cp437Glyph(want.glyph) || got.width != 1) {
        return ::testing::AssertionFailure()
               << where() << "glyph U+" << std::hex << got.chars[0] << ", want U+"
               << static_cast<std::uint32_t>(cp437Glyph(want.glyph)) << " (byte " << std::dec
               << int(want.glyph) << ")";
      }
      if (!showsColour(mode, got.bg, attrBackground(want.attr))) {
        return ::testing::AssertionFailure() << where() << "background " << describe(got.bg)
                                             << ", DOS " << attrBackground(want.attr);
      }
      if (cp437Glyph(want.glyph) == U' ') continue;  // a blank shows only its background
      if (!showsColour(mode, got.fg, attrForeground(want.attr))) {
        return ::testing::AssertionFailure() << where() << "foreground " << describe(got.fg)
                                             << ", DOS " << attrForeground(want.attr);
      }
      if (got.attrs.blink != attrBlink(want.attr)) {
        return ::testing::AssertionFailure() << where() << "blink " << got.attrs.blink;
      }
      if (mode != ColourMode::Ansi8 && got.attrs.bold) {
        return ::testing::AssertionFailure() << where() << "bold";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

void writeText(ScreenModel& model, int row, int column, std::string_view text, std::uint8_t attr) {
  for (char c : text) {
    if (column > ScreenModel::Columns) break;
    model.at(row, column++) = Cell{static_cast<std::uint8_t>(c), attr};
  }
}

// Every byte 0-255 as a glyph, in every attribute, over the whole screen.
ScreenModel everyGlyphAndAttribute() {
  ShiftedModel model;
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    for (int column = 1; column <= ScreenModel::Columns; ++column) {
      const int i = (row - 1) * ScreenModel::Columns + (column - 1);
      model.at(row, column) = Cell{static_cast<std::uint8_t>(i % 256),
                                   static_cast<std::uint8_t>((i * 7 + i / 256) % 256)};
    }
  }
  return model;
}

// A colour mode, and whether the terminal erases in the current background (terminfo bce).
struct RendererCase {
  ColourMode mode;
  bool backColourErase;
};

TerminalRenderer rendererFor(const RendererCase& c) {
  return TerminalRenderer(c.mode, c.backColourErase, c.backColourErase);
}

class RendererModeTest : public ::testing::TestWithParam<RendererCase> {};

TEST_P(RendererModeTest, FirstFrameShowsEveryGlyphInItsColours) {
  ShiftedModel model = everyGlyphAndAttribute();
  TerminalRenderer renderer = rendererFor(GetParam());
  Emulator emulator;
  emulator.feed("\x1b[33;44mleft over\r\n\x1b[5;10Hfrom the shell");
  emulator.feed(frame(renderer, model));
  EXPECT_TRUE(showsScreen(emulator, model, GetParam().mode));
}

TEST_P(RendererModeTest, EveryColourPairAndBlinkShowsAsMapped) {
  ShiftedModel model;
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      for (int blink = 0; blink < 2; ++blink) {
        const int i = (fg * 8 + bg) * 2 + blink;
        model.at(1 + i / 80, 1 + i % 80) = Cell{'X', makeAttr(fg, bg, blink != 0)};
      }
    }
  }
  TerminalRenderer renderer = rendererFor(GetParam());
  Emulator emulator;
  emulator.feed(frame(renderer, model));
  EXPECT_TRUE(showsScreen(emulator, model, GetParam().mode));
}

TEST_P(RendererModeTest, AnUnchangedScreenCostsNothing) {
  ShiftedModel model = everyGlyphAndAttribute();
  TerminalRenderer renderer = rendererFor(GetParam());
  frame(renderer, model);
  EXPECT_EQ(frame(renderer, model), "");
}

// Random edits and band shifts over many frames: after every frame the terminal shows the model.
TEST_P(RendererModeTest, FramesOfEditsAndShiftsKeepTheTerminalEqualToTheModel) {
  std::mt19937 random(25);
  const auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  ShiftedModel model = everyGlyphAndAttribute();
  TerminalRenderer renderer = rendererFor(GetParam());
  Emulator emulator;
  for (int n = 0; n < 300; ++n) {
    const int edits = pick(0, 6);
    for (int e = 0; e < edits; ++e) {
      const int row = pick(1, 25);
      const int column = pick(1, 80);
      const int length = pick(1, 90);
      std::string text;
      for (int k = 0; k < length; ++k) text.push_back(static_cast<char>(pick(0, 255)));
      writeText(model, row, column, text, static_cast<std::uint8_t>(pick(0, 255)));
    }
    const int shifts = pick(0, 3);
    for (int s = 0; s < shifts; ++s) {
      const bool band = pick(0, 1) == 0;
      model.shiftRows(band ? 2 : 1, band ? 20 : 24, pick(0, 1) == 0,
                      Cell{' ', static_cast<std::uint8_t>(pick(0, 127))});
    }
    emulator.feed(frame(renderer, model));
    ASSERT_TRUE(showsScreen(emulator, model, GetParam().mode)) << "frame " << n;
  }
}

TEST_P(RendererModeTest, ForgetRedrawsOverWhateverTheTerminalShows) {
  ShiftedModel model = everyGlyphAndAttribute();
  TerminalRenderer renderer = rendererFor(GetParam());
  Emulator emulator;
  emulator.feed(frame(renderer, model));
  emulator.feed("\x1b[0m\x1b[2J\x1b[3;1Hshell output\r\n$ fg\r\n");
  renderer.forget();
  emulator.feed(frame(renderer, model));
  EXPECT_TRUE(showsScreen(emulator, model, GetParam().mode));
}

std::string modeName(ColourMode mode) {
  switch (mode) {
    case ColourMode::Ansi8:
      return "Ansi8";
    case ColourMode::Ansi16:
      return "Ansi16";
    case ColourMode::TrueColour:
      return "TrueColour";
  }
  return "unknown";
}

const RendererCase kRendererCases[] = {
    {ColourMode::Ansi8, true},  {ColourMode::Ansi16, true},  {ColourMode::TrueColour, true},
    {ColourMode::Ansi8, false}, {ColourMode::Ansi16, false}, {ColourMode::TrueColour, false},
};

INSTANTIATE_TEST_SUITE_P(Modes, RendererModeTest, ::testing::ValuesIn(kRendererCases),
                         [](const ::testing::TestParamInfo<RendererCase>& info) {
                           return modeName(info.param.mode) +
                                  (info.param.backColourErase ? "Bce" : "NoBce");
                         });

// Reads the bytes of a frame and reports any control code the renderer did not mean: only its
// own CSI sequences, ESC M, CR and LF may appear, and no C1 control or DEL as a character.
::testing::AssertionResult onlyOwnControls(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      if (i + 1 < bytes.size() && bytes[i + 1] == 'M') {
        i += 2;
        continue;
      }
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
        return ::testing::AssertionFailure() << "stray ESC at " << i;
      }
      i += 2;
      while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
      if (i >= bytes.size() || std::string_view("HABCDmrJKX").find(bytes[i]) == std::string::npos) {
        return ::testing::AssertionFailure() << "unexpected CSI final at " << i;
      }
      ++i;
    } else if (b == '\r' || b == '\n') {
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      return ::testing::AssertionFailure() << "control byte " << int(b) << " at " << i;
    } else if (b < 0x80) {
      ++i;
    } else {
      const int length = b >= 0xE0 ? 3 : 2;
      char32_t cp = b & (length == 3 ? 0x0F : 0x1F);
      for (int k = 1; k < length; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
      if (cp >= 0x80 && cp < 0xA0) return ::testing::AssertionFailure() << "C1 control at " << i;
      i += static_cast<std::size_t>(length);
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(TerminalRendererOutput, NoByteOfACellReachesTheTerminalAsAControl) {
  for (const RendererCase& c : kRendererCases) {
    ShiftedModel model = everyGlyphAndAttribute();
    TerminalRenderer renderer = rendererFor(c);
    EXPECT_TRUE(onlyOwnControls(frame(renderer, model)));
    model.shiftRows(2, 20, true, Cell{' ', 0});
    writeText(model, 20, 1, std::string("\x07\x08\x09\x0a\x0b\x0c\x0d\x1b\x7f\x9b\x9c\xff", 12),
              0x07);
    EXPECT_TRUE(onlyOwnControls(frame(renderer, model)));
  }
}

// The viewer's page: text in rows 2 to 20, the help box below, the top line above.
ScreenModel viewerPage() {
  ShiftedModel model;
  model.fill(Cell{' ', makeAttr(7, 0, false)});
  writeText(model, 1, 1, std::string(79, '='), makeAttr(7, 1, false));
  for (int row = 2; row <= 20; ++row) {
    writeText(model, row, 1, "Riga " + std::to_string(row) + " del testo di prova, inventato.",
              makeAttr(7, 0, false));
  }
  for (int row = 21; row <= 24; ++row) {
    writeText(model, row, 1, std::string(79, '#'), makeAttr(7, 1, false));
  }
  return model;
}

struct BandScrollCase {
  const char* name;
  bool up;
};

void PrintTo(const BandScrollCase& c, std::ostream* os) {
  *os << c.name;
}

class BandScrollTest : public ::testing::TestWithParam<BandScrollCase> {};

// A one-line move of the viewer costs about one row: the row, one cursor move and the scroll.
TEST_P(BandScrollTest, CostsAboutOneRowOfOutput) {
  for (const RendererCase& c : kRendererCases) {
    const ColourMode mode = c.mode;
    ShiftedModel model = viewerPage();
    TerminalRenderer renderer = rendererFor(c);
    Emulator emulator;
    emulator.feed(frame(renderer, model));
    const bool up = GetParam().up;
    model.shiftRows(2, 20, up, Cell{' ', 0});
    const int freeRow = up ? 20 : 2;
    writeText(model, freeRow, 1, std::string(80, ' '), makeAttr(7, 0, false));
    writeText(model, freeRow, 1, "Una riga nuova, anch'essa di fantasia.", makeAttr(7, 0, false));
    const std::string bytes = frame(renderer, model);
    emulator.feed(bytes);
    EXPECT_TRUE(showsScreen(emulator, model, mode));
    EXPECT_LE(bytes.size(), 80u + 45u);
  }
}

INSTANTIATE_TEST_SUITE_P(Directions, BandScrollTest,
                         ::testing::Values(BandScrollCase{"Up", true},
                                           BandScrollCase{"Down", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalRendererOutput, ManyShiftsOfABlankBandCostNothingToReplay) {
  ShiftedModel model;
  TerminalRenderer renderer(ColourMode::Ansi16, true, true);
  frame(renderer, model);
  for (int i = 0; i < 10; ++i) model.shiftRows(2, 20, true, Cell{' ', 0x07});
  EXPECT_EQ(frame(renderer, model), "");
}

// A blank shows only its background: blanks that differ only in their foreground are already
// right on the terminal.
TEST(TerminalRendererOutput, BlanksThatDifferOnlyInForegroundCostNothing) {
  for (const RendererCase& c : kRendererCases) {
    ShiftedModel model = viewerPage();
    TerminalRenderer renderer = rendererFor(c);
    frame(renderer, model);
    for (int row = 1; row <= ScreenModel::Rows; ++row) {
      for (int column = 1; column <= ScreenModel::Columns; ++column) {
        Cell& cell = model.at(row, column);
        if (cell.glyph == ' ')
          cell = Cell{column % 2 ? std::uint8_t{0} : std::uint8_t{' '},
                      makeAttr((row + column) % 16, attrBackground(cell.attr), column % 3 == 0)};
      }
    }
    EXPECT_EQ(frame(renderer, model), "") << modeName(c.mode);
  }
}

// A screen cleared to one colour with a line on it: with bce the terminal is erased in that
// colour and only the line is written; without, the blanks are written as spaces. Both show
// the same cells.
TEST(TerminalRendererOutput, ClearedScreenIsErasedWhereTheTerminalHasBce) {
  for (const RendererCase& c : kRendererCases) {
    ShiftedModel model = everyGlyphAndAttribute();
    TerminalRenderer renderer = rendererFor(c);
    Emulator emulator;
    emulator.feed(frame(renderer, model));
    model.fill(Cell{' ', makeAttr(7, 0, false)});
    writeText(model, 1, 1, "Una riga sola, di prova.", makeAttr(14, 1, false));
    const std::string bytes = frame(renderer, model);
    emulator.feed(bytes);
    EXPECT_TRUE(showsScreen(emulator, model, c.mode)) << modeName(c.mode);
    if (c.backColourErase) {
      EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos);
      EXPECT_LE(bytes.size(), 80u) << modeName(c.mode);
    } else {
      EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos) << "erasing would paint default colours";
      EXPECT_GE(bytes.size(), 2000u - 24u);
    }
  }
}

// Down on a text of short rows: the band scroll sets the scrolling region once and keeps it;
// with bce the freed row comes in blank and only the new row's text is written.
TEST(TerminalRendererOutput, DownKeepsTheRegionAndWritesOnlyTheNewText) {
  for (const RendererCase& c : kRendererCases) {
    ShiftedModel model;
    model.fill(Cell{' ', makeAttr(7, 0, false)});
    for (int row = 2; row <= 20; ++row)
      writeText(model, row, 1, "riga corta " + std::to_string(row), 0x07);
    writeText(model, 23, 1, std::string(79, '#'), makeAttr(7, 1, false));
    TerminalRenderer renderer = rendererFor(c);
    Emulator emulator;
    emulator.feed(frame(renderer, model));
    std::vector<std::string> frames;
    for (int line = 21; line <= 23; ++line) {
      model.shiftRows(2, 20, true, Cell{' ', 0});
      writeText(model, 20, 1, std::string(80, ' '), makeAttr(7, 0, false));
      writeText(model, 20, 1, "riga corta " + std::to_string(line), 0x07);
      frames.push_back(frame(renderer, model));
      emulator.feed(frames.back());
      ASSERT_TRUE(showsScreen(emulator, model, c.mode)) << modeName(c.mode) << " line " << line;
    }
    EXPECT_NE(frames[0].find("\x1b[2;20r"), std::string::npos);
    for (std::size_t i = 1; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].find("\x1b[2;20r"), std::string::npos) << "the region is set again";
      EXPECT_EQ(frames[i].find("\x1b[r"), std::string::npos) << "the region is reset";
      if (c.backColourErase) {
        EXPECT_LE(frames[i].size(), 13u + 8u) << modeName(c.mode);
      }
    }
  }
}

}  // namespace
}  // namespace brugnafo
