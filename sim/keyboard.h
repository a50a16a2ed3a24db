// The keyboard: an 8x8 matrix of keys at $DF00-$DFFF.
//
// A write latches the row select; a read gives the columns of the selected rows, each column
// the OR of its keys in every selected row. The C1P's 600 board is active-low: a row is
// selected by a 0 bit and a key down reads 0, so with no key down every read is $FF. The
// C2/C4's 542 board is active-high: a row is selected by a 1 and a key down reads 1, so no
// key reads $00. The latch starts at 0.
//
//   row   c7      c6    c5   c4     c3      c2       c1       c0
//    0    REPEAT  CTRL  ESC                 L-SHIFT  R-SHIFT  SHIFT LOCK
//    1    Q       A     Z    SPACE  /       ;        P
//    2    X       C     V    B      N       M        ,
//    3    S       D     F    G      H       J        K
//    4    W       E     R    T      Y       U        I
//    5    .       L     O    LF     RETURN
//    6    8       9     0    :      -       RUBOUT
//    7    1       2     3    4      5       6        7
//
// SHIFT LOCK is a latching key; the machines' ROMs expect it down, and it starts down.
#pragma once

#include <array>
#include <cstdint>

struct Key {
  int row;
  int column;
};
inline constexpr Key key_shift_lock{0, 0};
inline constexpr Key key_left_shift{0, 2};
inline constexpr Key key_control{0, 6};
inline constexpr Key key_d{3, 6};

struct Keyboard {
  bool active_low = true;
  std::uint8_t row_select = 0;
  std::array<std::uint8_t, 8> down{};  // bit c of row r: the key at row r, column c is down

  friend bool operator==(const Keyboard&, const Keyboard&) = default;
};

// A keyboard with no key down but SHIFT LOCK.
Keyboard keyboard_new(bool active_low);
void keyboard_write(Keyboard& keyboard, std::uint8_t value);
std::uint8_t keyboard_read(const Keyboard& keyboard);
void keyboard_set(Keyboard& keyboard, Key key, bool down);

// How a character is typed, with SHIFT LOCK down as the ROMs expect (the ROM's keyboard
// routine decodes it so): letters, digits, space and , . / ; : - are plain keys; SHIFT with
// 1-9, 0, : ; - , . / gives ! " # $ % & ' ( ) @ * + = < > ?, with K L M N O [ \ ] ^ _;
// RETURN is CR, LF is LF, RUBOUT is $7F, ESC is $1B; CTRL with a letter its control code.
// A lower-case letter is its key with SHIFT LOCK up. ` { | } ~ and the other control codes
// cannot be typed.
struct Keystroke {
  Key key;
  bool shift = false;
  bool control = false;
  bool shift_lock_up = false;
};
bool keystroke_for(char c, Keystroke& stroke);
// Holds the stroke's key and modifiers down, or lets them go (SHIFT LOCK back down).
void keyboard_press(Keyboard& keyboard, const Keystroke& stroke);
void keyboard_release_all(Keyboard& keyboard);
