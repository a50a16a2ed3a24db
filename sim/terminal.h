// A glass terminal on a serial line: the screen of the serial-console system.
//
// 80 columns by 24 lines, blank at power-on, with the cursor at the top left. Each byte
// received is drawn at the cursor, which moves one column on; bit 7 is not looked at (the
// terminal takes 7-bit characters). The controls it obeys:
//   CR ($0D)  the cursor to the start of its line
//   LF ($0A)  the cursor one line down; past the last line the screen scrolls up one line
//             and the last line is blank
//   BS ($08)  the cursor one column back, unless it is at the line's start
//   FF ($0C)  the screen blank and the cursor at the top left
// Every other control byte ($00-$1F, $7F) is ignored. A printable character that comes
// while the cursor is past the last column goes to the start of the next line (scrolling at
// the bottom), as the terminals of the time wrapped.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int terminal_columns = 80;
inline constexpr int terminal_lines = 24;

struct Terminal {
  std::array<std::uint8_t, terminal_columns * terminal_lines> cells;  // line by line
  int line = 0;
  int column = 0;  // terminal_columns: past the last column

  friend bool operator==(const Terminal&, const Terminal&) = default;
};

Terminal terminal_new();
void terminal_put(Terminal& terminal, std::uint8_t byte);
