// The screen drawn as pixels (screen/screen.h).
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "screen/screen.h"
#include "sim/sim.h"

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
  // The window is used only when all its cells lie on the screen, since screen_picture indexes the
  // cells with it and makes no check of its own.
  if (visible && window.columns > 0 && window.lines > 0 && window.column >= 0 && window.line >= 0 &&
      window.column + window.columns <= screen.columns &&
      window.line + window.lines <= screen.lines && window.dot_width > 0 && window.dot_height > 0) {
    return window;
  }
  return {0, 0, screen.columns, screen.lines, 2, 2};
}

}  // namespace

Picture screen_picture(const Screen& screen, const PictureOptions& options) {
  // A ROM of any size but 2048 bytes is passed over, so code * 8 plus a row from 0 to 7 always
  // stays inside it.
  const std::span<const std::uint8_t> rom =
      options.chargen.size() == character_rom_bytes ? options.chargen : character_set();
  const ScreenWindow window = picture_window(screen, options.visible);
  Picture picture;
  // Colour also needs one colour byte for each cell, as the loop reads both arrays with the same
  // index.
  picture.rgb = screen.colour && screen.colours.size() == screen.cells.size();
  const int cell_width = 8 * window.dot_width;
  const int cell_height = 8 * window.dot_height;
  const std::size_t channels = picture.rgb ? 3 : 1;
  // A window of 24 by 24 cells with dots 4 wide and 3 high gives 24 * 32 = 768 by 24 * 24 = 576
  // pixels.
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
        // Colour byte 0x03 picks entry 1, red, and its bit 0 then swaps the two: black dots on
        // red.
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
          // Each dot covers dot_width pixels: at width 2, pixels 4 and 5 both test bit 0x20.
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
