// The table of term/characters.h: sixteen codes a line, the Unicode character and then the
// ASCII one for each.
#include "term/characters.h"

#include <array>

namespace {

// clang-format off
constexpr std::array<std::string_view, 256> unicode = {
    // $00-$0F: tanks > < ^ v (a heavy body, a light barrel), mounds, slopes; cars, trucks, a
    // tree, a pine, a house, a building
    "╾", "╼", "╽", "╿", "◠", "◓", "◢", "◣", "◖", "◗", "▟", "▙", "♧", "↟", "⌂", "▦",
    // $10-$1F: arrows; a return arrow, chevrons up and down, a boxed 0, a funnel, a dot, a note,
    // a tick
    "↑", "↗", "→", "↘", "↓", "↙", "←", "↖", "↵", "⌃", "⌄", "◙", "⊽", "·", "♪", "✓",
    // $20-$7F: ASCII, and the division sign
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "÷",
    // $80-$8F: one-dot lines, rows from the bottom up; columns from the left
    "▁", "⎽", "⎼", "─", "─", "⎻", "⎺", "▔", "▏", "⎸", "│", "│", "│", "│", "⎹", "▕",
    // $90-$9F: thick bars bottom, top, left, right, across, down, both, all four edges; half
    // blocks lower, upper, left, right; bars top and bottom, left and right, left and bottom,
    // top and right
    "▂", "▔", "▎", "▕", "━", "┃", "╋", "□", "▄", "▀", "▌", "▐", "═", "║", "┗", "┓",
    // $A0-$AF: whole, lower and upper three quarters, the centre; quarters; diagonal pairs, left
    // and right three quarters, half cells cut diagonally
    "█", "▆", "▀", "▪", "▘", "▝", "▖", "▗", "▚", "▞", "▊", "▐", "◣", "◢", "◤", "◥",
    // $B0-$BF: triangles up, down, small up, small down, four skylines; shading fine and coarse,
    // an X, \ and /, a V
    "▲", "▼", "▴", "▾", "▃", "▅", "▆", "▇", "▒", "▒", "▓", "▓", "╳", "╲", "╱", "⋁",
    // $C0-$CF: chevrons < ^ > v, shallow pieces; steep pieces, corners along the edges
    "‹", "∧", "›", "∨", "⟋", "╱", "╲", "⟍", "⁄", "∕", "⧵", "∖", "⌜", "⌝", "⌞", "⌟",
    // $D0-$DF: box corners, T pieces; a cross, quarter arcs, double lines, a diamond outline
    "┌", "┐", "└", "┘", "├", "┤", "┬", "┴", "┼", "╭", "╮", "╰", "╯", "═", "║", "◇",
    // $E0-$EF: a circle's quarters, an oval's halves, a circle, a heart; a club, a spade, a
    // diamond, a filled circle, triangles left and right, ships facing left and right
    "◜", "◝", "◟", "◞", "⊂", "⊃", "○", "♥", "♣", "♠", "♦", "●", "◀", "▶", "◿", "◺",
    // $F0-$FF: people standing, arms up, running right and left; guns right and left; tanks
    // up-right and up-left; aircraft from above up, right, down, left, from the side right and
    // left; helicopters
    "♙", "Ψ", "λ", "ʎ", "⌐", "¬", "⇗", "⇖", "✈", "✈", "✈", "✈", "✈", "✈", "╤", "╤",
};

// The same in plain ASCII, sixteen codes a line.
constexpr std::string_view ascii =
    "><^vnm/\\<>()TAH#"
    "^/>\\v/<\\<^v0Y.dV"
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~%"
    "__----~~||||||||"
    "_~[]-|+O,'[]=HL7"
    "#mMo`',.\\/[]\\//\\"
    "AV^vnmhM:;%%X\\/V"
    "<^>v//\\\\//\\\\++++"
    "+++++++++,.`'=Ho"
    "/\\\\/()Ov&^*@<><>"
    "iYkx--/\\^>v<><TT";
// clang-format on
static_assert(ascii.size() == 256);

}  // namespace

std::string_view osi_character(std::uint8_t code, CharacterSet set) {
  if (set == CharacterSet::ascii) return ascii.substr(code, 1);
  return unicode[code];
}
