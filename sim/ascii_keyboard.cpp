/*
 * A press stores only the code and the strobe's end; reads derive bit 7 by comparing the caller's
 * cycle with it.
 */
#include "sim/ascii_keyboard.h"

void ascii_keyboard_press(AsciiKeyboard& keyboard, std::uint8_t code, std::uint64_t cycle,
                          std::uint64_t strobe_cycles) {
  keyboard.code = code & 0x7F;
  keyboard.strobe_end = cycle + strobe_cycles;
}

std::uint8_t ascii_keyboard_read(const AsciiKeyboard& keyboard, std::uint64_t cycle) {
  // Pressed at cycle 1000 for 200 cycles, bit 7 is low through 1199, high from 1200.
  return static_cast<std::uint8_t>(keyboard.code | (cycle < keyboard.strobe_end ? 0x00 : 0x80));
}

std::uint64_t ascii_keyboard_next_change(const AsciiKeyboard& keyboard, std::uint64_t cycle) {
  return cycle < keyboard.strobe_end ? keyboard.strobe_end : UINT64_MAX;
}
