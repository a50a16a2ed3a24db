#include "sim/keyboard.h"

namespace {

// The plain keys by row and column, as the matrix has them; 0 where a key is a modifier, has
// no character of its own (REPEAT) or is missing.
// clang-format off
constexpr char matrix[8][8] = {
  //  c0    c1    c2    c3    c4    c5    c6    c7
  {    0,    0,    0,    0,    0, 0x1B,    0,    0},  // 0: SHIFT LOCK, R/L-SHIFT, ESC, CTRL, REPEAT
  {    0,  'P',  ';',  '/',  ' ',  'Z',  'A',  'Q'},  // 1
  {    0,  ',',  'M',  'N',  'B',  'V',  'C',  'X'},  // 2
  {    0,  'K',  'J',  'H',  'G',  'F',  'D',  'S'},  // 3
  {    0,  'I',  'U',  'Y',  'T',  'R',  'E',  'W'},  // 4
  {    0,    0,    0, '\r', '\n',  'O',  'L',  '.'},  // 5: RETURN, LF
  {    0,    0, 0x7F,  '-',  ':',  '0',  '9',  '8'},  // 6: RUBOUT
  {    0,  '7',  '6',  '5',  '4',  '3',  '2',  '1'},  // 7
};
// The shifted characters and the key each is typed with.
constexpr char shifted[][2] = {
  {'!', '1'}, {'"', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'}, {'&', '6'}, {'\'', '7'},
  {'(', '8'}, {')', '9'}, {'@', '0'}, {'*', ':'}, {'+', ';'}, {'=', '-'}, {'<', ','},
  {'>', '.'}, {'?', '/'}, {'[', 'K'}, {'\\', 'L'}, {']', 'M'}, {'^', 'N'}, {'_', 'O'},
};
// clang-format on

bool plain_key(char c, Key& key) {
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      if (c != 0 && matrix[row][column] == c) {
        key = {row, column};
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool keystroke_for(char c, Keystroke& stroke) {
  stroke = Keystroke{};
  if (plain_key(c, stroke.key)) return true;
  if (c >= 'a' && c <= 'z') {
    stroke.shift_lock_up = true;
    return plain_key(static_cast<char>(c - 'a' + 'A'), stroke.key);
  }
  for (const auto& pair : shifted) {
    if (pair[0] == c) {
      stroke.shift = true;
      return plain_key(pair[1], stroke.key);
    }
  }
  if (c >= 0x01 && c <= 0x1A) {
    stroke.control = true;
    return plain_key(static_cast<char>(c + 0x40), stroke.key);
  }
  return false;
}

void keyboard_press(Keyboard& keyboard, const Keystroke& stroke) {
  keyboard_set(keyboard, key_shift_lock, !stroke.shift_lock_up);
  keyboard_set(keyboard, key_left_shift, stroke.shift);
  keyboard_set(keyboard, key_control, stroke.control);
  keyboard_set(keyboard, stroke.key, true);
}

void keyboard_release_all(Keyboard& keyboard) {
  keyboard.down.fill(0);
  keyboard_set(keyboard, key_shift_lock, true);
}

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
