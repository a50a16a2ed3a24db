/*
 * Keeps a character grid and a cursor, changed by one received byte at a time. terminal_put obeys
 * a control or stores a character; line feeds and wraps share line_feed, which scrolls at the
 * bottom. A Terminal must start from terminal_new, as its cells have no initial value.
 */
#include "sim/terminal.h"

#include <algorithm>

namespace {

void line_feed(Terminal& terminal) {
  if (terminal.line + 1 < terminal_lines) {
    ++terminal.line;
    return;
  }
  std::copy(terminal.cells.begin() + terminal_columns, terminal.cells.end(),
            terminal.cells.begin());
  std::fill(terminal.cells.end() - terminal_columns, terminal.cells.end(), ' ');
}

}  // namespace

Terminal terminal_new() {
  Terminal terminal;
  terminal.cells.fill(' ');
  return terminal;
}

void terminal_put(Terminal& terminal, std::uint8_t byte) {
  const auto c = static_cast<std::uint8_t>(byte & 0x7F);
  switch (c) {
    case '\r': terminal.column = 0; return;
    case '\n': line_feed(terminal); return;
    case '\b':
      if (terminal.column > 0) --terminal.column;
      return;
    case '\f': terminal = terminal_new(); return;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) return;
  // The wrap waits for the next printable character: 80 characters, then CR LF, move down one
  // line, not two.
  if (terminal.column >= terminal_columns) {
    terminal.column = 0;
    line_feed(terminal);
  }
  terminal.cells[static_cast<std::size_t>(terminal.line * terminal_columns + terminal.column)] = c;
  ++terminal.column;
}
