// vellacor-check's run over its images (check/cli/run_check.h): each image read, described,
// booted and judged in turn. The report is
// written as it is known, each part flushed: the image's summary, the boot, each line of the
// script, the result, so that a run that is killed or interrupted leaves what it found.
#include "check/cli/run_check.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/cli/disk_files.h"
#include "check/cli/options.h"
#include "check/cli/outputs.h"
#include "check/inspect/inspect.h"
#include "check/report/ci.h"
#include "check/report/report.h"
#include "check/run/run.h"
#include "image/image.h"
#include "session/session.h"
#include "sim/drive.h"
#include "sim/sim.h"

namespace {

// The part of one image's boot report that has been written, and all of it that has, for the
// JSON report.
struct ReportWriter {
  std::FILE* out;
  const ImageSummary* summary;
  std::string* text;
  bool started = false;
  std::size_t written[3] = {};  // lines of report.script, report.run, report.expect
  std::size_t tests_written = 0;
  bool screens = false;  // --screen: each test's screen too
  // With --test, each test's time on the host: from the boot's end, or the test before it.
  std::chrono::steady_clock::time_point mark = std::chrono::steady_clock::now();
  std::vector<double> test_seconds = {};
};

void write_text(ReportWriter& writer, const std::string& text) {
  std::fputs(text.c_str(), writer.out);
  *writer.text += text;
}

void write_new_lines(ReportWriter& writer, const BootReport& report) {
  if (!writer.started) {
    write_text(writer, describe_boot_start(*writer.summary, report));
    writer.started = true;
    writer.mark = std::chrono::steady_clock::now();
  }
  const std::vector<ScriptLine>* parts[] = {&report.script, &report.run, &report.expect};
  for (std::size_t part = 0; part < 3; ++part) {
    for (; writer.written[part] < parts[part]->size(); ++writer.written[part]) {
      write_text(writer, "  " + (*parts[part])[writer.written[part]].text + "\n");
    }
  }
  for (; writer.tests_written < report.tests.size(); ++writer.tests_written) {
    const auto now = std::chrono::steady_clock::now();
    writer.test_seconds.push_back(std::chrono::duration<double>(now - writer.mark).count());
    writer.mark = now;
    write_text(writer, describe_test(report.tests[writer.tests_written], writer.screens));
  }
  std::fflush(writer.out);
}

void on_progress(void* context, const BootReport& report) {
  write_new_lines(*static_cast<ReportWriter*>(context), report);
}

bool was_interrupted(const volatile std::sig_atomic_t* interrupt) {
  return interrupt != nullptr && *interrupt != 0;
}

// The status of a run ended by a signal, as a shell reports it: 128 and the signal's number.
int interrupted_status(const volatile std::sig_atomic_t* interrupt) {
  return 128 + static_cast<int>(*interrupt);
}

// The images from `from` on, which the interrupt kept from being checked: the first is
// interrupted, `why` saying where (a failure for CI, so that an interrupted run never passes),
// the rest skipped; all are skipped when `why` is empty (the image before them has its own
// interrupted result).
void add_not_checked(const CheckOptions& check, RunOutputs& outputs, std::size_t from,
                     const std::string& why) {
  for (std::size_t i = from; i < check.images.size(); ++i) {
    ImageResult result;
    result.name = message_text(check.images[i]);
    if (i == from && !why.empty()) {
      result.interrupted_before = why;
    } else {
      result.skipped = true;
    }
    outputs.results.push_back(std::move(result));
  }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

ImageResult unreadable(const std::string& name, const std::string& error,
                       const std::array<std::string, drive_count - 1>& other_drives,
                       double host_seconds) {
  ImageResult result;
  result.name = name;
  result.error = error;
  result.other_drives = other_drives;
  result.host_seconds = host_seconds;
  return result;
}

// The bytes a run sent to the serial port: with tests, each test's in turn.
std::vector<std::uint8_t> serial_sent(const BootReport& report) {
  if (report.tests.empty()) return report.serial_out;
  std::vector<std::uint8_t> bytes;
  for (const TestReport& test : report.tests) {
    bytes.insert(bytes.end(), test.report.serial_out.begin(), test.report.serial_out.end());
  }
  return bytes;
}

// --no-boot's run, named after the program that its (first) --load gives.
std::string no_boot_name(const BootOptions& options) {
  const RunExpectations& run = options.tests.empty() ? options.run : options.tests.front().plan.run;
  for (const MemoryInput& input : run.memory_inputs) {
    if (input.option == "load") return input.file + " (--no-boot)";
  }
  return "--no-boot";
}

}  // namespace

int run_check(std::span<const NativeChar* const> arguments, std::FILE* out, std::FILE* err,
              const volatile std::sig_atomic_t* interrupt) {
  CheckOptions check;
  check.boot.interrupt = interrupt;
  const int parsed = parse_check_command_line(arguments, check, out, err);
  if (parsed >= 0) return parsed;
  RunOutputs outputs;
  outputs.standard_output = out;
  if (!check.interrupted_read.empty()) {
    // The interrupt came while an input was read: nothing was checked, and the results say so.
    std::fprintf(err, "vellacor-check: interrupted while reading '%s'\n",
                 check.interrupted_read.c_str());
    add_not_checked(
        check, outputs, 0,
        "interrupted before it was checked, while '" + check.interrupted_read + "' was read");
    finish_run_outputs(check, outputs, err);
    return interrupted_status(interrupt);
  }
  // An output that cannot be written is found before the boot, not after it; none is opened
  // yet.
  if (!check_run_outputs(check, err)) return 2;
  BootOptions options = check.boot;

  // The disks of drives B, C and D, read once: each run gets them as they came.
  std::array<DiskFile, drive_count - 1> others;
  std::array<std::string, drive_count - 1> other_names;
  for (std::size_t d = 0; d < others.size(); ++d) {
    if (!check.machine_files.drive_paths[d]) continue;
    other_names[d] = message_text(*check.machine_files.drive_paths[d]);
    if (!lock_disk_for_save(check, outputs, *check.machine_files.drive_paths[d], err)) {
      release_disk_locks(outputs);
      return 2;
    }
    std::string error;
    if (!read_disk_file(*check.machine_files.drive_paths[d], others[d], error, interrupt)) {
      if (was_interrupted(interrupt)) {
        std::fprintf(err, "vellacor-check: interrupted while reading '%s'\n",
                     other_names[d].c_str());
        add_not_checked(
            check, outputs, 0,
            "interrupted before it was checked, while '" + other_names[d] + "' was read");
        finish_run_outputs(check, outputs, err);
        return interrupted_status(interrupt);
      }
      std::fprintf(err, "vellacor-check: drive %c: %s\n", drive_letter(static_cast<int>(d) + 1),
                   error.c_str());
      return 2;
    }
    summarize_disk_file(others[d], MachineChoice{});
    if (!others[d].summary.size_ok) {
      std::fprintf(err, "vellacor-check: drive %c: %s\n", drive_letter(static_cast<int>(d) + 1),
                   not_a_disk_image_text(other_names[d]).c_str());
      return 2;
    }
    options.other_disks[d] = disk_medium(others[d]);
  }

  int status = 0;
  // --no-boot runs once, with no image.
  const std::size_t runs = options.no_boot ? 1 : check.images.size();
  for (std::size_t index = 0; index < runs; ++index) {
    if (was_interrupted(interrupt)) {
      add_not_checked(check, outputs, index, "interrupted before it was checked");
      break;
    }
    const auto started = std::chrono::steady_clock::now();
    const std::string name =
        options.no_boot ? no_boot_name(options) : message_text(check.images[index]);
    DiskFile disk;
    // A disk that the run saves over stays locked from its read to its save.
    const std::size_t locks_before = outputs.held.size();
    if (!options.no_boot && !lock_disk_for_save(check, outputs, check.images[index], err)) {
      status = 2;
      outputs.results.push_back(
          unreadable(name, "another program is changing it", other_names, seconds_since(started)));
      continue;
    }
    if (!options.no_boot) {
      std::string error;
      if (!read_disk_file(check.images[index], disk, error, interrupt)) {
        release_disk_locks(outputs, locks_before);
        if (was_interrupted(interrupt)) {
          std::fprintf(out, "%s: interrupted while it was read\n", name.c_str());
          add_not_checked(check, outputs, index, "interrupted while it was read");
          break;
        }
        std::fprintf(err, "vellacor-check: %s\n", error.c_str());
        status = 2;
        outputs.results.push_back(unreadable(name, error, other_names, seconds_since(started)));
        continue;
      }
      summarize_disk_file(disk, options.machine);
    }
    const ImageSummary& summary = disk.summary;
    // The drives turn disks of one size, drive A's.
    std::string mismatch;
    for (std::size_t d = 0; d < others.size() && summary.size_ok; ++d) {
      if (check.machine_files.drive_paths[d] && others[d].summary.format != summary.format) {
        mismatch = drive_size_mismatch_text(static_cast<int>(d) + 1, other_names[d],
                                            others[d].summary.format, name, summary.format);
      }
    }
    if (!mismatch.empty()) {
      std::fprintf(err, "vellacor-check: %s\n", mismatch.c_str());
      status = 2;
      outputs.results.push_back(unreadable(name, mismatch, other_names, seconds_since(started)));
      release_disk_locks(outputs, locks_before);
      continue;
    }
    // The image is read: the trace may be made now (--trace takes one image).
    if (!open_trace(check, outputs, err)) status = 2;
    options.trace = outputs.trace.stream;
    std::string text;
    ReportWriter writer{out, &summary, &text};
    writer.screens = check.screen;
    write_text(writer, options.no_boot ? name + ":\n" : describe_image(name, summary));
    for (std::size_t d = 0; d < others.size() && summary.size_ok; ++d) {
      if (check.machine_files.drive_paths[d]) {
        write_text(writer, describe_other_drive(static_cast<int>(d) + 1, other_names[d],
                                                others[d].summary));
      }
    }
    std::fflush(out);
    options.progress = on_progress;
    options.progress_context = &writer;
    BootReport report =
        options.no_boot ? start_without_boot(options)
                        : boot_image(disk.raw, summary, options, disk.hfe ? &disk.medium : nullptr);
    write_new_lines(writer, report);
    write_text(writer, describe_boot_end(summary, report));
    // The screen is printed when asked, whatever the result, and unasked when the script
    // failed: what the program (or the ROM) put there is the best clue. Tests print their own.
    // A ROM that never started the drive has had its screen shown with the failure already.
    const bool has_screen = !report.screen.cells.empty();
    if (has_screen && !report.failure_shows_screen && report.tests.empty() &&
        (check.screen || (!report.script_failure.empty() && report.booted))) {
      write_text(writer, "  screen:\n");
      for (const std::string& line : screen_lines(report)) write_text(writer, line + "\n");
    }
    write_text(writer, describe_history(report) + describe_run_outputs(check, report));
    std::fflush(out);
    options.trace = nullptr;
    if (!finish_trace(check, outputs, err)) status = 2;
    if (!options.no_boot && !finish_image_outputs(check, outputs, disk, others, report, err)) {
      status = 2;
    }
    release_disk_locks(outputs, locks_before);
    // The pictures: all of video RAM, and the part a TV shows.
    for (const bool visible : {false, true}) {
      const std::optional<NativeString>& png = visible ? check.visible_png_path : check.png_path;
      if (!png) continue;
      std::string why;
      if (!has_screen) {
        std::fprintf(err, "vellacor-check: no picture written to '%s': '%s' is not a disk image\n",
                     message_text(*png).c_str(), name.c_str());
      } else if (!write_screen_png(*png, report.screen, {visible, check.machine_files.chargen}, why,
                                   interrupt)) {
        std::fprintf(err, "vellacor-check: can't write '%s': %s\n", message_text(*png).c_str(),
                     why.c_str());
        status = 2;
      }
    }
    if (check.machine_files.serial_out_path) {
      std::string why;
      const std::vector<std::uint8_t> sent = serial_sent(report);
      if (!write_whole_file(
              *check.machine_files.serial_out_path,
              std::string_view(reinterpret_cast<const char*>(sent.data()), sent.size()), why,
              interrupt)) {
        std::fprintf(err, "vellacor-check: can't write '%s': %s\n",
                     message_text(*check.machine_files.serial_out_path).c_str(), why.c_str());
        status = 2;
      }
    }
    const bool interrupted = report.interrupted;
    if (!passes(summary, report)) {
      // The first image that fails gives the status; two that fail differently give 1.
      const int failing = failing_status(summary, report);
      if (status == 0) {
        status = failing;
      } else if (status != 2 && status != failing) {
        status = 1;
      }
    }
    ImageResult result;
    result.name = name;
    result.summary = std::move(disk.summary);
    result.report = std::move(report);
    result.text = std::move(text);
    result.other_drives = other_names;
    result.host_seconds = seconds_since(started);
    result.test_seconds = std::move(writer.test_seconds);
    outputs.results.push_back(std::move(result));
    if (interrupted) {
      add_not_checked(check, outputs, index + 1, {});
      break;
    }
  }
  release_disk_locks(outputs);
  // An interrupted run still leaves its results for CI, as far as they go.
  if (!finish_run_outputs(check, outputs, err)) status = 2;
  return was_interrupted(interrupt) ? interrupted_status(interrupt) : status;
}
