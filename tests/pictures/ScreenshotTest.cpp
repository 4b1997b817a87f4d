// The screen pictures: the VGA font's glyphs and the VGA palette at chosen cells of the PNG
// pictures that brugnafo-screenshots draws, read back with libpng.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editions/Editions.h"
#include "tests/support/DosColours.h"
#include "tests/support/ProgramFixture.h"
#include "tools/font/ConsoleFont.h"
#include "tools/font/ScreenPicture.h"
#include "tools/screenshots/ScreenCapture.h"

namespace brugnafo::screenshots {
namespace {

using testing::dosText;
using testing::ScratchDirectory;

// A PNG file decoded by libpng into 8-bit RGB.
struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  // Packs the three bytes as 0xRRGGBB, the form of the expected colours. Rows follow each other
  // without padding and x and y count from 0: at width 640, pixel (2, 1) starts at byte 3 * 642 =
  // 1926.
  std::uint32_t colourAt(int x, int y) const {
    const std::size_t at = 3 * (static_cast<std::size_t>(y) * width + x);
    return rgb[at] << 16 | rgb[at + 1] << 8 | rgb[at + 2];
  }
};

// Failures are recorded with ADD_FAILURE because a fatal assertion cannot leave a function that
// returns a value. A refused header gives a picture of 0 by 0, which stops the tests that assert
// 640 by 400.
DecodedPicture decodePng(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  DecodedPicture picture;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    ADD_FAILURE() << "libpng refuses the picture: " << image.message;
    return picture;
  }
  // Set between reading the header and PNG_IMAGE_SIZE, which works out the buffer's size from this
  // format. Whatever pixel format the file has, libpng then converts it to RGB.
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << "libpng cannot read the picture: " << image.message;
  }
  png_image_free(&image);
  return picture;
}

// Loaded at the first call and shared by the tests from then on, so a font that cannot be read
// fails the test that asks for it instead of the start of the whole program.
const ConsoleFont& vgaFont() {
  static const ConsoleFont font = ConsoleFont::load(kDefaultFontPath);
  return font;
}

// Every pixel of the cell: the glyph's set bits in `foreground`, the rest in `background`.
// Returns the number of pixels that differ, reporting the first.
int differingPixels(const DecodedPicture& picture, int row, int column, std::uint8_t glyph,
                    std::uint32_t foreground, std::uint32_t background) {
  const GlyphBitmap& bitmap = vgaFont().glyph(glyph);
  int differing = 0;
  for (int y = 0; y < kGlyphHeight; ++y) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      // The highest bit is the leftmost pixel: a row byte of 0x10 lights x = 3.
      const bool lit = (bitmap[y] >> (7 - x)) & 1;
      const std::uint32_t expected = lit ? foreground : background;
      // Rows and columns count from 1 as in ScreenModel, pixels from 0. With cells of 8 by 16,
      // cell 25,80 starts at pixel 632,384.
      const std::uint32_t actual =
          picture.colourAt((column - 1) * kGlyphWidth + x, (row - 1) * kGlyphHeight + y);
      // The count goes up just for pixels that differ, since && skips its right side otherwise.
      // One failure is thus reported per cell, not up to 128.
      if (actual != expected && differing++ == 0) {
        ADD_FAILURE() << "cell " << row << "," << column << " pixel " << x << "," << y << ": "
                      << std::hex << actual << " instead of " << expected;
      }
    }
  }
  return differing;
}

// A letter has the same number in many character sets, so the box, shade and block bytes are the
// ones that would show a font read in another order. Bitmaps list pixel rows from the top: 0xCD is
// two full rows, 5 and 7.
TEST(ConsoleFontTest, DebianVgaFontGivesTheIbmGlyphsInCp437Order) {
  struct Known {
    std::uint8_t byte;
    GlyphBitmap bitmap;
  };
  const std::array<Known, 7> known = {{
      {'A', {0, 0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0}},
      {0x01, {0, 0, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E, 0, 0, 0, 0}},
      {0xB0,
       {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11,
        0x44}},
      {0xBA,
       {0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
        0x36}},
      {0xCD, {0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0xDB,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF}},
      {0x00, {}},  // NUL shows as a blank
  }};
  for (const Known& k : known) {
    EXPECT_EQ(vgaFont().glyph(k.byte), k.bitmap) << "CP437 byte " << int{k.byte};
  }
}

TEST(ConsoleFontTest, FileThatIsNoFontIsRefused) {
  ScratchDirectory dir;
  dir.write("not-a-font", "just some text\n");
  EXPECT_THROW(ConsoleFont::load((dir.path() / "not-a-font").string()), std::runtime_error);
  EXPECT_THROW(ConsoleFont::load((dir.path() / "missing").string()), std::runtime_error);
}

TEST(ScreenPictureTest, EveryDosColourIsItsVgaColourAndBlinkShowsPlain) {
  const auto& vga = testing::kVgaColours;
  ScreenModel screen;
  // The background is one of the eight dark colours and differs from the foreground, so the glyph
  // stays visible: colour 6 stands on 7, colours 7 and 15 on 0.
  for (int colour = 0; colour < 16; ++colour) {
    // Row 3: the colour as a foreground on its neighbour; row 4 the same, blinking.
    const int background = (colour + 1) % 8;
    screen.at(3, colour + 1) = Cell{'A', makeAttr(colour, background, false)};
    screen.at(4, colour + 1) = Cell{'A', makeAttr(colour, background, true)};
  }
  const DecodedPicture picture = decodePng(encodePng(drawScreen(screen, vgaFont())));
  // Fatal because colourAt works out its offsets from the picture's size, and a smaller picture
  // would be read outside its bytes.
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  for (int colour = 0; colour < 16; ++colour) {
    const std::uint32_t background = vga[(colour + 1) % 8];
    EXPECT_EQ(differingPixels(picture, 3, colour + 1, 'A', vga[colour], background), 0);
    // Same expectation as row 3: the blink bit must neither hide the glyph nor brighten the
    // background.
    EXPECT_EQ(differingPixels(picture, 4, colour + 1, 'A', vga[colour], background), 0);
  }
  EXPECT_EQ(differingPixels(picture, 25, 80, ' ', vga[7], vga[0]), 0) << "an untouched cell";
}

// A cell of one of the tool's pictures: its glyph and its colours in the picture.
struct CellCase {
  const char* name;
  // A function, not a reference, so that the edition is fetched when the test runs and not while
  // the table of cases is built.
  const Edition& (*edition)();
  Scene scene;
  int row;
  int column;
  std::uint8_t glyph;
  std::uint32_t foreground;
  std::uint32_t background;
};

std::ostream& operator<<(std::ostream& out, const CellCase& c) {
  return out << c.name;
}

class ToolPictureTest : public ::testing::TestWithParam<CellCase> {
 protected:
  // A small disk: an opening text, a text for entry A and title colours with brown and blink.
  ToolPictureTest() {
    disk.write("00", dosText({"Benvenuti"}));
    disk.write(GetParam().edition().contents[0].fileName, dosText({"Prima riga", "Seconda"}));
    disk.write("brucolor.xam",
               dosText({"1", "14", "11", "6", "7", "15", "11", "12", "10", "3", "30"}));
  }
  ScratchDirectory disk;
};

TEST_P(ToolPictureTest, CellShowsItsGlyphInItsColours) {
  const CellCase& c = GetParam();
  const ScreenModel screen = captureScene(c.edition(), c.scene, disk.path());
  // Checked on the model before anything is drawn, so a change in the screen's layout is not
  // mistaken for a fault in the drawing.
  ASSERT_EQ(screen.at(c.row, c.column).glyph, c.glyph) << "the scene is not the expected one";
  const DecodedPicture picture = decodePng(encodePng(drawScreen(screen, vgaFont())));
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  EXPECT_EQ(differingPixels(picture, c.row, c.column, c.glyph, c.foreground, c.background), 0);
}

constexpr std::uint32_t kBlue = 0x0000AA;
// On a VGA colour 6 has its green halved, which makes it brown and not the dark yellow 0xAAAA00.
constexpr std::uint32_t kBrown = 0xAA5500;
constexpr std::uint32_t kGrey = 0xAAAAAA;
constexpr std::uint32_t kYellow = 0xFFFF55;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;

// The 'P' of ViewerText comes from "Prima riga", so that scene must show entry A's text; the
// opening text would put a 'B' there.
INSTANTIATE_TEST_SUITE_P(
    Scenes, ToolPictureTest,
    ::testing::Values(
        // Title: "Bimestrale" in slot 3 (brown), the key prompt in slot 10 (30: blinking
        // yellow, shown plain), all on background slot 0 (blue).
        CellCase{"TitleDescriptionInBrown", issue8Edition, Scene::Title, 10, 3, 'B', kBrown, kBlue},
        CellCase{"TitlePromptBlinkingYellowShownPlain", issue8Edition, Scene::Title, 25, 60, '[',
                 kYellow, kBlue},
        CellCase{"Issue10TitlePrompt", issue10Edition, Scene::Title, 25, 50, 'P', kYellow, kBlue},
        CellCase{"MenuFrame", issue10Edition, Scene::Menu, 1, 2, 0xBA, kGrey, kBlue},
        CellCase{"MenuLetter", issue10Edition, Scene::Menu, 4, 6, 'A', kGrey, kBlue},
        CellCase{"MenuTitleInWhite", issue10Edition, Scene::Menu, 4, 8, 'L', kWhite, kBlue},
        CellCase{"MenuDoubleRule", issue8Edition, Scene::Menu, 2, 5, 0xCD, kGrey, kBlue},
        CellCase{"ViewerText", issue8Edition, Scene::Viewer, 2, 1, 'P', kGrey, kBlack},
        CellCase{"ViewerHelpBox", issue10Edition, Scene::Viewer, 21, 1, 0xDA, kGrey, kBlue},
        CellCase{"NoticePrompt", issue10Edition, Scene::MissingFileNotice, 15, 30, 'p', kGrey,
                 kBlack},
        CellCase{"PrinterPrompt", issue8Edition, Scene::PrinterPrompt, 25, 1, 'S', kGrey, kBlue},
        CellCase{"PrinterIndicator", issue8Edition, Scene::PrinterPrompt, 1, 72, 'S', kGrey,
                 kBlue}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be opened gives an empty string, which the test below takes as a missing
// picture.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pictures in the README show the screens as the readers draw them now.
TEST(ReadmePicturesTest, MatchTheScreensOfTheSampleDisks) {
  const std::filesystem::path source(BRUGNAFO_SOURCE_DIR);
  for (const Shot& shot : readmeShots()) {
    SCOPED_TRACE(shot.fileName);
    const std::string committed = readFile(source / "docs" / "screens" / shot.fileName);
    ASSERT_FALSE(committed.empty()) << "missing picture";
    const ScreenModel screen =
        captureScene(*shot.edition, shot.scene, source / "disks" / shot.edition->name);
    // Goes through the encoder and decoder as well, so pixels are compared and another libpng or
    // zlib may compress the file differently.
    const DecodedPicture now = decodePng(encodePng(drawScreen(screen, vgaFont())));
    const DecodedPicture shown = decodePng(committed);
    // Width and height count too, since 640 by 400 and 400 by 640 need equally many bytes.
    // EXPECT_TRUE keeps the pixel bytes out of the failure message.
    EXPECT_TRUE(shown.width == now.width && shown.height == now.height && shown.rgb == now.rgb)
        << "docs/screens/" << shot.fileName
        << " is out of date: draw it again with `cmake --build <build> --target screenshots`";
  }
}

}  // namespace
}  // namespace brugnafo::screenshots
