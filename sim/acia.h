// The 6850 asynchronous communications interface adapter, on a bit clock.
//
// Register 0 is control (written) and status (read); register 1 is the transmit data
// register (written) and the receive data register (read).
//
// Control: bits 1-0 = 11 is master reset (the chip is held in reset until a control write
// with other bits); 00, 01 and 10 divide the chip's clock by 1, 16 and 64 to give the bit
// time; bits 4-2 the word format (000 7E2, 001 7O2, 010 7E1, 011 7O1, 100 8N2, 101 8N1,
// 110 8E1, 111 8O1); bits 6-5 the transmitter's RTS and interrupt; bit 7 the receive
// interrupt.
//
// Status: bit 0 RDRF (a byte is in the receive data register), bit 1 TDRE (the transmit data
// register may be written), bits 2 and 3 /DCD and /CTS (tied low on the OSI boards: 0),
// bit 4 FE (the byte's stop bit was 0), bit 5 OVRN, bit 6 PE (its parity was wrong), bit 7
// IRQ (an enabled interrupt condition; the OSI boards wire it nowhere).
//
// Receiving: a 0 on the line while idle begins a start bit. At ÷1 the clock is the bit clock
// (the disk's data separator gives one clock a bit, in step with the data): that sample is the
// start bit, and the data bits (LSB first), the parity bit and the first stop bit follow, one
// a clock. At ÷16 and ÷64 the receiver finds the start bit's middle, 8 or 32 clocks after the
// 0 was first seen, and takes it as a start bit only if the line is still 0 there (else it
// was noise, and the receiver waits for the next 0); it then samples each following bit every
// 16 or 64 clocks, in the bit's middle. RDRF sets when the stop bit is sampled.
// Reading the data register clears RDRF; reading the status clears nothing. A byte that is
// complete while RDRF is still set is lost, and the register keeps the older byte; OVRN shows
// once that byte has been read (RDRF stays set with it) and clears with the next read.
// Transmitting: a byte written to the transmit data register is taken into the shift
// register at the next clock when it is idle, which sets TDRE again; the line sends start,
// data, parity and stop bits, each for 1, 16 or 64 clocks as the divide says, and idles at 1. At
// power-on the chip is held as in master reset: it receives nothing and TDRE reads 0 until a master
// reset and a control write.
#pragma once

#include <algorithm>
#include <cstdint>

struct Acia {
  std::uint8_t control = 0x03;
  bool in_reset = true;
  int divide = 1;  // the clocks a bit, as control bits 1-0 say

  std::uint8_t receive_data = 0;
  bool receive_full = false;
  bool framing_error = false, parity_error = false;
  bool overrun_pending = false, overrun_shown = false;
  int receive_bit = -1;        // -1: waiting for a start bit; else the frame's bits sampled so far
  bool start_checked = false;  // the start bit's middle was 0 (at ÷1 its one sample was)
  int receive_wait = 0;        // at ÷16 and ÷64: clocks until the next sample
  std::uint16_t receive_shift = 0;

  std::uint8_t transmit_data = 0;
  bool transmit_empty = false;
  bool transmit_pending = false;  // transmit_data waits for the shift register
  std::uint16_t transmit_shift = 0;
  int transmit_bits_left = 0;  // 0: the line idles at 1
  int transmit_wait = 0;       // clocks left of the bit on the line

  friend bool operator==(const Acia&, const Acia&) = default;
};

void acia_write_control(Acia& acia, std::uint8_t value);
inline std::uint8_t acia_read_status(const Acia& acia) {
  const bool receive_irq = (acia.control & 0x80) && (acia.receive_full || acia.overrun_shown);
  const bool transmit_irq = (acia.control & 0x60) == 0x20 && acia.transmit_empty;
  return static_cast<std::uint8_t>(acia.receive_full | acia.transmit_empty << 1 |
                                   acia.framing_error << 4 | acia.overrun_shown << 5 |
                                   acia.parity_error << 6 | (receive_irq || transmit_irq) << 7);
}
std::uint8_t acia_read_data(Acia& acia);
void acia_write_data(Acia& acia, std::uint8_t value);
// One clock of the chip: samples the receive line and returns the level that the transmitter
// drives.
bool acia_clock(Acia& acia, bool receive_level);
// The clock divide that control bits 1-0 select: 1, 16 or 64.
inline int acia_divide(const Acia& acia) {
  return acia.divide;
}
// The word formats that control bits 4-2 select.
struct AciaWordFormat {
  int data_bits;
  int parity;  // 0 none, 1 even, 2 odd
  int stop_bits;
};
inline constexpr AciaWordFormat acia_word_formats[8] = {{7, 1, 2}, {7, 2, 2}, {7, 1, 1}, {7, 2, 1},
                                                        {8, 0, 2}, {8, 0, 1}, {8, 1, 1}, {8, 2, 1}};
inline constexpr const AciaWordFormat& acia_word_format(std::uint8_t control) {
  return acia_word_formats[(control >> 2) & 7];
}
// The sample at which the receiver takes a frame's stop bit, counting the start bit as 0: the
// data bits and the parity bit come between.
inline constexpr int acia_stop_sample(const AciaWordFormat& format) {
  return format.data_bits + 1 + (format.parity != 0 ? 1 : 0);
}
// The parity bit that makes the count of 1s even (even parity) or odd: the byte's ones folded
// down to a nibble, whose parity a 16-bit table gives.
inline bool acia_parity_bit(unsigned data, int parity) {
  data ^= data >> 4;
  const bool odd_ones = (0x6996u >> (data & 0x0F)) & 1;
  return parity == 1 ? odd_ones : !odd_ones;
}
// The stop bit is sampled: the byte goes to the receive data register, or is lost to an
// overrun while the one before is unread.
inline void acia_complete_frame(Acia& acia, const AciaWordFormat& format, bool stop_level) {
  acia.receive_bit = -1;
  const unsigned data = acia.receive_shift & ((1u << format.data_bits) - 1);
  if (acia.receive_full) {
    acia.overrun_pending = true;
    return;
  }
  acia.receive_data = static_cast<std::uint8_t>(data);
  acia.receive_full = true;
  acia.framing_error = !stop_level;
  acia.parity_error = format.parity != 0 && ((acia.receive_shift >> format.data_bits) & 1) !=
                                                unsigned{acia_parity_bit(data, format.parity)};
}

// At ÷1, with nothing to transmit: the clocks that the receiver takes to its frame's stop bit,
// the whole frame (10 or 11 as the word format says) while it waits for a start bit, and one
// when a shorter format was set mid-frame (the next sample ends the frame).
inline int acia_frame_bits_left(const Acia& acia) {
  const int stop_at = acia_stop_sample(acia_word_format(acia.control));
  return acia.receive_bit < 0 ? stop_at + 1 : std::max(1, stop_at - acia.receive_bit);
}
// Receives `count` of those clocks' levels at once (at most what acia_frame_bits_left says),
// bit 0 of `levels` first (the start bit, 0, while it waits for one): the state that clocking
// them one by one leaves. For an ACIA out of reset at ÷1 with nothing to transmit, so that
// nothing else happens on those clocks. (Inline: every frame from the disk comes through here.)
inline void acia_receive_bits(Acia& acia, std::uint32_t levels, int count) {
  const AciaWordFormat& format = acia_word_format(acia.control);
  const int stop_at = acia_stop_sample(format);
  if (acia.receive_bit < 0) {
    // The start bit, seen at once at ÷1.
    acia.receive_bit = 0;
    acia.receive_shift = 0;
    acia.start_checked = true;
    acia.receive_wait = 0;
    levels >>= 1;
    --count;
  }
  // Samples receive_bit + 1 on: the data and parity bits into the shift register, then the stop
  // bit.
  const int sampled = acia.receive_bit;
  const int data = std::max(0, std::min(count, stop_at - 1 - sampled));
  acia.receive_shift =
      static_cast<std::uint16_t>(acia.receive_shift | (levels & ((1u << data) - 1)) << sampled);
  acia.receive_bit = sampled + data;
  if (count > data) acia_complete_frame(acia, format, (levels >> data) & 1);
}
// How long the status stays as it reads now: it reads the same through the next k - 1 clocks
// and may differ from the k-th on, where k is the result (UINT64_MAX: until a register is
// read or written). `line_zero` is the first clock, counted from 1, at which the receive line
// may read 0 (UINT64_MAX: never); with the line at 1 the receiver starts no frame.
std::uint64_t acia_status_steady(const Acia& acia, std::uint64_t line_zero);
// True while a run of 1s on the receive line, with nothing to transmit, would change nothing.
inline bool acia_quiet(const Acia& acia) {
  return acia.receive_bit < 0 && acia.transmit_bits_left == 0 && !acia.transmit_pending;
}
