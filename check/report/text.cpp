// What vellacor-check prints about an image and its boot (check/report/report.h).
#include "check/text.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <vector>

#include "check/inspect/inspect.h"
#include "check/report/report.h"
#include "check/run/run.h"
#include "check/run/trace.h"
#include "image/image.h"
#include "sim/cpu.h"
#include "sim/sim.h"

namespace {

// The text is cut at 255 characters, as `snprintf` writes no more than the buffer holds, so text
// of unbounded length (names, failures, lists of ranges) is joined on with + by the callers. The
// values pass through C varargs, so each must match its conversion exactly: a `long` needs %ld, a
// `std::size_t` %zu.
std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// Both ends are part of the range: $0200-$02FC is 0x2FC - 0x200 + 1 = 253 bytes, and a single byte
// shows its address twice.
std::string range_text(const AddressRange& range) {
  return format("$%04X-$%04X", range.first, range.last);
}

// "$0200-$02FC", or "$FF00-$FFFF and $0000-$00FC" for ranges apart.
std::string ranges_text(const std::vector<AddressRange>& ranges) {
  // No ranges give an empty string; describe_boot_start tests for that case itself and prints
  // "nothing".
  std::string text;
  for (const AddressRange& range : ranges) {
    if (!text.empty()) text += " and ";
    text += range_text(range);
  }
  return text;
}

// "C1P with 32 KiB, stand-in ROM".
std::string machine_text(const BootReport& report) {
  // The clock is named only when the options set it, not when it is the machine's own. The cast is
  // there because %llu needs exactly `unsigned long long`, which `std::uint64_t` need not be.
  return report.machine +
         (report.clock_given
              ? format(" at %llu Hz", static_cast<unsigned long long>(report.clock_hz))
              : "") +
         " with " + std::to_string(report.ram_kib) + " KiB, " +
         (report.standin_rom ? "stand-in ROM" : "its own ROM") +
         (report.basic_rom ? ", BASIC ROM" : "");
}

}  // namespace

std::string describe_image(const std::string& name, const ImageSummary& summary) {
  // A file of the wrong size has no geometry or tracks to describe, so nothing else in the summary
  // is read.
  if (!summary.size_ok) {
    return name +
           ": not a disk image: 92160 bytes (5.25-inch) or 295680 bytes (8-inch) expected, or an "
           "HFE file\n";
  }
  std::string text = name + ": " +
                     (summary.format == DiskFormat::five_inch ? "5.25-inch" : "8-inch") +
                     (summary.from_hfe ? " disk in an HFE file" : " disk") +
                     format(", %d tracks of %d bytes\n", summary.tracks, summary.track_length);
  text += format("  boot header: %d page%s to $%04X; ", summary.boot_pages,
                 summary.boot_pages == 1 ? "" : "s", summary.boot_address);
  // Only Vellacor's loader jumps where its bytes say; another disk's track 0 is described.
  text += summary.vellacor_layout ? format("the loader jumps to $%04X\n", summary.exec_address)
                                  : summary.track0 + "\n";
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
    // The terminating track loads nothing, so it gets no range; the address printed before this is
    // the one its first bytes hold.
    if (view.ends_load) {
      text += " (terminating track)\n";
    } else {
      // A track can give two ranges, when its bytes run past $FFFF and go on at $0000.
      text += ", loads " + ranges_text(track_ranges(view)) + "\n";
    }
  }
  if (summary.program_tracks > 0) {
    // Each range as it was loaded: "from $0200 to $02FC", and more of them when the tracks'
    // addresses leave gaps or wrap past $FFFF.
    std::string ranges;
    for (const AddressRange& range : loaded_ranges(summary)) {
      ranges += ranges.empty() ? " from " : " and from ";
      ranges += format("$%04X to $%04X", range.first, range.last);
    }
    // The pages hold the program and the zeros after it: its own size beside them.
    const std::string own = summary.program_bytes == 0 ? std::string(" (every byte zero)")
                            : summary.program_bytes < summary.bytes_loaded
                                ? format(" (%ld up to the last that is not zero, at $%04X)",
                                         summary.program_bytes, summary.program_last)
                                : std::string();
    // With 253 bytes loaded at $0200, of which the first 36 reach the last nonzero one, the line
    // ends "(36 up to the last that is not zero, at $0223)". When the last byte loaded is itself
    // not zero the two sizes agree and nothing is added.
    text += format("  program: tracks 1-%d load %ld bytes", summary.program_tracks,
                   summary.bytes_loaded) +
            ranges + own + "\n";
  }
  // The track depends on the disk's format, and both branches below need it: to name the track,
  // and to tell whether the program reached it.
  const int directory_track = geometry_of(summary.format).directory_track;
  if (summary.directory_found) {
    text += format("  directory (track %d):", directory_track);
    for (const DirectoryEntryView& entry : summary.directory) {
      text += ' ';
      text += quoted(entry.name);
      text += format(" $%02X $%02X", entry.first_track, entry.last_track);
    }
    text += summary.directory.empty() ? " no entries in use\n" : "\n";
    if (summary.has_label) {
      text += "  label: ";
      text += quoted(summary.label);
      text += '\n';
    }
    // The files as vellacor-disk's dir lists them: names, tracks, what is free.
    if (!summary.files.empty()) {
      text += "  files:";
      for (std::size_t i = 0; i < summary.files.size(); ++i) {
        const DirectoryFileView& file = summary.files[i];
        text += ' ' + file.name + ' ';
        text += file.tracks_known ? format("%d-%d", file.first, file.last) : "(tracks not BCD)";
        // A comma parts the files, and the semicolon after the last one leads on to the count of
        // free entries.
        text += i + 1 < summary.files.size() ? "," : ";";
      }
      text += format(" %d entries free, free tracks ", summary.free_entries) + summary.free_tracks +
              "\n";
    }
  } else {
    // Program tracks run from 1, so their count is also the last one's number. With the directory
    // on track 12, a program of 12 tracks covers it; one of 11 does not, but its terminating track
    // is then 12 and overwrites it all the same.
    const bool overwritten =
        summary.program_tracks >= directory_track || summary.terminating_track == directory_track;
    text += format("  directory (track %d): %s\n", directory_track,
                   overwritten ? "overwritten by the program" : "not found");
  }
  for (const std::string& note : summary.notes) text += "  note: " + note + "\n";
  // Problems are more than remarks: a single one makes boots() false, even if the emulated boot
  // went through. Notes leave the verdict alone.
  for (const std::string& problem : summary.problems) text += "  problem: " + problem + "\n";
  return text;
}

// The summary must be of a real disk image: `size_ok` is not looked at here.
std::string describe_other_drive(int drive, const std::string& name, const ImageSummary& summary) {
  std::string text = "  drive ";
  text += drive_letter(drive);
  text += ": " + name + ", ";
  text += summary.format == DiskFormat::five_inch ? "5.25-inch" : "8-inch";
  text += summary.from_hfe ? " disk in an HFE file\n" : " disk\n";
  return text;
}

std::string describe_boot_start(const ImageSummary& summary, const BootReport& report) {
  if (report.no_boot) return describe_start_without_boot(report);
  // Without a disk image no machine was made, so the report has no clock or machine to name. In
  // both cases describe_boot_end still prints a result line, so the report is not left without
  // one.
  if (!summary.size_ok || (report.interrupted && !report.reached_track0)) return {};
  const auto seconds = [&](std::uint64_t cycles) {
    return static_cast<double>(cycles) / static_cast<double>(report.clock_hz);
  };
  const std::string machine = machine_text(report);
  if (!report.reached_track0) {
    std::string text = "  boot failed after " + seconds_text(seconds(report.boot_cycles)) + " (" +
                       machine + "): " + report.failure + "\n";
    // Such a failure ends in "its screen shows:", so the screen's lines must come straight after
    // it.
    if (report.failure_shows_screen) {
      for (const std::string& line : screen_lines(report)) text += line + "\n";
    }
    return text;
  }
  std::string text =
      format("  boot: the ROM started track 0's code at $%04X after ", report.track0_address) +
      seconds_text(seconds(report.track0_cycles)) + " (" + machine + ")\n";
  // The subtraction is unsigned; it cannot wrap because boot_to_program sets `boot_cycles` no
  // earlier than `track0_cycles`. Cycles 213000 and 420000 at 983040 Hz give 207000 cycles, about
  // 0.211 s.
  const double loading = seconds(report.boot_cycles - report.track0_cycles);
  // A disk of another layout counts as booted as soon as its track 0 code is reached, so there is
  // no load to tell of and it gets neither line. Nor does a load that was interrupted, which the
  // result line reports.
  if (summary.vellacor_layout && report.booted) {
    const std::vector<AddressRange> ranges = loaded_ranges(summary);
    // The count is the track the head stands on at the end, so it takes in the terminating track:
    // one program track and a terminating track 2 give "tracks 1-2".
    const std::string tracks = report.tracks_read == 1
                                   ? std::string("track 1")
                                   : "tracks 1-" + std::to_string(report.tracks_read);
    const std::string loaded =
        ranges.empty() ? std::string("nothing")
                       : ranges_text(ranges) + format(" (%ld bytes)", summary.bytes_loaded);
    text += "  load: read " + tracks + ", loaded " + loaded +
            format(", started at $%04X ", summary.exec_address) + seconds_text(loading) +
            " later\n";
  } else if (!report.booted && !report.interrupted) {
    text += "  load failed after " + seconds_text(loading) + ": " + report.failure + "\n";
  }
  return text;
}

// The order of the tests matters. An interruption goes first, since what was not reached says
// nothing about the image; the results of tests count only if the image boots, and otherwise the
// general verdicts below apply.
std::string describe_boot_end(const ImageSummary& summary, const BootReport& report) {
  if (report.interrupted) return "  result: " + interruption_text(report) + "\n";
  if (report.no_boot && !report.booted) return "  result: does not run\n";
  const std::string started = report.no_boot ? "runs" : "boots";
  if (!report.tests.empty() && boots(summary, report)) {
    // With tests: how many passed, and the first that failed.
    std::size_t failed = 0;
    for (const TestReport& test : report.tests) failed += !test.report.script_failure.empty();
    const std::size_t count = report.tests.size();
    if (failed == 0) {
      return "  result: " + started + "; " +
             (count == 1 ? std::string("1 test passes") : std::to_string(count) + " tests pass") +
             "\n";
    }
    // The wording follows the number of tests, not of failures: "1 of 1 test fails", but "1 of 3
    // tests fail".
    return "  result: " + started + ", but fails: " + report.script_failure + "; " +
           std::to_string(failed) + " of " + std::to_string(count) +
           (count == 1 ? " test fails" : " tests fail") + "\n";
  }
  // This must come before the look at `size_ok`: without a boot there is no image for the summary
  // to describe.
  if (report.no_boot) {
    return report.script_failure.empty()
               ? "  result: runs\n"
               : "  result: runs, but fails: " + report.script_failure + "\n";
  }
  if (!summary.size_ok || !report.booted) return "  result: does not boot\n";
  // The emulated boot did start the program here, but the verdict is about the machine, as in
  // boots().
  if (!summary.problems.empty()) {
    return "  result: does not boot: the problems above stop or spoil it on the machine\n";
  }
  if (!report.script_failure.empty()) {
    return "  result: boots, but fails: " + failure_with_brk(report) + "\n";
  }
  return "  result: boots\n";
}

std::string describe_start_without_boot(const BootReport& report) {
  const std::string machine = machine_text(report);
  const double seconds =
      static_cast<double>(report.boot_cycles) / static_cast<double>(report.clock_hz);
  if (report.interrupted) return {};
  if (!report.booted) {
    // The failure is added outside format() so that its length cannot get it cut.
    std::string text = format("  start failed after %.3f s (%s): ", seconds, machine.c_str()) +
                       report.failure + "\n";
    if (report.failure_shows_screen) {
      for (const std::string& line : screen_lines(report)) text += line + "\n";
    }
    return text;
  }
  return format("  start: the ROM started the drive after %.3f s (%s); no disk is booted\n",
                seconds, machine.c_str());
}

namespace {

// A test's screen under its lines, when it shows anything.
std::string test_screen(const BootReport& report) {
  const std::vector<std::string> lines = screen_lines(report);
  if (lines.empty()) return {};
  std::string text = "    screen:\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

std::string describe_test(const TestReport& test, bool screen) {
  const BootReport& report = test.report;
  const std::string name = "  test " + quoted(test.name) + ": ";
  // Tested before `script_failure`, which may be empty in an interrupted test: that would read as
  // a pass.
  if (report.interrupted) return name + interruption_text(report) + "\n";
  if (report.script_failure.empty()) {
    std::string text = name + "passes";
    if (report.end_reached) text += ", " + std::to_string(report.end_cycles_counted) + " cycles";
    text += "\n";
    if (screen) text += test_screen(report);
    return text;
  }
  std::string text = name + "fails: " + report.script_failure + "\n";
  // The list holds pointers so that the lines are not copied. Steps, run and expectations come in
  // the order that describe_boot uses, here two spaces further in.
  for (const std::vector<ScriptLine>* lines : {&report.script, &report.run, &report.expect}) {
    for (const ScriptLine& line : *lines) text += "    " + line.text + "\n";
  }
  // A failed test shows its screen, as a failed run does, and its last instructions.
  text += test_screen(report);
  const std::string history = describe_history(report);
  std::size_t at = 0;
  // Indents each line of the history by two more spaces. This relies on describe_history ending
  // its last line with a newline: if `find` gave `npos`, `end + 1` would wrap to 0 and the loop
  // would start over without end.
  while (at < history.size()) {
    const std::size_t end = history.find('\n', at);
    text += "  " + history.substr(at, end - at + 1);
    at = end + 1;
  }
  return text;
}

// Gives in one piece what the separate parts give in turn, so a change to the order or indent of
// the lines has to be made for both.
std::string describe_boot(const ImageSummary& summary, const BootReport& report) {
  std::string text = describe_boot_start(summary, report);
  for (const std::vector<ScriptLine>* lines : {&report.script, &report.run, &report.expect}) {
    for (const ScriptLine& line : *lines) text += "  " + line.text + "\n";
  }
  return text + describe_boot_end(summary, report);
}

// `size_ok` needs no test, as boot_to_program returns before it could set `booted` for a file that
// is not a disk image.
bool boots(const ImageSummary& summary, const BootReport& report) {
  return report.booted && summary.problems.empty();
}

bool passes(const ImageSummary& summary, const BootReport& report) {
  // The interruption is asked for separately because it need not leave a failure behind.
  return boots(summary, report) && report.script_failure.empty() && !report.interrupted;
}

// A BRK on its own is no failure: it is only added to one that is already there.
std::string failure_with_brk(const BootReport& report) {
  if (report.script_failure.empty() || report.brk.empty()) return report.script_failure;
  return report.script_failure + "; the program ran into " + report.brk;
}

namespace {

// The C program's exit status when its nonzero exit is the only failed line of the run; -1
// when something else failed too.
int exit_status_alone(const BootReport& report) {
  int status = -1;
  for (const std::vector<ScriptLine>* lines : {&report.script, &report.run, &report.expect}) {
    for (const ScriptLine& line : *lines) {
      if (!line.failed) continue;
      // Any other failed line settles it at once, whatever the exit status was.
      if (line.kind != "exit-code" || !report.exited) return -1;
      // Only the low byte counts, as for a host's exit status: -1 becomes 255, and 256 becomes 0.
      status = report.exit_value & 0xFF;
    }
  }
  return status;
}

}  // namespace

int failing_status(const ImageSummary& summary, const BootReport& report) {
  if (!boots(summary, report) || report.interrupted) return 1;
  if (report.tests.empty()) {
    const int status = exit_status_alone(report);
    // A status of 0 is possible, from an exit value such as 256, but returning it would signal
    // success for an image that failed, so it becomes 1.
    return status > 0 ? status : 1;
  }
  // With tests: the first failed test's exit status, when every failed test failed by its exit
  // status alone.
  int first = -1;
  for (const TestReport& test : report.tests) {
    if (test.report.interrupted) return 1;
    if (test.report.script_failure.empty()) continue;
    const int status = exit_status_alone(test.report);
    // One test that failed in another way, or whose status is 0, makes the whole run end with 1.
    // Tests that exit with 3 and then 5 give 3; an exit with 3 and then a missed expectation give
    // 1.
    if (status <= 0) return 1;
    if (first < 0) first = status;
  }
  return first > 0 ? first : 1;
}

std::vector<std::string> screen_lines(const BootReport& report) {
  std::vector<std::string> lines = screen_text(report.screen);
  // True for an empty line as well as for one of spaces. Only the end is trimmed, so blank lines
  // between others keep their place, and a blank screen gives no lines at all.
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) {
    lines.pop_back();
  }
  return lines;
}

std::string describe_history(const BootReport& report) {
  if (report.history.empty()) return {};
  // The cycles count from the program's start only if it was started; a boot that failed never got
  // there, so its cycles count from reset.
  std::string text = format("  last %zu instructions (cycles from %s):\n", report.history.size(),
                            report.booted ? "the program's start" : "reset");
  for (const std::string& line : report.history) text += "  " + line + "\n";
  text += "  registers: " + registers_text(report.registers) +
          format(" PC=$%04X", report.registers.pc) + "\n";
  return text;
}
