// Booting an image in the emulated machine, from reset through the machine's ROM.
//
// The boot goes in two steps. First the ROM's disk boot: the machine starts at its reset
// vector and runs until the ROM jumps to track 0's code (the C1P's D command jumps through
// $00FD to the address the boot header names, the 505's, the serial system's and the 400's to
// $2200).
//
// A ROM that waits for the boot command gets D however it shows its prompt: from reset the
// checker holds D down for --key-hold (50 ms) and lets it go for --key-release (50 ms), by
// turns, until the ROM starts the drive (its lines first load the head or step it); on the
// serial-console system it sends D to the console at the start of each such period, and on the
// OSI 400 it presses D on the ASCII keyboard then (a strobe of its own length). That
// suits a keyboard routine that first waits for every key to be let go, as one that wants
// the key steady over several scans, wherever and however the prompt is drawn. The stand-in
// ROMs of the C1P and the C2/C4 boot at once and see no D; the 400's, as the serial system's,
// waits for it. A ROM that has not started the drive 10 seconds after reset will not: the boot
// fails with the screen it shows. For an image in Vellacor's layout the loader then runs until it
// lifts the head (port B $80) and jumps to the execution address, and memory must hold every
// program track's bytes at its address.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "check/check.h"
#include "sim/sim.h"

namespace {

// The loader writes this to the drive control port when it has read its last track.
constexpr std::uint8_t loader_done_control = 0x80;
constexpr std::uint16_t loader_last = 0x00B1;
constexpr std::uint16_t c2c4_track0 = 0x2200;
// Time the loader may spend on one track before it is taken to be searching in vain: its
// waits after a step (about 0.2 s), then three revolutions.
constexpr double step_waits_seconds = 0.5;

// The entry points of the real monitor ROMs that the stand-in lacks, so that a program that
// calls one is told what it called (the C1P's SYN600 and the 505's ROM listings).
struct RomEntry {
  MachineKind machine;
  std::uint16_t address;
  const char* what;
};
constexpr RomEntry real_rom_entries[] = {
    {MachineKind::c1p, 0xFCB1, "output to the serial port"},
    {MachineKind::c1p, 0xFE00, "monitor"},
    {MachineKind::c1p, 0xFE80, "input from the serial port"},
    {MachineKind::c1p, 0xFFEB, "input vector, through $0218"},
    {MachineKind::c1p, 0xFFEE, "output vector, through $021A"},
    {MachineKind::c1p, 0xFFF1, "CTRL-C check, through $021C"},
    {MachineKind::c1p, 0xFFF4, "LOAD vector, through $021E"},
    {MachineKind::c1p, 0xFFF7, "SAVE vector, through $0220"},
    {MachineKind::c2c4, 0xFE00, "monitor"},
};

bool is_ram(const Memory& memory, std::uint16_t address) {
  return memory.io_page[address >> 8] == 0;
}

std::uint64_t revolution_cycles(const Machine& machine) {
  const DriveGeometry& geometry = machine.drives[0].geometry;
  return machine.clock_hz * static_cast<std::uint64_t>(geometry.bits_per_revolution) /
         static_cast<std::uint64_t>(geometry.bit_rate);
}

// Memory after the jump must hold what every program track carries, at its address.
std::string compare_memory(const Machine& machine, std::span<const std::uint8_t> image,
                           const ImageSummary& summary) {
  for (const TrackView& view : summary.tracks_read) {
    if (view.ends_load || !view.has_sector) break;
    const std::uint8_t* track =
        image.data() + static_cast<std::size_t>(view.number) * summary.track_length;
    for (long i = 0; i < view.bytes_loaded && view.sector_offset + 6 + i < summary.track_length;
         ++i) {
      const auto address = static_cast<std::uint16_t>(view.address + i);
      const std::uint8_t expected = track[view.sector_offset + 6 + i];
      const bool ram = is_ram(machine.memory, address);
      const std::uint8_t held = ram ? machine.memory.ram[address] : 0xFF;
      if (held != expected || !ram) {
        return "memory after the jump differs from track " + std::to_string(view.number) + ": " +
               hex_address(address) + " holds " + hex_byte(held) + ", the track " +
               hex_byte(expected);
      }
    }
  }
  return {};
}

// Runs the machine to `watch` (a jump that lands there) or a stop, within `deadline`. Until
// the ROM starts the drive it is given D, if it is to be, and it must start the drive within
// `drive_deadline`.
struct Runner {
  Machine& machine;
  std::uint64_t deadline;
  std::uint64_t drive_deadline = UINT64_MAX;
  bool give_d = false;
  std::uint64_t hold_cycles = 0;
  std::uint64_t release_cycles = 0;
  bool d_down = false;
  std::uint64_t d_change = 0;      // when D goes down, or up, next
  bool never_started = false;      // the drive deadline passed
  bool until_drive_start = false;  // the run ends once the ROM has started the drive
  const volatile std::sig_atomic_t* interrupt = nullptr;  // checked each video frame
  bool interrupted = false;
};

// D goes down (or is sent to the console) or up, when its time has come.
void give_d(Runner& runner) {
  Machine& machine = runner.machine;
  if (machine.cpu.cycles < runner.d_change) return;
  runner.d_down = !runner.d_down;
  if (machine.model->kind == MachineKind::serial) {
    if (runner.d_down) machine_serial_send(machine, 'D');
  } else if (machine.model->kind == MachineKind::osi400) {
    if (runner.d_down) machine_press_ascii_key(machine, 'D');
  } else {
    keyboard_set(machine.keyboard, key_d, runner.d_down);
  }
  runner.d_change =
      machine.cpu.cycles + (runner.d_down ? runner.hold_cycles : runner.release_cycles);
}

CpuStop run_to_watch(Runner& runner, std::int32_t watch) {
  Machine& machine = runner.machine;
  Cpu& cpu = machine.cpu;
  cpu.watch_address = watch;
  const std::uint64_t frame = machine.clock_hz / 60;
  while (cpu.cycles < runner.deadline) {
    std::uint64_t limit = std::min(cpu.cycles + frame, runner.deadline);
    const bool waiting = !machine.drive_started;
    if (waiting) {
      if (cpu.cycles >= runner.drive_deadline) {
        runner.never_started = true;
        return CpuStop::none;
      }
      limit = std::min(limit, runner.drive_deadline);
      if (runner.give_d) {
        give_d(runner);
        limit = std::min(limit, runner.d_change);
      }
    }
    machine.watch_drive_start = waiting;
    const CpuStop stop = machine_run(machine, limit);
    machine.watch_drive_start = false;
    if (waiting && machine.drive_started) {
      // The ROM has taken the command: D is let go at once, and no more is sent.
      if (runner.give_d && runner.d_down && machine.model->kind != MachineKind::osi400) {
        keyboard_set(machine.keyboard, key_d, false);
      }
      if (runner.give_d) serial_line_cancel(machine.line);
      runner.give_d = false;
      if (runner.until_drive_start) return CpuStop::none;
      if (stop == CpuStop::requested && !machine.vector_read) continue;
    }
    if (stop != CpuStop::none) return stop;
    if (runner.interrupt != nullptr && *runner.interrupt != 0) {
      runner.interrupted = true;
      return CpuStop::none;
    }
  }
  runner.never_started = !machine.drive_started && cpu.cycles >= runner.drive_deadline;
  return CpuStop::none;
}

std::string time_limit_failure(const Machine& machine, double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "no end within %g seconds of simulated time", seconds);
  return std::string(text) + " (head on track " + std::to_string(machine.drives[0].head) + ")";
}

// The machine as the report names it.
void describe_machine(const Machine& machine, const BootOptions& options, BootReport& report) {
  report.machine = machine.model->name;
  report.standin_rom = machine.standin_rom;
  report.basic_rom = machine.basic_rom;
  report.ram_kib = machine.ram_kib;
  report.clock_hz = machine.clock_hz;
  report.clock_given = options.clock_hz > 0;
}

// The run from reset as a boot makes it, within `seconds`: D for a ROM that waits for it, and
// the drive started within the ROM's 10 s.
Runner boot_runner(Machine& machine, const BootOptions& options, double seconds) {
  Runner runner{machine, seconds_to_cycles(machine, seconds)};
  runner.drive_deadline = seconds_to_cycles(
      machine, std::min(options.drive_start_limit_seconds, options.time_limit_seconds));
  // The stand-ins of the C1P and the C2/C4 boot at once; every other ROM waits for D.
  const MachineKind kind = machine.model->kind;
  runner.give_d =
      !machine.standin_rom || kind == MachineKind::serial || kind == MachineKind::osi400;
  runner.hold_cycles =
      std::max<std::uint64_t>(1, seconds_to_cycles(machine, options.key_hold_ms / 1000));
  runner.release_cycles =
      std::max<std::uint64_t>(1, seconds_to_cycles(machine, options.key_release_ms / 1000));
  runner.interrupt = options.interrupt;
  return runner;
}

// The loader's part: from track 0's code to the execution address.
void follow_loader(Runner& runner, std::span<const std::uint8_t> image, const ImageSummary& summary,
                   const BootOptions& options, BootReport& report) {
  Machine& machine = runner.machine;
  Cpu& cpu = machine.cpu;
  const std::uint64_t search_limit =
      seconds_to_cycles(machine, step_waits_seconds) + 3 * revolution_cycles(machine);
  machine.watch_vector_reads = true;
  machine.port_b_written = -1;
  const std::uint64_t deadline = runner.deadline;
  while (true) {
    // Check the track search in slices of a tenth of a second.
    runner.deadline = std::min(deadline, cpu.cycles + machine.clock_hz / 10);
    const CpuStop stop = run_to_watch(runner, summary.exec_address);
    if (stop == CpuStop::watch) {
      if (machine.port_b_written == loader_done_control) break;
      // Code of the loader's own passing through the address: go on past it.
      cpu.watch_address = -1;
      machine_run(machine, cpu.cycles + 1);
      if (cpu.stop != CpuStop::none) {
        report.failure = stop_reason(machine, summary);
        return;
      }
      continue;
    }
    if (stop != CpuStop::none) {
      report.failure = stop_reason(machine, summary);
      return;
    }
    if (runner.interrupted) return;
    if (cpu.cycles >= deadline) {
      report.failure = time_limit_failure(machine, options.time_limit_seconds);
      return;
    }
    const Drive& drive = machine.drives[0];
    if (drive.head > 0 && cpu.cycles - drive.last_step_cycle > search_limit &&
        cpu.pc <= loader_last) {
      report.failure = "no sector 1 on track " + std::to_string(drive.head) +
                       " within three revolutions (the loader would wait forever)";
      return;
    }
  }
  machine.watch_vector_reads = false;
  cpu.watch_address = -1;
  report.boot_cycles = cpu.cycles;
  report.tracks_read = machine.drives[0].head;
  report.failure = compare_memory(machine, image, summary);
  report.booted = report.failure.empty();
}

}  // namespace

std::string stop_reason(const Machine& machine, const ImageSummary& summary) {
  const Cpu& cpu = machine.cpu;
  if (cpu.stop == CpuStop::undocumented_opcode) {
    if (machine.standin_rom && cpu.stop_address >= machine.rom_start) {
      std::string real;
      for (const RomEntry& entry : real_rom_entries) {
        if (entry.machine == machine.model->kind && entry.address == cpu.stop_address) {
          real = std::string("the real ") + machine.model->name + " ROM's " + entry.what + "; ";
        }
      }
      return "execution reached " + hex_address(cpu.stop_address) +
             " in the stand-in ROM, which has no routine there (" + real +
             "give the machine's own ROM with --rom)";
    }
    return "undocumented opcode " + hex_byte(cpu.stop_opcode) + " at " +
           hex_address(cpu.stop_address);
  }
  if (cpu.stop == CpuStop::brk) {
    // --stop-on-brk: the core recorded the first BRK as it stopped before it.
    const std::string brk = describe_brk(cpu.first_brk);
    return cpu.first_brk.address == cpu.stop_address ? brk
                                                     : "BRK at " + hex_address(cpu.stop_address);
  }
  if (cpu.stop == CpuStop::no_execute) {
    if (machine.pages[cpu.stop_address >> 8] == PageKind::basic_socket) {
      return "execution entered " + hex_address(cpu.stop_address) +
             ", in the empty BASIC ROM socket at $A000-$BFFF (give the machine's BASIC ROM "
             "with --basic)";
    }
    return "execution entered " + hex_address(cpu.stop_address) + ", where nothing is decoded";
  }
  if (machine.vector_read) {
    const Drive& drive = machine.drives[0];
    const int position = drive_position(drive, drive_bit_at(drive, cpu.cycles));
    const bool at_index = position < drive.geometry.index_bits + 100;
    if ((machine.vector_read_address & 0xFFFE) == 0xFFFC && at_index && drive.head > 0 &&
        drive.head <= static_cast<int>(summary.tracks_read.size())) {
      return "the index hole came before track " + std::to_string(drive.head) +
             "'s bytes were all read (the loader jumps through the reset vector)";
    }
    return "a read of the vector at " + hex_address(machine.vector_read_address) +
           ": a jump through it restarts the machine";
  }
  return "the core stopped";
}

std::uint64_t seconds_to_cycles(const Machine& machine, double seconds) {
  return static_cast<std::uint64_t>(seconds * static_cast<double>(machine.clock_hz));
}

void note_serial(Machine& machine, const BootOptions& options, BootReport& report) {
  machine_sync_serial(machine, machine.cpu.cycles);
  const SerialLine& line = machine.line;
  const SerialMark& start = report.serial_start;
  // What the program gave the port is what it sent, though the last of it may still be on its
  // way when the run ends (a program that stops at exit() just after its last printf).
  const std::vector<std::uint8_t> sent = machine_serial_sent(machine);
  report.serial_out.assign(sent.begin() + static_cast<long>(start.received), sent.end());
  const std::size_t on_the_way = sent.size() - line.received.size();
  report.serial_in_size = options.serial_in.size();
  // The bytes queued before the program started (D for the ROM) went first.
  const std::uint64_t earlier =
      start.queued - std::min<std::uint64_t>(start.queued, start.delivered);
  const std::uint64_t delivered = line.delivered - start.delivered;
  report.serial_in_delivered = std::min<std::uint64_t>(
      delivered > earlier ? delivered - earlier : 0, options.serial_in.size());
  if (report.serial_out.empty() && options.serial_in.empty() && !options.serial_out) return;
  std::string text = "serial: " + std::to_string(report.serial_out.size()) +
                     (report.serial_out.size() == 1 ? " byte sent" : " bytes sent");
  if (on_the_way > 0) {
    text += on_the_way == 1 ? " (the last still on its way when the run ended)"
                            : " (the last " + std::to_string(on_the_way) +
                                  " still on their way when the run ended)";
  }
  if (report.serial_in_size > 0) {
    text += "; --serial-in: " + std::to_string(report.serial_in_delivered) + " of " +
            std::to_string(report.serial_in_size) + " bytes went in";
  }
  add_line(report.run, {"serial", text}, options, report);
}

DriveGeometry drive_for(DiskFormat format, const DiskMedium* medium) {
  DriveGeometry drive = format == DiskFormat::five_inch ? five_inch_drive : eight_inch_drive;
  if (medium != nullptr) drive.bits_per_revolution = medium->bits_per_track;
  return drive;
}

void note_drives(Machine& machine, const BootOptions& options, BootReport& report) {
  if (report.writes[0].has_disk) return;  // noted already: drive A always holds the image
  machine_sync_disk(machine, machine.cpu.cycles);
  int disks = 0;
  for (int d = 0; d < drive_count; ++d) {
    const Drive& drive = machine.drives[static_cast<std::size_t>(d)];
    DriveWrites& writes = report.writes[static_cast<std::size_t>(d)];
    writes.has_disk = drive_has_disk(drive);
    disks += writes.has_disk ? 1 : 0;
    for (int t = 0; t < drive.medium.tracks; ++t) {
      if (drive_track_written(drive, t)) writes.tracks.push_back(t);
    }
    writes.bytes = drive.bytes_written;
  }
  for (int d = 0; d < drive_count; ++d) {
    const DriveWrites& writes = report.writes[static_cast<std::size_t>(d)];
    if (!writes.has_disk || (writes.tracks.empty() && disks == 1)) continue;
    add_line(report.run,
             {"drive", std::string("drive ") + drive_letter(d) + ": " + writes_text(writes)},
             options, report);
  }
}

MachineConfig boot_machine(const BootOptions& options, DiskFormat format) {
  const MachineKind kind =
      options.machine_given
          ? options.machine
          : (format == DiskFormat::five_inch ? MachineKind::c1p : MachineKind::c2c4);
  MachineConfig config;
  config.model = kind == MachineKind::c1p      ? &c1p_model
                 : kind == MachineKind::c2c4   ? &c2c4_model
                 : kind == MachineKind::osi400 ? &osi400_model
                                               : &serial_model;
  config.ram_kib = options.ram_kib;
  config.rom = options.rom;
  config.basic = options.basic;
  config.clock_hz = options.clock_hz;
  config.baud = options.baud;
  config.skip_waits = options.skip_waits;
  return config;
}

BootReport boot_image(std::span<const std::uint8_t> image, const ImageSummary& summary,
                      const BootOptions& options, const DiskMedium* medium) {
  BootReport report;
  if (!summary.size_ok) {
    report.failure = "not a disk image";
    return report;
  }
  const DriveGeometry geometry = drive_for(summary.format, medium);
  const MachineConfig config = boot_machine(options, summary.format);
  const MachineKind kind = config.model->kind;
  auto machine = std::make_unique<Machine>();
  machine_init(*machine, config,
               medium != nullptr ? *medium : medium_from_raw(image, summary.track_length, geometry),
               geometry);
  for (std::size_t d = 0; d < options.other_disks.size(); ++d) {
    if (options.other_disks[d].tracks > 0) {
      machine_insert_disk(*machine, static_cast<int>(d) + 1, options.other_disks[d]);
    }
  }
  describe_machine(*machine, options, report);
  Cpu& cpu = machine->cpu;

  Runner runner = boot_runner(*machine, options, options.time_limit_seconds);
  report.track0_address = kind == MachineKind::c1p ? summary.boot_address : c2c4_track0;
  const CpuStop stop = run_to_watch(runner, report.track0_address);
  if (runner.interrupted) {
    // Nothing more is known of the boot.
  } else if (stop == CpuStop::watch) {
    report.reached_track0 = true;
    report.track0_cycles = cpu.cycles;
    if (summary.vellacor_layout) {
      follow_loader(runner, image, summary, options, report);
    } else {
      report.booted = true;
      report.boot_cycles = cpu.cycles;
    }
  } else if (stop != CpuStop::none) {
    report.failure = stop_reason(*machine, summary);
  } else if (runner.never_started) {
    report.failure = "the ROM never started the drive; its screen shows:";
    report.failure_shows_screen = true;
    report.screen = machine_screen(*machine);
  } else {
    report.failure = time_limit_failure(*machine, options.time_limit_seconds);
  }
  if (!report.booted) report.boot_cycles = cpu.cycles;
  report.interrupted = runner.interrupted;
  report.cycles = cpu.cycles;
  if (options.progress != nullptr && !report.interrupted) {
    options.progress(options.progress_context, report);
  }

  if (report.booted && !report.interrupted) {
    cpu.watch_address = -1;
    run_started_program(*machine, summary, options, report);
  } else {
    finish_run(*machine, options, report);
    report.screen = machine_screen(*machine);
  }
  return report;
}

void run_program(Machine& machine, const ImageSummary& summary, const BootOptions& options,
                 BootReport& report) {
  Cpu& cpu = machine.cpu;
  // The serial port's far end: what the program sends is kept from here, and --serial-in
  // goes in from here.
  machine_sync_serial(machine, cpu.cycles);
  report.serial_start = {machine.line.received.size(), machine.line.queued.size(),
                         machine.line.delivered};
  for (std::uint8_t byte : options.serial_in) machine_serial_send(machine, byte);
  TraceWriter trace{
      options.trace,     options.trace_limit, report.boot_cycles, options.run.symbols, 0,
      options.trace_from};
  if (options.trace != nullptr) start_trace(machine, trace);
  // --no-boot: the program starts at its first file's address.
  if (options.no_boot) cpu.pc = no_boot_start(options);
  if (apply_inputs(machine, options, report, true, options.run.call_given.empty())) {
    run_script(machine, summary, options, report);
  }
  machine.tracer = MachineTracer{};
  report.trace_lines = trace.lines;
  finish_run(machine, options, report);
  report.screen = machine_screen(machine);
}

BootReport start_without_boot(const BootOptions& options) {
  BootReport report;
  report.no_boot = true;
  const MachineConfig config = boot_machine(options, DiskFormat::five_inch);
  auto machine = std::make_unique<Machine>();
  machine_init(*machine, config, DiskMedium{}, five_inch_drive);
  describe_machine(*machine, options, report);
  Runner runner = boot_runner(*machine, options, options.drive_start_limit_seconds);
  runner.until_drive_start = true;
  const CpuStop stop = run_to_watch(runner, -1);
  Cpu& cpu = machine->cpu;
  if (runner.interrupted) {
    // Nothing more is known.
  } else if (machine->drive_started) {
    report.booted = true;
  } else if (stop != CpuStop::none) {
    report.failure = stop_reason(*machine, ImageSummary{});
  } else {
    report.failure = "the ROM never started the drive; its screen shows:";
    report.failure_shows_screen = true;
    report.screen = machine_screen(*machine);
  }
  report.boot_cycles = cpu.cycles;
  report.track0_cycles = cpu.cycles;
  report.interrupted = runner.interrupted;
  report.cycles = cpu.cycles;
  if (options.progress != nullptr && !report.interrupted) {
    options.progress(options.progress_context, report);
  }
  if (report.booted && !report.interrupted) {
    run_started_program(*machine, ImageSummary{}, options, report);
  } else {
    finish_run(*machine, options, report);
    if (!report.failure_shows_screen) report.screen = machine_screen(*machine);
  }
  return report;
}
