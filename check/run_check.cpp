// vellacor-check's run: each image read, described, booted and judged in turn. The report is
// written as it is known, each part flushed: the image's summary, the boot, each line of the
// script, the result, so that a run that is killed or interrupted leaves what it found.
#include "check/check.h"

namespace {

// The largest file taken: an HFE file of an 8-inch disk is 3,233,792 bytes; 4 MiB leaves room
// for other writers' layouts. One byte more tells a longer file from it unread.
constexpr std::size_t read_limit = 4 * 1024 * 1024 + 1;

// The part of one image's boot report that has been written.
struct ReportWriter {
  std::FILE* out;
  const ImageSummary* summary;
  bool started = false;
  std::size_t written[3] = {};  // lines of report.script, report.run, report.expect
};

void write_new_lines(ReportWriter& writer, const BootReport& report) {
  if (!writer.started) {
    std::fputs(describe_boot_start(*writer.summary, report).c_str(), writer.out);
    writer.started = true;
  }
  const std::vector<ScriptLine>* parts[] = {&report.script, &report.run, &report.expect};
  for (std::size_t part = 0; part < 3; ++part) {
    for (; writer.written[part] < parts[part]->size(); ++writer.written[part]) {
      std::fprintf(writer.out, "  %s\n", (*parts[part])[writer.written[part]].text.c_str());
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

}  // namespace

int run_check(std::span<const NativeChar* const> arguments, std::FILE* out, std::FILE* err,
              const volatile std::sig_atomic_t* interrupt) {
  CheckOptions check;
  const int parsed = parse_check_command_line(arguments, check, out, err);
  if (parsed >= 0) return parsed;
  BootOptions options = check.boot;
  options.interrupt = interrupt;

  // A picture that cannot be written is found before the boot, not after it.
  if (check.png_path) {
    std::string reason;
    if (!output_path_writable(*check.png_path, reason)) {
      std::fprintf(err, "vellacor-check: can't write '%s': %s\n",
                   message_text(*check.png_path).c_str(), reason.c_str());
      return 2;
    }
  }

  int status = 0;
  std::vector<std::uint8_t> image;
  for (const NativeString& path : check.images) {
    if (was_interrupted(interrupt)) return interrupted_status(interrupt);
    const std::string name = message_text(path);
    std::string reason;
    if (!read_file_bounded(path, read_limit, image, reason)) {
      std::fprintf(err, "vellacor-check: can't read '%s': %s\n", name.c_str(), reason.c_str());
      status = 2;
      continue;
    }
    DiskMedium medium;
    const bool hfe = is_hfe_file(image);
    if (hfe) {
      std::vector<std::uint8_t> raw;
      if (!disk_from_hfe(image, raw, medium, reason)) {
        std::fprintf(err, "vellacor-check: '%s' is a damaged HFE file: %s\n", name.c_str(),
                     reason.c_str());
        status = 2;
        continue;
      }
      image = std::move(raw);
    }
    ImageSummary summary = inspect_image(image);
    summary.from_hfe = hfe;
    std::fputs(describe_image(name, summary).c_str(), out);
    std::fflush(out);
    ReportWriter writer{out, &summary};
    options.progress = on_progress;
    options.progress_context = &writer;
    const BootReport report = boot_image(image, summary, options, hfe ? &medium : nullptr);
    write_new_lines(writer, report);
    std::fputs(describe_boot_end(summary, report).c_str(), out);
    // The screen is printed when asked, whatever the result, and unasked when the script
    // failed: what the program (or the ROM) put there is the best clue.
    const bool has_screen = !report.screen.cells.empty();
    if (has_screen && (check.screen || (!report.script_failure.empty() && report.booted))) {
      std::fputs("  screen:\n", out);
      for (const std::string& line : screen_lines(report)) std::fprintf(out, "%s\n", line.c_str());
    }
    std::fflush(out);
    if (check.png_path) {
      std::string why;
      if (!has_screen) {
        std::fprintf(err, "vellacor-check: no picture written to '%s': '%s' is not a disk image\n",
                     message_text(*check.png_path).c_str(), name.c_str());
      } else if (!write_screen_png(*check.png_path, report, why)) {
        std::fprintf(err, "vellacor-check: can't write '%s': %s\n",
                     message_text(*check.png_path).c_str(), why.c_str());
        status = 2;
      }
    }
    if (report.interrupted) return interrupted_status(interrupt);
    if (!passes(summary, report) && status == 0) status = 1;
  }
  return status;
}
