// vellacor-check's run: each image read, described, booted and judged in turn. The report is
// written as it is known, each part flushed: the image's summary, the boot, each line of the
// script, the result, so that a run that is killed or interrupted leaves what it found.
#include "check/check.h"

namespace {

// The largest file taken: an HFE file of an 8-inch disk is 3,233,792 bytes; 4 MiB leaves room
// for other writers' layouts. One byte more tells a longer file from it unread.
constexpr std::size_t read_limit = 4 * 1024 * 1024 + 1;

// The part of one image's boot report that has been written, and all of it that has, for the
// JSON report.
struct ReportWriter {
  std::FILE* out;
  const ImageSummary* summary;
  std::string* text;
  bool started = false;
  std::size_t written[3] = {};  // lines of report.script, report.run, report.expect
};

void write_text(ReportWriter& writer, const std::string& text) {
  std::fputs(text.c_str(), writer.out);
  *writer.text += text;
}

void write_new_lines(ReportWriter& writer, const BootReport& report) {
  if (!writer.started) {
    write_text(writer, describe_boot_start(*writer.summary, report));
    writer.started = true;
  }
  const std::vector<ScriptLine>* parts[] = {&report.script, &report.run, &report.expect};
  for (std::size_t part = 0; part < 3; ++part) {
    for (; writer.written[part] < parts[part]->size(); ++writer.written[part]) {
      write_text(writer, "  " + (*parts[part])[writer.written[part]].text + "\n");
    }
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

// --serial-out's file, opened before the boot so that a name that cannot be written stops the
// run at once; written whole or not at all, as vellacor writes its images.
bool open_serial_out(const NativeString& path, OutputFile& output, std::string& reason) {
  const PathKind kind = path_kind(path);
  if (kind == PathKind::directory) {
    reason = "it is a folder";
    return false;
  }
  if (!open_output_file(output, path, kind == PathKind::other, true)) {
    reason = "it cannot be opened for writing";
    return false;
  }
  return true;
}

bool write_serial_out(OutputFile& output, const std::vector<std::uint8_t>& bytes,
                      std::string& reason) {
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

}  // namespace

int run_check(std::span<const NativeChar* const> arguments, std::FILE* out, std::FILE* err,
              const volatile std::sig_atomic_t* interrupt) {
  CheckOptions check;
  const int parsed = parse_check_command_line(arguments, check, out, err);
  if (parsed >= 0) return parsed;
  // A picture that cannot be written is found before the boot, not after it.
  for (const std::optional<NativeString>* png : {&check.png_path, &check.visible_png_path}) {
    std::string reason;
    if (*png && !output_path_writable(**png, reason)) {
      std::fprintf(err, "vellacor-check: can't write '%s': %s\n", message_text(**png).c_str(),
                   reason.c_str());
      return 2;
    }
  }
  // The trace is written as the program runs; the other outputs once the run has ended.
  RunOutputs outputs;
  if (!open_run_outputs(check, outputs, err)) return 2;
  BootOptions options = check.boot;
  options.interrupt = interrupt;

  OutputFile serial_out;
  if (check.serial_out_path) {
    std::string reason;
    if (!open_serial_out(*check.serial_out_path, serial_out, reason)) {
      std::fprintf(err, "vellacor-check: can't write '%s': %s\n",
                   message_text(*check.serial_out_path).c_str(), reason.c_str());
      return 2;
    }
  }

  int status = 0;
  std::vector<std::uint8_t> image;
  for (const NativeString& path : check.images) {
    if (was_interrupted(interrupt)) break;
    const std::string name = message_text(path);
    std::string reason;
    if (!read_file_bounded(path, read_limit, image, reason)) {
      std::fprintf(err, "vellacor-check: can't read '%s': %s\n", name.c_str(), reason.c_str());
      status = 2;
      outputs.results.push_back({name, "can't read '" + name + "': " + reason, {}, {}, {}});
      continue;
    }
    DiskMedium medium;
    const bool hfe = is_hfe_file(image);
    std::vector<std::uint8_t> file;
    std::vector<std::string> hfe_notes;
    if (hfe) {
      std::vector<std::uint8_t> raw;
      if (!disk_from_hfe(image, raw, medium, hfe_notes, reason)) {
        std::fprintf(err, "vellacor-check: '%s' is a damaged HFE file: %s\n", name.c_str(),
                     reason.c_str());
        status = 2;
        outputs.results.push_back(
            {name, "'" + name + "' is a damaged HFE file: " + reason, {}, {}, {}});
        continue;
      }
      file = std::move(image);
      image = std::move(raw);
    }
    ImageSummary summary =
        hfe ? inspect_image(image, options, medium, hfe_notes) : inspect_image(image, options);
    std::string text;
    ReportWriter writer{out, &summary, &text};
    write_text(writer, describe_image(name, summary));
    std::fflush(out);
    options.progress = on_progress;
    options.progress_context = &writer;
    BootReport report = boot_image(image, summary, options, hfe ? &medium : nullptr);
    write_new_lines(writer, report);
    write_text(writer, describe_boot_end(summary, report));
    // The screen is printed when asked, whatever the result, and unasked when the script
    // failed: what the program (or the ROM) put there is the best clue.
    // A ROM that never started the drive has had its screen shown with the failure already.
    const bool has_screen = !report.screen.cells.empty();
    if (has_screen && !report.failure_shows_screen &&
        (check.screen || (!report.script_failure.empty() && report.booted))) {
      write_text(writer, "  screen:\n");
      for (const std::string& line : screen_lines(report)) write_text(writer, line + "\n");
    }
    write_text(writer, describe_history(report) + describe_run_outputs(check, report));
    std::fflush(out);
    if (!finish_image_outputs(check, outputs, hfe ? std::span<const std::uint8_t>(file) : image,
                              hfe, image, hfe ? &medium : nullptr, summary, report, err)) {
      status = 2;
    }
    // The pictures: all of video RAM, and the part a TV shows.
    for (const bool visible : {false, true}) {
      const std::optional<NativeString>& png = visible ? check.visible_png_path : check.png_path;
      if (!png) continue;
      std::string why;
      if (!has_screen) {
        std::fprintf(err, "vellacor-check: no picture written to '%s': '%s' is not a disk image\n",
                     message_text(*png).c_str(), name.c_str());
      } else if (!write_screen_png(*png, report.screen, {visible, check.chargen}, why)) {
        std::fprintf(err, "vellacor-check: can't write '%s': %s\n", message_text(*png).c_str(),
                     why.c_str());
        status = 2;
      }
    }
    if (serial_out.stream != nullptr) {
      std::string why;
      if (!write_serial_out(serial_out, report.serial_out, why)) {
        std::fprintf(err, "vellacor-check: can't write '%s': %s\n",
                     message_text(*check.serial_out_path).c_str(), why.c_str());
        status = 2;
      }
    }
    const bool interrupted = report.interrupted;
    if (!passes(summary, report) && status == 0) status = 1;
    outputs.results.push_back({name, {}, std::move(summary), std::move(report), std::move(text)});
    if (interrupted) break;
  }
  if (serial_out.stream != nullptr) abandon_output_file(serial_out);  // the image was not read
  // An interrupted run still leaves its results for CI, as far as they go.
  if (!finish_run_outputs(check, outputs, err)) status = 2;
  return was_interrupted(interrupt) ? interrupted_status(interrupt) : status;
}
