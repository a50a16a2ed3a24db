/*
 * Resets the 6821 and carries out the CPU's writes to it, with control bit 2 steering a data write
 * to the output or the direction register.
 */
#include "sim/pia.h"

namespace {

constexpr std::uint8_t select_data = 0x04;   // control bit 2: 1 = data register
constexpr std::uint8_t control_bits = 0x3F;  // written; bits 6 and 7 are the flags

}  // namespace

void pia_reset(Pia& pia) {
  pia = Pia{};
}

void pia_write(Pia& pia, int reg, std::uint8_t value) {
  switch (reg & 3) {
    case 0: (pia.control_a & select_data ? pia.output_a : pia.direction_a) = value; break;
    case 1:
      // Bits 6 and 7 survive a write: $FF written over $80 gives $BF.
      pia.control_a =
          static_cast<std::uint8_t>((pia.control_a & ~control_bits) | (value & control_bits));
      break;
    case 2: (pia.control_b & select_data ? pia.output_b : pia.direction_b) = value; break;
    default:
      pia.control_b =
          static_cast<std::uint8_t>((pia.control_b & ~control_bits) | (value & control_bits));
      break;
  }
}
