// vellacor-check's run: each image read, described, booted and judged in turn.
#include "check/check.h"

namespace {

// The largest file taken: an HFE file of an 8-inch disk is 3,233,792 bytes; 4 MiB leaves room
// for other writers' layouts. One byte more tells a longer file from it unread.
constexpr std::size_t read_limit = 4 * 1024 * 1024 + 1;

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

int run_check(std::span<const NativeChar* const> arguments, std::FILE* out, std::FILE* err) {
  CheckOptions check;
  const int parsed = parse_check_command_line(arguments, check, out, err);
  if (parsed >= 0) return parsed;
  const BootOptions& options = check.boot;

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
    ImageSummary summary = inspect_image(image, options);
    summary.from_hfe = hfe;
    std::fputs(describe_image(name, summary).c_str(), out);
    BootReport report = boot_image(image, summary, options, hfe ? &medium : nullptr);
    report.serial_reported = report.serial_reported || check.serial_out_path.has_value();
    std::fputs(describe_boot(summary, report).c_str(), out);
    // The screen shows what was wrong when the script failed.
    if ((check.screen || !report.script_failure.empty()) && report.booted) {
      std::fputs("  screen:\n", out);
      for (const std::string& line : screen_lines(report)) std::fprintf(out, "%s\n", line.c_str());
    }
    if (check.png_path && report.booted) {
      std::string why;
      if (!write_screen_png(*check.png_path, report, why)) {
        std::fprintf(err, "vellacor-check: can't write '%s': %s\n",
                     message_text(*check.png_path).c_str(), why.c_str());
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
    if (!passes(summary, report) && status == 0) status = 1;
  }
  if (serial_out.stream != nullptr) abandon_output_file(serial_out);  // the image was not read
  return status;
}
