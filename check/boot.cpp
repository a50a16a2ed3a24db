// Booting an image in the emulated OSI disk system.
//
// The machine's ROM is not emulated. In its place the boot does what the boot ROM does: it
// reads track 0's three-byte header (address high, low, pages), copies that many pages from
// track offset 3 to the address, sets SP to $FF and jumps there, with the head on track 0
// and the disk at the start of a revolution.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "check/check.h"
#include "sim/sim.h"

namespace {

constexpr DiskTiming five_inch_timing{88, 1000};   // 125 kbit/s in 11-bit frames
constexpr DiskTiming eight_inch_timing{44, 1000};  // 250 kbit/s
// The loader writes this to the drive control port when it has read its last track.
constexpr std::uint8_t loader_done_control = 0x80;
constexpr std::uint16_t loader_last = 0x00B1;
// Time the loader may spend on one track before it is taken to be searching in vain: its
// waits after a step (about 0.2 s), then three revolutions.
constexpr std::uint64_t step_waits_cycles = 500'000;
constexpr std::uint64_t slice_cycles = 20'000;
// Instructions from the loader's last drive write to its jump: the copy loop and the jump.
constexpr int final_jump_instructions = 200;

bool is_ram(const Memory& memory, std::uint16_t address) {
  return memory.io_page[address >> 8] == 0;
}

void emulate_boot_rom(OsiMachine& machine, std::span<const std::uint8_t> image,
                      const ImageSummary& summary) {
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(summary.boot_pages) * 256,
                            static_cast<std::size_t>(summary.track_length - boot_header_size));
  for (std::size_t i = 0; i < count; ++i) {
    const auto address = static_cast<std::uint16_t>(summary.boot_address + i);
    if (is_ram(machine.memory, address)) machine.memory.ram[address] = image[boot_header_size + i];
  }
  machine.cpu.pc = summary.boot_address;
  machine.cpu.s = 0xFF;
  machine.cpu.p = flag_u | flag_i;
}

std::string stop_reason(const OsiMachine& machine, const ImageSummary& summary) {
  const Cpu& cpu = machine.cpu;
  const OsiDiskSystem& disk = machine.disk;
  if (cpu.stop == CpuStop::undocumented_opcode) {
    return "undocumented opcode " + hex_byte(cpu.stop_opcode) + " at " +
           hex_address(cpu.stop_address);
  }
  if (cpu.stop == CpuStop::no_execute) {
    return "execution entered " + hex_address(cpu.stop_address) +
           ", where nothing lives ($F800-$FFFF)";
  }
  if (disk.nothing_read) {
    const std::uint64_t into = disk.nothing_read_cycle % disk.revolution_cycles;
    const bool at_index = into < static_cast<std::uint64_t>(disk.timing.index_cycles) + 100;
    if ((disk.nothing_read_address & 0xFFFE) == 0xFFFC && at_index && disk.head > 0 &&
        disk.head <= static_cast<int>(summary.tracks_read.size())) {
      return "the index hole came before track " + std::to_string(disk.head) +
             "'s bytes were all read (the loader jumps through the reset vector)";
    }
    return "a read of " + hex_address(disk.nothing_read_address) +
           ", where nothing lives ($F800-$FFFF): a jump through a vector there";
  }
  return "the core stopped";
}

// Memory after the jump must hold what every program track carries, at its address.
std::string compare_memory(const OsiMachine& machine, std::span<const std::uint8_t> image,
                           const ImageSummary& summary) {
  for (const TrackView& view : summary.tracks_read) {
    if (view.ends_load || !view.has_sector) break;
    const std::uint8_t* track =
        image.data() + static_cast<std::size_t>(view.number) * summary.track_length;
    for (long i = 0; i < view.bytes_loaded && view.sector_offset + 6 + i < summary.track_length;
         ++i) {
      const auto address = static_cast<std::uint16_t>(view.address + i);
      const std::uint8_t expected = track[view.sector_offset + 6 + i];
      const std::uint8_t held = is_ram(machine.memory, address) ? machine.memory.ram[address] : 0;
      if (held != expected || !is_ram(machine.memory, address)) {
        return "memory after the jump differs from track " + std::to_string(view.number) + ": " +
               hex_address(address) + " holds " + hex_byte(held) + ", the track " +
               hex_byte(expected);
      }
    }
  }
  return {};
}

void capture_screen(const OsiMachine& machine, BootReport& report) {
  for (int line = 0; line < video_lines; ++line) {
    std::string text;
    for (int column = 0; column < video_columns; ++column) {
      const std::uint8_t c = machine.memory.ram[video_ram_start + line * video_columns + column];
      text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
    }
    report.screen.push_back(text);
  }
}

}  // namespace

BootReport boot_image(std::span<const std::uint8_t> image, const ImageSummary& summary,
                      const BootOptions& options) {
  BootReport report;
  if (!summary.size_ok) {
    report.failure = "not a disk image";
    return report;
  }
  auto machine = std::make_unique<OsiMachine>();
  osi_machine_init(*machine, image.data(), summary.tracks, summary.track_length,
                   summary.format == DiskFormat::five_inch ? five_inch_timing : eight_inch_timing);
  emulate_boot_rom(*machine, image, summary);
  Cpu& cpu = machine->cpu;
  OsiDiskSystem& disk = machine->disk;
  disk.stop_on_drive_control = loader_done_control;
  const std::uint64_t search_limit = step_waits_cycles + 3 * disk.revolution_cycles;

  bool arrived = false;
  while (!arrived) {
    if (cpu.cycles >= options.time_limit_cycles) {
      report.failure = "no end within " + std::to_string(options.time_limit_cycles / 1'000'000) +
                       " seconds of simulated time (head on track " + std::to_string(disk.head) +
                       ")";
      break;
    }
    const std::uint64_t limit = std::min(cpu.cycles + slice_cycles, options.time_limit_cycles);
    const CpuStop stop = cpu_run(cpu, machine->memory, limit);
    if (stop == CpuStop::requested && disk.drive_control_stop) {
      // The loader is done: follow it instruction by instruction to its jump.
      disk.drive_control_stop = false;
      cpu.stop = CpuStop::none;
      for (int i = 0; i < final_jump_instructions && cpu.stop == CpuStop::none; ++i) {
        if (cpu.pc == summary.exec_address) break;
        cpu_step(cpu, machine->memory);
      }
      if (cpu.stop == CpuStop::none && cpu.pc == summary.exec_address) {
        arrived = true;
        break;
      }
      if (cpu.stop == CpuStop::none) {
        report.failure = "after its last track the loader did not jump to " +
                         hex_address(summary.exec_address) + " (it is at " + hex_address(cpu.pc) +
                         ")";
        break;
      }
    }
    if (cpu.stop != CpuStop::none) {
      report.failure = stop_reason(*machine, summary);
      break;
    }
    const std::uint64_t on_track = cpu.cycles - disk.last_step_cycle;
    if (disk.head > 0 && on_track > search_limit && cpu.pc <= loader_last) {
      report.failure = "no sector 1 on track " + std::to_string(disk.head) +
                       " within three revolutions (the loader would wait forever)";
      break;
    }
  }
  report.boot_cycles = cpu.cycles;
  report.tracks_read = disk.head;

  if (arrived) {
    report.failure = compare_memory(*machine, image, summary);
    report.booted = report.failure.empty();
  }
  if (report.booted && options.run_cycles > 0) {
    disk.stop_on_drive_control = -1;
    const std::uint64_t end = cpu.cycles + options.run_cycles;
    while (cpu.cycles < end) {
      if (cpu_run(cpu, machine->memory, end) != CpuStop::none) {
        report.run_note = stop_reason(*machine, summary);
        break;
      }
    }
    report.run_cycles = cpu.cycles - report.boot_cycles;
  }
  capture_screen(*machine, report);
  return report;
}
