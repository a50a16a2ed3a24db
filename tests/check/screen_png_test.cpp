// The screen as a picture: our character set, a character ROM of the user's, the C2/C4's
// colour, the part a TV shows, and the PNG files that vellacor-check writes.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "check/cli/outputs.h"
#include "screen/screen.h"
#include "tests/support/test_support.h"

#ifdef VELLACOR_PNG
#include <png.h>
#endif

namespace fs = std::filesystem;

namespace {

using Glyph = std::vector<std::string>;  // eight rows of '#' and '.'

Screen screen_of(const std::string& text, int columns, int lines) {
  Screen screen;
  screen.columns = columns;
  screen.lines = lines;
  screen.cells.assign(static_cast<std::size_t>(columns * lines), ' ');
  std::copy(text.begin(), text.end(), screen.cells.begin());
  return screen;
}

// A glyph of a character ROM, as rows of '#' and '.'.
Glyph glyph_of(std::span<const std::uint8_t> rom, int code) {
  Glyph rows;
  for (int y = 0; y < 8; ++y) {
    std::string row;
    for (int x = 0; x < 8; ++x) row.push_back(rom[code * 8 + y] & (0x80 >> x) ? '#' : '.');
    rows.push_back(row);
  }
  return rows;
}

// The 8x8 cell at `column`, `line` of a grey picture whose dots are `dot_width` x `dot_height`
// pixels, one character a dot; each dot's pixels must all be alike.
Glyph cell_of(const Picture& picture, int column, int line, int dot_width = 2, int dot_height = 2) {
  Glyph rows;
  for (int y = 0; y < 8; ++y) {
    std::string row;
    for (int x = 0; x < 8; ++x) {
      const auto pixel = [&](int dx, int dy) {
        return picture
            .pixels[static_cast<std::size_t>((line * 8 + y) * dot_height + dy) * picture.width +
                    static_cast<std::size_t>((column * 8 + x) * dot_width + dx)];
      };
      const std::uint8_t first = pixel(0, 0);
      for (int dy = 0; dy < dot_height; ++dy) {
        for (int dx = 0; dx < dot_width; ++dx) EXPECT_EQ(pixel(dx, dy), first);
      }
      row.push_back(first == 0xFF ? '#' : first == 0 ? '.' : '?');
    }
    rows.push_back(row);
  }
  return rows;
}

Glyph rows_where(bool (*lit)(int x, int y)) {
  Glyph rows;
  for (int y = 0; y < 8; ++y) {
    std::string row;
    for (int x = 0; x < 8; ++x) row.push_back(lit(x, y) ? '#' : '.');
    rows.push_back(row);
  }
  return rows;
}

TEST(ScreenPicture, GlyphsInTheScreensFormat) {
  Picture picture = screen_picture(screen_of(std::string("A ") + '\x80' + '\x8F', 32, 32), {});
  EXPECT_EQ(picture.width, 512);
  EXPECT_EQ(picture.height, 512);
  EXPECT_FALSE(picture.rgb);
  EXPECT_EQ(picture.pixels.size(), 512u * 512u);
  EXPECT_EQ(cell_of(picture, 0, 0), (Glyph{"..###...", ".#...#..", ".#...#..", ".#####..",
                                           ".#...#..", ".#...#..", ".#...#..", "........"}));
  EXPECT_EQ(cell_of(picture, 1, 0), Glyph(8, "........"));
  EXPECT_EQ(cell_of(picture, 2, 0), rows_where([](int, int y) { return y == 7; }));
  EXPECT_EQ(cell_of(picture, 3, 0), rows_where([](int x, int) { return x == 7; }));
  // Any columns x lines: 64x16 and 64x32, and a terminal's 80x24.
  const struct {
    int columns, lines, width, height;
  } formats[] = {{64, 16, 1024, 256}, {64, 32, 1024, 512}, {80, 24, 1280, 384}};
  for (const auto& format : formats) {
    picture = screen_picture(screen_of("", format.columns, format.lines), {});
    EXPECT_EQ(picture.width, format.width);
    EXPECT_EQ(picture.height, format.height);
  }
}

// Every code draws (but the space), each a glyph of its own, and the picture draws them as the
// set has them.
TEST(CharacterSet, EveryCodeDrawsAndNoTwoAlike) {
  const auto rom = character_set();
  for (int code = 0; code < 256; ++code) {
    const Glyph glyph = glyph_of(rom, code);
    if (code == 0x20) {
      EXPECT_EQ(glyph, Glyph(8, "........"));
    } else {
      EXPECT_NE(glyph, Glyph(8, "........")) << "code " << code << " is blank";
    }
    for (int other = code + 1; other < 256; ++other) {
      EXPECT_NE(glyph, glyph_of(rom, other)) << "codes " << code << " and " << other;
    }
  }
  std::string all;
  for (int code = 0; code < 256; ++code) all.push_back(static_cast<char>(code));
  const Picture picture = screen_picture(screen_of(all, 16, 16), {});
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(cell_of(picture, code % 16, code / 16), glyph_of(rom, code)) << "code " << code;
  }
}

// The line and block codes are where OSI's character generator has them, and the box pieces
// meet the lines through the middle of the cell ($84, row 3; $8B, column 3).
TEST(CharacterSet, LineAndBlockCodesWhereTheMachinesHaveThem) {
  const auto rom = character_set();
  for (int i = 0; i < 8; ++i) {
    Glyph row(8, "........");
    row[static_cast<std::size_t>(7 - i)] = "########";
    EXPECT_EQ(glyph_of(rom, 0x80 + i), row) << "code $8" << i;
    Glyph column(8, std::string(8, '.'));
    for (std::string& line : column) line[static_cast<std::size_t>(i)] = '#';
    EXPECT_EQ(glyph_of(rom, 0x88 + i), column) << "code $8" << 8 + i;
  }
  const struct {
    int code;
    bool (*lit)(int x, int y);
  } blocks[] = {
      {0x90, [](int, int y) { return y >= 6; }},  // thick bars along the edges
      {0x91, [](int, int y) { return y <= 1; }},
      {0x92, [](int x, int) { return x <= 1; }},
      {0x93, [](int x, int) { return x >= 6; }},
      {0x94, [](int, int y) { return y == 3 || y == 4; }},  // and through the middle
      {0x95, [](int x, int) { return x == 3 || x == 4; }},
      {0x98, [](int, int y) { return y >= 4; }},  // half-cell blocks
      {0x99, [](int, int y) { return y <= 3; }},
      {0x9A, [](int x, int) { return x <= 3; }},
      {0x9B, [](int x, int) { return x >= 4; }},
      {0xA0, [](int, int) { return true; }},                  // the whole cell
      {0xA4, [](int x, int y) { return x <= 3 && y <= 3; }},  // quarters in each corner
      {0xA5, [](int x, int y) { return x >= 4 && y <= 3; }},
      {0xA6, [](int x, int y) { return x <= 3 && y >= 4; }},
      {0xA7, [](int x, int y) { return x >= 4 && y >= 4; }},
      {0xA8, [](int x, int y) { return (x <= 3) == (y <= 3); }},  // and their pairs
      {0xA9, [](int x, int y) { return (x <= 3) != (y <= 3); }},
      {0xAC, [](int x, int y) { return y >= x; }},  // half cells cut diagonally
      {0xAD, [](int x, int y) { return x + y >= 7; }},
      {0xAE, [](int x, int y) { return x + y <= 7; }},
      {0xAF, [](int x, int y) { return y <= x; }},
      {0xB8, [](int x, int y) { return (x + y) % 2 == 0; }},  // shading
      {0xBA, [](int x, int y) { return (x / 2 + y / 2) % 2 == 0; }},
      {0xBD, [](int x, int y) { return x == y; }},  // the diagonals
      {0xBE, [](int x, int y) { return x + y == 7; }},
      {0xD0, [](int x, int y) { return (y == 3 && x >= 3) || (x == 3 && y >= 3); }},  // corners
      {0xD3, [](int x, int y) { return (y == 3 && x <= 3) || (x == 3 && y <= 3); }},
      {0xD8, [](int x, int y) { return x == 3 || y == 3; }},  // the cross
  };
  for (const auto& block : blocks) {
    EXPECT_EQ(glyph_of(rom, block.code), rows_where(block.lit)) << "code " << block.code;
  }
}

// A character ROM of our own: each code's rows are distinct, with bit 7 the leftmost dot and
// the first byte the top row.
std::vector<std::uint8_t> own_rom() {
  std::vector<std::uint8_t> rom(character_rom_bytes);
  for (int code = 0; code < 256; ++code) {
    for (int row = 0; row < 8; ++row) {
      rom[static_cast<std::size_t>(code * 8 + row)] = static_cast<std::uint8_t>(code ^ (row * 37));
    }
  }
  rom[0x41 * 8] = 0x80;  // 'A': its top row one dot, at the left
  return rom;
}

TEST(ScreenPicture, ACharacterRomDrawsExactlyItsGlyphs) {
  const std::vector<std::uint8_t> rom = own_rom();
  std::string all;
  for (int code = 0; code < 256; ++code) all.push_back(static_cast<char>(code));
  const Picture picture = screen_picture(screen_of(all, 16, 16), {false, rom});
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(cell_of(picture, code % 16, code / 16), glyph_of(rom, code)) << "code " << code;
  }
  EXPECT_EQ(cell_of(picture, 1, 4)[0], "#.......");
}

// Each colour byte: bits 1-3 the colour, bit 0 the colour as the cell's background; the bits
// above are not drawn.
TEST(ScreenPicture, ColourFromColourRam) {
  const std::array<std::array<std::uint8_t, 3>, 8> palette = {{{0xFF, 0xFF, 0x00},
                                                               {0xFF, 0x00, 0x00},
                                                               {0x00, 0xFF, 0x00},
                                                               {0x80, 0x80, 0x00},
                                                               {0x00, 0x00, 0xFF},
                                                               {0x80, 0x00, 0x80},
                                                               {0x87, 0xCE, 0xEB},
                                                               {0xFF, 0xFF, 0xFF}}};
  const std::array<std::uint8_t, 3> black = {0, 0, 0};
  Screen screen = screen_of(std::string(32, '\x98'), 32, 1);  // lower half blocks
  screen.colour = true;
  for (int i = 0; i < 32; ++i) {
    screen.colours.push_back(static_cast<std::uint8_t>(i < 16 ? i : (i << 4) | (i & 15)));
  }
  const Picture picture = screen_picture(screen, {});
  ASSERT_TRUE(picture.rgb);
  ASSERT_EQ(picture.pixels.size(), 512u * 16u * 3u);
  const auto pixel = [&](int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * 512 + x) * 3;
    return std::array<std::uint8_t, 3>{picture.pixels[at], picture.pixels[at + 1],
                                       picture.pixels[at + 2]};
  };
  for (int i = 0; i < 32; ++i) {
    const int byte = i & 15;
    const auto& colour = palette[static_cast<std::size_t>(byte >> 1)];
    // The glyph's dark upper half, then its lit lower half.
    EXPECT_EQ(pixel(i * 16 + 5, 2), byte & 1 ? colour : black) << "colour byte " << byte;
    EXPECT_EQ(pixel(i * 16 + 5, 12), byte & 1 ? black : colour) << "colour byte " << byte;
  }
  // Colour off: grey, whatever colour RAM holds.
  screen.colour = false;
  const Picture grey = screen_picture(screen, {});
  EXPECT_FALSE(grey.rgb);
  EXPECT_EQ(grey.pixels.size(), 512u * 16u);
  EXPECT_EQ(cell_of(grey, 7, 0), rows_where([](int, int y) { return y >= 4; }));
}

// The part a TV shows: the screen's window, each dot as its window draws it.
TEST(ScreenPicture, TheVisibleWindowInFourThirds) {
  Screen screen = screen_of("", 32, 32);
  screen.cells[4 * 32 + 5] = 0xA4;  // the window's first cell: its top-left quarter lit
  screen.cells[4 * 32 + 4] = 0xA0;  // outside the window
  screen.visible = {5, 4, 24, 24, 4, 3};
  Picture picture = screen_picture(screen, {true, {}});
  EXPECT_EQ(picture.width, 768);
  EXPECT_EQ(picture.height, 576);
  EXPECT_EQ(picture.width * 3, picture.height * 4);
  EXPECT_EQ(cell_of(picture, 0, 0, 4, 3),
            rows_where([](int x, int y) { return x <= 3 && y <= 3; }));
  // The whole of video RAM draws it too, at two pixels a dot.
  picture = screen_picture(screen, {false, {}});
  EXPECT_EQ(picture.width, 512);
  EXPECT_EQ(cell_of(picture, 4, 4), Glyph(8, "########"));

  // 64 columns: dots half as wide; the C1P's 16 lines each as tall as two.
  screen = screen_of("", 64, 16);
  screen.cells[2 * 64 + 10] = 0xA7;
  screen.visible = {10, 2, 48, 12, 2, 6};
  picture = screen_picture(screen, {true, {}});
  EXPECT_EQ(picture.width, 768);
  EXPECT_EQ(picture.height, 576);
  EXPECT_EQ(cell_of(picture, 0, 0, 2, 6),
            rows_where([](int x, int y) { return x >= 4 && y >= 4; }));

  // A screen with no overscan (a terminal's) shows whole, as all of video RAM draws it.
  screen = screen_of("HELLO", 80, 24);
  EXPECT_EQ(screen_picture(screen, {true, {}}).pixels, screen_picture(screen, {}).pixels);
  // So does a window that does not lie on the screen.
  screen.visible = {70, 0, 24, 24, 4, 3};
  EXPECT_EQ(screen_picture(screen, {true, {}}).width, 1280);
}

#ifdef VELLACOR_PNG
struct PngFile {
  int width = 0;
  int height = 0;
  bool rgb = false;
  std::vector<std::uint8_t> pixels;  // as the file has them: grey, or red, green and blue
};

PngFile read_png(const fs::path& path) {
  PngFile file;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
    return file;
  }
  file.rgb = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  image.format = file.rgb ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  file.width = static_cast<int>(image.width);
  file.height = static_cast<int>(image.height);
  file.pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, file.pixels.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
  }
  return file;
}

class PictureRun : public ::testing::Test {
 protected:
  TempDir dir;
  RunOptions here = in_folder(dir.path);
  RunResult check(const std::vector<std::string>& arguments) {
    return run_program(VELLACOR_CHECK_BINARY, arguments, here);
  }
  void make_image(const std::string& example, const std::vector<std::string>& options) {
    fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples" / example / (example + ".bin"),
                  dir / (example + ".bin"), fs::copy_options::overwrite_existing);
    std::vector<std::string> arguments = options;
    arguments.push_back(example + ".bin");
    ASSERT_EQ(run_program(VELLACOR_BINARY, arguments, here).status, 0);
  }
};

TEST(ScreenPicture, AnEmptyScreenIsNoPicture) {
  TempDir dir;
  std::string reason;
  EXPECT_FALSE(write_screen_png((dir / "x.png").native(), Screen{}, {}, reason));
  EXPECT_EQ(reason, "the machine has no screen to draw");
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

TEST_F(PictureRun, TheCheckerWritesThePictureAsPng) {
  make_image("greeting", {"-l0200"});
  RunResult run = check({"--run", "100000", "--screen-png", "shot.png", "greeting.65d"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const PngFile png = read_png(dir / "shot.png");
  EXPECT_EQ(png.width, 512);
  EXPECT_EQ(png.height, 512);
  EXPECT_FALSE(png.rgb);
  // "HELLO FROM VELLACOR" at line 4, column 4: the H's top-left stroke is lit.
  const auto pixel = [&](int x, int y) {
    return png.pixels[static_cast<std::size_t>(y) * 512 + x];
  };
  EXPECT_EQ(pixel(4 * 16 + 2, 4 * 16), 0xFF);
  EXPECT_EQ(pixel(4 * 16 + 4, 4 * 16), 0x00);
  EXPECT_EQ(pixel(0, 0), 0x00);

  // A picture that cannot be written is an error of its own, found before the boot.
  fs::create_directory(dir / "folder.png");
  for (const std::string option : {"--screen-png", "--screen-png-visible"}) {
    run = check({option, "folder.png", "greeting.65d"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vellacor-check: can't write 'folder.png': Is a directory\n");
    EXPECT_EQ(run.out, "");
    // One picture, one image.
    run = check({option, "x.png", "greeting.65d", "greeting.65d"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with("vellacor-check: " + option + " takes one image\n")) << run.err;
    EXPECT_FALSE(fs::exists(dir / "x.png"));
  }
}

// The example that draws with the graphics codes, on both machines: the text screen shows
// them as '.', the pictures draw them, and on the C2/C4 in colour.
TEST_F(PictureRun, TheGraphicsExampleOnBothMachines) {
  make_image("graphics", {"-l0200"});
  RunResult run = check({"--run", "200000", "--screen", "--screen-png", "all.png",
                         "--screen-png-visible", "tv.png", "graphics.65d"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // Lines 6, 14 and 25: the frame's sides, the sun, the title and an aircraft; the things on
  // the ground; the colour strip's labels.
  EXPECT_NE(run.out.find("\n     . ..    VELLACOR   .   .   \n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n     . . .. ... ......... . .   \n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n     .   Y R G O B P S W    .   \n"), std::string::npos) << run.out;

  const auto rom = character_set();
  const PngFile all = read_png(dir / "all.png");
  EXPECT_EQ(all.width, 512);
  EXPECT_EQ(all.height, 512);
  EXPECT_FALSE(all.rgb);
  const PngFile tv = read_png(dir / "tv.png");
  EXPECT_EQ(tv.width, 768);
  EXPECT_EQ(tv.height, 576);
  EXPECT_FALSE(tv.rgb);
  // The checking guide's picture is this one.
  const fs::path pictures = fs::path(VELLACOR_SOURCE_DIR) / "examples/graphics";
  EXPECT_EQ(read_png(pictures / "graphics-c1p.png").pixels, tv.pixels);
  // The frame's top-left corner, $D0, is the window's first cell; the sun's first quarter,
  // $E0, is at line 2, column 2 of it (line 6, column 7 of video RAM).
  const auto dot = [](const PngFile& png, int x, int y) {
    return png.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(png.width) + x] != 0;
  };
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool corner = rom[0xD0 * 8 + y] & (0x80 >> x);
      EXPECT_EQ(dot(tv, x * 4 + 1, y * 3 + 1), corner) << x << "," << y;
      EXPECT_EQ(dot(all, 5 * 16 + x * 2, 4 * 16 + y * 2), corner) << x << "," << y;
      const bool sun = rom[0xE0 * 8 + y] & (0x80 >> x);
      EXPECT_EQ(dot(tv, 2 * 32 + x * 4 + 3, 2 * 24 + y * 3 + 2), sun) << x << "," << y;
      EXPECT_EQ(dot(all, 7 * 16 + x * 2 + 1, 6 * 16 + y * 2 + 1), sun) << x << "," << y;
    }
  }

  // On the C2/C4 it turns colour on and leaves the 540 board in its 32-column mode.
  make_image("graphics", {"-8", "-l0200", "-o"});
  run = check({"--run", "200000", "--screen-png", "all.png", "--screen-png-visible", "tv.png",
               "graphics.65d"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const PngFile colour_all = read_png(dir / "all.png");
  EXPECT_EQ(colour_all.width, 1024);
  EXPECT_EQ(colour_all.height, 512);
  EXPECT_TRUE(colour_all.rgb);
  const PngFile colour_tv = read_png(dir / "tv.png");
  EXPECT_EQ(colour_tv.width, 1024);
  EXPECT_EQ(colour_tv.height, 768);
  EXPECT_TRUE(colour_tv.rgb);
  EXPECT_EQ(read_png(pictures / "graphics-c2c4.png").pixels, colour_tv.pixels);
  const auto rgb = [](const PngFile& png, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * png.width + x) * 3;
    return std::array<int, 3>{png.pixels[at], png.pixels[at + 1], png.pixels[at + 2]};
  };
  // The strip of colour bytes 0-15 at line 24, column 9 of video RAM: lower half blocks, each
  // colour as ink, then as the background.
  const std::array<std::array<int, 3>, 8> palette = {{{0xFF, 0xFF, 0x00},
                                                      {0xFF, 0x00, 0x00},
                                                      {0x00, 0xFF, 0x00},
                                                      {0x80, 0x80, 0x00},
                                                      {0x00, 0x00, 0xFF},
                                                      {0x80, 0x00, 0x80},
                                                      {0x87, 0xCE, 0xEB},
                                                      {0xFF, 0xFF, 0xFF}}};
  const std::array<int, 3> black = {0, 0, 0};
  for (int byte = 0; byte < 16; ++byte) {
    const auto& colour = palette[static_cast<std::size_t>(byte >> 1)];
    const int column = 9 + byte;
    EXPECT_EQ(rgb(colour_all, column * 16 + 8, 24 * 16 + 2), byte & 1 ? colour : black) << byte;
    EXPECT_EQ(rgb(colour_all, column * 16 + 8, 24 * 16 + 14), byte & 1 ? black : colour) << byte;
    // In the TV's picture: all 32 columns at four pixels a dot, three a scan line.
    EXPECT_EQ(rgb(colour_tv, column * 32 + 16, 24 * 24 + 3), byte & 1 ? colour : black) << byte;
    EXPECT_EQ(rgb(colour_tv, column * 32 + 16, 24 * 24 + 21), byte & 1 ? black : colour) << byte;
  }
  // The ground, $A0 in green, at line 15 of video RAM; the title in white; an undrawn cell
  // black.
  EXPECT_EQ(rgb(colour_tv, 10 * 32 + 5, 15 * 24 + 5), palette[2]);
  EXPECT_EQ(rgb(colour_tv, 0, 0), black);
}

TEST_F(PictureRun, CharacterRomDumps) {
  make_image("greeting", {"-l0200"});
  // Vellacor's own set as a dump draws the very same picture.
  const auto set = character_set();
  write_file(dir / "own.rom", Bytes(set.begin(), set.end()));
  ASSERT_EQ(check({"--run", "100000", "--screen-png", "ours.png", "greeting.65d"}).status, 0);
  ASSERT_EQ(
      check({"--run", "100000", "--chargen", "own.rom", "--screen-png", "dump.png", "greeting.65d"})
          .status,
      0);
  EXPECT_EQ(read_file(dir / "ours.png"), read_file(dir / "dump.png"));

  // A dump of our own draws its glyphs: the H of "HELLO" at line 4, column 4.
  const std::vector<std::uint8_t> rom = own_rom();
  write_file(dir / "c1p.rom", rom);
  RunResult run = check({"--run", "100000", "--chargen=c1p.rom", "--screen-png-visible", "tv.png",
                         "--screen-png", "all.png", "greeting.65d"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const PngFile all = read_png(dir / "all.png");
  const PngFile tv = read_png(dir / "tv.png");
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool lit = rom['H' * 8 + y] & (0x80 >> x);
      EXPECT_EQ(all.pixels[static_cast<std::size_t>(4 * 16 + y * 2) * 512 + 4 * 16 + x * 2] != 0,
                lit);
      // Line 4, column 4 is outside the TV's window; its second character, 'E' at column 5, is
      // the window's first.
      const bool e = rom['E' * 8 + y] & (0x80 >> x);
      EXPECT_EQ(tv.pixels[static_cast<std::size_t>(y * 3) * 768 + x * 4] != 0, e);
    }
  }

  // Any other size is a usage error that gives the size; a file that cannot be read is named.
  const std::size_t huge = 4 * 1024 * 1024 + 1;
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{2047}, std::size_t{2049}, std::size_t{4096}, huge}) {
    write_file(dir / "wrong.rom", Bytes(size, 0x55));
    run = check({"--chargen", "wrong.rom", "--screen-png", "x.png", "greeting.65d"});
    EXPECT_EQ(run.status, 2) << size;
    EXPECT_TRUE(run.err.starts_with(
        "vellacor-check: --chargen needs a character ROM dump of 2048 bytes; 'wrong.rom' is " +
        (size == huge ? std::string("larger than 4 MiB") : std::to_string(size) + " bytes") +
        "\nTry 'vellacor-check --help'.\n"))
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(dir / "x.png"));
  }
  run = check({"--chargen", "missing.rom", "greeting.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vellacor-check: can't read 'missing.rom': No such file or directory\n");
  run = check({"greeting.65d", "--chargen"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("vellacor-check: --chargen needs a file\n")) << run.err;
}
#endif

// The example's committed binary is what ca65 and ld65 make of its source.
TEST(GraphicsExample, BinaryMatchesTheSource) {
  if (std::system("command -v ca65 >/dev/null && command -v ld65 >/dev/null") != 0) {
    GTEST_SKIP() << "ca65 is not installed (apt-get install cc65): the binary is not compared";
  }
  TempDir dir;
  const std::string folder = std::string(VELLACOR_SOURCE_DIR) + "/examples/graphics/";
  const std::string command = "ca65 '" + folder + "graphics.s' -o '" + (dir / "g.o").string() +
                              "' && ld65 -t none -o '" + (dir / "g.bin").string() + "' '" +
                              (dir / "g.o").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(read_file(dir / "g.bin"), read_file(folder + "graphics.bin"));
}

}  // namespace
