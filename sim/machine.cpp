// The OSI machines: their memory maps, and the PIA, the ACIAs, the drive, the keyboard, the
// ROMs and the serial line wired as the boards wire them.
#include <algorithm>
#include <bit>
#include <memory>

#include "sim/sim.h"

const MachineModel c1p_model{.kind = MachineKind::c1p,
                             .name = "C1P",
                             .clock_hz = 983'040,
                             .video_start = 0xD000,
                             .video_bytes = 0x400,
                             .standin_rom_start = 0xFC00,
                             .keyboard_active_low = true,
                             .serial_port = 0xF000,
                             .serial_baud = 300,
                             .ram_kib = 32,
                             .basic_socket = true};
const MachineModel c2c4_model{.kind = MachineKind::c2c4,
                              .name = "C2/C4",
                              .clock_hz = 982'500,
                              .video_start = 0xD000,
                              .video_bytes = 0x800,
                              .standin_rom_start = 0xFD00,
                              .keyboard_active_low = false,
                              .serial_port = 0xFC00,
                              .serial_baud = 300,
                              .ram_kib = 48,
                              .basic_socket = true};
const MachineModel serial_model{.kind = MachineKind::serial,
                                .name = "serial-console system",
                                .clock_hz = 1'000'000,
                                .video_start = 0x0000,
                                .video_bytes = 0,
                                .standin_rom_start = 0xFD00,
                                .keyboard_active_low = false,
                                .serial_port = 0xFC00,
                                .serial_baud = 9600,
                                .ram_kib = 48,
                                .basic_socket = false};

const MachineModel osi400_model{.kind = MachineKind::osi400,
                                .name = "OSI 400",
                                .clock_hz = 1'000'000,
                                .video_start = 0xD000,
                                .video_bytes = 0x400,
                                .standin_rom_start = 0xFE00,
                                .keyboard_active_low = false,
                                .serial_port = 0xFC00,
                                .serial_baud = 300,
                                .ram_kib = 48,
                                .basic_socket = false};

namespace {

constexpr std::uint16_t port_a = 0xC000;
constexpr std::uint16_t pia_last = 0xC003;
constexpr std::uint16_t acia_status = 0xC010;
constexpr std::uint16_t acia_data = 0xC011;
constexpr std::uint16_t vectors_first = 0xFFFA;
constexpr std::uint16_t ascii_keyboard_address = 0xDF01;

constexpr std::uint8_t port_a_select = 0x40;  // PA6: 1 selects drive A (or C)
constexpr std::uint8_t port_b_pair = 0x20;    // PB5: 1 selects the pair A/B
constexpr int basic_first_page = 0xA0;
constexpr int basic_last_page = 0xBF;

void set_pages(Machine& machine, int first, int last, PageKind kind) {
  for (int page = first; page <= last; ++page) machine.pages[static_cast<std::size_t>(page)] = kind;
}

// The drive that PA6 and PB5 select, and the pair's ready lines on PA0 and PA4 (0: a disk), as
// the PIA's pins and the drives' disks leave them: kept in the machine, as they change only when
// a program writes to the PIA or a disk is put in, and every read of the disk needs them.
void select_drive(Machine& machine) {
  const bool pair_cd = !(pia_pins_b(machine.pia) & port_b_pair);
  machine.selected_drive = ((pia_pins_a(machine.pia) & port_a_select) ? 0 : 1) + (pair_cd ? 2 : 0);
  const std::size_t pair = pair_cd ? 2 : 0;
  machine.port_a_ready =
      static_cast<std::uint8_t>((drive_has_disk(machine.drives[pair]) ? 0 : 0x01) |
                                (drive_has_disk(machine.drives[pair + 1]) ? 0 : 0x10));
}

const Drive& selected(const Machine& machine) {
  return machine.drives[static_cast<std::size_t>(machine.selected_drive)];
}

// The selected drive's index pulse at `cycle`, and the span of cycles around it over which the
// line stays as it is (Machine::index_from and index_until), kept for the reads that follow.
bool index_pulse(Machine& machine, const Drive& drive, std::uint64_t cycle) {
  if (cycle >= machine.index_from && cycle < machine.index_until) [[likely]] {
    return machine.index_pulse;
  }
  const std::uint64_t bit = drive_bit_at(drive, cycle);
  machine.index_pulse = drive_position(drive, bit) < drive.geometry.index_bits;
  machine.index_from = cycle;
  machine.index_until = drive_cycle_of_bit(drive, drive_next_index_change(drive, bit));
  return machine.index_pulse;
}

// The levels that the drives and the board present to port A's pins: the ready lines of the
// pair that PB5 selects, and the track 0 and index lines of the selected drive, each only
// where the drive holds a disk.
inline std::uint8_t port_a_inputs(Machine& machine, std::uint64_t cycle) {
  const Drive& drive = selected(machine);
  // PA2/PA3 unconnected (0), PA5 writable (0: the disk is write-protected), PA6 high
  std::uint8_t value = static_cast<std::uint8_t>(0x40 | machine.port_a_ready);
  if (!drive.medium.write_protected) value |= 0x20;
  if (!drive_has_disk(drive)) return static_cast<std::uint8_t>(value | 0x82);
  if (drive.head != 0) value |= 0x02;
  if (!index_pulse(machine, drive, cycle)) value |= 0x80;
  return value;
}

void disk_catch_up_to(Machine& machine, std::uint64_t cycle);

// Brings the disk's ACIA past the stop bits before `cycle` (disk_catch_up_to), unless the next is
// known to come later.
inline void disk_catch_up(Machine& machine, std::uint64_t cycle) {
  if (cycle < machine.disk_quiet_cycle && machine.disk_frames != nullptr) [[likely]]
    return;
  disk_catch_up_to(machine, cycle);
}

// A read of the PIA changes nothing that the drive or the ACIA sees, and what it reads of the
// drive depends on time alone: the bits at the head wait for the ACIA's next access. A read of
// the ACIA's registers needs it clocked past the stop bits before `cycle` only.
std::uint8_t read_disk(Machine& machine, std::uint16_t address, std::uint64_t cycle) {
  if (address <= pia_last) {
    return pia_read(machine.pia, address & 3, port_a_inputs(machine, cycle), 0xFF);
  }
  disk_catch_up(machine, cycle);
  if (address == acia_status) return acia_read_status(machine.acia);
  if (address == acia_data) return acia_read_data(machine.acia);
  return 0xFF;
}

void write_disk(Machine& machine, std::uint16_t address, std::uint8_t value, std::uint64_t cycle) {
  machine_sync_disk(machine, cycle);
  if (address <= pia_last) {
    const int reg = address & 3;
    pia_write(machine.pia, reg, value);
    if (reg == 2 && (machine.pia.control_b & 0x04)) machine.port_b_written = value;
    // Port A's PA6 and port B's PB5 choose the drive; the one chosen sees port B's lines.
    select_drive(machine);
    machine.index_until = 0;
    Drive& drive = machine.drives[static_cast<std::size_t>(machine.selected_drive)];
    const std::uint64_t steps = drive.steps;
    for (int d = 0; d < drive_count; ++d) {
      drive_set_lines(machine.drives[static_cast<std::size_t>(d)], d == machine.selected_drive,
                      pia_pins_b(machine.pia), cycle);
    }
    if (!machine.drive_started && (drive.head_loaded || drive.steps != steps)) {
      machine.drive_started = true;
      if (machine.watch_drive_start) machine.memory.stop_requested = true;
    }
  } else if (address == acia_status) {
    acia_write_control(machine.acia, value);
  } else if (address == acia_data) {
    acia_write_data(machine.acia, value);
  }
}

// The serial port's ACIA answers at its two addresses; the rest of its page is not decoded.
std::uint8_t read_serial(Machine& machine, std::uint16_t address, std::uint64_t cycle) {
  const unsigned reg = address - machine.model->serial_port;
  if (reg > 1) return 0xFF;
  machine_sync_serial(machine, cycle);
  return reg == 0 ? acia_read_status(machine.serial) : acia_read_data(machine.serial);
}

void write_serial(Machine& machine, std::uint16_t address, std::uint8_t value,
                  std::uint64_t cycle) {
  const unsigned reg = address - machine.model->serial_port;
  if (reg > 1) return;
  machine_sync_serial(machine, cycle);
  if (reg == 0) {
    acia_write_control(machine.serial, value);
    serial_line_match(machine.line, value);
  } else {
    acia_write_data(machine.serial, value);
  }
}

// True when a read of `address` would be the first that the owner's watch of the keyboard
// waits for.
bool keyboard_read_counts(const Machine& machine, std::uint16_t address) {
  const KeyboardWatch& watch = machine.keyboard_watch;
  if (!watch.watching || watch.seen != UINT64_MAX) return false;
  if (machine.pages[address >> 8] == PageKind::ascii_keyboard) {
    return address == ascii_keyboard_address;
  }
  if (machine.pages[address >> 8] != PageKind::keyboard) return false;
  if (watch.row < 0) return true;
  const Keyboard& keyboard = machine.keyboard;
  const std::uint8_t rows =
      keyboard.active_low ? static_cast<std::uint8_t>(~keyboard.row_select) : keyboard.row_select;
  // Every row but one is how a scan written for the other board's polarity selects a row (a
  // C1P program's $FE on the C2/C4's active-high rows): what it reads does not tell it the key,
  // which it never sees.
  if (std::popcount(rows) == 7) return false;
  return (rows >> watch.row) & 1;
}

void note_keyboard_read(Machine& machine, std::uint16_t address, std::uint64_t cycle) {
  if (keyboard_read_counts(machine, address)) machine.keyboard_watch.seen = cycle;
}

std::uint8_t read_io(void* context, std::uint16_t address, std::uint64_t cycle) {
  auto& machine = *static_cast<Machine*>(context);
  switch (machine.pages[address >> 8]) {
    case PageKind::rom:
      if (address >= vectors_first && machine.watch_vector_reads) {
        machine.vector_read = true;
        machine.vector_read_address = address;
        machine.memory.stop_requested = true;
      }
      return machine.memory.ram[address];
    case PageKind::disk: return read_disk(machine, address, cycle);
    case PageKind::serial: return read_serial(machine, address, cycle);
    case PageKind::keyboard:
      note_keyboard_read(machine, address, cycle);
      return keyboard_read(machine.keyboard);
    case PageKind::ascii_keyboard:
      note_keyboard_read(machine, address, cycle);
      return address == ascii_keyboard_address ? ascii_keyboard_read(machine.ascii_keyboard, cycle)
                                               : std::uint8_t{0xFF};
    case PageKind::control:
      return static_cast<std::uint8_t>(0x7F | (machine_frame_bit(machine, cycle) ? 0x80 : 0));
    default: return 0xFF;
  }
}

void write_io(void* context, std::uint16_t address, std::uint8_t value, std::uint64_t cycle) {
  auto& machine = *static_cast<Machine*>(context);
  switch (machine.pages[address >> 8]) {
    case PageKind::disk: write_disk(machine, address, value, cycle); break;
    case PageKind::serial: write_serial(machine, address, value, cycle); break;
    case PageKind::keyboard: keyboard_write(machine.keyboard, value); break;
    case PageKind::video_control:
    case PageKind::control: machine.video_control = value; break;
    default: break;
  }
}

}  // namespace

int machine_ram_kib(const MachineConfig& config) {
  const int fitted = config.ram_kib > 0 ? config.ram_kib : config.model->ram_kib;
  const int largest =
      config.basic.empty() || !config.model->basic_socket ? ram_kib_largest : ram_kib_with_basic;
  return std::clamp(fitted, 1, largest);
}

void machine_init(Machine& machine, const MachineConfig& config, DiskMedium medium,
                  const DriveGeometry& geometry) {
  // A new machine in place: no second one to build and copy (64 KiB of RAM each).
  std::destroy_at(&machine);
  std::construct_at(&machine);
  const MachineModel& model = *config.model;
  machine.model = &model;
  machine.clock_hz = config.clock_hz > 0 ? config.clock_hz : model.clock_hz;
  machine.ram_kib = machine_ram_kib(config);
  machine.keyboard = keyboard_new(model.keyboard_active_low);
  for (Drive& drive : machine.drives) {
    drive.geometry = geometry;
    drive.clock_hz = machine.clock_hz;
  }
  machine.drives[0].medium = std::move(medium);
  machine.serial_clock_hz =
      16 * static_cast<std::uint64_t>(config.baud > 0 ? config.baud : model.serial_baud);
  machine.line = serial_line_new();
  machine.terminal = terminal_new();
  machine.skip_waits = config.skip_waits;

  const bool basic = model.basic_socket && config.basic.size() == basic_rom_size;
  machine.basic_rom = basic;
  std::span<const std::uint8_t> rom = config.rom;
  if (rom.empty()) {
    switch (model.kind) {
      case MachineKind::c1p: rom = standin_rom_c1p(basic); break;
      case MachineKind::c2c4: rom = standin_rom_c2c4(basic); break;
      case MachineKind::serial: rom = standin_rom_serial(); break;
      case MachineKind::osi400: rom = standin_rom_osi400(); break;
    }
  }
  machine.standin_rom = config.rom.empty();
  machine.rom_start = static_cast<std::uint16_t>(0x10000 - rom.size());

  const int ram_top_page = machine.ram_kib * 4 - 1;
  set_pages(machine, ram_top_page + 1, 0xFF, PageKind::undecoded);
  if (model.basic_socket && ram_top_page < basic_last_page) {
    set_pages(machine, std::max(ram_top_page + 1, basic_first_page), basic_last_page,
              basic ? PageKind::rom : PageKind::basic_socket);
  }
  set_pages(machine, 0xC0, 0xC0, PageKind::disk);
  if (model.video_bytes > 0) {
    const int video_first = model.video_start >> 8;
    set_pages(machine, video_first, video_first + model.video_bytes / 256 - 1, PageKind::ram);
  }
  if (model.kind == MachineKind::c1p) {
    set_pages(machine, 0xD8, 0xD8, PageKind::video_control);
  } else if (model.kind == MachineKind::c2c4) {
    set_pages(machine, 0xDE, 0xDE, PageKind::control);
    set_pages(machine, 0xE0, 0xE7, PageKind::ram);
  }
  if (model.kind == MachineKind::osi400) {
    set_pages(machine, 0xDF, 0xDF, PageKind::ascii_keyboard);
  } else if (model.kind != MachineKind::serial) {
    set_pages(machine, 0xDF, 0xDF, PageKind::keyboard);
  }
  set_pages(machine, machine.rom_start >> 8, 0xFF, PageKind::rom);
  set_pages(machine, model.serial_port >> 8, model.serial_port >> 8, PageKind::serial);

  Memory& memory = machine.memory;
  for (int page = 2; page < 256; ++page) {
    const PageKind kind = machine.pages[static_cast<std::size_t>(page)];
    if (kind == PageKind::undecoded || kind == PageKind::basic_socket) {
      forbid_execution(memory, page, page);
    } else if (kind != PageKind::ram) {
      map_io_pages(memory, page, page);
    }
  }
  if (basic) std::copy(config.basic.begin(), config.basic.end(), memory.ram.begin() + 0xA000);
  std::copy(rom.begin(), rom.end(), memory.ram.begin() + machine.rom_start);
  // The serial port's page holds the ACIA, whatever a larger ROM dump has there.
  forbid_execution(memory, model.serial_port >> 8, model.serial_port >> 8);
  memory.io = IoHandlers{read_io, write_io, &machine};
  pia_reset(machine.pia);
  select_drive(machine);
  for (int d = 0; d < drive_count; ++d) {
    drive_set_lines(machine.drives[static_cast<std::size_t>(d)], d == machine.selected_drive,
                    pia_pins_b(machine.pia), 0);
  }
  cpu_reset(machine.cpu, memory);
}

void machine_reset(Machine& machine) {
  const std::uint64_t now = machine.cpu.cycles;
  machine_sync_disk(machine, now);
  pia_reset(machine.pia);
  select_drive(machine);
  for (int d = 0; d < drive_count; ++d) {
    drive_set_lines(machine.drives[static_cast<std::size_t>(d)], d == machine.selected_drive,
                    pia_pins_b(machine.pia), now);
  }
  cpu_reset(machine.cpu, machine.memory);
}

void machine_copy(Machine& to, const Machine& from) {
  if (&to == &from) return;
  to = from;
  to.memory.io.context = &to;
  to.memory.loop_stops = nullptr;  // the run loop points it at the machine's own, as it runs
  to.tracer = MachineTracer{};
}

void machine_snapshot(Machine& snapshot, Machine& machine) {
  machine_copy(snapshot, machine);
  memory_pair(snapshot.memory, machine.memory);
}

void machine_insert_disk(Machine& machine, int drive, DiskMedium medium) {
  Drive& into = machine.drives[static_cast<std::size_t>(drive)];
  // A disk may turn slower than drive A's (an HFE file's longer tracks): the drive turns it at
  // its own revolution.
  into.geometry.bits_per_revolution = medium.bits_per_track;
  into.medium = std::move(medium);
  into.tracks_written = {};
  into.bytes_written = 0;
  machine.disk_frames = nullptr;
  machine.index_until = 0;
  select_drive(machine);
}

namespace {

// The selected drive's track under the head as frames of `frame` bits (sim/drive.h), decoded
// when first needed and again once the head moves, the format changes or the disk is written.
const TrackFrames& track_frames(Machine& machine, const Drive& drive, int frame) {
  const std::shared_ptr<const TrackFrames>& frames = machine.disk_frames;
  if (frames == nullptr || frames->track != drive.head || frames->frame != frame ||
      machine.disk_frames_drive != machine.selected_drive) [[unlikely]] {
    auto decoded = std::make_shared<TrackFrames>();
    track_frames_decode(*decoded, drive.medium, drive.head, frame);
    machine.disk_frames = std::move(decoded);
    machine.disk_frames_drive = machine.selected_drive;
    machine.disk_frame_hint = 0;
  }
  return *machine.disk_frames;
}

// With the receiver waiting for a start bit at `bit` (`position` in the revolution), in step with
// the track's chain of frames: the bit of the next 0, that frame's start (UINT64_MAX: the track
// holds no 0). False when the receiver is not in step with the chain there.
bool chain_next_start(Machine& machine, const TrackFrames& frames, std::uint64_t bit, int position,
                      int revolution, std::uint64_t& start) {
  const std::size_t k = frames.frame_from(position, machine.disk_frame_hint);
  if (!frames.in_step(k, position)) return false;
  if (k < frames.starts.size()) {
    start = bit + static_cast<std::uint64_t>(frames.starts[k] - position);
    return true;
  }
  if (!frames.clean_tail) return false;
  start = frames.starts.empty() ? UINT64_MAX
                                : bit + static_cast<std::uint64_t>(revolution - position) +
                                      static_cast<std::uint64_t>(frames.starts[0]);
  return true;
}

}  // namespace

std::uint8_t machine_peek(Machine& machine, std::uint16_t address) {
  switch (machine.pages[address >> 8]) {
    case PageKind::ram:
    case PageKind::rom: return machine.memory.ram[address];
    case PageKind::disk: {
      if (address <= pia_last) {
        Pia pia = machine.pia;
        return pia_read(pia, address & 3, port_a_inputs(machine, machine.cpu.cycles), 0xFF);
      }
      disk_catch_up(machine, machine.cpu.cycles);
      if (address == acia_status) return acia_read_status(machine.acia);
      if (address == acia_data) return machine.acia.receive_data;
      return 0xFF;
    }
    case PageKind::serial: {
      const unsigned reg = address - machine.model->serial_port;
      if (reg > 1) return 0xFF;
      machine_sync_serial(machine, machine.cpu.cycles);
      return reg == 0 ? acia_read_status(machine.serial) : machine.serial.receive_data;
    }
    case PageKind::keyboard: return keyboard_read(machine.keyboard);
    case PageKind::ascii_keyboard:
      return address == ascii_keyboard_address
                 ? ascii_keyboard_read(machine.ascii_keyboard, machine.cpu.cycles)
                 : std::uint8_t{0xFF};
    case PageKind::control:
      return static_cast<std::uint8_t>(0x7F |
                                       (machine_frame_bit(machine, machine.cpu.cycles) ? 0x80 : 0));
    default: return 0xFF;
  }
}

bool machine_read_is_pure(const Machine& machine, std::uint16_t address) {
  switch (machine.pages[address >> 8]) {
    case PageKind::disk: return address != acia_data;
    case PageKind::serial: return address != machine.model->serial_port + 1;
    case PageKind::rom: return address < vectors_first;
    default: return true;
  }
}

std::uint64_t machine_read_steady(Machine& machine, std::uint16_t address, std::uint8_t& value) {
  constexpr std::uint64_t never = UINT64_MAX;
  const std::uint64_t now = machine.cpu.cycles;
  switch (machine.pages[address >> 8]) {
    case PageKind::disk: {
      const Drive& drive = selected(machine);
      if (address == acia_status) {
        // Where the ACIA takes the track's frames one by one, its status changes next as the
        // next stop bit is sampled.
        disk_catch_up(machine, now);
        value = acia_read_status(machine.acia);
        if (machine.disk_quiet_cycle > now) return machine.disk_quiet_cycle;
        machine_sync_disk(machine, now);
        // The ACIA takes a bit each bit time; it can only see a 0 where the track has one.
        const bool reading =
            drive.head_loaded && !drive.writing && drive.head < drive.medium.tracks;
        const std::uint64_t bit = machine.disk_bit;
        std::uint64_t zero = never;
        if (reading && machine.acia.receive_bit < 0) {
          const int revolution = drive.geometry.bits_per_revolution;
          std::uint64_t found = 0;
          if (machine.acia.divide == 1 &&
              chain_next_start(
                  machine,
                  track_frames(machine, drive,
                               acia_stop_sample(acia_word_format(machine.acia.control)) + 1),
                  bit, drive_position(drive, bit), revolution, found)) {
            if (found != never) zero = found - bit + 1;
          } else {
            found = drive_next_zero(drive, bit, static_cast<std::uint64_t>(revolution));
            if (found < bit + static_cast<std::uint64_t>(revolution)) zero = found - bit + 1;
          }
        }
        const std::uint64_t clocks = acia_status_steady(machine.acia, zero);
        return clocks == never ? never : drive_cycle_of_bit(drive, bit + clocks);
      }
      if (address > pia_last) {
        value = machine_peek(machine, address);
        return never;
      }
      Pia pia = machine.pia;
      value = pia_read(pia, address & 3, port_a_inputs(machine, now), 0xFF);
      // Of the PIA only port A's index line changes by itself, and only on a disk that turns.
      const bool port_a_data = address == port_a && (machine.pia.control_a & 0x04);
      if (!port_a_data || !drive_has_disk(drive)) return never;
      return machine.index_until;  // as port_a_inputs found it
    }
    case PageKind::serial: {
      value = machine_peek(machine, address);
      if (address != machine.model->serial_port) return never;
      const std::uint64_t clock = machine.serial_clock;
      const std::uint64_t clocks = acia_status_steady(
          machine.serial, serial_line_first_zero(machine.line, machine.serial, clock));
      if (clocks == never) return never;
      // The first cycle at which the serial clock `clock + clocks` has run.
      const std::uint64_t target = clock + clocks;
      const std::uint64_t rate = machine.serial_clock_hz;
      return target / rate * machine.clock_hz +
             (target % rate * machine.clock_hz + rate - 1) / rate;
    }
    case PageKind::keyboard:
      value = machine_peek(machine, address);
      // A read that the owner's watch waits for is made, not skipped.
      return keyboard_read_counts(machine, address) ? now : never;
    case PageKind::ascii_keyboard:
      value = machine_peek(machine, address);
      // The strobe ends by itself; nothing else changes but a press.
      if (keyboard_read_counts(machine, address)) return now;
      return address == ascii_keyboard_address
                 ? ascii_keyboard_next_change(machine.ascii_keyboard, now)
                 : never;
    case PageKind::control: {
      value = machine_peek(machine, address);
      // The 60 Hz wave changes at each 120th of a second.
      const std::uint64_t clock = machine.clock_hz;
      const std::uint64_t half_periods = now / clock * 120 + now % clock * 120 / clock + 1;
      return half_periods / 120 * clock + (half_periods % 120 * clock + 119) / 120;
    }
    default: value = machine_peek(machine, address); return never;
  }
}

namespace {

// A whole frame at ÷1 from its start bit, the `levels` of its bits (the start bit in bit 0): what
// its clocks one by one leave in a receiver that waited for it.
void receive_whole_frame(Acia& acia, const AciaWordFormat& format, std::uint32_t levels,
                         int stop_at) {
  acia.receive_shift = static_cast<std::uint16_t>((levels >> 1) & ((1u << (stop_at - 1)) - 1));
  acia.start_checked = true;
  acia.receive_wait = 0;
  acia_complete_frame(acia, format, (levels >> stop_at) & 1);
}

// At ÷1, reading, with nothing to send: the frames at the head go into the receiver a frame at a
// time, and the idle bits between them change nothing. Returns `target`.
std::uint64_t receive_at_divide_one(Machine& machine, const Drive& drive, std::uint64_t bit,
                                    std::uint64_t target) {
  Acia& acia = machine.acia;
  const DiskMedium& medium = drive.medium;
  const std::uint8_t* track =
      medium.bits.data() + static_cast<std::size_t>(drive.head) * medium.stride;
  const int revolution = drive.geometry.bits_per_revolution;
  const AciaWordFormat& format = acia_word_format(acia.control);
  const int stop_at = acia_stop_sample(format);
  const int frame = stop_at + 1;
  int position = drive_position(drive, bit);
  // While a byte waits unread and the one after it is lost already, each frame that follows is
  // lost as well and leaves nothing but its bits in the shift register: only the last such
  // frame's are looked at.
  int lost = -1;  // where the last frame lost so began
  const auto shift_in_lost = [&] {
    if (lost < 0) return;
    const std::uint32_t levels = medium_bits(medium, drive.head, lost, frame);
    acia.receive_shift = static_cast<std::uint16_t>((levels >> 1) & ((1u << (stop_at - 1)) - 1));
    acia.start_checked = true;
    acia.receive_wait = 0;
    lost = -1;
  };
  const TrackFrames& frames = track_frames(machine, drive, frame);
  while (bit < target) {
    if (acia.receive_bit < 0) {
      if ((track[position >> 3] >> (position & 7)) & 1) {
        // The next 0: the chain's next frame, where the receiver is in step with it.
        std::uint64_t start = 0;
        if (chain_next_start(machine, frames, bit, position, revolution, start)) {
          bit = std::min(start, target);
        } else {
          bit = drive_next_zero(drive, bit, target - bit);
        }
        if (bit == target) break;
        position = drive_position(drive, bit);
      }
      const bool whole =
          target - bit >= static_cast<std::uint64_t>(frame) && position + frame <= revolution;
      if (whole && acia.receive_full && acia.overrun_pending) {
        // Every frame of the chain from here that ends by `target` in this revolution is lost:
        // the last of them is the one whose bits stay.
        std::size_t k = machine.disk_frame_hint;
        if (k < frames.starts.size() && frames.starts[k] == position) {
          const std::uint64_t room = std::min<std::uint64_t>(
              target - bit, static_cast<std::uint64_t>(revolution - position));
          const int last_end = position + static_cast<int>(room);
          const auto after =
              std::upper_bound(frames.starts.begin() + static_cast<std::ptrdiff_t>(k),
                               frames.starts.end(), last_end - frame);
          const std::size_t last = static_cast<std::size_t>(after - frames.starts.begin()) - 1;
          machine.disk_frame_hint = last;
          lost = frames.starts[last];
          bit += static_cast<std::uint64_t>(lost + frame - position);
          position = lost + frame;
          if (position == revolution) position = 0;
          continue;
        }
        lost = position;
        bit += static_cast<std::uint64_t>(frame);
        position += frame;
        if (position == revolution) position = 0;
        continue;
      }
      shift_in_lost();
      if (whole) {
        receive_whole_frame(acia, format, medium_bits(medium, drive.head, position, frame),
                            stop_at);
        bit += static_cast<std::uint64_t>(frame);
        position += frame;
        if (position == revolution) position = 0;
        continue;
      }
    }
    const int count = static_cast<int>(
        std::min<std::uint64_t>({static_cast<std::uint64_t>(acia_frame_bits_left(acia)),
                                 target - bit, static_cast<std::uint64_t>(revolution - position)}));
    acia_receive_bits(acia, medium_bits(medium, drive.head, position, count), count);
    bit += static_cast<std::uint64_t>(count);
    position += count;
    if (position == revolution) position = 0;
  }
  shift_in_lost();
  return target;
}

// The write gate is open on a track: each bit time the head writes what the transmitter drives,
// the idle line's 1s as well as the frames, and the receiver hears 1s. Once the ACIA has nothing
// left to send or to finish receiving, the rest is a run of 1s on the track, which clocking
// changes nothing else for. Returns `target`.
std::uint64_t write_at_head(Drive& drive, Acia& acia, std::uint64_t bit, std::uint64_t target) {
  drive_mark_written(drive, drive.head);
  for (; bit < target; ++bit) {
    if (acia.in_reset || acia_quiet(acia)) {
      const auto revolution = static_cast<std::uint64_t>(drive.geometry.bits_per_revolution);
      medium_set_ones(drive.medium, drive.head, drive_position(drive, bit),
                      static_cast<int>(std::min(target - bit, revolution)));
      return target;
    }
    if (acia.transmit_bits_left == 0 && acia.transmit_pending) {
      ++drive.bytes_written;  // a frame starts on this bit
    }
    const bool level = acia_clock(acia, true);
    medium_set_bit(drive.medium, drive.head, drive_position(drive, bit), level);
  }
  return target;
}

// At ÷1, reading, with nothing to send: the ACIA's registers change only as a frame's stop bit is
// sampled (sim/sim.h).
bool disk_by_events(const Machine& machine, const Drive& drive) {
  const Acia& acia = machine.acia;
  return acia.divide == 1 && !acia.in_reset && acia.transmit_bits_left == 0 &&
         !acia.transmit_pending && drive.head_loaded && !drive.writing &&
         drive.head < drive.medium.tracks;
}

// Brings the disk's ACIA past every stop bit that the head passes before `cycle`, and notes the
// cycle from which the next one has been sampled (Machine::disk_quiet_cycle): the registers read
// before it as they stand. Where the frames do not come one by one (another divide, a frame to
// send, the write gate open, the receiver out of step with the track's frames) it clocks the
// ACIA up to `cycle`, as machine_sync_disk does.
[[gnu::noinline]] void disk_catch_up_to(Machine& machine, std::uint64_t cycle) {
  const bool frames_kept = machine.disk_frames != nullptr;
  if (cycle < machine.disk_quiet_cycle && frames_kept) return;
  const Drive& drive = selected(machine);
  if (!disk_by_events(machine, drive)) {
    machine_sync_disk(machine, cycle);
    return;
  }
  Acia& acia = machine.acia;
  const std::uint64_t target = drive_bit_at(drive, cycle);
  const AciaWordFormat& format = acia_word_format(acia.control);
  const int stop_at = acia_stop_sample(format);
  const int frame = stop_at + 1;
  const TrackFrames& frames = track_frames(machine, drive, frame);
  const int revolution = drive.geometry.bits_per_revolution;
  const DiskMedium& medium = drive.medium;
  const std::size_t count = frames.starts.size();
  std::size_t& k = machine.disk_frame_hint;
  // The start bit of the chain's frame k, where the receiver waits for it: known from the last
  // catch-up while nothing has clocked the ACIA since.
  bool known = frames_kept && machine.disk_quiet_cycle != 0 && acia.receive_bit < 0 && k < count;
  std::uint64_t start = machine.disk_next_start;
  for (;;) {
    const std::uint64_t bit = machine.disk_bit;
    if (acia.receive_bit >= 0) {
      // The rest of a frame, up to its stop bit.
      const int position = drive_position(drive, bit);
      const int left = acia_frame_bits_left(acia);
      const std::uint64_t stop = bit + static_cast<std::uint64_t>(left) - 1;
      if (stop >= target) {
        machine.disk_quiet_cycle = drive_cycle_of_bit(drive, stop + 1);
        return;
      }
      if (position + left <= revolution) {
        acia_receive_bits(acia, medium_bits(medium, drive.head, position, left), left);
        machine.disk_bit = stop + 1;
      } else {
        machine.disk_bit = receive_at_divide_one(machine, drive, bit, stop + 1);
      }
      known = false;
      continue;
    }
    if (!known) {
      // Waiting for a start bit: the next frame of the track's chain.
      if (!chain_next_start(machine, frames, bit, drive_position(drive, bit), revolution, start)) {
        machine_sync_disk(machine, cycle);
        return;
      }
      if (start == UINT64_MAX) {  // no frame on the track: nothing changes
        machine.disk_quiet_cycle = UINT64_MAX;
        return;
      }
      if (k >= count) k = 0;  // the next revolution's first
    }
    const std::uint64_t stop = start + static_cast<std::uint64_t>(stop_at);
    if (stop >= target) {
      machine.disk_quiet_cycle = drive_cycle_of_bit(drive, stop + 1);
      machine.disk_next_start = start;
      return;
    }
    if (target - stop > 2 * static_cast<std::uint64_t>(frame)) {
      // More than a frame or two: up to `cycle` at once.
      machine.disk_bit = receive_at_divide_one(machine, drive, bit, target);
      known = false;
      continue;
    }
    // The frame whole (the chain's frames lie within the revolution), then the chain's next,
    // after 1s.
    const int at = frames.starts[k];
    receive_whole_frame(acia, format, medium_bits(medium, drive.head, at, frame), stop_at);
    machine.disk_bit = stop + 1;
    if (k + 1 < count) {
      start = stop + 1 + static_cast<std::uint64_t>(frames.starts[k + 1] - at - frame);
      ++k;
    } else if (frames.clean_tail) {
      start = stop + 1 + static_cast<std::uint64_t>(revolution - at - frame + frames.starts[0]);
      k = 0;
    } else {
      known = false;
    }
  }
}

}  // namespace

void machine_sync_disk(Machine& machine, std::uint64_t cycle) {
  machine.disk_quiet_cycle = 0;
  Drive& drive = machine.drives[static_cast<std::size_t>(machine.selected_drive)];
  Acia& acia = machine.acia;
  const std::uint64_t target = drive_bit_at(drive, cycle);
  std::uint64_t bit = machine.disk_bit;
  if (bit >= target) return;
  const DiskMedium& medium = drive.medium;
  const bool has_track = drive.head < medium.tracks;
  if (drive.writing && has_track) {
    machine.disk_frames = nullptr;  // the track's frames are decoded anew when next read
    machine.disk_bit = write_at_head(drive, acia, bit, target);
    return;
  }
  // A gate open on a drive with no disk writes nothing: the ACIA hears 1s, as below.
  while (bit < target) {
    const bool reading = drive.head_loaded && has_track;
    const bool sending = acia.transmit_bits_left > 0 || acia.transmit_pending;
    if (!sending && (acia.in_reset || (!reading && acia.receive_bit < 0))) {
      bit = target;  // nothing arrives and nothing is sent
      break;
    }
    if (!sending && reading) {
      if (acia.divide == 1) {
        bit = receive_at_divide_one(machine, drive, bit, target);
        break;
      }
      // Idle bits change nothing in a receiver that waits for a start bit.
      if (acia.receive_bit < 0) {
        bit = drive_next_zero(drive, bit, target - bit);
        if (bit == target) break;
      }
    }
    acia_clock(acia, reading ? medium_bit(medium, drive.head, drive_position(drive, bit)) : true);
    ++bit;
  }
  machine.disk_bit = bit;
}

std::uint64_t machine_serial_clock_at(const Machine& machine, std::uint64_t cycle) {
  const std::uint64_t rate = machine.serial_clock_hz;
  return cycle / machine.clock_hz * rate + cycle % machine.clock_hz * rate / machine.clock_hz;
}

void machine_sync_serial(Machine& machine, std::uint64_t cycle) {
  const std::uint64_t target = machine_serial_clock_at(machine, cycle);
  std::uint64_t clock = machine.serial_clock;
  while (clock < target) {
    const std::uint64_t event = serial_line_next_event(machine.line, machine.serial, clock);
    if (event > clock) {
      clock = std::min(event, target);  // both ends quiet: the clocks between change nothing
      continue;
    }
    serial_line_clock(machine.line, machine.serial, clock);
    ++clock;
  }
  machine.serial_clock = clock;
  if (machine.model->kind == MachineKind::serial) {
    const std::vector<std::uint8_t>& received = machine.line.received;
    for (; machine.terminal_fed < received.size(); ++machine.terminal_fed) {
      terminal_put(machine.terminal, received[machine.terminal_fed]);
    }
  }
}

std::vector<std::uint8_t> machine_serial_sent(const Machine& machine) {
  Acia port = machine.serial;
  SerialLine line = machine.line;
  // The port holds two bytes at most; four of the longest frames (11 bits at ÷64) is room
  // enough for them to reach the far end.
  constexpr int most_clocks = 4 * 11 * 64;
  std::uint64_t clock = machine.serial_clock;
  for (int n = 0; n < most_clocks && (port.transmit_bits_left > 0 || port.transmit_pending ||
                                      line.remote.receive_bit >= 0);
       ++n) {
    serial_line_clock(line, port, clock++);
  }
  return std::move(line.received);
}

void machine_serial_send(Machine& machine, std::uint8_t byte) {
  machine_sync_serial(machine, machine.cpu.cycles);
  serial_line_send(machine.line, byte, machine.serial_clock);
}

void machine_watch_keyboard(Machine& machine, int row) {
  machine.keyboard_watch = KeyboardWatch{true, row, UINT64_MAX};
}

void machine_press_ascii_key(Machine& machine, char c) {
  ascii_keyboard_press(machine.ascii_keyboard, static_cast<std::uint8_t>(c), machine.cpu.cycles,
                       machine.clock_hz / ascii_strobes_a_second);
}

bool machine_frame_bit(const Machine& machine, std::uint64_t cycle) {
  const std::uint64_t clock = machine.clock_hz;
  const std::uint64_t half_periods = cycle / clock * 120 + cycle % clock * 120 / clock;
  return half_periods % 2 == 0;
}

namespace {

constexpr std::uint16_t colour_ram = 0xE000;
constexpr std::uint8_t wide_mode = 0x01;  // $D800 and $DE00 bit 0: 64 columns
constexpr std::uint8_t colour_on = 0x04;  // $DE00 bit 2

// What a TV shows of each mode. The 600 board (C1P) draws past the tube's edges: 24 lines of
// 24 show of its 32x32, from line 4, column 5, the window that the ROM's input line ($D365,
// 24 wide) and cc65's osic1p library (from $D085) write in. Its 64x16 mode draws dots at twice
// the rate and each line of glyphs over the height of two, so the same part of the tube shows
// 12 lines of 48 from line 2, column 10. The 540 board (C2/C4) draws its whole raster inside
// the tube: its ROM and BASIC write a 64-character input line on line 29 ($D740). With bit 0
// of $DE00 clear it draws the first 32 bytes of each line, at half the 64-column dot rate.
ScreenWindow visible_window(const Machine& machine) {
  // The 440 board (OSI 400) is taken to draw its 32x32 inside the tube, as the 540 does.
  if (machine.model->kind == MachineKind::osi400) return ScreenWindow{0, 0, 32, 32, 4, 3};
  const bool wide = machine.video_control & wide_mode;
  if (machine.model->kind == MachineKind::c2c4) {
    return wide ? ScreenWindow{0, 0, 64, 32, 2, 3} : ScreenWindow{0, 0, 32, 32, 4, 3};
  }
  return wide ? ScreenWindow{10, 2, 48, 12, 2, 6} : ScreenWindow{5, 4, 24, 24, 4, 3};
}

}  // namespace

ScreenShape screen_shape(const Machine& machine) {
  if (machine.model->kind == MachineKind::serial) {
    return {terminal_columns, terminal_lines, terminal_columns};
  }
  if (machine.model->kind == MachineKind::c2c4) return {64, 32, 64};
  if (machine.model->kind == MachineKind::osi400) return {32, 32, 32};
  if (machine.video_control & wide_mode) return {64, 16, 64};
  return {32, 32, 32};
}

Screen machine_screen(const Machine& machine) {
  const ScreenShape shape = screen_shape(machine);
  Screen screen;
  screen.columns = shape.columns;
  screen.lines = shape.lines;
  if (machine.model->kind == MachineKind::serial) {
    screen.cells.assign(machine.terminal.cells.begin(), machine.terminal.cells.end());
    return screen;
  }
  screen.cells.reserve(static_cast<std::size_t>(shape.columns * shape.lines));
  for (int line = 0; line < shape.lines; ++line) {
    const auto first =
        machine.memory.ram.begin() + machine.model->video_start + line * shape.stride;
    screen.cells.insert(screen.cells.end(), first, first + shape.columns);
  }
  screen.visible = visible_window(machine);
  // The 540 board takes each cell's colour from the byte of colour RAM at the cell's offset.
  if (machine.model->kind == MachineKind::c2c4 && (machine.video_control & colour_on)) {
    screen.colour = true;
    screen.colours.reserve(screen.cells.size());
    for (int line = 0; line < shape.lines; ++line) {
      const auto first = machine.memory.ram.begin() + colour_ram + line * shape.stride;
      screen.colours.insert(screen.colours.end(), first, first + shape.columns);
    }
  }
  return screen;
}

std::vector<std::string> screen_text(const Screen& screen) {
  std::vector<std::string> lines;
  for (int line = 0; line < screen.lines; ++line) {
    std::string text;
    for (int column = 0; column < screen.columns; ++column) {
      const std::uint8_t c = screen.cells[static_cast<std::size_t>(line * screen.columns + column)];
      text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
    }
    lines.push_back(std::move(text));
  }
  return lines;
}

bool screen_shows(const Screen& screen, const std::string& text) {
  const auto columns = static_cast<std::size_t>(screen.columns);
  for (std::size_t first = 0; first + columns <= screen.cells.size(); first += columns) {
    const auto line = screen.cells.begin() + static_cast<std::ptrdiff_t>(first);
    if (std::search(line, line + static_cast<std::ptrdiff_t>(columns), text.begin(), text.end(),
                    [](std::uint8_t cell, char c) {
                      return cell == static_cast<std::uint8_t>(c);
                    }) != line + static_cast<std::ptrdiff_t>(columns)) {
      return true;
    }
  }
  return false;
}
