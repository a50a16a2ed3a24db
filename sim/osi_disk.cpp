// The OSI disk system's I/O: PIA, ACIA, drive and the pages where nothing lives.
#include <algorithm>

#include "sim/sim.h"

namespace {

constexpr int disk_page = 0xC0;
constexpr int keyboard_page = 0xDF;
constexpr int nothing_first_page = 0xF8;
constexpr std::uint16_t pia_port_a = 0xC000;
constexpr std::uint16_t pia_port_b = 0xC002;
constexpr std::uint16_t acia_control = 0xC010;
constexpr std::uint16_t acia_data = 0xC011;
constexpr std::uint8_t step_bit = 0x08;
constexpr std::uint8_t direction_bit = 0x04;

// The sequence number of the last byte that has arrived by `cycle`, counting every byte of
// every revolution from 0; -1 before the first.
std::int64_t arrived(const OsiDiskSystem& disk, std::uint64_t cycle) {
  // A byte counts once its last cycle has passed. With 100 index cycles, 10 cycles a byte and 50
  // bytes a track, a revolution is 600 cycles: byte 0 arrives at cycle 110, and byte 49 at cycle
  // 600, as the next pulse begins.
  const auto revolution = static_cast<std::int64_t>(cycle / disk.revolution_cycles);
  const auto into = static_cast<std::int64_t>(cycle % disk.revolution_cycles);
  const std::int64_t after_pulse = into - disk.timing.index_cycles;
  // During the pulse the result is the last byte of the revolution before (1 * 50 - 1 = 49), so
  // the sequence never runs backwards. The negative case is apart because division truncates
  // towards zero.
  const std::int64_t in_revolution =
      after_pulse < 0 ? -1 : after_pulse / disk.timing.cycles_per_byte - 1;
  return revolution * disk.track_length + in_revolution;
}

// `sequence` must not be negative, as the remainder would be too. The image holds the tracks end
// to end, each `track_length` bytes.
std::uint8_t track_byte(const OsiDiskSystem& disk, std::int64_t sequence) {
  const auto offset = static_cast<std::size_t>(sequence % disk.track_length);
  return disk
      .image[static_cast<std::size_t>(disk.head) * static_cast<std::size_t>(disk.track_length) +
             offset];
}

std::uint8_t read_io(void* context, std::uint16_t address, std::uint64_t cycle) {
  auto& machine = *static_cast<OsiMachine*>(context);
  OsiDiskSystem& disk = machine.disk;
  const int page = address >> 8;
  if (page >= nothing_first_page) {
    disk.nothing_read = true;
    disk.nothing_read_address = address;
    disk.nothing_read_cycle = cycle;
    machine.memory.stop_requested = true;
    return 0xFF;
  }
  if (page == keyboard_page) return 0xFF;
  switch (address) {
    case pia_port_a: {
      std::uint8_t value = 0x7C;  // drive ready (bit 0 low), bits 2-6 high
      if (disk.head != 0) value |= 0x02;
      // The line is active low: bit 7 reads 0 during the index pulse.
      if (!osi_index_hole(disk, cycle)) value |= 0x80;
      return value;
    }
    case pia_port_b: return disk.port_b;
    case acia_control: {
      const bool full = disk.acia_on && arrived(disk, cycle) > disk.acia_taken;
      return static_cast<std::uint8_t>(0x02 | (full ? 0x01 : 0x00));
    }
    case acia_data: {
      if (!disk.acia_on) return 0;
      const std::int64_t last = arrived(disk, cycle);
      // Takes everything that has arrived, so bytes the program was too slow for are skipped, and
      // the status shows no new byte until the next one arrives. Reading again before then gives
      // the same byte.
      disk.acia_taken = std::max(disk.acia_taken, last);
      return last >= 0 ? track_byte(disk, last) : 0;
    }
    default: return 0xFF;
  }
}

void write_io(void* context, std::uint16_t address, std::uint8_t value, std::uint64_t cycle) {
  auto& machine = *static_cast<OsiMachine*>(context);
  OsiDiskSystem& disk = machine.disk;
  if ((address >> 8) >= nothing_first_page) {
    ++disk.lost_writes;
    return;
  }
  if (address == pia_port_b) {
    // Only a 0 to 1 change of the step bit moves the head, so the old port value must be compared
    // before it is replaced below.
    const bool rising = !(disk.port_b & step_bit) && (value & step_bit);
    if (rising) {
      const int direction = (value & direction_bit) ? -1 : 1;
      // The head stops at the first and last track, but a step against either end is still counted
      // and timed.
      disk.head = std::clamp(disk.head + direction, 0, disk.tracks - 1);
      disk.last_step_cycle = cycle;
      ++disk.steps;
    }
    disk.port_b = value;
    if (value == disk.stop_on_drive_control) {
      disk.drive_control_stop = true;
      machine.memory.stop_requested = true;
    }
  } else if (address == acia_control && (value & 0x03) == 0x03) {
    disk.acia_on = true;
    // Bytes that passed before the reset count as taken, so the first one offered is the next to
    // arrive.
    disk.acia_taken = arrived(disk, cycle);
  }
}

}  // namespace

bool osi_index_hole(const OsiDiskSystem& disk, std::uint64_t cycle) {
  return cycle % disk.revolution_cycles < static_cast<std::uint64_t>(disk.timing.index_cycles);
}

void osi_machine_init(OsiMachine& machine, const std::uint8_t* image, int tracks, int track_length,
                      DiskTiming timing) {
  machine.memory = Memory{};
  machine.cpu = Cpu{};
  machine.disk = OsiDiskSystem{};
  OsiDiskSystem& disk = machine.disk;
  disk.image = image;
  disk.tracks = tracks;
  disk.track_length = track_length;
  disk.timing = timing;
  // Widened before multiplying so that the product cannot overflow an int. It must not be 0,
  // because `arrived` and `osi_index_hole` divide by it.
  disk.revolution_cycles =
      static_cast<std::uint64_t>(timing.index_cycles) +
      static_cast<std::uint64_t>(track_length) * static_cast<std::uint64_t>(timing.cycles_per_byte);

  Memory& memory = machine.memory;
  map_io_pages(memory, disk_page, disk_page);
  map_io_pages(memory, keyboard_page, keyboard_page);
  forbid_execution(memory, nothing_first_page, 0xFF);
  // The handlers get this machine's address as their context, so it must stay where it is while
  // they are in use. The image is likewise only pointed to and must outlive the machine.
  memory.io = IoHandlers{read_io, write_io, &machine};
  // The ROM clears the screen when the machine starts.
  std::fill_n(memory.ram.begin() + video_ram_start, video_columns * video_lines, ' ');
}
