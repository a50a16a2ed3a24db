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

constexpr std::size_t largest_file = 4 * 1024 * 1024;  // an 8-inch HFE file is 3.1 MiB

}  // namespace

bool is_standard(const NativeString& path) {
  return path == native("-");
}

namespace {

// The text with each control byte as \xHH.
std::string controls_escaped(const std::string& given) {
  std::string text;
  for (const char c : given) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

std::string quoted_text(const std::string& given) {
  std::string text = "'";
  text += controls_escaped(given);
  text += '\'';
  return text;
}

std::string quoted_path(const NativeString& path) {
  return quoted_text(message_text(path));
}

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

std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "$%04X", value & 0xFFFF);
  return text;
}

std::string tracks_text(int first, int last) {
  return first == last ? "track " + std::to_string(first)
                       : "tracks " + std::to_string(first) + "-" + std::to_string(last);
}

bool read_input(const NativeString& path, std::vector<std::uint8_t>& bytes,
                const Streams& streams) {
  bytes.clear();
  if (is_standard(path)) {
    std::uint8_t block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, streams.in)) > 0) {
      bytes.insert(bytes.end(), block, block + got);
      if (bytes.size() > largest_file) break;
    }
    if (std::ferror(streams.in)) {
      fail(streams, "can't read the standard input");
      return false;
    }
  } else {
    std::string reason;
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

bool disk_from_bytes(const std::vector<std::uint8_t>& bytes, LoadedImage& image,
                     std::string& reason) {
  if (is_hfe_file(bytes)) {
    std::vector<std::uint8_t> raw;
    DiskMedium medium;
    if (!disk_from_hfe(bytes, raw, medium, reason)) {
      reason = "is a damaged HFE file: " + reason;
      return false;
    }
    image.hfe = true;
    image.write_protected = medium.write_protected;
    if (disk_from_raw(raw, image.disk)) return true;
    reason = "is an HFE file of no OS65D disk's size";
    return false;
  }
  if (!disk_from_raw(bytes, image.disk)) {
    reason = "is not a disk image: " + std::to_string(bytes.size()) +
             " bytes (a 5.25-inch image has 92160, an 8-inch one 295680, or an HFE file)";
    return false;
  }
  return true;
}

}  // namespace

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

bool load_image_to_change(const NativeString& path, LoadedImage& image, const Streams& streams,
                          const std::string& missing_hint) {
  if (!is_standard(path)) {
    std::string reason;
    switch (lock_file(path, lock_wait_seconds, image.lock, reason)) {
      case LockResult::locked: break;
      case LockResult::busy: {
        char waited[16];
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
    if (!missing_hint.empty() && path_kind(path) == PathKind::missing) {
      fail(streams, "can't read " + quoted_path(path) + ": No such file or directory (" +
                        missing_hint + ")");
      return false;
    }
  }
  return load_image(path, image, streams);
}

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
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), output.stream) != bytes.size()) {
    const std::string why = std::strerror(errno);
    abandon_output_file(output);
    fail(streams, "can't write " + quoted_path(path) + ": " + why);
    return false;
  }
  if (commit_output_file(output) != OutputCommit::done) {
    fail(streams, "can't write " + quoted_path(path) + ": " + output.failure);
    return false;
  }
  return true;
}

namespace {

std::vector<std::uint8_t> image_bytes(const Os65dDisk& disk, bool hfe) {
  if (!hfe) return disk.tracks;
  std::vector<std::uint8_t> bytes(hfe_size(disk.format));
  write_hfe(disk.tracks, disk.format, bytes);
  return bytes;
}

}  // namespace

bool output_allowed(const DiskCommandLine& line, const NativeString& path,
                    const NativeString& image, const Streams& streams) {
  if (is_standard(path)) return true;
  if (!is_standard(image) && same_file(file_identity(path), file_identity(image))) {
    fail(streams, quoted_path(path) + " is the image " + quoted_path(image) +
                      ": give another file for the output");
    return false;
  }
  if (path_kind(path) == PathKind::other && output_kind(path) == OutputKind::file &&
      !line.overwrite) {
    fail(streams, quoted_path(path) + " exists: give --overwrite to replace it");
    return false;
  }
  return true;
}

bool write_image(const LoadedImage& image, const Streams& streams) {
  if (image.write_protected) {
    fail(streams, quoted_path(image.path) +
                      " is write-protected (its HFE header's write-allowed byte is 0): nothing "
                      "was written");
    return false;
  }
  return write_output(image.path, image_bytes(image.disk, image.hfe), streams);
}

bool write_new_image(const NativeString& path, const Os65dDisk& disk, const Streams& streams) {
  // A file replaced (format or convert --overwrite) is not replaced while another changes it.
  LoadedImage held;
  if (!is_standard(path) && path_kind(path) == PathKind::other) {
    std::string reason;
    if (lock_file(path, lock_wait_seconds, held.lock, reason) == LockResult::busy) {
      return fail(streams, quoted_path(path) +
                               " is being changed by another program: try "
                               "again when it is done") == status_ok;
    }
  }
  return write_output(path, image_bytes(disk, !is_standard(path) && names_hfe_file(path)), streams);
}

bool is_pattern(const Directory& directory, const NativeString& name) {
  const std::string text = message_text(name);
  if (text.find_first_of("*?") == std::string::npos) return false;
  FileName exact;
  std::string reason;
  return !parse_entry_name(text, exact, reason) || find_file(directory, exact) < 0;
}

bool select_named(const LoadedImage& image, const Directory& directory,
                  std::span<const NativeString> names, std::vector<const DirectoryEntry*>& entries,
                  const Streams& streams) {
  entries.clear();
  if (!directory.found) {
    fail(streams, quoted_path(image.path) + " has no directory on track " +
                      std::to_string(geometry_of(image.disk.format).directory_track));
    return false;
  }
  const int tracks = geometry_of(image.disk.format).tracks;
  for (const NativeString& given : names) {
    std::vector<int> slots;
    std::string reason;
    if (!select_files(directory, message_text(given), slots, reason)) {
      fail(streams, quoted_path(image.path) + " has " + controls_escaped(reason));
      return false;
    }
    for (int slot : slots) {
      const DirectoryEntry* entry = file_in_slot(directory, slot);
      if (std::find(entries.begin(), entries.end(), entry) != entries.end()) continue;
      if (!entry->bcd || entry->first > entry->last || entry->last >= tracks) {
        fail(streams, quoted_path(image.path) + ": the entry of " + name_text(entry->name) +
                          " names no run of the disk's tracks");
        return false;
      }
      entries.push_back(entry);
    }
  }
  return true;
}

bool parse_new_name(const NativeString& given, FileName& name, const Streams& streams) {
  std::string reason;
  const std::string text = message_text(given);
  if (!parse_file_name(text, name, reason)) {
    fail(streams, quoted_text(text) + " is not a name OS65D can use: " + reason);
    return false;
  }
  return true;
}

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
  if (disk_from_bytes(bytes, keyed, reason)) {
    if (!keywords_on_disk(keyed.disk, table)) {
      fail(streams, "--keywords: " + quoted_path(line.keywords) + " holds no BASIC keyword table");
      return false;
    }
    return true;
  }
  if (is_hfe_file(bytes)) {
    fail(streams, "--keywords: " + quoted_path(line.keywords) + " " + reason);
    return false;
  }
  if (!keywords_from_text(std::string(bytes.begin(), bytes.end()), table, reason)) {
    fail(streams, "--keywords: " + quoted_path(line.keywords) + ": " + reason);
    return false;
  }
  table.source = "the keywords of " + quoted_path(line.keywords);
  // A table shorter than the disk's BASIC's has no word for its last tokens: they would list as
  // raw bytes, and a put could not make them.
  KeywordTable own;
  if (!keywords_on_disk(image.disk, own)) own = builtin_keywords();
  if (table.words.size() < own.words.size()) {
    fail(streams, "--keywords: " + quoted_path(line.keywords) + " holds " +
                      std::to_string(table.words.size()) + " keyword" +
                      (table.words.size() == 1 ? "" : "s") + ", fewer than the " +
                      std::to_string(own.words.size()) + " of " + own.source + " (tokens $80 to $" +
                      hex4(0x7Fu + static_cast<unsigned>(own.words.size())).substr(3) +
                      "): give one keyword a line for every token");
    return false;
  }
  return true;
}
