// Booting an image in the emulated machine, from reset through the machine's ROM, and the
// loader's part to the execution address (check/run/run.h).
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "check/inspect/inspect.h"
#include "check/run/notes.h"
#include "check/run/program.h"
#include "check/run/run.h"
#include "check/run/stop.h"
#include "check/text.h"
#include "image/image.h"
#include "session/session.h"
#include "sim/cpu.h"
#include "sim/drive.h"
#include "sim/keyboard.h"
#include "sim/serial.h"
#include "sim/sim.h"

namespace {

// The loader writes this to the drive control port when it has read its last track.
constexpr std::uint8_t loader_done_control = 0x80;
constexpr std::uint16_t loader_last = 0x00B1;
constexpr std::uint16_t c2c4_track0 = 0x2200;
// Time the loader may spend on one track before it is taken to be searching in vain: its
// waits after a step (about 0.2 s), then three revolutions.
constexpr double step_waits_seconds = 0.5;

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
  report.clock_given = options.machine.clock_hz > 0;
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

// The session that the boot and the run go in: the machine the options make, with keys held
// and let go as they say, and their interrupt flag.
void start_session(Session& session, const BootOptions& options, const MachineConfig& config,
                   DiskMedium medium, const DriveGeometry& geometry) {
  session.keys = {options.key_hold_ms, options.key_release_ms, options.when_limit_seconds};
  session.interrupt = options.interrupt;
  session_start(session, config, std::move(medium), geometry);
}

// A ROM that stopped before it started the drive, having run into a BRK that its vector took
// on: the same note as a program's after the boot, and the failure names it.
void note_rom_brk(const Cpu& cpu, BootReport& report) {
  if (!cpu.first_brk.vectored || cpu.stop == CpuStop::brk) return;
  report.brk = describe_brk(cpu.first_brk);
  report.notes.push_back(report.brk);
  report.failure += "; the ROM ran into " + report.brk;
}

}  // namespace

bool boot_to_program(Session& session, std::span<const std::uint8_t> image,
                     const ImageSummary& summary, const BootOptions& options,
                     const DiskMedium* medium, BootReport& report) {
  if (!summary.size_ok) {
    report.failure = "not a disk image";
    return false;
  }
  const DriveGeometry geometry = drive_for(summary.format, medium);
  const MachineConfig config = machine_config(options.machine, summary.format);
  const MachineKind kind = config.model->kind;
  start_session(
      session, options, config,
      medium != nullptr ? *medium : medium_from_raw(image, summary.track_length, geometry),
      geometry);
  Machine* machine = session.machine.get();
  for (std::size_t d = 0; d < options.other_disks.size(); ++d) {
    if (options.other_disks[d].tracks > 0) {
      session_insert_disk(session, static_cast<int>(d) + 1, options.other_disks[d]);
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
    note_rom_brk(cpu, report);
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
  cpu.watch_address = -1;
  return report.booted && !report.interrupted;
}

BootReport boot_image(std::span<const std::uint8_t> image, const ImageSummary& summary,
                      const BootOptions& options, const DiskMedium* medium) {
  BootReport report;
  Session session;
  const bool started = boot_to_program(session, image, summary, options, medium, report);
  if (session.machine == nullptr) return report;  // not a disk image: nothing was run
  if (options.progress != nullptr && !report.interrupted) {
    options.progress(options.progress_context, report);
  }
  if (started) {
    run_started_program(session, summary, options, report);
  } else {
    finish_run(*session.machine, options, report);
    report.screen = machine_screen(*session.machine);
  }
  return report;
}

BootReport start_without_boot(const BootOptions& options) {
  BootReport report;
  report.no_boot = true;
  const MachineConfig config = machine_config(options.machine, DiskFormat::five_inch);
  Session session;
  start_session(session, options, config, DiskMedium{}, five_inch_drive);
  Machine* machine = session.machine.get();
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
    note_rom_brk(cpu, report);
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
    run_started_program(session, ImageSummary{}, options, report);
  } else {
    finish_run(*machine, options, report);
    if (!report.failure_shows_screen) report.screen = machine_screen(*machine);
  }
  return report;
}
