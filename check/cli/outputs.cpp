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

// Returns false in every case, so a caller can report and fail in one expression: "return
// write_error(...)", "written || write_error(...)", or an assignment to its own result.
bool write_error(std::FILE* err, const NativeString& path, const std::string& reason) {
  std::fprintf(err, "vellacor-check: can't write '%s': %s\n", message_text(path).c_str(),
               reason.c_str());
  return false;
}

}  // namespace

bool check_run_outputs(const CheckOptions& check, std::FILE* err) {
  // The list holds the addresses of the options, not their values: an option that was not given is
  // an empty optional and is passed over. The first path that fails ends the check, so one error
  // is reported even when several paths are wrong.
  for (const auto* path :
       {&check.png_path, &check.visible_png_path, &check.trace_path,
        &check.machine_files.serial_out_path, &check.machine_files.save_disk_path,
        &check.machine_files.save_drive_paths[0], &check.machine_files.save_drive_paths[1],
        &check.machine_files.save_drive_paths[2], &check.junit_path, &check.json_path}) {
    std::string reason;
    // The trace option is known by its field's address, so "-" means standard output for it alone;
    // given to another option, "-" is tested as a path like any other.
    if (path == &check.trace_path && *path && **path == native("-")) continue;  // standard output
    if (*path && !output_path_writable(**path, reason)) return write_error(err, **path, reason);
  }
  return true;
}

bool open_trace(CheckOptions& check, RunOutputs& outputs, std::FILE* err) {
  if (!check.trace_path) return true;
  // A null console means that the trace goes to a file of its own. "-" is handled before
  // console_stream_of, which is asked only about real names.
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
    // Set only once the temporary file exists. finish_trace chooses by this field: set, it copies
    // the stream to the console; null, it commits the output file.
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
  // There is no stream when --trace was not given, when its temporary file could not be made, or
  // when a console trace has been copied already.
  if (outputs.trace.stream == nullptr) return true;
  if (outputs.trace_console != nullptr) {
    // To the console: the trace after the report, copied whole.
    std::FILE* trace = outputs.trace.stream;
    std::FILE* console = outputs.trace_console;
    // Both fields are cleared before the copy, so that no way out leaves RunOutputs pointing at
    // the stream closed below.
    outputs.trace.stream = nullptr;
    outputs.trace_console = nullptr;
    // The errors must be looked at before the rewind, because std::rewind clears the stream's
    // error flag. The flush comes here too, so that a failure to store the last buffered lines is
    // seen.
    bool failed = std::ferror(trace) != 0 || std::fflush(trace) != 0;
    std::rewind(trace);
    char buffer[65536];
    std::size_t got = 0;
    // A trace of 150000 bytes is copied as 65536, 65536 and 18928 bytes, and the next read gives
    // 0. A short write to the console ends the loop.
    while (!failed && (got = std::fread(buffer, 1, sizeof buffer, trace)) > 0) {
      failed = std::fwrite(buffer, 1, got, console) != got;
    }
    // fread gives 0 at a read error as well as at the end, so the error flag tells a whole copy
    // from one cut short. The console is flushed because fwrite may only have filled its buffer.
    failed = failed || std::ferror(trace) != 0 || std::fflush(console) != 0;
    // Closing a std::tmpfile stream also deletes its file. The console is not closed: the report's
    // stream belongs to the caller.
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
  // The limit is held against each count by itself, never against the sum: with a limit of 100,
  // tests of 60 and 70 lines give "130 lines" and no remark, while one test of 100 lines brings
  // the remark.
  bool limited = report.trace_lines >= check.boot.trace_limit;
  for (const TestReport& test : report.tests) {
    lines += test.report.trace_lines;
    limited = limited || test.report.trace_lines >= check.boot.trace_limit;
  }
  std::string why;
  if (limited) {
    // The limit is looked at first, so the --trace-from explanation appears only for an empty
    // trace that no limit accounts for. A negative trace_from gives no explanation.
    why = " (the --trace-limit)";
  } else if (lines == 0 && check.boot.trace_from >= 0) {
    char address[16];
    // The mask keeps the address to 16 bits, so at most four hex digits are printed: 512 becomes
    // "$0200".
    std::snprintf(address, sizeof address, "$%04X",
                  static_cast<unsigned>(check.boot.trace_from) & 0xFFFFu);
    why = std::string(" (--trace-from: no instruction at ") + address +
          " ran after the program started)";
  }
  return "  trace: " + std::to_string(lines) + (lines == 1 ? " line" : " lines") + why + "\n";
}

namespace {

// Compares what the files are and not how their paths are spelled, so a disk reached by two names
// is found under its one lock.
bool locked_by_run(const RunOutputs& outputs, const FileIdentity& identity) {
  for (const RunOutputs::HeldLock& held : outputs.held) {
    if (same_file(held.identity, identity)) return true;
  }
  return false;
}

// Takes the lock of `path`; false with the error on `err`.
bool take_lock(const NativeString& path, FileLock& lock,
               const volatile std::sig_atomic_t* interrupt, std::FILE* err) {
  std::string reason;
  switch (lock_file(path, lock_wait_seconds, lock, reason, interrupt)) {
    case LockResult::locked: return true;
    case LockResult::busy:
      std::fprintf(err,
                   "vellacor-check: '%s' is being changed by another program, which held its "
                   "lock for %g s: try again when it is done\n",
                   message_text(path).c_str(), lock_wait_seconds);
      return false;
    case LockResult::failed: break;
  }
  std::fprintf(err, "vellacor-check: can't lock '%s': %s\n", message_text(path).c_str(),
               reason.c_str());
  return false;
}

// The disk that a drive turned, as the run left it, saved to `path`, under the file's lock.
bool save_disk(const NativeString& path, const DiskFile& disk, const DiskMedium& final_disk,
               const RunOutputs& outputs, const volatile std::sig_atomic_t* interrupt,
               std::FILE* err) {
  const ImageSummary& summary = disk.summary;
  if (!summary.size_ok) return write_error(err, path, "the input is not a disk image");
  // The new contents are built whole in memory before the lock is taken, so other programs are
  // kept out only while the file is being replaced.
  const std::vector<std::uint8_t> bytes = saved_disk(
      disk.file, disk.hfe, disk.raw, disk_medium(disk), final_disk, summary, hfe_name(path));
  FileLock lock;
  // When the run holds this file's lock since the read, no second one is taken: the local lock
  // stays empty, and the held one is left for release_disk_locks.
  if (!locked_by_run(outputs, file_identity(path)) && !take_lock(path, lock, interrupt, err)) {
    return false;
  }
  std::string reason;
  const bool written = write_whole_file(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), reason,
      interrupt);
  // Unlocked before the result is looked at, so a failed write lets go of the file too.
  unlock_file(lock);
  return written || write_error(err, path, reason);
}

}  // namespace

bool lock_disk_for_save(const CheckOptions& check, RunOutputs& outputs, const NativeString& path,
                        std::FILE* err) {
  const FileIdentity identity = file_identity(path);
  // Two drives, or a drive and an image, may name the same file: the first entry serves both.
  if (locked_by_run(outputs, identity)) return true;
  bool saved_over = false;
  for (const auto* save :
       {&check.machine_files.save_disk_path, &check.machine_files.save_drive_paths[0],
        &check.machine_files.save_drive_paths[1], &check.machine_files.save_drive_paths[2]}) {
    saved_over = saved_over || (*save && same_file(file_identity(**save), identity));
  }
  // A disk that no save option names is only read, so it needs no lock.
  if (!saved_over) return true;
  // Filled in first but added to the list only once the lock is taken, so every entry in held
  // stands for a lock that was obtained.
  RunOutputs::HeldLock held{identity, {}};
  if (!take_lock(path, held.lock, check.boot.interrupt, err)) return false;
  outputs.held.push_back(std::move(held));
  return true;
}

// Entries are in the order they were taken. With drive B's lock at 0 and an image's at 1, a call
// with from = 1 frees the image's alone, and drive B's lasts until the call with 0.
void release_disk_locks(RunOutputs& outputs, std::size_t from) {
  for (std::size_t i = from; i < outputs.held.size(); ++i) unlock_file(outputs.held[i].lock);
  // Without the test, a from beyond the end would make resize add empty entries.
  if (from < outputs.held.size()) outputs.held.resize(from);
}

bool finish_image_outputs(const CheckOptions& check, RunOutputs& outputs, const DiskFile& disk,
                          std::span<const DiskFile> others, const BootReport& report,
                          std::FILE* err) {
  // The flag is read as well as the report, so a signal that came after the program stopped also
  // prevents the saves.
  const bool interrupted =
      report.interrupted || (check.boot.interrupt != nullptr && *check.boot.interrupt != 0);
  if (interrupted) {
    // A run that a signal ended may have stopped a program mid-write: the disk it leaves is not
    // one the program made, and the file it would replace keeps what it held.
    for (const auto* path :
         {&check.machine_files.save_disk_path, &check.machine_files.save_drive_paths[0],
          &check.machine_files.save_drive_paths[1], &check.machine_files.save_drive_paths[2]}) {
      if (*path) {
        std::fprintf(err, "vellacor-check: '%s' not saved: the run was interrupted\n",
                     message_text(**path).c_str());
      }
    }
    // Not a write error: run_check takes its exit status from the signal.
    return true;
  }
  bool written = true;
  if (check.machine_files.save_disk_path) {
    written = save_disk(*check.machine_files.save_disk_path, disk, report.disk, outputs,
                        check.boot.interrupt, err);
  }
  // Index 0 is drive B in all three lists: others, save_drive_paths and report.other_disks.
  for (std::size_t d = 0; d < others.size() && d < check.machine_files.save_drive_paths.size();
       ++d) {
    if (check.machine_files.save_drive_paths[d]) {
      // save_disk stands to the left of &&, so it runs even after an earlier save has failed; the
      // other way round, one failure would skip the remaining drives.
      written = save_disk(*check.machine_files.save_drive_paths[d], others[d],
                          report.other_disks[d], outputs, check.boot.interrupt, err) &&
                written;
    }
  }
  return written;
}

// The two files are independent: JSON is still written when JUnit fails, and its success does not
// set the result back to true.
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
