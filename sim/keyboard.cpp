#include "sim/keyboard.h"

Keyboard keyboard_new(bool active_low) {
  Keyboard keyboard;
  keyboard.active_low = active_low;
  keyboard_set(keyboard, key_shift_lock, true);
  return keyboard;
}

void keyboard_write(Keyboard& keyboard, std::uint8_t value) {
  keyboard.row_select = value;
}

std::uint8_t keyboard_read(const Keyboard& keyboard) {
  const std::uint8_t rows =
      keyboard.active_low ? static_cast<std::uint8_t>(~keyboard.row_select) : keyboard.row_select;
  std::uint8_t columns = 0;
  for (int row = 0; row < 8; ++row) {
    if (rows & (1u << row)) columns |= keyboard.down[static_cast<std::size_t>(row)];
  }
  return keyboard.active_low ? static_cast<std::uint8_t>(~columns) : columns;
}

void keyboard_set(Keyboard& keyboard, Key key, bool down) {
  std::uint8_t& row = keyboard.down[static_cast<std::size_t>(key.row)];
  const auto bit = static_cast<std::uint8_t>(1u << key.column);
  row = down ? static_cast<std::uint8_t>(row | bit) : static_cast<std::uint8_t>(row & ~bit);
}
