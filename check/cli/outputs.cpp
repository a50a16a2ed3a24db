// What vellacor-check reads and writes beside its report (check/cli/outputs.h).
#include "check/cli/outputs.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "check/cli/disk_files.h"
#include "sim/drive.h"

namespace {

bool write_error(std::FILE* err, const NativeString& path, const std::string& reason) {
  std::fprintf(err, "vellacor-check: can't write '%s': %s\n", message_text(path).c_str(),
               reason.c_str());
  return false;
}

}  // namespace

bool check_run_outputs(const CheckOptions& check, std::FILE* err) {
  for (const auto* path :
       {&check.png_path, &check.visible_png_path, &check.trace_path,
        &check.machine_files.serial_out_path, &check.machine_files.save_disk_path,
        &check.machine_files.save_drive_paths[0], &check.machine_files.save_drive_paths[1],
        &check.machine_files.save_drive_paths[2], &check.junit_path, &check.json_path}) {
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
  if (check.machine_files.save_disk_path) {
    written = save_disk(*check.machine_files.save_disk_path, disk, report.disk,
                        check.boot.interrupt, err);
  }
  for (std::size_t d = 0; d < others.size() && d < check.machine_files.save_drive_paths.size();
       ++d) {
    if (check.machine_files.save_drive_paths[d]) {
      written = save_disk(*check.machine_files.save_drive_paths[d], others[d],
                          report.other_disks[d], check.boot.interrupt, err) &&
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
