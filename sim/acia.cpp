#include "sim/acia.h"

#include <algorithm>
#include <cstdint>

namespace {

using WordFormat = AciaWordFormat;

constexpr WordFormat word_format(std::uint8_t control) {
  return acia_word_format(control);
}
constexpr int stop_sample(const WordFormat& format) {
  return acia_stop_sample(format);
}
bool parity_bit(unsigned data, int parity) {
  return acia_parity_bit(data, parity);
}
void complete_frame(Acia& acia, const WordFormat& format, bool stop_level) {
  acia_complete_frame(acia, format, stop_level);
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
  if (bit < stop_sample(format)) {
    acia.receive_shift |= static_cast<std::uint16_t>(receive_level) << (bit - 1);
    return line;
  }
  complete_frame(acia, format, receive_level);
  return line;
}

std::uint64_t acia_status_steady(const Acia& acia, std::uint64_t line_zero) {
  constexpr std::uint64_t never = UINT64_MAX;
  if (acia.in_reset) return never;
  const auto divide = static_cast<std::uint64_t>(acia.divide);
  std::uint64_t first = never;
  // The transmitter: TDRE sets as the shift register takes the byte waiting for it, at the
  // clock after the one that sends its last bit.
  if (acia.transmit_pending) {
    const auto left = static_cast<std::uint64_t>(acia.transmit_bits_left);
    if (left == 0) {
      first = 1;
    } else {
      first = (divide == 1 ? left
                           : static_cast<std::uint64_t>(acia.transmit_wait) + (left - 1) * divide) +
              1;
    }
  }
  // The receiver: its status changes only as a frame's stop bit is sampled. A start bit that
  // proves to be noise only puts that off.
  const auto stop_at = static_cast<std::uint64_t>(stop_sample(word_format(acia.control)));
  std::uint64_t frame_end = never;
  if (acia.receive_bit >= 0) {
    // The samples between the next one and the stop bit's: none where a shorter format was
    // set mid-frame, and the next sample ends the frame.
    const auto sampled = static_cast<std::uint64_t>(acia.receive_bit);
    const std::uint64_t between = sampled + 1 >= stop_at ? 0 : stop_at - sampled - 1;
    const auto wait = static_cast<std::uint64_t>(acia.receive_wait);
    if (divide == 1) {
      frame_end = between + 1;
    } else {
      frame_end = acia.start_checked ? wait + between * divide : wait + stop_at * divide;
    }
  } else if (line_zero != never) {
    frame_end = line_zero + (divide == 1 ? stop_at : divide / 2 + stop_at * divide);
  }
  return std::min(first, frame_end);
}
