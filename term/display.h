// What vellacor-run shows in the terminal, as a grid of cells, and the bytes that bring the
// terminal from what it shows to what it should: only the cells that changed are written.
//
// The picture: the machine's screen at the top left (the part a TV shows, or all of video RAM),
// each code as its character (term/characters.h), in colour where the C2/C4 has colour on and
// the terminal is to show it; under it, on the terminal's last line, the status line in
// inverse video. A terminal too small for the screen and its status line shows, in place of a
// garbled screen, what size it is and what size is needed.
//
// The bytes: ECMA-48's (ANSI's) control sequences, which every terminal of today and the
// Windows console take: CSI row;column H to move, CSI ... m for the colours and inverse video.
// The cursor is moved before each run of changed cells, and again after each character outside
// ASCII, so that a terminal that draws one of them wider than a cell misplaces nothing after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim.h"
#include "term/characters.h"

// A cell as the terminal shows it.
struct Cell {
  std::string glyph = " ";  // one character, UTF-8
  std::uint8_t colour = 0;  // 0: the terminal's own; else an SGR foreground colour code
  bool inverse = false;

  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Frame {
  int columns = 0;
  int lines = 0;
  std::vector<Cell> cells;  // line by line
};
Frame frame_new(int columns, int lines);

// How the machine's screen is shown.
struct ScreenView {
  bool whole = false;  // all of video RAM; else the part a TV shows
  CharacterSet characters = CharacterSet::unicode;
  bool colour = true;  // the C2/C4's colours, when it has them on
};
// The columns and lines of the screen as `view` shows it.
void screen_extent(const Screen& screen, const ScreenView& view, int& columns, int& lines);

// The terminal's whole picture, `columns` by `lines`: the screen, and the status line on the
// last line (cut to the width); or, when they do not fit, the size needed.
Frame compose_frame(const Screen& screen, const ScreenView& view, std::string_view status,
                    int columns, int lines);

// The bytes that change the terminal from `shown` to `wanted`, after which `shown` is
// `wanted`. When their sizes differ (the first frame, a terminal resized) the terminal is
// cleared and every cell written.
std::string frame_update(Frame& shown, const Frame& wanted);

// Text as cells: each byte of ASCII a cell; each character of UTF-8 one cell.
std::vector<std::string_view> text_glyphs(std::string_view text);
