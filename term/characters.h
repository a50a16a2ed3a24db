// OSI's screen codes as a terminal's characters: each of the 256 codes that the 600, 540 and 440
// video boards draw, as the nearest Unicode character (one cell wide in a terminal), or as the
// nearest plain ASCII character for a terminal without Unicode. The codes' subjects are those
// of OSI's character ROM as Vellacor's own character set draws them (screen/charset.cpp):
//
//   $00-$0F  tanks facing right, left, up and down; mounds small and large, a hill's left and
//            right slopes; cars and trucks facing left and right, a tree, a pine, a house, a
//            building
//   $10-$17  arrows: up, up-right, right, down-right, down, down-left, left, up-left
//   $18-$1F  a return arrow, chevrons up and down, a boxed 0, a funnel, a dot, a note, a tick
//   $20-$7E  ASCII; $7F the division sign
//   $80-$87  a one-dot horizontal line, on the bottom row for $80, a row higher for each code
//   $88-$8F  a one-dot vertical line, on the left column for $88, a column further right for each
//   $90-$9F  thick bars along the edges and through the middle, half blocks, bars in pairs
//   $A0-$AF  blocks: whole, three quarters, the centre, quarters and their diagonal pairs, half
//            cells cut diagonally
//   $B0-$BF  triangles, city skylines, shading, an X, the diagonals, a V
//   $C0-$CF  chevrons, shallow and steep line pieces, corners along the cell's edges
//   $D0-$DF  box corners, T pieces and a cross, quarter arcs, double lines, a diamond outline
//   $E0-$EF  a circle's quarters, an oval's halves, a circle, the four card suits, a filled
//            circle, triangles pointing left and right, ships
//   $F0-$FF  people, guns, tanks facing up-right and up-left, aircraft, helicopters
//
// The table itself is in term/characters.cpp, sixteen codes a line, and in the manual page
// (man/vellacor-run.1), which a test holds against it. Several codes share a character where
// Unicode has no nearer one for each (the eight thin lines of $80-$8F, say).
#pragma once

#include <cstdint>
#include <string_view>

enum class CharacterSet { unicode, ascii };

// The character that shows `code`, as UTF-8 (one byte in the ASCII set).
std::string_view osi_character(std::uint8_t code, CharacterSet set);
