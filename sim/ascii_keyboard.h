// The OSI 400's ASCII keyboard: one byte at $DF01, with no matrix and no row select.
//
// A key press latches the key's 7-bit ASCII code in bits 0-6 and pulls bit 7 low for a fiftieth
// of a second (the keyboard's strobe); then bit 7 goes high again and the code stays, so that an
// idle keyboard reads the last key with bit 7 set ($80 at power-on). A program waits for bit 7
// to read 0 and takes bits 0-6; RETURN is $0D. A key pressed while the strobe of the one before
// is low latches its own code and starts a strobe of its own. The strobe's length does not
// depend on how long the key is held, so the keyboard has no key that is down: a press is an
// instant. Time is the machine's cycle count; the strobe lasts `strobe_cycles`, a fiftieth of
// a second at the machine's clock.
#pragma once

#include <cstdint>

struct AsciiKeyboard {
  std::uint8_t code = 0;         // the last key's ASCII code, bits 0-6
  std::uint64_t strobe_end = 0;  // bit 7 reads 0 before this cycle

  friend bool operator==(const AsciiKeyboard&, const AsciiKeyboard&) = default;
};

inline constexpr int ascii_strobes_a_second = 50;

// A press of the key for `code` (bits 0-6) at `cycle`.
void ascii_keyboard_press(AsciiKeyboard& keyboard, std::uint8_t code, std::uint64_t cycle,
                          std::uint64_t strobe_cycles);
// The byte at $DF01 at `cycle`.
std::uint8_t ascii_keyboard_read(const AsciiKeyboard& keyboard, std::uint64_t cycle);
// The first cycle after `cycle` at which the byte changes by itself (the strobe's end), or
// UINT64_MAX when only a press changes it.
std::uint64_t ascii_keyboard_next_change(const AsciiKeyboard& keyboard, std::uint64_t cycle);
// The keyboard sends 7-bit ASCII: $00-$7F.
inline bool ascii_keyboard_has_key(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}
