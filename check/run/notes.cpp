// What the report keeps of a run's end (check/run/notes.h), and the lines it adds as it goes.
#include "check/run/notes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "check/run/trace.h"
#include "check/symbols.h"
#include "check/text.h"
#include "sim/cpu.h"
#include "sim/drive.h"
#include "sim/serial.h"

namespace {

std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

}  // namespace

bool interrupted(const BootOptions& options) {
  return options.interrupt != nullptr && *options.interrupt != 0;
}

void add_line(std::vector<ScriptLine>& lines, ScriptLine line, const BootOptions& options,
              const BootReport& report) {
  lines.push_back(std::move(line));
  if (options.progress != nullptr) options.progress(options.progress_context, report);
}

std::string interruption_text(const BootReport& report) {
  return format("interrupted after %llu cycles (", static_cast<unsigned long long>(report.cycles)) +
         seconds_text(static_cast<double>(report.cycles) / static_cast<double>(report.clock_hz)) +
         " of machine time)";
}

std::string writes_text(const DriveWrites& writes) {
  if (writes.tracks.empty()) return "nothing written";
  // The tracks as runs: "13-14, 20".
  std::string tracks;
  for (std::size_t i = 0; i < writes.tracks.size();) {
    std::size_t last = i;
    while (last + 1 < writes.tracks.size() && writes.tracks[last + 1] == writes.tracks[last] + 1) {
      ++last;
    }
    if (!tracks.empty()) tracks += ", ";
    tracks += std::to_string(writes.tracks[i]);
    if (last > i) {
      tracks += '-';
      tracks += std::to_string(writes.tracks[last]);
    }
    i = last + 1;
  }
  const std::size_t count = writes.tracks.size();
  return format("%zu track%s written: ", count, count == 1 ? "" : "s") + tracks +
         format(" (%llu byte%s)", static_cast<unsigned long long>(writes.bytes),
                writes.bytes == 1 ? "" : "s");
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
    if (drive.writing && drive.head < drive.medium.tracks) writes.cut_track = drive.head;
  }
  for (int d = 0; d < drive_count; ++d) {
    const DriveWrites& writes = report.writes[static_cast<std::size_t>(d)];
    if (!writes.has_disk || (writes.tracks.empty() && disks == 1)) continue;
    add_line(report.run,
             {"drive", std::string("drive ") + drive_letter(d) + ": " + writes_text(writes)},
             options, report);
  }
  for (int d = 0; d < drive_count; ++d) {
    const DriveWrites& writes = report.writes[static_cast<std::size_t>(d)];
    if (writes.cut_track < 0) continue;
    const std::string note =
        std::string("drive ") + drive_letter(d) +
        "'s write gate was still open when the run ended: the write to track " +
        std::to_string(writes.cut_track) + " was cut off there, and the track may be torn";
    report.notes.push_back(note);
    add_line(report.run, {"drive", "note: " + note}, options, report);
  }
}

void finish_run(Machine& machine, const BootOptions& options, BootReport& report) {
  const Cpu& cpu = machine.cpu;
  report.registers = cpu;
  report.end_cycles = cpu.cycles;
  // A failed run: the last instructions, with cycles from the program's start (or, for a boot
  // that did not get there, from reset).
  const bool ran = report.booted || !report.failure.empty();
  const bool failed = !report.booted || !report.script_failure.empty();
  if (ran && failed) {
    CpuHistoryEntry entries[cpu_history_length];
    const std::size_t count = cpu_history(cpu, entries);
    const std::uint64_t origin = report.booted ? report.boot_cycles : 0;
    for (std::size_t i = 0; i < count; ++i) {
      // The bytes as they ran, not as memory holds them now.
      std::string line = relative_cycles(entries[i].cycles, origin) + " " +
                         instruction_text(entries[i].pc, entries[i].bytes);
      const std::string name = options.run.symbols != nullptr
                                   ? address_name(*options.run.symbols, entries[i].pc)
                                   : std::string();
      if (!name.empty()) line += "  " + name;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      report.history.push_back(line);
    }
  }
  // A boot that did not start its program ran no script to note its drives.
  note_drives(machine, options, report);
  if (options.keep_disk) {
    report.disk = machine.drives[0].medium;
    for (std::size_t d = 0; d < report.other_disks.size(); ++d) {
      report.other_disks[d] = machine.drives[d + 1].medium;
    }
  }
}
