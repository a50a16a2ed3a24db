// vellacor-disk's commands: each reads its images whole, works on them in memory and writes
// each changed image whole, through the platform's output files.
#include "check/inspect/inspect.h"
#include "cli/cli.h"
#include "disk/disk.h"

namespace {

constexpr int status_ok = 0;
constexpr int status_faults = 1;
constexpr int status_error = 2;

std::string quoted(const NativeString& path) {
  std::string text = "'";
  text += message_text(path);
  text += '\'';
  return text;
}

int fail(const Console& console, const std::string& message) {
  std::fputs(("vellacor-disk: " + message + "\n").c_str(), console.err);
  return status_error;
}

// An image as read: the disk and the form to write it back in, and where it came from.
struct LoadedImage {
  NativeString path;
  DiskImage image;
};

bool load_image(const NativeString& path, LoadedImage& loaded, const Console& console) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  loaded.path = path;
  loaded.image.name = message_text(path);
  if (!read_file_bounded(path, disk_file_largest + 1, bytes, reason)) {
    fail(console, "can't read " + quoted(path) + ": " + reason);
    return false;
  }
  std::string error;
  if (!disk_image_from_file(message_text(path), bytes, loaded.image, error)) {
    fail(console, error);
    return false;
  }
  return true;
}

// Writes `bytes` to `path` through a temporary file moved over it.
bool write_output(const NativeString& path, std::span<const std::uint8_t> bytes,
                  const Console& console) {
  const PathKind kind = path_kind(path);
  if (kind == PathKind::directory) {
    fail(console, "can't write " + quoted(path) + ": it is a folder");
    return false;
  }
  std::string reason;
  if (!output_path_writable(path, reason)) {
    fail(console, "can't write " + quoted(path) + ": " + reason);
    return false;
  }
  OutputFile output;
  switch (open_output_file(output, path, kind == PathKind::other, true, reason)) {
    case OutputOpen::opened: break;
    case OutputOpen::no_temporary_file:
      // The old file is kept whole rather than written over in place.
      fail(console,
           "can't write " + quoted(path) + ": no temporary file can be made beside it: " + reason);
      return false;
    case OutputOpen::failed:
      fail(console, "can't open " + quoted(path) + " for output");
      return false;
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), output.stream) != bytes.size()) {
    abandon_output_file(output);
    fail(console, "can't write " + quoted(path));
    return false;
  }
  if (commit_output_file(output) != OutputCommit::done) {
    fail(console, "can't write " + quoted(path));
    return false;
  }
  return true;
}

// Text or bytes for standard output or a file.
bool emit(const NativeString* path, std::span<const std::uint8_t> bytes, const Console& console) {
  if (path != nullptr) return write_output(*path, bytes, console);
  if (std::fwrite(bytes.data(), 1, bytes.size(), console.out) != bytes.size() ||
      std::fflush(console.out) != 0) {
    fail(console, "can't write the standard output");
    return false;
  }
  return true;
}

// What a command did: its note and its error on standard error, the image written back where
// it changed, and then what it prints; the status. The commands that only read (dir, check)
// fail when standard output cannot take what they print.
int finish(const DiskOutcome& outcome, const LoadedImage* changed, const Console& console,
           bool reads_only = false) {
  if (!outcome.note.empty()) std::fputs(outcome.note.c_str(), console.err);
  if (!outcome.ok && !outcome.error.empty()) {
    std::fputs(outcome.out.c_str(), console.out);
    return fail(console, outcome.error);
  }
  if (outcome.changed && changed != nullptr &&
      !write_output(changed->path, disk_image_file(changed->image), console)) {
    return status_error;
  }
  std::fputs(outcome.out.c_str(), console.out);
  if (reads_only && std::fflush(console.out) != 0) {
    return fail(console, "can't write the standard output");
  }
  return outcome.ok ? status_ok : status_faults;
}

// The keywords for list and put: --keywords, else the image's own, else OS65D 3.x's.
struct KeywordsFile {
  const DiskCommandLine* line;
};

bool load_keywords(void* context, KeywordTable& table, std::string& error) {
  const DiskCommandLine& line = *static_cast<KeywordsFile*>(context)->line;
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (!read_file_bounded(line.keywords, disk_file_largest + 1, bytes, reason)) {
    error = "--keywords: can't read " + quoted(line.keywords) + ": " + reason;
    return false;
  }
  Os65dDisk disk;
  const bool image_file = is_hfe_file(bytes) || disk_from_raw(bytes, disk);
  if (image_file) {
    DiskImage keyed;
    if (!disk_image_from_file(message_text(line.keywords), bytes, keyed, error)) return false;
    if (!keywords_on_disk(keyed.disk, table)) {
      error = "--keywords: " + quoted(line.keywords) + " holds no BASIC keyword table";
      return false;
    }
    return true;
  }
  if (!keywords_from_text(std::string(bytes.begin(), bytes.end()), table, reason)) {
    error = "--keywords: " + quoted(line.keywords) + ": " + reason;
    return false;
  }
  table.source = "the keywords of " + quoted(line.keywords);
  return true;
}

// ---------------------------------------------------------------------------------------------

int run_dir(const DiskCommandLine& line, const Console& console) {
  LoadedImage loaded;
  if (!load_image(line.operands[0], loaded, console)) return status_error;
  return finish(disk_dir(loaded.image, line.long_listing), nullptr, console, true);
}

int run_list(const DiskCommandLine& line, const Console& console) {
  LoadedImage loaded;
  if (!load_image(line.operands[0], loaded, console)) return status_error;
  KeywordsFile file{&line};
  const KeywordSource keywords =
      line.has_keywords ? KeywordSource{load_keywords, &file} : KeywordSource{};
  const DiskOutcome outcome = disk_list(loaded.image, message_text(line.operands[1]), keywords);
  if (!outcome.ok) return finish(outcome, nullptr, console);
  return emit(line.has_output ? &line.output : nullptr, outcome.bytes, console) ? status_ok
                                                                                : status_error;
}

int run_get(const DiskCommandLine& line, const Console& console) {
  LoadedImage loaded;
  if (!load_image(line.operands[0], loaded, console)) return status_error;
  const DiskOutcome outcome = disk_get(loaded.image, message_text(line.operands[1]), line.memory);
  if (!outcome.ok) return finish(outcome, nullptr, console);
  std::fputs(outcome.note.c_str(), console.err);
  const NativeString* path = line.operands.size() > 2 ? &line.operands[2] : nullptr;
  return emit(path, outcome.bytes, console) ? status_ok : status_error;
}

int run_put(const DiskCommandLine& line, const Console& console) {
  LoadedImage loaded;
  if (!load_image(line.operands[0], loaded, console)) return status_error;
  const std::string name = message_text(line.operands[2]);
  const std::string name_fault = disk_new_name_fault(name);
  if (!name_fault.empty()) return fail(console, name_fault);
  std::vector<std::uint8_t> bytes;
  std::string reason;
  const NativeString& input = line.operands[1];
  if (!read_file_bounded(input, disk_file_largest + 1, bytes, reason)) {
    return fail(console, "can't read " + quoted(input) + ": " + reason);
  }
  KeywordsFile file{&line};
  const KeywordSource keywords =
      line.has_keywords ? KeywordSource{load_keywords, &file} : KeywordSource{};
  const DiskOutcome outcome = disk_put(loaded.image, message_text(input), bytes, name,
                                       line.put_mode, line.load_address, keywords, line.dry_run);
  return finish(outcome, &loaded, console);
}

int run_rm(const DiskCommandLine& line, const Console& console) {
  LoadedImage loaded;
  if (!load_image(line.operands[0], loaded, console)) return status_error;
  return finish(disk_remove(loaded.image, message_text(line.operands[1]), line.dry_run), &loaded,
                console);
}

int run_rename(const DiskCommandLine& line, const Console& console) {
  LoadedImage loaded;
  if (!load_image(line.operands[0], loaded, console)) return status_error;
  return finish(disk_rename(loaded.image, message_text(line.operands[1]),
                            message_text(line.operands[2]), line.dry_run),
                &loaded, console);
}

int run_copy(const DiskCommandLine& line, const Console& console) {
  LoadedImage source;
  if (!load_image(line.operands[0], source, console)) return status_error;
  CopiedFile file;
  const DiskOutcome read = disk_copy_from(
      source.image, message_text(line.operands[1]),
      line.operands.size() > 3 ? message_text(line.operands[3]) : std::string(), file);
  if (!read.ok) return finish(read, nullptr, console);
  // The destination is read anew, so that copying within one image works on its one copy.
  LoadedImage destination;
  if (!load_image(line.operands[2], destination, console)) return status_error;
  return finish(disk_copy_to(file, destination.image, line.dry_run), &destination, console);
}

int run_format(const DiskCommandLine& line, const Console& console) {
  const NativeString& path = line.operands[0];
  const PathKind kind = path_kind(path);
  if (kind == PathKind::directory)
    return fail(console, "can't write " + quoted(path) + ": it is a folder");
  if (kind == PathKind::other && !line.overwrite) {
    return fail(console,
                quoted(path) + " exists: give --overwrite to replace it with a blank disk");
  }
  LoadedImage loaded;
  loaded.path = path;
  loaded.image.name = message_text(path);
  loaded.image.hfe = names_hfe_file(path);
  return finish(disk_format(loaded.image, line.format_size, line.label, line.dry_run), &loaded,
                console);
}

int run_check_command(const DiskCommandLine& line, const Console& console) {
  LoadedImage loaded;
  if (!load_image(line.operands[0], loaded, console)) return status_error;
  return finish(disk_check(loaded.image), nullptr, console, true);
}

}  // namespace

int run_disk(std::span<const NativeChar* const> arguments, std::FILE* out, std::FILE* err) {
  const Console console{out, err};
  DiskCommandLine line;
  std::string error;
  bool done = false;
  if (!parse_disk_command_line(arguments, line, error, done, out)) {
    return fail(console, error);
  }
  if (done) return status_ok;
  if (line.command == "dir") return run_dir(line, console);
  if (line.command == "list") return run_list(line, console);
  if (line.command == "get") return run_get(line, console);
  if (line.command == "put") return run_put(line, console);
  if (line.command == "rm") return run_rm(line, console);
  if (line.command == "rename") return run_rename(line, console);
  if (line.command == "copy") return run_copy(line, console);
  if (line.command == "format") return run_format(line, console);
  return run_check_command(line, console);
}
