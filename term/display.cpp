// The picture in the terminal and its updates (term/display.h).
#include "term/display.h"

#include <algorithm>
#include <cstdio>

namespace {

// The 540 board's colours (screen/screen.h) as ANSI's nearest foreground colours: yellow, red,
// green, olive, blue, purple, sky blue; 7 is none (the terminal's own).
constexpr std::uint8_t ansi_colours[8] = {93, 31, 32, 33, 34, 35, 96, 0};

// Only the column is bounded here, so the caller must give a line inside the frame. Text past the
// right edge is dropped, and each cell keeps the colour it had.
void put_text(Frame& frame, int line, int column, std::string_view text, bool inverse) {
  for (std::string_view glyph : text_glyphs(text)) {
    if (column >= frame.columns) return;
    Cell& cell = frame.cells[static_cast<std::size_t>(line * frame.columns + column)];
    cell.glyph = glyph;
    cell.inverse = inverse;
    ++column;
  }
}

void cursor_to(std::string& bytes, int line, int column) {
  char text[32];
  std::snprintf(text, sizeof text, "\x1b[%d;%dH", line + 1, column + 1);
  bytes += text;
}

// Each sequence begins with 0, a reset, so nothing carries over from the cell before: colour 31 in
// inverse gives ESC[0;31;7m, colour 0 without inverse ESC[0m.
void attributes(std::string& bytes, const Cell& cell) {
  char text[32];
  if (cell.colour != 0) {
    std::snprintf(text, sizeof text, "\x1b[0;%d%sm", cell.colour, cell.inverse ? ";7" : "");
  } else {
    std::snprintf(text, sizeof text, "\x1b[0%sm", cell.inverse ? ";7" : "");
  }
  bytes += text;
}

}  // namespace

Frame frame_new(int columns, int lines) {
  Frame frame;
  frame.columns = columns;
  frame.lines = lines;
  frame.cells.assign(static_cast<std::size_t>(columns * lines), Cell{});
  return frame;
}

// The views point into `text`, which must outlive them. A lead byte gives the length (0xE2: three
// bytes); a stray continuation byte becomes a glyph of its own.
std::vector<std::string_view> text_glyphs(std::string_view text) {
  std::vector<std::string_view> glyphs;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    // A character cut off at the end of the text gives a shorter piece instead of a step past the
    // end.
    length = std::min(length, text.size() - i);
    glyphs.push_back(text.substr(i, length));
    i += length;
  }
  return glyphs;
}

void screen_extent(const Screen& screen, const ScreenView& view, int& columns, int& lines) {
  // With no visible part set (zero columns) the whole screen is used. compose_frame makes the same
  // test for its offsets, and the two must agree.
  const bool window = !view.whole && screen.visible.columns > 0;
  columns = window ? screen.visible.columns : screen.columns;
  lines = window ? screen.visible.lines : screen.lines;
}

Frame compose_frame(const Screen& screen, const ScreenView& view, std::string_view status,
                    int columns, int lines) {
  Frame frame = frame_new(columns, lines);
  int shown_columns = 0, shown_lines = 0;
  screen_extent(screen, view, shown_columns, shown_lines);
  // The extra line is the status line's: a 32-line screen needs 33 lines.
  if (columns < shown_columns || lines < shown_lines + 1) {
    const std::string message[] = {
        "The terminal is " + std::to_string(columns) + "x" + std::to_string(lines) + ";",
        "this screen needs " + std::to_string(shown_columns) + "x" +
            std::to_string(shown_lines + 1) + ":",
        "make it larger, or quit: Ctrl-] q",
    };
    for (int i = 0; i < 3 && i < lines; ++i) put_text(frame, i, 0, message[i], false);
    return frame;
  }
  const bool window = !view.whole && screen.visible.columns > 0;
  const int first_column = window ? screen.visible.column : 0;
  const int first_line = window ? screen.visible.line : 0;
  const bool colour = view.colour && screen.colour && !screen.colours.empty();
  for (int line = 0; line < shown_lines; ++line) {
    for (int column = 0; column < shown_columns; ++column) {
      // The machine's arrays are stepped by the full screen width, even when a window is shown;
      // the frame is stepped by the terminal's width.
      const std::size_t at =
          static_cast<std::size_t>((first_line + line) * screen.columns + first_column + column);
      Cell& cell = frame.cells[static_cast<std::size_t>(line * columns + column)];
      cell.glyph = osi_character(screen.cells[at], view.characters);
      if (colour) {
        const std::uint8_t byte = screen.colours[at];
        // Bits 1-3 pick the colour and bit 0 is inverse: $05 gives entry 2, green (32), in
        // inverse.
        cell.colour = ansi_colours[byte >> 1 & 7];
        cell.inverse = byte & 1;
      }
    }
  }
  // The status line, in inverse video across the whole width.
  for (int column = 0; column < columns; ++column) {
    // put_text marks only the cells its text covers, so a short status needs the rest of the line
    // inverted here.
    frame.cells[static_cast<std::size_t>((lines - 1) * columns + column)].inverse = true;
  }
  put_text(frame, lines - 1, 0, status, true);
  return frame;
}

// Walks the cells in reading order and records each one written in `shown`, so the same `shown`
// must be passed again next time. When nothing differs the result is empty.
std::string frame_update(Frame& shown, const Frame& wanted) {
  std::string bytes;
  if (shown.columns != wanted.columns || shown.lines != wanted.lines) {
    // A cleared terminal shows blank cells of its own colours.
    shown = frame_new(wanted.columns, wanted.lines);
    bytes += "\x1b[0m\x1b[2J";
  }
  int cursor_line = -1, cursor_column = -1;  // unknown
  // Points into `wanted`, which does not change during the walk. Null makes the first changed cell
  // send its attributes, whatever they are.
  const Cell* current = nullptr;             // the attributes set now; null: unknown
  for (int line = 0; line < wanted.lines; ++line) {
    for (int column = 0; column < wanted.columns; ++column) {
      const std::size_t at = static_cast<std::size_t>(line * wanted.columns + column);
      const Cell& cell = wanted.cells[at];
      if (shown.cells[at] == cell) continue;
      // A run of adjacent ASCII cells needs one move, at its start. A new line always needs
      // another, since the line differs.
      if (cursor_line != line || cursor_column != column) cursor_to(bytes, line, column);
      if (current == nullptr || current->colour != cell.colour ||
          current->inverse != cell.inverse) {
        attributes(bytes, cell);
      }
      current = &cell;
      bytes += cell.glyph;
      cursor_line = line;
      // -1 equals no column, so the next changed cell is sure to get a move.
      cursor_column = cell.glyph.size() == 1 ? column + 1 : -1;
      shown.cells[at] = cell;
    }
  }
  // Leaves the terminal with its own colours, so later output does not inherit those of the last
  // cell written.
  if (current != nullptr) bytes += "\x1b[0m";
  return bytes;
}
