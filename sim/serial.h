// The far end of a serial port's line: what a terminal, or a file sent and captured, is to
// the machine's 6850.
//
// The far end is a UART set as the port is: the same clock (the port's board gives both
// ends the clock; the rate is the clock over the divide), the same divide and the same word
// format, so that whatever the program sets, the two ends agree. It is a 6850 itself
// (sim/acia.h), out of reset from the start, at ÷16 and 8N1 until the port's control is first
// written (a master reset of the port leaves it as it was). The two transmit lines cross:
// each clock the port samples what the far end drove at the clock before, and the far end
// what the port drove.
//
// Sending: the bytes queued for the port go out in order, each no earlier than the clock it
// was queued for, back to back (the next byte is written to the far end's transmit data
// register as soon as it takes the one before into its shift register). While the port is
// held in master reset nothing new is sent: a terminal waits for the port to come up, so
// that no byte is lost to a program that sets up its port after it starts. There is no other
// flow control: a program that does not read a byte before the next one's stop bit loses one
// (the 6850's overrun).
//
// Receiving: every byte that the far end's receiver takes from the port's line is kept, in
// order, with its framing as the format has it (a 7-bit format gives 7-bit bytes).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/acia.h"

struct SerialLine {
  Acia remote;                           // the far end's UART
  bool from_port = true;                 // the level the port's transmitter drove at the last clock
  bool from_remote = true;               // the level the far end's transmitter drove
  std::vector<std::uint8_t> queued;      // bytes for the port, in order
  std::vector<std::uint64_t> queued_at;  // the clock from which each may go
  std::size_t next = 0;                  // the next of them to send
  std::uint64_t delivered = 0;           // bytes whose frame has gone out whole
  std::vector<std::uint8_t> received;    // the bytes taken from the port's line

  friend bool operator==(const SerialLine&, const SerialLine&) = default;
};

SerialLine serial_line_new();
// The port's control register was written: the far end takes its divide and word format
// (a master reset of the port changes nothing here).
void serial_line_match(SerialLine& line, std::uint8_t port_control);
// Queues `byte` for the port, to go no earlier than `clock`.
void serial_line_send(SerialLine& line, std::uint8_t byte, std::uint64_t clock);
// Drops the queued bytes that have not begun to go (one in the far end's transmitter still goes).
void serial_line_cancel(SerialLine& line);
// One clock of both ends; `clock` is this clock's number, counted as the queue counts.
void serial_line_clock(SerialLine& line, Acia& port, std::uint64_t clock);
// The first clock from `clock` on at which something can happen on the line: `clock` itself
// while either end is busy, the clock the next queued byte may go at while both are quiet
// (UINT64_MAX when nothing is queued or the port is held in reset). Until then a clock
// changes nothing at either end.
std::uint64_t serial_line_next_event(const SerialLine& line, const Acia& port, std::uint64_t clock);
// The first of the clocks from `clock` on, counted from 1, at which the port's receive line
// may read 0 (as acia_status_steady takes it): 1 while the far end drives 0 or is sending,
// else the clock at which the next queued byte may go, or UINT64_MAX when none will (nothing
// queued, or the port held in reset).
std::uint64_t serial_line_first_zero(const SerialLine& line, const Acia& port, std::uint64_t clock);
