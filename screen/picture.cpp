// The screen as a picture: each cell's glyph from a character ROM (Vellacor's own,
// check/charset.cpp, or the machine's dump that --chargen gives), written as a PNG through
// libpng.
//
// Two pictures. All of video RAM, in the screen's format (32x32 or 64x16 on the C1P, 64x32 on
// the C2/C4 whatever its mode), each dot two pixels square: a TV's overscan hides some of its
// edges. Or the part a TV shows, the screen's window (sim/sim.h), each dot drawn as the window
// gives so that it fills a 4:3 frame: 768x576 pixels on the C1P (24 lines of 24, or 12 of 48),
// 1024x768 on the C2/C4 (32 lines of 32 or of 64), the 64-column modes' dots half as wide. A
// screen with no overscan (a window of no columns) shows whole, as in the first picture.
//
// Colour: while the C2/C4's colour is on ($DE00 bit 2), each cell's byte of colour RAM gives
// its colour in bits 1-3; bit 0 swaps the glyph's and the background's brightness, so that the
// background takes the colour and the glyph's dots are black. The 540 board makes its colours
// by delaying the colour subcarrier, so the palette below can only name them; colour 7 is no
// colour, white. The picture is then RGB; with colour off, colour RAM is not drawn and the
// picture is greyscale, white on black.
#include <utility>

#include "check/check.h"

#ifdef VELLACOR_PNG
#include <png.h>
#endif

namespace {

struct Rgb {
  std::uint8_t red, green, blue;
};

constexpr Rgb black{0x00, 0x00, 0x00};
constexpr Rgb white{0xFF, 0xFF, 0xFF};

// clang-format off
constexpr Rgb palette[8] = {
    {0xFF, 0xFF, 0x00},  // 0 yellow
    {0xFF, 0x00, 0x00},  // 1 red
    {0x00, 0xFF, 0x00},  // 2 green
    {0x80, 0x80, 0x00},  // 3 olive
    {0x00, 0x00, 0xFF},  // 4 blue
    {0x80, 0x00, 0x80},  // 5 purple
    {0x87, 0xCE, 0xEB},  // 6 sky blue
    {0xFF, 0xFF, 0xFF},  // 7 no colour: white
};
// clang-format on

// The cells to draw and the size of each dot: the whole screen at two pixels a dot, or its
// visible window where it has one that lies on the screen.
ScreenWindow picture_window(const Screen& screen, bool visible) {
  const ScreenWindow& window = screen.visible;
  if (visible && window.columns > 0 && window.lines > 0 && window.column >= 0 && window.line >= 0 &&
      window.column + window.columns <= screen.columns &&
      window.line + window.lines <= screen.lines && window.dot_width > 0 && window.dot_height > 0) {
    return window;
  }
  return {0, 0, screen.columns, screen.lines, 2, 2};
}

}  // namespace

Picture screen_picture(const Screen& screen, const PictureOptions& options) {
  const std::span<const std::uint8_t> rom =
      options.chargen.size() == character_rom_bytes ? options.chargen : character_set();
  const ScreenWindow window = picture_window(screen, options.visible);
  Picture picture;
  picture.rgb = screen.colour && screen.colours.size() == screen.cells.size();
  const int cell_width = 8 * window.dot_width;
  const int cell_height = 8 * window.dot_height;
  const std::size_t channels = picture.rgb ? 3 : 1;
  picture.width = window.columns * cell_width;
  picture.height = window.lines * cell_height;
  picture.pixels.assign(
      static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * channels,
      0);
  for (int line = 0; line < window.lines; ++line) {
    for (int column = 0; column < window.columns; ++column) {
      const std::size_t cell =
          static_cast<std::size_t>((window.line + line) * screen.columns + window.column + column);
      Rgb ink = white;
      Rgb paper = black;
      if (picture.rgb) {
        const std::uint8_t colour = screen.colours[cell];
        ink = palette[(colour >> 1) & 7];
        if (colour & 1) std::swap(ink, paper);
      }
      const std::uint8_t* glyph = &rom[static_cast<std::size_t>(screen.cells[cell]) * 8];
      for (int y = 0; y < cell_height; ++y) {
        const std::uint8_t dots = glyph[y / window.dot_height];
        std::uint8_t* out = picture.pixels.data() +
                            (static_cast<std::size_t>(line * cell_height + y) * picture.width +
                             static_cast<std::size_t>(column * cell_width)) *
                                channels;
        for (int x = 0; x < cell_width; ++x, out += channels) {
          const bool lit = dots & (0x80 >> (x / window.dot_width));
          if (!picture.rgb) {
            out[0] = lit ? 0xFF : 0x00;
            continue;
          }
          const Rgb& c = lit ? ink : paper;
          out[0] = c.red;
          out[1] = c.green;
          out[2] = c.blue;
        }
      }
    }
  }
  return picture;
}

#ifdef VELLACOR_PNG
bool png_available() {
  return true;
}

// The picture is made in memory and written as every output is (write_whole_file): a file
// through a temporary file beside it, moved over the name when it is whole, so that a failed
// write leaves what was there.
bool write_screen_png(const NativeString& path, const Screen& screen, const PictureOptions& options,
                      std::string& reason, const volatile std::sig_atomic_t* interrupt) {
  const Picture picture = screen_picture(screen, options);
  if (picture.width == 0 || picture.height == 0) {
    reason = "the machine has no screen to draw";
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = picture.rgb ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  // The first call measures, the second writes.
  png_alloc_size_t size = 0;
  bool made =
      png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), 0, nullptr) != 0;
  std::vector<std::uint8_t> bytes(size);
  made = made && png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.pixels.data(), 0,
                                           nullptr) != 0;
  if (!made) reason = image.message;
  png_image_free(&image);
  if (!made) return false;
  return write_whole_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), size),
                          reason, interrupt);
}
#else
bool png_available() {
  return false;
}

bool write_screen_png(const NativeString&, const Screen&, const PictureOptions&,
                      std::string& reason, const volatile std::sig_atomic_t*) {
  reason = "this build has no PNG writer";
  return false;
}
#endif
