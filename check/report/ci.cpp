// The results for CI (check/report/ci.h).
#include "check/report/ci.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>

#include "check/report/report.h"
#include "image/image.h"
#include "sim/cpu.h"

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
         {"bytes_written", writes.bytes},
         {"write_cut", writes.cut_track >= 0 ? json(writes.cut_track) : json(nullptr)}});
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
                        {"program_bytes", summary.program_bytes},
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
  json files = json::array();
  for (const DirectoryFileView& file : summary.files) {
    files.push_back({{"name", file.name},
                     {"first_track", file.tracks_known ? json(file.first) : json(nullptr)},
                     {"last_track", file.tracks_known ? json(file.last) : json(nullptr)}});
  }
  image["directory"] = {{"found", summary.directory_found},
                        {"entries", entries},
                        {"label", summary.has_label ? json(summary.label) : json(nullptr)},
                        {"files", files}};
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
