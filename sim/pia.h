// The 6821 peripheral interface adapter, register for register.
//
// Four registers: 0 is port A's data register or its data direction register, as bit 2 of
// control register A (register 1) selects; 2 and 3 are the same for port B. Control bits
// 0-5 are written and read back; bits 6 and 7 are the interrupt flags, which only the C1/C2
// input lines set and which reading the port's data register clears. A data direction bit
// of 1 makes the pin an output, driven from the output register. Reading a data register
// gives the pin levels: for an output pin its output register bit, for an input the level
// that the outside world presents (an open input reads 1, pulled up). Reset clears every
// register, so every pin starts as an input.
//
// The OSI disk boards wire no line to C1 or C2 and no interrupt to the CPU, so the flags
// never set here.
#pragma once

#include <cstdint>

struct Pia {
  std::uint8_t output_a = 0, direction_a = 0, control_a = 0;
  std::uint8_t output_b = 0, direction_b = 0, control_b = 0;

  friend bool operator==(const Pia&, const Pia&) = default;
};

void pia_reset(Pia& pia);
// `inputs` is the level of each pin as the outside drives it (1 where nothing does). (Inline:
// a disk's wait loop reads port A at every pass.)
inline std::uint8_t pia_read(Pia& pia, int reg, std::uint8_t inputs_a, std::uint8_t inputs_b) {
  constexpr std::uint8_t select_data = 0x04;   // control bit 2: 1 = data register
  constexpr std::uint8_t control_bits = 0x3F;  // written; bits 6 and 7 are the flags
  const auto pins = [](std::uint8_t output, std::uint8_t direction, std::uint8_t inputs) {
    return static_cast<std::uint8_t>((output & direction) | (inputs & ~direction));
  };
  switch (reg & 3) {
    case 0:
      if (!(pia.control_a & select_data)) return pia.direction_a;
      pia.control_a &= control_bits;
      return pins(pia.output_a, pia.direction_a, inputs_a);
    case 1: return pia.control_a;
    case 2:
      if (!(pia.control_b & select_data)) return pia.direction_b;
      pia.control_b &= control_bits;
      return pins(pia.output_b, pia.direction_b, inputs_b);
    default: return pia.control_b;
  }
}
void pia_write(Pia& pia, int reg, std::uint8_t value);
// The levels on the pins as the outside sees them: outputs as driven, inputs pulled up to 1.
inline std::uint8_t pia_pins_a(const Pia& pia) {
  return static_cast<std::uint8_t>((pia.output_a & pia.direction_a) | ~pia.direction_a);
}
inline std::uint8_t pia_pins_b(const Pia& pia) {
  return static_cast<std::uint8_t>((pia.output_b & pia.direction_b) | ~pia.direction_b);
}
