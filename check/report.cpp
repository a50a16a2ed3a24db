// What vellacor-check prints about an image and its boot.

#include "check/check.h"

namespace {

// Turns the results of an image check into text for a reader. describe_image reports what was read
// from the disk, and describe_boot follows the simulated start from ROM through load, script and
// serial output to a closing result line. Both only read the structs they are given and build one
// string, returning early once a stage has failed and the later values have no meaning. The result
// line follows the same rules as boots and passes, which the CI report also uses.
std::string format(const char* pattern, auto... values) {
  // snprintf cuts the result at 255 characters, so text of open length, such as notes and
  // failures, is appended outside this function.
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

}  // namespace

// The mask matters because %02X sets only a minimum width: 0x123 prints as $23, not $123.
std::string hex_byte(unsigned value) {
  return format("$%02X", value & 0xFF);
}
std::string hex_address(unsigned value) {
  return format("$%04X", value & 0xFFFF);
}

std::string describe_image(const std::string& name, const ImageSummary& summary) {
  if (!summary.size_ok) {
    return name +
           ": not a disk image: 92160 bytes (5.25-inch) or 295680 bytes (8-inch) expected, or an "
           "HFE file\n";
  }
  std::string text = name + ": " +
                     (summary.format == DiskFormat::five_inch ? "5.25-inch" : "8-inch") +
                     (summary.from_hfe ? " disk in an HFE file" : " disk") +
                     format(", %d tracks of %d bytes\n", summary.tracks, summary.track_length);
  text +=
      format("  boot header: %d page%s to $%04X; the loader jumps to $%04X\n", summary.boot_pages,
             summary.boot_pages == 1 ? "" : "s", summary.boot_address, summary.exec_address);
  // Without a sector 1 there is no offset, page count or address to show, so that track's line
  // ends early.
  for (const TrackView& view : summary.tracks_read) {
    text += format("  track %2d: ", view.number);
    if (!view.has_sector) {
      text += "no sector 1\n";
      continue;
    }
    // The terminating track's first bytes hold the execution address, not a track header.
    if (!view.header_ok && !view.ends_load) text += "no track header, ";
    text += format("sector 1 at offset %d, %d pages a sector, %d used, address $%04X",
                   view.sector_offset, view.pages_per_sector, view.pages_used, view.address);
    if (view.ends_load) {
      text += " (terminating track)\n";
    } else {
      // The last address is inclusive and wraps at 16 bits: 2048 bytes from $0200 end at $09FF.
      text += format(", loads $%04X-$%04X\n", view.address,
                     static_cast<unsigned>(view.address + view.bytes_loaded - 1) & 0xFFFF);
    }
  }
  // The count also guards front(), which must not be called on an empty list.
  if (summary.program_tracks > 0) {
    const unsigned first = summary.tracks_read.front().address;
    text += format("  program: tracks 1-%d load %ld bytes from $%04X to $%04X\n",
                   summary.program_tracks, summary.bytes_loaded, first,
                   static_cast<unsigned>(first + summary.bytes_loaded - 1) & 0xFFFF);
  }
  const int directory_track = geometry_of(summary.format).directory_track;
  if (summary.directory_found) {
    text += format("  directory (track %d):", directory_track);
    for (const DirectoryEntryView& entry : summary.directory) {
      text +=
          format(" \"%s\" $%02X $%02X", entry.name.c_str(), entry.first_track, entry.last_track);
    }
    text += summary.directory.empty() ? " no entries in use\n" : "\n";
    text += "  label: \"" + summary.label + "\"\n";
  } else {
    // Program tracks count from 1, so their number is also the last one's track number. The
    // terminating track is tested separately: with a directory on track 12, 11 program tracks and
    // a terminating track 12 overwrite it too.
    const bool overwritten =
        summary.program_tracks >= directory_track || summary.terminating_track == directory_track;
    text += format("  directory (track %d): %s\n", directory_track,
                   overwritten ? "overwritten by the program" : "not found");
  }
  for (const std::string& note : summary.notes) text += "  note: " + note + "\n";
  for (const std::string& problem : summary.problems) text += "  problem: " + problem + "\n";
  return text;
}

std::string describe_boot(const ImageSummary& summary, const BootReport& report) {
  if (!summary.size_ok) return "  result: does not boot\n";
  const auto seconds = [&](std::uint64_t cycles) {
    return static_cast<double>(cycles) / static_cast<double>(report.clock_hz);
  };
  std::string text;
  const std::string machine =
      report.machine +
      (report.clock_given ? format(" at %llu Hz", static_cast<unsigned long long>(report.clock_hz))
                          : "") +
      " with " + std::to_string(report.ram_kib) + " KiB, " +
      (report.standin_rom ? "stand-in ROM" : "its own ROM") +
      (report.basic_rom ? ", BASIC ROM" : "");
  // Here boot_cycles is the time up to the failure, and track 0's address and time are left out.
  if (!report.reached_track0) {
    text +=
        format("  boot failed after %.3f s (%s): ", seconds(report.boot_cycles), machine.c_str()) +
        report.failure + "\n";
    if (report.failure_shows_screen) {
      for (const std::string& line : screen_lines(report)) text += line + "\n";
    }
    return text + "  result: does not boot\n";
  }
  text += format("  boot: the ROM started track 0's code at $%04X after %.3f s (%s)\n",
                 report.track0_address, seconds(report.track0_cycles), machine.c_str());
  // Both counts start at the same moment, so their difference is the loader's share: 900,000 less
  // 400,000 cycles at 1,000,000 Hz is 0.500 s.
  const double loading = seconds(report.boot_cycles - report.track0_cycles);
  // An image of another layout that booted gets no load line and goes on to the script's lines.
  if (summary.vellacor_layout && report.booted) {
    const unsigned first = summary.program_tracks > 0 ? summary.tracks_read.front().address : 0;
    text += format(
        "  load: read tracks 1-%d, loaded $%04X-$%04X (%ld bytes), started at $%04X %.3f s "
        "later\n",
        report.tracks_read, first, static_cast<unsigned>(first + summary.bytes_loaded - 1) & 0xFFFF,
        summary.bytes_loaded, summary.exec_address, loading);
  } else if (!report.booted) {
    text += format("  load failed after %.3f s: ", loading) + report.failure + "\n";
    return text + "  result: does not boot\n";
  }
  for (const ScriptLine& line : report.script) text += "  " + line.text + "\n";
  // A note alone is enough for this line, which then reads "0 cycles, then" and the note.
  if (report.run_cycles > 0 || !report.run_note.empty()) {
    text += format("  run: %llu cycles", static_cast<unsigned long long>(report.run_cycles));
    text += report.run_note.empty() ? "\n" : ", then " + report.run_note + "\n";
  }
  if (report.serial_reported) {
    text += format("  serial: %zu byte%s sent", report.serial_out.size(),
                   report.serial_out.size() == 1 ? "" : "s");
    if (report.serial_in_size > 0) {
      text += format("; --serial-in: %llu of %zu bytes went in",
                     static_cast<unsigned long long>(report.serial_in_delivered),
                     report.serial_in_size);
    }
    text += "\n";
  }
  for (const ScriptLine& line : report.expect) text += "  " + line.text + "\n";
  // Only a booted run gets here. Problems come before a script failure, so an image with both is
  // reported as not booting, as boots decides.
  if (!summary.problems.empty()) {
    text += "  result: does not boot: the problems above stop or spoil it on the machine\n";
  } else if (!report.script_failure.empty()) {
    text += "  result: boots, but fails: " + report.script_failure + "\n";
  } else {
    text += "  result: boots\n";
  }
  return text;
}

bool boots(const ImageSummary& summary, const BootReport& report) {
  return report.booted && summary.problems.empty();
}

// Passing implies booting, so the CI verdict can ask boots first and use this to tell "passes"
// from "fails".
bool passes(const ImageSummary& summary, const BootReport& report) {
  return boots(summary, report) && report.script_failure.empty();
}

// Drops only the blank rows at the bottom: with text on the third row alone, three lines remain,
// the first two blank. An entirely blank screen gives an empty list.
std::vector<std::string> screen_lines(const BootReport& report) {
  std::vector<std::string> lines = screen_text(report.screen);
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) {
    lines.pop_back();
  }
  return lines;
}
