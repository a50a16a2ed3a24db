// The screen as a picture: each character cell of what the machine shows (sim/sim.h's Screen)
// drawn from a character ROM, in the machine's colours where it has them, as pixels. The
// checker writes the picture as a PNG file, the page draws it on a canvas; this part knows
// nothing of either.
//
// A character ROM as the 600 and 540 boards read it: 8 bytes a code, top row first, bit 7 the
// leftmost dot. character_set() is Vellacor's own (screen/charset.cpp): a glyph for each of the
// 256 codes, drawn after what is known of OSI's.
//
// Two pictures. All of video RAM, in the screen's format (32x32 or 64x16 on the C1P, 64x32 on
// the C2/C4 whatever its mode), each dot two pixels square: a TV's overscan hides some of its
// edges. Or the part a TV shows, the screen's window (sim/sim.h's ScreenWindow), each dot drawn
// as the window gives so that it fills a 4:3 frame: 768x576 pixels on the C1P (24 lines of 24,
// or 12 of 48), 1024x768 on the C2/C4 (32 lines of 32 or of 64), the 64-column modes' dots half
// as wide. A screen with no overscan (a window of no columns) shows whole, as in the first
// picture.
//
// Colour: while the C2/C4's colour is on ($DE00 bit 2), each cell's byte of colour RAM gives
// its colour in bits 1-3 (yellow, red, green, olive, blue, purple, sky blue, none: white); bit
// 0 swaps the glyph's and the background's brightness, so that the background takes the colour
// and the glyph's dots are black. The 540 board makes its colours by delaying the colour
// subcarrier, so the palette can only name them. The picture is then RGB; with colour off,
// colour RAM is not drawn and the picture is greyscale, white on black.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/sim.h"

constexpr std::size_t character_rom_bytes = 2048;
std::span<const std::uint8_t, character_rom_bytes> character_set();

struct PictureOptions {
  bool visible = false;  // the part a TV shows, in its 4:3 shape; else all of video RAM
  std::span<const std::uint8_t> chargen;  // a character ROM; empty: character_set()
};
struct Picture {
  int width = 0;
  int height = 0;
  bool rgb = false;  // three bytes a pixel (red, green, blue) while colour is on; else one grey
  std::vector<std::uint8_t> pixels;  // rows top first
};
Picture screen_picture(const Screen& screen, const PictureOptions& options);
