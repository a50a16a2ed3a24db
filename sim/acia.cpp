#include "sim/acia.h"

#include <bit>

namespace {

struct WordFormat {
  int data_bits;
  int parity;  // 0 none, 1 even, 2 odd
  int stop_bits;
};

WordFormat word_format(std::uint8_t control) {
  constexpr WordFormat formats[8] = {{7, 1, 2}, {7, 2, 2}, {7, 1, 1}, {7, 2, 1},
                                     {8, 0, 2}, {8, 0, 1}, {8, 1, 1}, {8, 2, 1}};
  return formats[(control >> 2) & 7];
}

// The parity bit that makes the count of 1s even (even parity) or odd.
bool parity_bit(unsigned data, int parity) {
  const bool odd_ones = std::popcount(data) & 1;
  return parity == 1 ? odd_ones : !odd_ones;
}

void take_into_shift_register(Acia& acia, int divide) {
  const WordFormat format = word_format(acia.control);
  const unsigned data = acia.transmit_data & ((1u << format.data_bits) - 1);
  // Bit 0 is the start bit (0), then the data, the parity and the stop bits (1s).
  unsigned frame = data << 1;
  int bits = 1 + format.data_bits;
  if (format.parity != 0) frame |= unsigned{parity_bit(data, format.parity)} << bits++;
  for (int i = 0; i < format.stop_bits; ++i) frame |= 1u << bits++;
  acia.transmit_shift = static_cast<std::uint16_t>(frame);
  acia.transmit_bits_left = bits;
  acia.transmit_wait = divide;
  acia.transmit_pending = false;
  acia.transmit_empty = true;
}

}  // namespace

void acia_write_control(Acia& acia, std::uint8_t value) {
  acia.control = value;
  constexpr int divides[4] = {1, 16, 64, 1};
  acia.divide = divides[value & 0x03];
  if ((value & 0x03) == 0x03) {
    const Acia reset;
    acia = reset;
    acia.control = value;
    return;
  }
  if (acia.in_reset) {
    acia.in_reset = false;
    acia.transmit_empty = true;
  }
}

std::uint8_t acia_read_status(const Acia& acia) {
  const bool receive_irq = (acia.control & 0x80) && (acia.receive_full || acia.overrun_shown);
  const bool transmit_irq = (acia.control & 0x60) == 0x20 && acia.transmit_empty;
  return static_cast<std::uint8_t>(acia.receive_full | acia.transmit_empty << 1 |
                                   acia.framing_error << 4 | acia.overrun_shown << 5 |
                                   acia.parity_error << 6 | (receive_irq || transmit_irq) << 7);
}

std::uint8_t acia_read_data(Acia& acia) {
  if (acia.overrun_shown) {
    acia.overrun_shown = false;
    acia.receive_full = false;
  } else if (acia.overrun_pending) {
    acia.overrun_pending = false;
    acia.overrun_shown = true;
  } else {
    acia.receive_full = false;
  }
  return acia.receive_data;
}

void acia_write_data(Acia& acia, std::uint8_t value) {
  acia.transmit_data = value;
  if (acia.in_reset) return;
  acia.transmit_empty = false;
  acia.transmit_pending = true;
}

bool acia_clock(Acia& acia, bool receive_level) {
  if (acia.in_reset) return true;
  const int divide = acia.divide;
  bool line = true;
  if (acia.transmit_bits_left == 0 && acia.transmit_pending) take_into_shift_register(acia, divide);
  if (acia.transmit_bits_left > 0) {
    line = acia.transmit_shift & 1;
    if (divide == 1 || --acia.transmit_wait == 0) {
      acia.transmit_shift >>= 1;
      --acia.transmit_bits_left;
      acia.transmit_wait = divide;
    }
  }

  if (acia.receive_bit < 0) {
    if (!receive_level) {
      // At ÷1 this sample is the start bit; else its middle is half a bit on.
      acia.receive_bit = 0;
      acia.receive_shift = 0;
      acia.start_checked = divide == 1;
      acia.receive_wait = divide / 2;
    }
    return line;
  }
  if (divide != 1) {
    if (--acia.receive_wait > 0) return line;
    acia.receive_wait = divide;
    if (!acia.start_checked) {
      if (receive_level) {
        acia.receive_bit = -1;  // the line rose again: no start bit
      } else {
        acia.start_checked = true;
      }
      return line;
    }
  }
  const int bit = ++acia.receive_bit;  // 1.. data bits, then parity, then the stop bit
  const WordFormat format = word_format(acia.control);
  const int parity_at = format.data_bits + 1;
  const int stop_at = parity_at + (format.parity != 0 ? 1 : 0);
  if (bit < stop_at) {
    acia.receive_shift |= static_cast<std::uint16_t>(receive_level) << (bit - 1);
    return line;
  }
  acia.receive_bit = -1;
  const unsigned data = acia.receive_shift & ((1u << format.data_bits) - 1);
  if (acia.receive_full) {
    acia.overrun_pending = true;
    return line;
  }
  acia.receive_data = static_cast<std::uint8_t>(data);
  acia.receive_full = true;
  acia.framing_error = !receive_level;
  acia.parity_error = format.parity != 0 && ((acia.receive_shift >> format.data_bits) & 1) !=
                                                unsigned{parity_bit(data, format.parity)};
  return line;
}
