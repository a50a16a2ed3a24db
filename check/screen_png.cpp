// The screen as a picture: video RAM drawn with Vellacor's own character set, white on black,
// each 8x8 character cell at twice its size, written as a greyscale PNG through libpng.
//
// The character set: a 5x7 glyph for each printable ASCII character, in columns 1-5 and rows
// 0-6 of its cell; any other byte (control codes, the OSI character generator's graphics
// above $7F) is drawn as a box. The whole of video RAM is drawn, as the screen's format has it
// (32x32, 64x16 or 64x32): a monitor's overscan hides some of its edges.
#include "check/check.h"

#ifdef VELLACOR_PNG
#include <png.h>
#endif

namespace {

constexpr int cell = 8;
constexpr int scale = 2;

// Each glyph's seven rows, top first, '#' lit; the glyph for $20 + i is glyphs[i].
// clang-format off
constexpr const char* glyphs[95] = {
    "..... ..... ..... ..... ..... ..... .....",  // $20  
    "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..",  // $21 !
    ".#.#. .#.#. ..... ..... ..... ..... .....",  // $22 "
    ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#.",  // $23 #
    "..#.. .#### #.#.. .###. ..#.# ####. ..#..",  // $24 $
    "##... ##..# ...#. ..#.. .#... #..## ...##",  // $25 %
    ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#",  // $26 &
    "..#.. ..#.. .#... ..... ..... ..... .....",  // $27 '
    "...#. ..#.. .#... .#... .#... ..#.. ...#.",  // $28 (
    ".#... ..#.. ...#. ...#. ...#. ..#.. .#...",  // $29 )
    "..... ..#.. #.#.# .###. #.#.# ..#.. .....",  // $2A *
    "..... ..#.. ..#.. ##### ..#.. ..#.. .....",  // $2B +
    "..... ..... ..... ..... .##.. ..#.. .#...",  // $2C ,
    "..... ..... ..... ##### ..... ..... .....",  // $2D -
    "..... ..... ..... ..... ..... .##.. .##..",  // $2E .
    "..... ....# ...#. ..#.. .#... #.... .....",  // $2F /
    ".###. #...# #..## #.#.# ##..# #...# .###.",  // $30 0
    "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.",  // $31 1
    ".###. #...# ....# ...#. ..#.. .#... #####",  // $32 2
    "##### ...#. ..#.. ...#. ....# #...# .###.",  // $33 3
    "...#. ..##. .#.#. #..#. ##### ...#. ...#.",  // $34 4
    "##### #.... ####. ....# ....# #...# .###.",  // $35 5
    "..##. .#... #.... ####. #...# #...# .###.",  // $36 6
    "##### ....# ...#. ..#.. .#... .#... .#...",  // $37 7
    ".###. #...# #...# .###. #...# #...# .###.",  // $38 8
    ".###. #...# #...# .#### ....# ...#. .##..",  // $39 9
    "..... .##.. .##.. ..... .##.. .##.. .....",  // $3A :
    "..... .##.. .##.. ..... .##.. ..#.. .#...",  // $3B ;
    "...#. ..#.. .#... #.... .#... ..#.. ...#.",  // $3C <
    "..... ..... ##### ..... ##### ..... .....",  // $3D =
    ".#... ..#.. ...#. ....# ...#. ..#.. .#...",  // $3E >
    ".###. #...# ....# ...#. ..#.. ..... ..#..",  // $3F ?
    ".###. #...# ....# .##.# #.#.# #.#.# .###.",  // $40 @
    ".###. #...# #...# ##### #...# #...# #...#",  // $41 A
    "####. #...# #...# ####. #...# #...# ####.",  // $42 B
    ".###. #...# #.... #.... #.... #...# .###.",  // $43 C
    "###.. #..#. #...# #...# #...# #..#. ###..",  // $44 D
    "##### #.... #.... ####. #.... #.... #####",  // $45 E
    "##### #.... #.... ####. #.... #.... #....",  // $46 F
    ".###. #...# #.... #.### #...# #...# .####",  // $47 G
    "#...# #...# #...# ##### #...# #...# #...#",  // $48 H
    ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",  // $49 I
    "..### ...#. ...#. ...#. ...#. #..#. .##..",  // $4A J
    "#...# #..#. #.#.. ##... #.#.. #..#. #...#",  // $4B K
    "#.... #.... #.... #.... #.... #.... #####",  // $4C L
    "#...# ##.## #.#.# #.#.# #...# #...# #...#",  // $4D M
    "#...# #...# ##..# #.#.# #..## #...# #...#",  // $4E N
    ".###. #...# #...# #...# #...# #...# .###.",  // $4F O
    "####. #...# #...# ####. #.... #.... #....",  // $50 P
    ".###. #...# #...# #...# #.#.# #..#. .##.#",  // $51 Q
    "####. #...# #...# ####. #.#.. #..#. #...#",  // $52 R
    ".#### #.... #.... .###. ....# ....# ####.",  // $53 S
    "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",  // $54 T
    "#...# #...# #...# #...# #...# #...# .###.",  // $55 U
    "#...# #...# #...# #...# #...# .#.#. ..#..",  // $56 V
    "#...# #...# #...# #.#.# #.#.# #.#.# .#.#.",  // $57 W
    "#...# #...# .#.#. ..#.. .#.#. #...# #...#",  // $58 X
    "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#..",  // $59 Y
    "##### ....# ...#. ..#.. .#... #.... #####",  // $5A Z
    ".###. .#... .#... .#... .#... .#... .###.",  // $5B [
    "..... #.... .#... ..#.. ...#. ....# .....",  // $5C backslash
    ".###. ...#. ...#. ...#. ...#. ...#. .###.",  // $5D ]
    "..#.. .#.#. #...# ..... ..... ..... .....",  // $5E ^
    "..... ..... ..... ..... ..... ..... #####",  // $5F _
    ".#... ..#.. ...#. ..... ..... ..... .....",  // $60 `
    "..... ..... .###. ....# .#### #...# .####",  // $61 a
    "#.... #.... #.##. ##..# #...# #...# ####.",  // $62 b
    "..... ..... .###. #.... #.... #...# .###.",  // $63 c
    "....# ....# .##.# #..## #...# #...# .####",  // $64 d
    "..... ..... .###. #...# ##### #.... .###.",  // $65 e
    "..##. .#..# .#... ###.. .#... .#... .#...",  // $66 f
    "..... .#### #...# #...# .#### ....# .###.",  // $67 g
    "#.... #.... #.##. ##..# #...# #...# #...#",  // $68 h
    "..#.. ..... .##.. ..#.. ..#.. ..#.. .###.",  // $69 i
    "...#. ..... ..##. ...#. ...#. #..#. .##..",  // $6A j
    "#.... #.... #..#. #.#.. ##... #.#.. #..#.",  // $6B k
    ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",  // $6C l
    "..... ..... ##.#. #.#.# #.#.# #...# #...#",  // $6D m
    "..... ..... #.##. ##..# #...# #...# #...#",  // $6E n
    "..... ..... .###. #...# #...# #...# .###.",  // $6F o
    "..... ..... ####. #...# ####. #.... #....",  // $70 p
    "..... ..... .##.# #..## .#### ....# ....#",  // $71 q
    "..... ..... #.##. ##..# #.... #.... #....",  // $72 r
    "..... ..... .###. #.... .###. ....# ####.",  // $73 s
    ".#... .#... ###.. .#... .#... .#..# ..##.",  // $74 t
    "..... ..... #...# #...# #...# #..## .##.#",  // $75 u
    "..... ..... #...# #...# #...# .#.#. ..#..",  // $76 v
    "..... ..... #...# #...# #.#.# #.#.# .#.#.",  // $77 w
    "..... ..... #...# .#.#. ..#.. .#.#. #...#",  // $78 x
    "..... ..... #...# #...# .#### ....# .###.",  // $79 y
    "..... ..... ##### ...#. ..#.. .#... #####",  // $7A z
    "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#.",  // $7B {
    "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",  // $7C |
    ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#...",  // $7D }
    "..... ..... .#... #.#.# ...#. ..... .....",  // $7E ~
};
// clang-format on

bool lit(std::uint8_t c, int x, int y) {
  if (c < 0x20 || c > 0x7E) {
    // A box in columns 1-6, rows 0-6.
    return (y == 0 || y == 6) ? (x >= 1 && x <= 6) : (y < 6 && (x == 1 || x == 6));
  }
  if (x < 1 || x > 5 || y > 6) return false;
  return glyphs[c - 0x20][y * 6 + (x - 1)] == '#';
}

}  // namespace

std::vector<std::uint8_t> screen_picture(const BootReport& report, int& width, int& height) {
  const int columns = report.screen.columns;
  const int lines = report.screen.lines;
  width = columns * cell * scale;
  height = lines * cell * scale;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height, 0);
  for (int line = 0; line < lines; ++line) {
    for (int column = 0; column < columns; ++column) {
      const std::uint8_t c = report.screen.cells[static_cast<std::size_t>(line * columns + column)];
      for (int y = 0; y < cell * scale; ++y) {
        for (int x = 0; x < cell * scale; ++x) {
          if (!lit(c, x / scale, y / scale)) continue;
          const std::size_t at = static_cast<std::size_t>((line * cell * scale + y)) * width +
                                 static_cast<std::size_t>(column * cell * scale + x);
          pixels[at] = 0xFF;
        }
      }
    }
  }
  return pixels;
}

#ifdef VELLACOR_PNG
bool png_available() {
  return true;
}

// The picture is written as vellacor writes images: to a temporary file beside it, moved over
// the name when it is whole, so that a failed write leaves what was there.
bool write_screen_png(const NativeString& path, const BootReport& report, std::string& reason) {
  int width = 0, height = 0;
  const std::vector<std::uint8_t> pixels = screen_picture(report, width, height);
  OutputFile output;
  if (!open_output_file(output, path, path_kind(path) == PathKind::other, true)) {
    reason = "it cannot be opened for writing";
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_GRAY;
  const bool written =
      png_image_write_to_stdio(&image, output.stream, 0, pixels.data(), width, nullptr) != 0;
  if (!written) reason = image.message;
  png_image_free(&image);
  if (!written) {
    abandon_output_file(output);
    return false;
  }
  if (commit_output_file(output) != OutputCommit::done) {
    reason = "it could not be written whole";
    return false;
  }
  return true;
}
#else
bool png_available() {
  return false;
}

bool write_screen_png(const NativeString&, const BootReport&, std::string& reason) {
  reason = "this build has no PNG writer";
  return false;
}
#endif
