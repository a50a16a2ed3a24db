// vellacor-check's run: each image read, described, booted and judged in turn.
#include "check/check.h"

namespace {

// The largest file taken: an HFE file of an 8-inch disk is 3,233,792 bytes; 4 MiB leaves room
// for other writers' layouts. One byte more tells a longer file from it unread.
constexpr std::size_t read_limit = 4 * 1024 * 1024 + 1;

}  // namespace

int run_check(std::span<const NativeChar* const> arguments, std::FILE* out, std::FILE* err) {
  CheckOptions check;
  const int parsed = parse_check_command_line(arguments, check, out, err);
  if (parsed >= 0) return parsed;
  BootOptions& options = check.boot;
  int status = 0;
  // The trace is written as the program runs; the other outputs once the run has ended.
  RunOutputs outputs;
  if (!open_run_outputs(check, outputs, err)) return 2;

  std::vector<std::uint8_t> image;
  for (const NativeString& path : check.images) {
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
    if (hfe) {
      std::vector<std::uint8_t> raw;
      if (!disk_from_hfe(image, raw, medium, reason)) {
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
    ImageSummary summary = inspect_image(image);
    summary.from_hfe = hfe;
    std::string text = describe_image(name, summary);
    std::fputs(text.c_str(), out);
    BootReport report = boot_image(image, summary, options, hfe ? &medium : nullptr);
    std::string boot_text = describe_boot(summary, report);
    // The screen shows what was wrong when the script failed.
    if ((check.screen || !report.script_failure.empty()) && report.booted) {
      boot_text += "  screen:\n";
      for (const std::string& line : screen_lines(report)) boot_text += line + "\n";
    }
    boot_text += describe_history(report) + describe_run_outputs(check, report);
    std::fputs(boot_text.c_str(), out);
    text += boot_text;
    if (!finish_image_outputs(check, outputs, hfe ? std::span<const std::uint8_t>(file) : image,
                              hfe, image, hfe ? &medium : nullptr, summary, report, err)) {
      status = 2;
    }
    // The pictures: all of video RAM, and the part a TV shows.
    for (const bool visible : {false, true}) {
      const std::optional<NativeString>& png = visible ? check.visible_png_path : check.png_path;
      if (!png || !report.booted) continue;
      std::string why;
      if (!write_screen_png(*png, report.screen, {visible, check.chargen}, why)) {
        std::fprintf(err, "vellacor-check: can't write '%s': %s\n", message_text(*png).c_str(),
                     why.c_str());
        status = 2;
      }
    }
    if (!passes(summary, report) && status == 0) status = 1;
    outputs.results.push_back({name, {}, std::move(summary), std::move(report), std::move(text)});
  }
  if (!finish_run_outputs(check, outputs, err)) status = 2;
  return status;
}
