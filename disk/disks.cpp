// vellacor-disk's commands that make a whole disk: format and convert.
#include "cli/cli.h"
#include "disk/tool.h"

namespace {

// Builds a whole new image in memory, blank or converted from another, and writes it in one call
// near the end. Both commands send their lines to standard error when the image itself goes to
// standard output. Both pass the target through may_write_new before writing, so an existing file
// needs --overwrite. A dry run makes the same checks and the same disk, and skips only the write.
std::string a_size(DiskFormat format) {
  return format == DiskFormat::eight_inch ? "an 8-inch" : "a 5.25-inch";
}

// A new image's name: refused when a file is there without --overwrite, or it is a folder.
bool may_write_new(const DiskCommandLine& line, const NativeString& path, const char* what,
                   const Streams& streams) {
  // Standard output has no path to look at, so neither refusal below applies to it.
  if (is_standard(path)) return true;
  const PathKind kind = path_kind(path);
  if (kind == PathKind::directory) {
    fail(streams, "can't write " + quoted_path(path) + ": it is a folder");
    return false;
  }
  if (kind == PathKind::other && !line.overwrite) {
    fail(streams, quoted_path(path) + " exists: give --overwrite to replace it with " + what);
    return false;
  }
  return true;
}

}  // namespace

int run_format(const DiskCommandLine& line, const Streams& given) {
  const NativeString& path = line.operands[0];
  Streams streams = given;
  if (is_standard(path)) streams.say = given.err;
  if (!may_write_new(line, path, "a blank disk", streams)) return status_error;
  DiskImage image;
  image.name = message_text(path);
  // The form follows the target's name; standard output has no name to go by, so `hfe` stays false
  // there.
  image.hfe = !is_standard(path) && names_hfe_file(path);
  const DiskOutcome outcome = disk_format(image, line.format_size, line.label, line.dry_run);
  if (!line.dry_run && !write_new_image(path, image.disk, streams)) return status_error;
  return print_outcome(outcome, streams);
}

int run_convert(const DiskCommandLine& line, const Streams& given) {
  const NativeString& out = line.operands[1];
  Streams streams = given;
  if (is_standard(out)) streams.say = given.err;
  LoadedImage image;
  if (!load_image(line.operands[0], image, streams)) return status_error;
  const DiskFormat format = line.format_size == 8 ? DiskFormat::eight_inch : DiskFormat::five_inch;
  // Only a change of size counts as a conversion: -8 on an 8-inch disk stops here, before the
  // target is looked at.
  if (format == image.disk.format) {
    return fail(streams, quoted_path(image.path) + " is " + a_size(format) +
                             " disk already: copy it, or convert it to the other size");
  }
  if (!may_write_new(line, out, "the converted disk", streams)) return status_error;
  Conversion conversion;
  std::string reason;
  if (!convert_disk(image.disk, format, conversion, reason)) {
    return fail(streams, "can't convert " + quoted_path(image.path) + ": " + reason);
  }
  if (!line.dry_run && !write_new_image(out, conversion.disk, streams)) return status_error;
  const std::string prefix = line.dry_run ? "would move " : "moved ";
  for (const std::string& moved : conversion.moved) say(streams, prefix + moved);
  // Files left out are listed but not counted in the total: three moved and one left out end in "3
  // files".
  for (const std::string& left : conversion.left_out) say(streams, "left out " + left);
  say(streams, std::string(line.dry_run ? "would convert " : "converted ") +
                   quoted_path(image.path) + " to " + quoted_path(out) + ", " + a_size(format) +
                   " OS65D data disk of " + std::to_string(conversion.moved.size()) + " file" +
                   (conversion.moved.size() == 1 ? "" : "s"));
  return status_ok;
}
