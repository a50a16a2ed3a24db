/*
 * Runs the far end of the serial line as a second 6850, clocked in step with the machine's port.
 * Queued bytes enter its transmitter when they are due, the two ends exchange line levels one
 * clock late, and what it receives is collected. The last two functions tell a caller how far
 * ahead nothing can happen, so they must follow the same sending conditions as
 * `serial_line_clock`.
 */
#include "sim/serial.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::uint8_t master_reset = 0x03;
constexpr std::uint8_t divide_and_format = 0x1F;  // control bits 4-0
constexpr std::uint8_t divide_16_8n1 = 0x15;

}  // namespace

SerialLine serial_line_new() {
  SerialLine line;
  acia_write_control(line.remote, master_reset);
  acia_write_control(line.remote, divide_16_8n1);
  return line;
}

void serial_line_match(SerialLine& line, std::uint8_t port_control) {
  if ((port_control & master_reset) == master_reset) return;
  // Only the divide and word format are copied; the port's interrupt and transmit control bits do
  // not concern the far end.
  acia_write_control(line.remote, port_control & divide_and_format);
}

void serial_line_send(SerialLine& line, std::uint8_t byte, std::uint64_t clock) {
  line.queued.push_back(byte);
  line.queued_at.push_back(clock);
}

void serial_line_cancel(SerialLine& line) {
  // Entries before `next` stay, so the index remains valid and equals the queue's new size.
  line.queued.resize(line.next);
  line.queued_at.resize(line.next);
}

void serial_line_clock(SerialLine& line, Acia& port, std::uint64_t clock) {
  Acia& remote = line.remote;
  if (line.next < line.queued.size() && line.queued_at[line.next] <= clock && !port.in_reset &&
      !remote.transmit_pending) {
    acia_write_data(remote, line.queued[line.next++]);
  }
  const int bits_left = remote.transmit_bits_left;
  // Both ends are clocked with the levels of the clock before; storing either new level between
  // the two calls would let one end see the other a clock early.
  const bool to_remote = acia_clock(port, line.from_remote);
  const bool to_port = acia_clock(remote, line.from_port);
  line.from_port = to_remote;
  line.from_remote = to_port;
  if (bits_left > 0 && remote.transmit_bits_left == 0) ++line.delivered;
  // Read at once, so that the far end never overruns.
  if (remote.receive_full) line.received.push_back(acia_read_data(remote));
}

std::uint64_t serial_line_next_event(const SerialLine& line, const Acia& port,
                                     std::uint64_t clock) {
  if (!acia_quiet(port) || !acia_quiet(line.remote) || !line.from_port || !line.from_remote) {
    return clock;
  }
  if (line.next >= line.queued.size() || port.in_reset) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return std::max(clock, line.queued_at[line.next]);
}

std::uint64_t serial_line_first_zero(const SerialLine& line, const Acia& port,
                                     std::uint64_t clock) {
  const Acia& remote = line.remote;
  if (!line.from_remote || remote.transmit_bits_left > 0 || remote.transmit_pending) return 1;
  if (line.next >= line.queued.size() || port.in_reset) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  // The byte goes into the far end's transmitter at that clock, which drives its start bit
  // at once; the port samples it at the clock after.
  const std::uint64_t sent = std::max(clock, line.queued_at[line.next]);
  // With `clock` 10 and a byte queued for 12, the start bit is driven at 12 and sampled at 13, the
  // fourth clock counting 10 as the first: 12 - 10 + 2 = 4.
  return sent - clock + 2;
}
