// vellacor-disk's shared work: messages, images and files read and written whole, the files
// that names select and the keywords a command uses.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "check/inspect/inspect.h"
#include "cli/cli.h"
#include "disk/tool.h"

namespace {

// The limit is inclusive: 4194304 bytes pass and 4194305 are refused.
constexpr std::size_t largest_file = 4 * 1024 * 1024;  // an 8-inch HFE file is 3.1 MiB

}  // namespace

// A path of "-" means the standard input where a file is read and the standard output where one is
// written.
bool is_standard(const NativeString& path) {
  return path == native("-");
}

std::string quoted_path(const NativeString& path) {
  return quoted_text(message_text(path));
}

// The status comes back so that a command can print its message and end in one step, as in return
// fail(...).
int fail(const Streams& streams, const std::string& message) {
  std::fputs(("vellacor-disk: " + message + "\n").c_str(), streams.err);
  return status_error;
}

void warn(const Streams& streams, const std::string& message) {
  std::fputs(("vellacor-disk: warning: " + message + "\n").c_str(), streams.err);
}

void say(const Streams& streams, const std::string& text) {
  std::fputs((text + "\n").c_str(), streams.say);
}

// Replaces what bytes held with the whole input. On false the message has been printed already, so
// callers return without adding one.
bool read_input(const NativeString& path, std::vector<std::uint8_t>& bytes,
                const Streams& streams) {
  bytes.clear();
  if (is_standard(path)) {
    std::uint8_t block[65536];
    std::size_t got;
    // fread gives 0 both at the end of the input and on an error, so ferror has to be asked after
    // the loop.
    while ((got = std::fread(block, 1, sizeof block, streams.in)) > 0) {
      bytes.insert(bytes.end(), block, block + got);
      // Stopping here keeps an endless pipe from filling memory: at most one 65536-byte block is
      // read beyond the limit, and the size test below then refuses the input.
      if (bytes.size() > largest_file) break;
    }
    if (std::ferror(streams.in)) {
      fail(streams, "can't read the standard input");
      return false;
    }
  } else {
    std::string reason;
    // The bound is one byte above the limit, so a file of exactly 4 MiB stays below it while one
    // byte more can still be told apart by the size test below.
    if (!read_file_bounded(path, largest_file + 1, bytes, reason)) {
      fail(streams, "can't read " + quoted_path(path) + ": " + reason);
      return false;
    }
  }
  if (bytes.size() > largest_file) {
    fail(streams, quoted_path(path) + " is larger than 4 MiB");
    return false;
  }
  return true;
}

namespace {

// Fills the disk and its two flags but leaves image.path and image.lock alone. A reason starts
// with a verb, such as "is not a disk image", so that callers can put the quoted path in front of
// it.
bool disk_from_bytes(const std::vector<std::uint8_t>& bytes, LoadedImage& image,
                     std::string& reason) {
  return disk_from_file_bytes(bytes, image.disk, image.hfe, image.write_protected, reason);
}

}  // namespace

// image.lock is not touched here, so a lock taken by load_image_to_change is still held after the
// read.
bool load_image(const NativeString& path, LoadedImage& image, const Streams& streams) {
  std::vector<std::uint8_t> bytes;
  image.path = path;
  image.hfe = false;
  if (!read_input(path, bytes, streams)) return false;
  std::string reason;
  if (!disk_from_bytes(bytes, image, reason)) {
    fail(streams, quoted_path(path) + " " + reason);
    return false;
  }
  return true;
}

// Takes the lock before reading, so that the bytes changed in memory are not a copy made while
// another program that honours the lock was still writing. The lock is kept in image, which must
// therefore live until the changed disk is written. The standard input has nothing to lock.
bool load_image_to_change(const NativeString& path, LoadedImage& image, const Streams& streams,
                          const std::string& missing_hint) {
  if (!is_standard(path)) {
    std::string reason;
    switch (lock_file(path, lock_wait_seconds, image.lock, reason)) {
      case LockResult::locked: break;
      case LockResult::busy: {
        char waited[16];
        // %g drops trailing zeros, so a wait of 5.0 is shown as "5 s" and one of 2.5 as "2.5 s".
        std::snprintf(waited, sizeof waited, "%g", lock_wait_seconds);
        fail(streams, quoted_path(path) +
                          " is being changed by another program, which held its lock for " +
                          waited + " s: try again when it is done");
        return false;
      }
      case LockResult::failed:
        fail(streams, "can't lock " + quoted_path(path) + ": " + reason);
        return false;
    }
    // Without a hint a missing file falls through to load_image, which reports it in the general
    // words of a failed read.
    if (!missing_hint.empty() && path_kind(path) == PathKind::missing) {
      fail(streams, "can't read " + quoted_path(path) + ": No such file or directory (" +
                        missing_hint + ")");
      return false;
    }
  }
  return load_image(path, image, streams);
}

// A silent test: the reasons for a no are dropped. "-" counts as an image without being read,
// because reading it here would use up the input that the command needs later.
bool holds_disk_image(const NativeString& path) {
  if (is_standard(path)) return true;
  if (path_kind(path) != PathKind::other) return false;
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (!read_file_bounded(path, largest_file + 1, bytes, reason)) return false;
  LoadedImage image;
  return disk_from_bytes(bytes, image, reason);
}

bool write_output(const NativeString& path, std::span<const std::uint8_t> bytes,
                  const Streams& streams) {
  if (is_standard(path)) {
    // fwrite may leave bytes in the stream's buffer, so a full disk or a closed pipe can show up
    // as late as the flush.
    if (std::fwrite(bytes.data(), 1, bytes.size(), streams.out) != bytes.size() ||
        std::fflush(streams.out) != 0) {
      fail(streams, "can't write the standard output");
      return false;
    }
    return true;
  }
  const PathKind kind = path_kind(path);
  if (kind == PathKind::directory) {
    fail(streams, "can't write " + quoted_path(path) + ": it is a folder");
    return false;
  }
  std::string reason;
  if (!output_path_writable(path, reason)) {
    fail(streams, "can't write " + quoted_path(path) + ": " + reason);
    return false;
  }
  OutputFile output;
  // The third argument tells the opener whether there is something at the path already. A missing
  // path and a folder both give false, and the folder was refused above.
  switch (open_output_file(output, path, kind == PathKind::other, true, reason)) {
    case OutputOpen::opened: break;
    case OutputOpen::no_temporary_file:
      // The old file is kept whole rather than written over in place.
      fail(streams, "can't write " + quoted_path(path) +
                        ": no temporary file can be made beside it: " + reason);
      return false;
    case OutputOpen::failed:
      fail(streams, "can't open " + quoted_path(path) + " for output");
      return false;
  }
  // An empty span may have a null data pointer, so fwrite is skipped for it and an empty file is
  // still committed.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), output.stream) != bytes.size()) {
    // The text is taken before the cleanup, whose own calls could change errno.
    const std::string why = std::strerror(errno);
    abandon_output_file(output);
    fail(streams, "can't write " + quoted_path(path) + ": " + why);
    return false;
  }
  // Success is claimed only once the commit is done; its failure text comes from output.failure,
  // not from errno.
  if (commit_output_file(output) != OutputCommit::done) {
    fail(streams, "can't write " + quoted_path(path) + ": " + output.failure);
    return false;
  }
  return true;
}

// Decides whether a command may write its result to path. The test against the image comes before
// the one for --overwrite, so that option can't make a command write a listing over the disk it
// was read from.
bool output_allowed(const DiskCommandLine& line, const NativeString& path,
                    const NativeString& image, const Streams& streams) {
  if (is_standard(path)) return true;
  // Files are compared by identity rather than by spelling, so "a.img" and "./a.img" count as the
  // same one. An image from the standard input has no file to compare.
  if (!is_standard(image) && same_file(file_identity(path), file_identity(image))) {
    fail(streams, quoted_path(path) + " is the image " + quoted_path(image) +
                      ": give another file for the output");
    return false;
  }
  // An existing path that output_kind does not class as a file needs no --overwrite.
  if (path_kind(path) == PathKind::other && output_kind(path) == OutputKind::file &&
      !line.overwrite) {
    fail(streams, quoted_path(path) + " exists: give --overwrite to replace it");
    return false;
  }
  return true;
}

// Writes the disk back in the form it was read in, HFE or raw. The protection test comes first and
// holds for the standard output too.
bool write_image(const LoadedImage& image, const Streams& streams) {
  if (image.write_protected) {
    fail(streams, disk_write_protected_error(message_text(image.path)));
    return false;
  }
  return write_output(image.path, disk_file_bytes(image.disk, image.hfe), streams);
}

bool write_new_image(const NativeString& path, const Os65dDisk& disk, const Streams& streams) {
  // A file replaced (format or convert --overwrite) is not replaced while another changes it.
  LoadedImage held;
  if (!is_standard(path) && path_kind(path) == PathKind::other) {
    std::string reason;
    // held lives to the end of the function, so the lock covers the write below. Only a busy lock
    // refuses; with any other result write_output goes on to make its own checks of the path.
    if (lock_file(path, lock_wait_seconds, held.lock, reason) == LockResult::busy) {
      // fail returns status_error, so the comparison is false and turns the status into this
      // function's bool.
      return fail(streams, quoted_path(path) +
                               " is being changed by another program: try "
                               "again when it is done") == status_ok;
    }
  }
  // The name picks the form of a new file. The standard output has no name to go by and gets the
  // raw form.
  return write_output(path, disk_file_bytes(disk, !is_standard(path) && names_hfe_file(path)),
                      streams);
}

// A name with * or ? is still taken literally when the directory has a file of exactly that name:
// "A*" is a pattern unless a file is called "A*".
bool is_pattern(const Directory& directory, const NativeString& name) {
  const std::string text = message_text(name);
  if (text.find_first_of("*?") == std::string::npos) return false;
  FileName exact;
  std::string reason;
  return !parse_entry_name(text, exact, reason) || find_file(directory, exact) < 0;
}

// The entries point into directory, which must outlive them and stay unchanged while they are
// used.
bool select_named(const LoadedImage& image, const Directory& directory,
                  std::span<const NativeString> names, std::vector<const DirectoryEntry*>& entries,
                  const Streams& streams) {
  std::vector<std::string> texts;
  for (const NativeString& given : names) texts.push_back(message_text(given));
  std::string error;
  if (disk_select(disk_view(image), directory, texts, entries, error)) return true;
  fail(streams, error);
  return false;
}

bool parse_new_name(const NativeString& given, FileName& name, const Streams& streams) {
  std::string reason;
  const std::string text = message_text(given);
  if (!parse_file_name(text, name, reason)) {
    // The parser's own reason is not used here: disk_new_name_fault parses the name again and
    // builds the whole message.
    fail(streams, disk_new_name_fault(text));
    return false;
  }
  return true;
}

// The entry must name tracks that the disk has, as disk_select makes sure. A failed read is known
// by a fault text that is not empty.
bool read_entry(const LoadedImage& image, const DirectoryEntry& entry, FileInfo& info,
                const Streams& streams) {
  info = read_file(image.disk, entry);
  if (!info.fault.empty()) {
    fail(streams,
         quoted_path(image.path) + ": " + name_text(entry.name) + " can't be read: " + info.fault);
    return false;
  }
  return true;
}

// Looks for keywords in a fixed order: --os, then --keywords, then the table on the disk, then the
// built-in one. defaulted becomes true for the last case alone, where nothing told which keywords
// fit.
bool choose_keywords(const DiskCommandLine& line, const LoadedImage& image, KeywordTable& table,
                     bool& defaulted, const Streams& streams) {
  defaulted = false;
  if (line.has_os) return builtin_keywords_for(line.os_version, table);
  if (!line.has_keywords) {
    if (keywords_on_disk(image.disk, table)) return true;
    table = builtin_keywords();
    defaulted = true;
    return true;
  }
  std::vector<std::uint8_t> bytes;
  if (!read_input(line.keywords, bytes, streams)) return false;
  LoadedImage keyed;
  std::string reason;
  // The file is tried as a disk image first, a raw one being known by its size, and is read as
  // text when that fails.
  if (disk_from_bytes(bytes, keyed, reason)) {
    if (!keywords_on_disk(keyed.disk, table)) {
      fail(streams, "--keywords: " + quoted_path(line.keywords) + " holds no BASIC keyword table");
      return false;
    }
    return true;
  }
  // An HFE file that can't be used is reported as such instead of having its binary bytes read as
  // a list of words.
  if (is_hfe_file(bytes)) {
    fail(streams, "--keywords: " + quoted_path(line.keywords) + " " + reason);
    return false;
  }
  if (!keywords_from_text(std::string(bytes.begin(), bytes.end()), table, reason)) {
    fail(streams, "--keywords: " + quoted_path(line.keywords) + ": " + reason);
    return false;
  }
  table.source = "the keywords of " + quoted_path(line.keywords);
  // Only a table from a text is measured against the disk's own; one found on another disk was
  // accepted above as it is.
  if (!disk_keywords_cover(image.disk, table, "--keywords: " + quoted_path(line.keywords),
                           reason)) {
    fail(streams, reason);
    return false;
  }
  return true;
}

// The disk is copied, so a command that changes the view leaves image.disk as it was.
DiskImage disk_view(const LoadedImage& image) {
  return DiskImage{message_text(image.path), image.disk, image.hfe, image.write_protected};
}

// Warnings, note and lines are printed whether or not the command succeeded, and the error comes
// last. The note goes out as it stands, so it has to bring its own line end.
int print_outcome(const DiskOutcome& outcome, const Streams& streams) {
  for (const std::string& warning : outcome.warnings) warn(streams, warning);
  if (!outcome.note.empty()) std::fputs(outcome.note.c_str(), streams.err);
  for (const std::string& line : outcome.lines) say(streams, line);
  if (outcome.ok) return status_ok;
  // A failure without a text was reported where it happened, as by choose_keywords, and gives just
  // the status.
  return outcome.error.empty() ? status_error : fail(streams, outcome.error);
}

// The callback behind keyword_source. context must point to a KeywordChoice, since the cast can't
// check it.
bool load_chosen_keywords(void* context, KeywordTable& table, bool& defaulted) {
  const KeywordChoice& choice = *static_cast<KeywordChoice*>(context);
  return choose_keywords(*choice.line, *choice.image, table, defaulted, *choice.streams);
}

// The source keeps the address of choice, so choice and the three objects it points to must live
// until the command using the source has returned.
KeywordSource keyword_source(KeywordChoice& choice) {
  return KeywordSource{load_chosen_keywords, &choice};
}
