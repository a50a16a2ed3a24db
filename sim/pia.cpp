#include "sim/pia.h"

namespace {

constexpr std::uint8_t select_data = 0x04;   // control bit 2: 1 = data register
constexpr std::uint8_t control_bits = 0x3F;  // written; bits 6 and 7 are the flags

std::uint8_t pins(std::uint8_t output, std::uint8_t direction, std::uint8_t inputs) {
  return static_cast<std::uint8_t>((output & direction) | (inputs & ~direction));
}

}  // namespace

void pia_reset(Pia& pia) {
  pia = Pia{};
}

std::uint8_t pia_read(Pia& pia, int reg, std::uint8_t inputs_a, std::uint8_t inputs_b) {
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

void pia_write(Pia& pia, int reg, std::uint8_t value) {
  switch (reg & 3) {
    case 0: (pia.control_a & select_data ? pia.output_a : pia.direction_a) = value; break;
    case 1:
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
