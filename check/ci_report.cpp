// What a run writes beside its report: the disk as the run left it (--save-disk), and the
// results for CI as JUnit XML (--junit) and JSON (--json). Each file is written whole or not at
// all, through platform/'s output files.
//
// The JSON document (every field always there; addresses and counts are numbers):
//
//   {"vellacor_check": "1.0",            the version that wrote it
//    "passed": true,                     every image passed
//    "images": [{
//      "name": "routine.65d",
//      "error": null,                    or why the file could not be read or is damaged
//      "passed": true,                   it boots and every step and expectation was met
//      "verdict": "passes",              "passes", "fails" (boots, but a step or expectation
//                                        failed), "does not boot", "interrupted" (SIGINT or
//                                        SIGTERM ended the run, or came before it), "skipped"
//                                        (not checked: an image before it was interrupted), or
//                                        "error"
//      "failure": "",                    the reason it fails or does not boot
//      "disk": {"image": true, "format": "5.25-inch", "hfe": false, "tracks": 40,
//               "track_length": 2304},   "image" false: not a disk image (the rest null)
//      "boot_header": {"address": 8704, "pages": 1, "exec_address": 512,
//                      "vellacor_layout": true, "track0": null},  for another layout
//                                        "exec_address" null, "track0" what track 0 holds
//      "tracks": [{"number": 1, "header_ok": true, "sector": true, "sector_offset": 4,
//                  "pages_per_sector": 8, "pages_used": 1, "address": 512,
//                  "bytes_loaded": 253, "terminating": false, "fits": true}, ...],
//      "program": {"tracks": 1, "bytes": 253, "first": 512, "last": 764},  or null
//      "directory": {"found": true, "entries": [{"name": "VELLAC", "first_track": 1,
//                    "last_track": 1}], "label": "VELLAC"},
//      "notes": ["..."], "problems": ["..."],  every note and problem of the report: the
//                                        image's, then the run's (an early stop, a BRK)
//      "boot": {"machine": "C1P", "ram_kib": 48, "rom": "stand-in" or "dump",
//               "clock_hz": 983040, "reached_track0": true, "track0_address": 8704,
//               "track0_cycles": 213000, "booted": true, "boot_cycles": 420000,
//               "tracks_read": 1, "failure": ""},
//      "steps": [{"option": "when", "text": "when: \"NAME?\" shown after 0.017 s",
//                 "failed": false}, ...],  the report's lines of the steps, --until and
//                                        --until-pc, in order
//      "run": {"cycles": 1234, "stopped": "", "end_cycles": 421234,
//              "until_pc": {"address": 530, "reached": true, "cycles": 1234} or null:
//                                        cycles from the program's start, null if not reached,
//              "call": {"address": 528, "returned": true, "cycles": 301} or null: cycles
//                                        from the call, null if it did not return,
//              "until_write": {"address": 587, "reached": true, "cycles": 309,
//                              "writer": 519, "value": 156} or null: the instruction that
//                                        wrote and the byte, null if not reached,
//              "exit": {"exited": true, "value": -1, "status": 255, "cycles": 465290} or
//                                        null: --exit-code, exit()'s int and its low byte,
//              "lines": [{"option": "run", "text": "run: 100000 cycles", "failed": false}]:
//                                        the report's lines of --run, a problem or note among
//                                        them},
//      "expectations": [{"option": "expect-memory", "text": "...", "failed": false}, ...],
//      "drives": [{"drive": "A", "image": "routine.65d", "tracks_written": [29],
//                  "bytes_written": 2057}, ...],  each drive that holds a disk, A first;
//                                        what its head wrote in the run (none: [] and 0)
//      "registers": {"a": 7, "x": 0, "y": 0, "s": 253, "p": 36, "pc": 530},
//      "last_instructions": ["..."],     a failed run's last instructions, as the report
//      "trace_lines": 0,
//      "screen": {"columns": 32, "lines": 32, "text": ["...", ...]},  the screen when the run
//                                        ended, booted or not (what the ROM shows when the
//                                        boot fails), trailing blank lines left out,
//                                        characters outside $20-$7E as '.'
//      "serial_out": "READY\r\n",          the bytes sent to the serial port, as text
//      "no_boot": false,                 --no-boot: no disk, the program loaded ("disk" says
//                                        no image; "boot" says how the ROM's start went)
//      "tests": [{"name": "12 x 13",     --test: each test, in order, as far as the run got
//                 "passed": true, "verdict": "passes" or "fails" or "interrupted",
//                 "failure": "", "steps": [...], "run": {...}, "drives": [...],
//                 "expectations": [...],
//                 "registers": {...}, "last_instructions": [...], "trace_lines": 0,
//                 "screen": {...}, "serial_out": "", "report": "..."}, ...]: the fields
//                                        as the image's, of the test's own run; the
//                                        image's then hold the boot's
//      "report": "..."}]}                the report as printed
//
// "boot", "run" and "registers" are null for a file that is not a disk image. Text that is
// not UTF-8 (a file name in another encoding) has each bad byte replaced by U+FFFD.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "check/check.h"

namespace {

// The fields in the order documented above.
using json = nlohmann::ordered_json;

// `text` with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte < 0x80                    ? 1
                         : byte >= 0xC2 && byte <= 0xDF ? 2
                         : byte >= 0xE0 && byte <= 0xEF ? 3
                         : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                        : 0;
    bool good = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; good && k < length; ++k) {
      good = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (good && length >= 3) {
      // No overlong forms, no surrogates, nothing past U+10FFFF.
      const auto second = static_cast<unsigned char>(text[i + 1]);
      good = !(byte == 0xE0 && second < 0xA0) && !(byte == 0xED && second >= 0xA0) &&
             !(byte == 0xF0 && second < 0x90) && !(byte == 0xF4 && second >= 0x90);
    }
    if (!good) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(text, i, length);
    i += length;
  }
  return out;
}

std::string verdict(const ImageResult& result) {
  if (!result.error.empty()) return "error";
  if (result.skipped) return "skipped";
  if (!result.interrupted_before.empty() || result.report.interrupted) return "interrupted";
  if (!boots(result.summary, result.report)) return "does not boot";
  return passes(result.summary, result.report) ? "passes" : "fails";
}

constexpr char skipped_text[] = "not checked: the run was interrupted before it";

std::string failure_text(const ImageResult& result) {
  if (!result.error.empty()) return result.error;
  if (result.skipped) return skipped_text;
  if (!result.interrupted_before.empty()) return result.interrupted_before;
  const ImageSummary& summary = result.summary;
  const BootReport& report = result.report;
  if (report.interrupted) return interruption_text(report);
  if (!summary.size_ok && !report.no_boot) {
    return "not a disk image: 92160 bytes (5.25-inch) or 295680 bytes (8-inch) expected, or an "
           "HFE file";
  }
  if (!report.booted) return report.failure;
  if (!summary.problems.empty()) return summary.problems.front();
  return failure_with_brk(report);
}

bool result_passes(const ImageResult& result) {
  return result.error.empty() && !result.skipped && result.interrupted_before.empty() &&
         passes(result.summary, result.report);
}

// Every note and every problem of the report: the image's, then the run's.
std::vector<std::string> findings(const std::vector<std::string>& image,
                                  const std::vector<std::string>& run) {
  std::vector<std::string> all = image;
  all.insert(all.end(), run.begin(), run.end());
  return all;
}

json script_lines(const std::vector<ScriptLine>& lines) {
  json array = json::array();
  for (const ScriptLine& line : lines) {
    array.push_back({{"option", line.kind}, {"text", line.text}, {"failed", line.failed}});
  }
  return array;
}

// The bytes sent to the serial port, as text.
std::string serial_text(const BootReport& report) {
  return valid_utf8(std::string(report.serial_out.begin(), report.serial_out.end()));
}

json run_json(const BootReport& report) {
  json until_pc = nullptr;
  if (report.until_pc >= 0) {
    until_pc = {{"address", report.until_pc},
                {"reached", report.until_pc_reached},
                {"cycles", report.until_pc_reached ? json(report.until_pc_cycles) : json(nullptr)}};
  }
  json call = nullptr;
  if (report.call >= 0) {
    call = {{"address", report.call},
            {"returned", report.call_returned},
            {"cycles", report.call_returned ? json(report.end_cycles_counted) : json(nullptr)}};
  }
  json until_write = nullptr;
  if (report.until_write >= 0) {
    const bool reached = report.until_write_reached;
    until_write = {{"address", report.until_write},
                   {"reached", reached},
                   {"cycles", reached ? json(report.end_cycles_counted) : json(nullptr)},
                   {"writer", reached ? json(report.writer) : json(nullptr)},
                   {"value", reached ? json(report.written) : json(nullptr)}};
  }
  json exit = nullptr;
  if (report.exit_code) {
    const bool exited = report.exited;
    exit = {{"exited", exited},
            {"value", exited ? json(static_cast<std::int16_t>(report.exit_value)) : json(nullptr)},
            {"status", exited ? json(report.exit_value & 0xFF) : json(nullptr)},
            {"cycles", exited ? json(report.end_cycles_counted) : json(nullptr)}};
  }
  return {{"cycles", report.run_cycles},
          {"stopped", report.run_note},
          {"end_cycles", report.end_cycles},
          {"until_pc", until_pc},
          {"call", call},
          {"until_write", until_write},
          {"exit", exit},
          {"lines", script_lines(report.run)}};
}

// Each drive with a disk, and what its head wrote in the run.
json drives_json(const ImageResult& result, const BootReport& report) {
  json drives = json::array();
  for (int d = 0; d < drive_count; ++d) {
    const DriveWrites& writes = report.writes[static_cast<std::size_t>(d)];
    if (!writes.has_disk) continue;
    drives.push_back(
        {{"drive", std::string(1, drive_letter(d))},
         {"image", d == 0 ? result.name : result.other_drives[static_cast<std::size_t>(d - 1)]},
         {"tracks_written", writes.tracks},
         {"bytes_written", writes.bytes}});
  }
  return drives;
}

json registers_json(const BootReport& report) {
  const Cpu& cpu = report.registers;
  return {{"a", cpu.a}, {"x", cpu.x}, {"y", cpu.y}, {"s", cpu.s}, {"p", cpu.p}, {"pc", cpu.pc}};
}

std::string test_verdict(const TestReport& test) {
  if (test.report.interrupted) return "interrupted";
  return test.report.script_failure.empty() ? "passes" : "fails";
}

json test_json(const ImageResult& result, const TestReport& test) {
  const BootReport& report = test.report;
  return {{"name", test.name},
          {"passed", test_verdict(test) == "passes"},
          {"verdict", test_verdict(test)},
          {"failure", report.interrupted ? interruption_text(report) : failure_with_brk(report)},
          {"notes", report.notes},
          {"problems", report.problems},
          {"steps", script_lines(report.script)},
          {"run", run_json(report)},
          {"drives", drives_json(result, report)},
          {"expectations", script_lines(report.expect)},
          {"registers", registers_json(report)},
          {"last_instructions", report.history},
          {"trace_lines", report.trace_lines},
          {"screen",
           {{"columns", report.screen.columns},
            {"lines", report.screen.lines},
            {"text", screen_lines(report)}}},
          {"serial_out", serial_text(report)},
          {"report", describe_test(test, false)}};
}

json image_json(const ImageResult& result) {
  const ImageSummary& summary = result.summary;
  const BootReport& report = result.report;
  json image;
  image["name"] = result.name;
  image["error"] = result.error.empty() ? json(nullptr) : json(result.error);
  image["passed"] = result_passes(result);
  image["verdict"] = verdict(result);
  image["failure"] = failure_text(result);
  const bool readable = result.error.empty();
  const bool is_image = readable && summary.size_ok;
  // --no-boot has no disk, but a run as an image's.
  const bool ran = is_image || (readable && report.no_boot);
  image["disk"] = {
      {"image", is_image},
      {"format", is_image ? json(summary.format == DiskFormat::five_inch ? "5.25-inch" : "8-inch")
                          : json(nullptr)},
      {"hfe", summary.from_hfe},
      {"tracks", is_image ? json(summary.tracks) : json(nullptr)},
      {"track_length", is_image ? json(summary.track_length) : json(nullptr)}};
  image["boot_header"] =
      is_image ? json{{"address", summary.boot_address},
                      {"pages", summary.boot_pages},
                      {"exec_address",
                       summary.vellacor_layout ? json(summary.exec_address) : json(nullptr)},
                      {"vellacor_layout", summary.vellacor_layout},
                      {"track0", summary.vellacor_layout ? json(nullptr) : json(summary.track0)}}
               : json(nullptr);
  json tracks = json::array();
  for (const TrackView& view : summary.tracks_read) {
    tracks.push_back({{"number", view.number},
                      {"header_ok", view.header_ok},
                      {"sector", view.has_sector},
                      {"sector_offset", view.sector_offset},
                      {"pages_per_sector", view.pages_per_sector},
                      {"pages_used", view.pages_used},
                      {"address", view.address},
                      {"bytes_loaded", view.bytes_loaded},
                      {"terminating", view.ends_load},
                      {"fits", view.fits}});
  }
  image["tracks"] = tracks;
  if (summary.program_tracks > 0) {
    const unsigned first = summary.tracks_read.front().address;
    image["program"] = {{"tracks", summary.program_tracks},
                        {"bytes", summary.bytes_loaded},
                        {"first", first},
                        {"last", static_cast<unsigned>(first + summary.bytes_loaded - 1) & 0xFFFF}};
  } else {
    image["program"] = nullptr;
  }
  json entries = json::array();
  for (const DirectoryEntryView& entry : summary.directory) {
    entries.push_back({{"name", entry.name},
                       {"first_track", entry.first_track},
                       {"last_track", entry.last_track}});
  }
  image["directory"] = {
      {"found", summary.directory_found}, {"entries", entries}, {"label", summary.label}};
  image["notes"] = findings(summary.notes, report.notes);
  image["problems"] = findings(summary.problems, report.problems);
  if (ran) {
    image["boot"] = {{"machine", report.machine},
                     {"ram_kib", report.ram_kib},
                     {"rom", report.standin_rom ? "stand-in" : "dump"},
                     {"clock_hz", report.clock_hz},
                     {"reached_track0", report.reached_track0},
                     {"track0_address", report.track0_address},
                     {"track0_cycles", report.track0_cycles},
                     {"booted", report.booted},
                     {"boot_cycles", report.boot_cycles},
                     {"tracks_read", report.tracks_read},
                     {"failure", report.failure}};
    image["run"] = run_json(report);
    image["drives"] = drives_json(result, report);
    image["registers"] = registers_json(report);
  } else {
    image["boot"] = nullptr;
    image["run"] = nullptr;
    image["drives"] = json::array();
    image["registers"] = nullptr;
  }
  image["steps"] = script_lines(report.script);
  image["expectations"] = script_lines(report.expect);
  image["last_instructions"] = report.history;
  image["trace_lines"] = report.trace_lines;
  image["screen"] = {{"columns", report.screen.columns},
                     {"lines", report.screen.lines},
                     {"text", ran ? screen_lines(report) : std::vector<std::string>{}}};
  image["serial_out"] = serial_text(report);
  image["no_boot"] = report.no_boot;
  json tests = json::array();
  for (const TestReport& test : report.tests) tests.push_back(test_json(result, test));
  image["tests"] = tests;
  image["report"] = result.text;
  return image;
}

// Text for XML: the five special characters as entities, control characters (which XML 1.0
// cannot hold in any form) as \xHH, and what is not UTF-8 as U+FFFD, as are U+FFFE and U+FFFF,
// the only other characters that XML 1.0 forbids (surrogates are not UTF-8).
std::string xml_text(const std::string& text) {
  std::string utf8 = valid_utf8(text);
  for (std::size_t at = utf8.find("\xEF\xBF"); at != std::string::npos;
       at = utf8.find("\xEF\xBF", at + 3)) {
    if (at + 2 < utf8.size() && (utf8[at + 2] == '\xBE' || utf8[at + 2] == '\xBF')) {
      utf8[at + 2] = '\xBD';
    }
  }
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\n':
      case '\t': out += c; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out;
}

struct Failure {
  std::string type;
  std::string message;
};

std::vector<Failure> failures_of(const ImageResult& result) {
  std::vector<Failure> failures;
  const ImageSummary& summary = result.summary;
  const BootReport& report = result.report;
  if (!result.interrupted_before.empty()) return {{"interrupted", result.interrupted_before}};
  if (!summary.size_ok && !report.no_boot) return {{"image", failure_text(result)}};
  for (const std::string& problem : summary.problems) failures.push_back({"problem", problem});
  if (report.interrupted) failures.push_back({"interrupted", interruption_text(report)});
  if (!report.booted && !report.interrupted) failures.push_back({"boot", report.failure});
  for (const auto* lines : {&report.script, &report.run, &report.expect}) {
    for (const ScriptLine& line : *lines) {
      if (line.failed) failures.push_back({line.kind, line.text});
    }
  }
  // A failure that no line of the script shows (a program that stopped during a step).
  if (failures.empty() && !report.script_failure.empty()) {
    failures.push_back({"script", failure_with_brk(report)});
  }
  return failures;
}

std::string decimal(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// Machine time from reset to the run's end.
std::string machine_seconds(const BootReport& report) {
  return decimal(report.clock_hz > 0
                     ? static_cast<double>(report.end_cycles) / static_cast<double>(report.clock_hz)
                     : 0.0);
}

// The testcase's properties: the machine's time, and what each drive's head wrote, as the
// report's run section says it.
std::string testcase_properties(const std::string& seconds, const BootReport& report) {
  std::string properties = "      <property name=\"machine_seconds\" value=\"" + seconds + "\"/>\n";
  for (const ScriptLine& line : report.run) {
    if (line.kind != "drive") continue;
    const std::size_t colon = line.text.find(": ");
    properties += "      <property name=\"" + xml_text(line.text.substr(0, colon)) + "\" value=\"" +
                  xml_text(line.text.substr(colon + 2)) + "\"/>\n";
  }
  return "    <properties>\n" + properties + "    </properties>\n";
}

// A test's time on the host, as the front end measured it.
double test_host_seconds(const ImageResult& result, std::size_t test) {
  return test < result.test_seconds.size() ? result.test_seconds[test] : 0.0;
}

// A test as a testcase of the image's class: its machine time from the program's start, a
// failure for each failed line, and its notes and problems, screen and what it sent to the
// serial port as system-out.
std::string test_case(const ImageResult& result, std::size_t index) {
  const TestReport& test = result.report.tests[index];
  const BootReport& report = test.report;
  std::string xml = "  <testcase name=\"" + xml_text(test.name) + "\" classname=\"" +
                    xml_text(result.name) + "\" time=\"" +
                    decimal(test_host_seconds(result, index)) + "\">\n";
  xml += testcase_properties(
      decimal(report.clock_hz > 0 ? static_cast<double>(report.end_cycles - report.boot_cycles) /
                                        static_cast<double>(report.clock_hz)
                                  : 0.0),
      report);
  std::vector<Failure> failures;
  if (report.interrupted) failures.push_back({"interrupted", interruption_text(report)});
  for (const auto* lines : {&report.script, &report.run, &report.expect}) {
    for (const ScriptLine& line : *lines) {
      if (line.failed) failures.push_back({line.kind, line.text});
    }
  }
  if (failures.empty() && !report.script_failure.empty()) {
    failures.push_back({"script", failure_with_brk(report)});
  }
  for (const Failure& failure : failures) {
    xml += "    <failure message=\"" + xml_text(failure.message) + "\" type=\"" +
           xml_text(failure.type) + "\">" + xml_text(failure.message) + "</failure>\n";
  }
  std::string out;
  for (const std::string& note : report.notes) out += "note: " + note + "\n";
  for (const std::string& problem : report.problems) out += "problem: " + problem + "\n";
  for (const std::string& line : screen_lines(report)) out += line + "\n";
  if (!report.serial_out.empty()) out += "serial:\n" + serial_text(report);
  xml += "    <system-out>" + xml_text(out) + "</system-out>\n";
  return xml + "  </testcase>\n";
}

}  // namespace

std::string json_report(const std::vector<ImageResult>& results) {
  json document;
  document["vellacor_check"] = VELLACOR_VERSION;
  // Nothing checked is no pass.
  document["passed"] =
      !results.empty() && std::all_of(results.begin(), results.end(), result_passes);
  json images = json::array();
  for (const ImageResult& result : results) images.push_back(image_json(result));
  document["images"] = images;
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// One testsuite for the call, one testcase an image: the machine's time and a property for each
// drive that the report's run section has a line for ("drive A" = "1 track written: 29 (2057
// bytes)"), a failure for each failed step or expectation (and for a boot that fails, a problem
// or an interrupt), an error for a file that cannot be read, skipped for an image that an
// interrupt kept from being checked; every note and problem and the screen (booted or not, as
// the printed report shows it) as system-out. The times are the host's seconds, as CI counts
// them; the machine's time from reset to the run's end is the testcase's property
// "machine_seconds". With --test, an image that booted is a testcase for each test (its name,
// the image's name as its class), its machine time from the program's start, with its own
// notes, problems and screen and what it sent to the serial port as system-out.
std::string junit_report(const std::vector<ImageResult>& results) {
  int failed = 0, errors = 0, skipped = 0;
  std::size_t cases = 0;
  double total = 0;
  for (const ImageResult& result : results) {
    if (result.error.empty() && !result.report.tests.empty()) {
      // Each test is a testcase of its own.
      for (std::size_t t = 0; t < result.report.tests.size(); ++t) {
        failed += test_verdict(result.report.tests[t]) != "passes";
        total += test_host_seconds(result, t);
      }
      cases += result.report.tests.size();
      continue;
    }
    ++cases;
    if (!result.error.empty()) {
      ++errors;
    } else if (result.skipped) {
      ++skipped;
    } else if (!result_passes(result)) {
      ++failed;
    }
    total += result.host_seconds;
  }
  char header[256];
  std::snprintf(header, sizeof header,
                "<testsuite name=\"vellacor-check\" tests=\"%zu\" failures=\"%d\" errors=\"%d\" "
                "skipped=\"%d\" time=\"%.3f\">\n",
                cases, failed, errors, skipped, total);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += header;
  for (const ImageResult& result : results) {
    if (result.error.empty() && !result.report.tests.empty()) {
      for (std::size_t t = 0; t < result.report.tests.size(); ++t) xml += test_case(result, t);
      continue;
    }
    xml += "  <testcase name=\"" + xml_text(result.name) +
           "\" classname=\"vellacor-check\" time=\"" + decimal(result.host_seconds) + "\">\n";
    if (!result.error.empty()) {
      xml += "    <error message=\"" + xml_text(result.error) + "\" type=\"file\"/>\n";
      xml += "  </testcase>\n";
      continue;
    }
    if (result.skipped) {
      xml += "    <skipped message=\"" + std::string(skipped_text) + "\"/>\n  </testcase>\n";
      continue;
    }
    const bool ran =
        result.interrupted_before.empty() && (result.summary.size_ok || result.report.no_boot);
    if (ran) xml += testcase_properties(machine_seconds(result.report), result.report);
    if (!result_passes(result)) {
      for (const Failure& failure : failures_of(result)) {
        xml += "    <failure message=\"" + xml_text(failure.message) + "\" type=\"" +
               xml_text(failure.type) + "\">" + xml_text(failure.message) + "</failure>\n";
      }
    }
    std::string out;
    for (const std::string& note : findings(result.summary.notes, result.report.notes)) {
      out += "note: " + note + "\n";
    }
    for (const std::string& problem : findings(result.summary.problems, result.report.problems)) {
      out += "problem: " + problem + "\n";
    }
    // The screen whether the boot got anywhere or not, as the printed report shows it.
    const bool screen = ran;
    if (screen) {
      for (const std::string& line : screen_lines(result.report)) out += line + "\n";
    }
    if (screen || !out.empty()) xml += "    <system-out>" + xml_text(out) + "</system-out>\n";
    xml += "  </testcase>\n";
  }
  return xml + "</testsuite>\n";
}

bool hfe_name(const NativeString& path) {
  if (path.size() < 4) return false;
  const NativeString end = path.substr(path.size() - 4);
  const NativeString lower = native(".hfe"), upper = native(".HFE");
  for (std::size_t i = 0; i < 4; ++i) {
    if (end[i] != lower[i] && end[i] != upper[i]) return false;
  }
  return true;
}

std::vector<std::uint8_t> saved_disk(std::span<const std::uint8_t> input, bool input_hfe,
                                     std::span<const std::uint8_t> raw, const DiskMedium& original,
                                     const DiskMedium& final_disk, const ImageSummary& summary,
                                     bool output_hfe) {
  const bool changed = original.bits != final_disk.bits;
  if (!changed && input_hfe == output_hfe) return {input.begin(), input.end()};
  const DiskFormat format = summary.format;
  const std::size_t stride = static_cast<std::size_t>(final_disk.stride);
  const auto track_changed = [&](int t) {
    return !std::equal(original.bits.begin() + static_cast<std::ptrdiff_t>(t * stride),
                       original.bits.begin() + static_cast<std::ptrdiff_t>((t + 1) * stride),
                       final_disk.bits.begin() + static_cast<std::ptrdiff_t>(t * stride));
  };
  const auto track_bits = [&](int t, std::span<std::uint8_t> bits) {
    for (std::size_t b = 0; b < bits.size(); ++b) {
      bits[b] = static_cast<int>(b) < final_disk.bits_per_track && t < final_disk.tracks
                    ? medium_bit(final_disk, t, static_cast<int>(b))
                    : 1;
    }
  };
  if (output_hfe) {
    // The drive's bits of every track that an HFE file gave or the run wrote, exactly as the
    // head left them; a raw image's other tracks as vellacor lays them out. A side holds a
    // revolution, or the longer one of a disk that turns slower (check/hfe.cpp), so that
    // nothing is lost.
    const int side = final_disk.bits_per_track > drive_for(format, nullptr).bits_per_revolution
                         ? final_disk.bits_per_track
                         : serial_format_of(format).bits_per_side;
    const auto hfe_track = [&](int t, std::span<std::uint8_t> bits) {
      if (input_hfe || track_changed(t)) {
        track_bits(t, bits);
      } else {
        serial_track(raw, format, t, bits);
      }
    };
    std::vector<std::uint8_t> hfe(hfe_size(format, side));
    write_hfe_tracks(format, hfe,
                     {[](void* context, int track, std::span<std::uint8_t> bits) {
                        (*static_cast<decltype(hfe_track)*>(context))(track, bits);
                      },
                      const_cast<void*>(static_cast<const void*>(&hfe_track))},
                     side);
    return hfe;
  }
  // The raw image: a track nothing changed as it came, a changed one as the bytes of the
  // frames it now holds, in order (gaps left out, zero after the last).
  std::vector<std::uint8_t> image(raw.begin(), raw.end());
  const std::size_t length = static_cast<std::size_t>(summary.track_length);
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(final_disk.bits_per_track));
  for (int t = 0; t < final_disk.tracks && t < summary.tracks; ++t) {
    if (!track_changed(t)) continue;
    track_bits(t, bits);
    const std::vector<std::uint8_t> bytes = frames_in(bits);
    std::uint8_t* track = image.data() + static_cast<std::size_t>(t) * length;
    std::fill_n(track, length, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), length), track);
  }
  return image;
}

bool write_whole_file(const NativeString& path, std::string_view bytes, std::string& reason,
                      const volatile std::sig_atomic_t* interrupt) {
  OutputFile output;
  switch (
      open_output_file(output, path, path_kind(path) == PathKind::other, true, reason, interrupt)) {
    case OutputOpen::opened: break;
    case OutputOpen::no_temporary_file:
      reason = "no temporary file can be made beside it: " + reason;
      return false;
    case OutputOpen::failed: return false;
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), output.stream) != bytes.size()) {
    abandon_output_file(output);
    reason = "it could not be written whole";
    return false;
  }
  if (commit_output_file(output) != OutputCommit::done) {
    reason = "it could not be written whole";
    return false;
  }
  return true;
}

namespace {

bool write_error(std::FILE* err, const NativeString& path, const std::string& reason) {
  std::fprintf(err, "vellacor-check: can't write '%s': %s\n", message_text(path).c_str(),
               reason.c_str());
  return false;
}

}  // namespace

bool check_run_outputs(const CheckOptions& check, std::FILE* err) {
  for (const auto* path :
       {&check.png_path, &check.visible_png_path, &check.trace_path, &check.serial_out_path,
        &check.save_disk_path, &check.save_drive_paths[0], &check.save_drive_paths[1],
        &check.save_drive_paths[2], &check.junit_path, &check.json_path}) {
    std::string reason;
    if (path == &check.trace_path && *path && **path == native("-")) continue;  // standard output
    if (*path && !output_path_writable(**path, reason)) return write_error(err, **path, reason);
  }
  return true;
}

bool open_trace(CheckOptions& check, RunOutputs& outputs, std::FILE* err) {
  if (!check.trace_path) return true;
  std::FILE* console = *check.trace_path == native("-") ? outputs.standard_output
                                                        : console_stream_of(*check.trace_path);
  if (console != nullptr) {
    // The console carries the report: the trace waits in a temporary file until it ends.
    outputs.trace.stream = std::tmpfile();
    if (outputs.trace.stream == nullptr) {
      std::fprintf(err, "vellacor-check: --trace %s: no temporary file for the trace\n",
                   message_text(*check.trace_path).c_str());
      return false;
    }
    outputs.trace_console = console;
    return true;
  }
  std::string reason;
  switch (open_output_file(outputs.trace, *check.trace_path,
                           path_kind(*check.trace_path) == PathKind::other, true, reason,
                           check.boot.interrupt)) {
    case OutputOpen::opened: return true;
    case OutputOpen::no_temporary_file:
      return write_error(err, *check.trace_path,
                         "no temporary file can be made beside it: " + reason);
    case OutputOpen::failed: break;
  }
  return write_error(err, *check.trace_path, reason);
}

bool finish_trace(const CheckOptions& check, RunOutputs& outputs, std::FILE* err) {
  if (outputs.trace.stream == nullptr) return true;
  if (outputs.trace_console != nullptr) {
    // To the console: the trace after the report, copied whole.
    std::FILE* trace = outputs.trace.stream;
    std::FILE* console = outputs.trace_console;
    outputs.trace.stream = nullptr;
    outputs.trace_console = nullptr;
    bool failed = std::ferror(trace) != 0 || std::fflush(trace) != 0;
    std::rewind(trace);
    char buffer[65536];
    std::size_t got = 0;
    while (!failed && (got = std::fread(buffer, 1, sizeof buffer, trace)) > 0) {
      failed = std::fwrite(buffer, 1, got, console) != got;
    }
    failed = failed || std::ferror(trace) != 0 || std::fflush(console) != 0;
    std::fclose(trace);
    if (failed) {
      std::fprintf(err, "vellacor-check: --trace %s: the trace could not be written whole\n",
                   message_text(*check.trace_path).c_str());
      return false;
    }
    return true;
  }
  if (commit_output_file(outputs.trace) != OutputCommit::done) {
    return write_error(err, *check.trace_path, "it could not be written whole");
  }
  return true;
}

std::string describe_run_outputs(const CheckOptions& check, const BootReport& report) {
  if (!check.trace_path || !report.booted) return {};
  // With tests, each has a trace of its own, at most --trace-limit lines.
  std::uint64_t lines = report.trace_lines;
  bool limited = report.trace_lines >= check.boot.trace_limit;
  for (const TestReport& test : report.tests) {
    lines += test.report.trace_lines;
    limited = limited || test.report.trace_lines >= check.boot.trace_limit;
  }
  return "  trace: " + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
         (limited ? " (the --trace-limit)\n" : "\n");
}

namespace {

// The disk that a drive turned, as the run left it, saved to `path`.
bool save_disk(const NativeString& path, const DiskFile& disk, const DiskMedium& final_disk,
               const volatile std::sig_atomic_t* interrupt, std::FILE* err) {
  const ImageSummary& summary = disk.summary;
  if (!summary.size_ok) return write_error(err, path, "the input is not a disk image");
  const std::vector<std::uint8_t> bytes = saved_disk(
      disk.file, disk.hfe, disk.raw, disk_medium(disk), final_disk, summary, hfe_name(path));
  std::string reason;
  if (!write_whole_file(path,
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        reason, interrupt)) {
    return write_error(err, path, reason);
  }
  return true;
}

}  // namespace

bool finish_image_outputs(const CheckOptions& check, RunOutputs&, const DiskFile& disk,
                          std::span<const DiskFile> others, const BootReport& report,
                          std::FILE* err) {
  bool written = true;
  if (check.save_disk_path) {
    written = save_disk(*check.save_disk_path, disk, report.disk, check.boot.interrupt, err);
  }
  for (std::size_t d = 0; d < others.size() && d < check.save_drive_paths.size(); ++d) {
    if (check.save_drive_paths[d]) {
      written = save_disk(*check.save_drive_paths[d], others[d], report.other_disks[d],
                          check.boot.interrupt, err) &&
                written;
    }
  }
  return written;
}

bool finish_run_outputs(const CheckOptions& check, RunOutputs& outputs, std::FILE* err) {
  bool written = true;
  std::string reason;
  if (check.junit_path && !write_whole_file(*check.junit_path, junit_report(outputs.results),
                                            reason, check.boot.interrupt)) {
    written = write_error(err, *check.junit_path, reason);
  }
  if (check.json_path && !write_whole_file(*check.json_path, json_report(outputs.results), reason,
                                           check.boot.interrupt)) {
    written = write_error(err, *check.json_path, reason);
  }
  return written;
}
