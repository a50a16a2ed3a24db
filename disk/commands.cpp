// vellacor-disk's commands: each reads its images whole, works on them in memory and writes
// each changed image whole, through the platform's output files.
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "check/inspect/inspect.h"
#include "cli/cli.h"
#include "disk/disk.h"

namespace {

constexpr int status_ok = 0;
constexpr int status_faults = 1;
constexpr int status_error = 2;
constexpr std::size_t largest_file = 4 * 1024 * 1024;  // an 8-inch HFE file is 3.1 MiB

// A name or path as a message quotes it: a control byte (NUL, ESC, a line feed) as \xHH, so
// that it neither cuts the message nor works on the terminal.
std::string quoted_text(const std::string& given) {
  std::string text = "'";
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
  text += '\'';
  return text;
}

std::string quoted(const NativeString& path) {
  return quoted_text(message_text(path));
}

int fail(const Console& console, const std::string& message) {
  std::fputs(("vellacor-disk: " + message + "\n").c_str(), console.err);
  return status_error;
}

std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "$%04X", value & 0xFFFF);
  return text;
}

// An image as read: the disk, the form to write it back in, and the lock of an image that is
// to be changed, held until the image is let go.
struct LoadedImage {
  NativeString path;
  Os65dDisk disk;
  bool hfe = false;
  bool write_protected = false;  // an HFE file whose write-allowed byte is 0
  FileLock lock;

  LoadedImage() = default;
  LoadedImage(const LoadedImage&) = delete;
  LoadedImage& operator=(const LoadedImage&) = delete;
  ~LoadedImage() { unlock_file(lock); }
};

bool load_image(const NativeString& path, LoadedImage& image, const Console& console) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  image.path = path;
  if (!read_file_bounded(path, largest_file + 1, bytes, reason)) {
    fail(console, "can't read " + quoted(path) + ": " + reason);
    return false;
  }
  if (is_hfe_file(bytes)) {
    std::vector<std::uint8_t> raw;
    DiskMedium medium;
    if (!disk_from_hfe(bytes, raw, medium, reason)) {
      fail(console, quoted(path) + " is a damaged HFE file: " + reason);
      return false;
    }
    image.hfe = true;
    image.write_protected = medium.write_protected;
    return disk_from_raw(raw, image.disk);
  }
  if (!disk_from_raw(bytes, image.disk)) {
    fail(console, quoted(path) + " is not a disk image: " +
                      (bytes.size() > largest_file ? std::string("more than 4 MiB")
                                                   : std::to_string(bytes.size()) + " bytes") +
                      " (a 5.25-inch image has 92160, an 8-inch one 295680, or an HFE file)");
    return false;
  }
  return true;
}

// Takes the image's lock, then reads it: for a command that changes it. Another writer is
// waited for, up to lock_wait_seconds.
bool load_image_to_change(const NativeString& path, LoadedImage& image, const Console& console,
                          const std::string& missing_hint = {}) {
  std::string reason;
  switch (lock_file(path, lock_wait_seconds, image.lock, reason)) {
    case LockResult::locked: break;
    case LockResult::busy:
      char waited[16];
      std::snprintf(waited, sizeof waited, "%g", lock_wait_seconds);
      fail(console, quoted(path) +
                        " is being changed by another program, which held its lock "
                        "for " +
                        waited + " s: try again when it is done");
      return false;
    case LockResult::failed:
      fail(console, "can't lock " + quoted(path) + ": " + reason);
      return false;
  }
  if (!missing_hint.empty() && path_kind(path) == PathKind::missing) {
    fail(console,
         "can't read " + quoted(path) + ": No such file or directory (" + missing_hint + ")");
    return false;
  }
  return load_image(path, image, console);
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
    const std::string why = std::strerror(errno);
    abandon_output_file(output);
    fail(console, "can't write " + quoted(path) + ": " + why);
    return false;
  }
  if (commit_output_file(output) != OutputCommit::done) {
    fail(console, "can't write " + quoted(path) + ": " + output.failure);
    return false;
  }
  return true;
}

bool write_image(const LoadedImage& image, const Console& console) {
  if (image.write_protected) {
    fail(console, quoted(image.path) +
                      " is write-protected (its HFE header's write-allowed byte is 0): nothing "
                      "was written");
    return false;
  }
  if (!image.hfe) return write_output(image.path, image.disk.tracks, console);
  std::vector<std::uint8_t> hfe(hfe_size(image.disk.format));
  write_hfe(image.disk.tracks, image.disk.format, hfe);
  return write_output(image.path, hfe, console);
}

// Text or bytes for standard output ("-", or no file) or a file: never the image the bytes come
// from, and an existing file only with --overwrite.
bool emit(const DiskCommandLine& line, const NativeString* path,
          std::span<const std::uint8_t> bytes, const Console& console) {
  if (path != nullptr && *path == native("-")) path = nullptr;
  if (path != nullptr) {
    if (same_file(file_identity(*path), file_identity(line.operands[0]))) {
      fail(console, quoted(*path) + " is the image " + quoted(line.operands[0]) +
                        ": give another file for the output");
      return false;
    }
    if (path_kind(*path) == PathKind::other && !line.overwrite &&
        output_kind(*path) == OutputKind::file) {
      fail(console, quoted(*path) + " exists: give --overwrite to replace it");
      return false;
    }
    return write_output(*path, bytes, console);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), console.out) != bytes.size() ||
      std::fflush(console.out) != 0) {
    fail(console, "can't write the standard output");
    return false;
  }
  return true;
}

void say(const Console& console, const std::string& text) {
  std::fputs((text + "\n").c_str(), console.out);
}

std::string tracks_text(int first, int last) {
  return first == last ? "track " + std::to_string(first)
                       : "tracks " + std::to_string(first) + "-" + std::to_string(last);
}

// A file that get --memory takes, and whose load range dir --long shows.
bool has_memory_range(const FileInfo& info) {
  return info.has_range && (info.kind == FileKind::basic || info.kind == FileKind::assembler ||
                            info.kind == FileKind::machine_code);
}

bool find_named(const LoadedImage& image, const Directory& directory, const NativeString& given,
                const DirectoryEntry*& entry, const Console& console) {
  FileName name;
  std::string reason;
  const std::string text = message_text(given);
  if (!parse_file_name(text, name, reason)) {
    fail(console, quoted_text(text) + " is not a name OS65D uses: " + reason);
    return false;
  }
  if (!directory.found) {
    fail(console, quoted(image.path) + " has no directory on track " +
                      std::to_string(geometry_of(image.disk.format).directory_track));
    return false;
  }
  const int slot = find_file(directory, name);
  for (const DirectoryEntry& candidate : directory.files) {
    if (candidate.slot == slot) entry = &candidate;
  }
  if (slot < 0) {
    fail(console, quoted(image.path) + " has no file named " + name_text(name));
    return false;
  }
  if (!entry->bcd || entry->first > entry->last ||
      entry->last >= geometry_of(image.disk.format).tracks) {
    fail(console, quoted(image.path) + ": the entry of " + name_text(entry->name) +
                      " names no run of the disk's tracks");
    return false;
  }
  return true;
}

// Reads the file named `given`; `entry` points into `directory`.
bool read_named(const LoadedImage& image, Directory& directory, const NativeString& given,
                FileInfo& info, const DirectoryEntry*& entry, const Console& console) {
  directory = read_directory(image.disk);
  if (!find_named(image, directory, given, entry, console)) return false;
  info = read_file(image.disk, *entry);
  if (!info.fault.empty()) {
    fail(console,
         quoted(image.path) + ": " + name_text(entry->name) + " can't be read: " + info.fault);
    return false;
  }
  return true;
}

// The keywords for list and put: --keywords, else the image's own, else OS65D 3.x's.
bool choose_keywords(const DiskCommandLine& line, const LoadedImage& image, KeywordTable& table,
                     const Console& console) {
  if (!line.has_keywords) {
    if (!keywords_on_disk(image.disk, table)) table = builtin_keywords();
    return true;
  }
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (!read_file_bounded(line.keywords, largest_file + 1, bytes, reason)) {
    return fail(console, "--keywords: can't read " + quoted(line.keywords) + ": " + reason), false;
  }
  Os65dDisk disk;
  LoadedImage keyed;
  const bool image_file = is_hfe_file(bytes) || disk_from_raw(bytes, disk);
  if (image_file) {
    Console quiet = console;
    if (!load_image(line.keywords, keyed, quiet)) return false;
    if (!keywords_on_disk(keyed.disk, table)) {
      fail(console, "--keywords: " + quoted(line.keywords) + " holds no BASIC keyword table");
      return false;
    }
    return true;
  }
  if (!keywords_from_text(std::string(bytes.begin(), bytes.end()), table, reason)) {
    fail(console, "--keywords: " + quoted(line.keywords) + ": " + reason);
    return false;
  }
  table.source = "the keywords of " + quoted(line.keywords);
  // A table shorter than the disk's BASIC's has no word for its last tokens: they would list as
  // raw bytes, and a put could not make them.
  KeywordTable own;
  if (!keywords_on_disk(image.disk, own)) own = builtin_keywords();
  if (table.words.size() < own.words.size()) {
    fail(console, "--keywords: " + quoted(line.keywords) + " holds " +
                      std::to_string(table.words.size()) + " keyword" +
                      (table.words.size() == 1 ? "" : "s") + ", fewer than the " +
                      std::to_string(own.words.size()) + " of " + own.source + " (tokens $80 to $" +
                      hex4(0x7Fu + static_cast<unsigned>(own.words.size())).substr(3) +
                      "): give one keyword a line for every token");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

int run_dir(const DiskCommandLine& line, const Console& console) {
  LoadedImage image;
  if (!load_image(line.operands[0], image, console)) return status_error;
  const Directory directory = read_directory(image.disk);
  const int directory_track = geometry_of(image.disk.format).directory_track;
  std::string text;
  if (directory.vellacor && directory.program_last >= 0) {
    text += "PROGRAM: Vellacor's loader and program on tracks 0-" +
            std::to_string(directory.program_last) + "\n";
  }
  if (!directory.found) {
    if (directory.program_last >= directory_track) {
      text += "no directory: the program fills track " + std::to_string(directory_track) + "\n";
    } else {
      std::fputs(text.c_str(), console.out);
      return fail(console, quoted(image.path) + " has no directory on track " +
                               std::to_string(directory_track));
    }
  } else {
    if (directory.label_lines > 0) text += "LABEL: " + directory.label + "\n";
    text += line.long_listing ? "FILE NAME    TRACK RANGE  KIND                    SIZE  LOAD\n"
                                "----------------------------------------------------------"
                                "-------\n"
                              : "FILE NAME    TRACK RANGE\n------------------------\n";
    for (const DirectoryEntry& entry : directory.files) {
      // As DIR prints it: the name, then at column 12 the first track and at 16 "-", each
      // number with BASIC's space before it.
      std::string row = name_text(entry.name);
      row.resize(std::max<std::size_t>(row.size(), 6), ' ');
      const auto number = [](int n) {
        std::string text = " ";
        text += std::to_string(n);
        text += ' ';
        return text;
      };
      row.resize(std::max<std::size_t>(row.size(), 12), ' ');
      row += entry.bcd ? number(entry.first) : " $" + hex4(entry.first_byte).substr(3) + " ";
      row.resize(std::max<std::size_t>(row.size(), 16), ' ');
      row += "-";
      row += entry.bcd ? number(entry.last) : " $" + hex4(entry.last_byte).substr(3) + " ";
      if (line.long_listing) {
        row.resize(std::max<std::size_t>(row.size(), 25), ' ');
        const bool readable = entry.bcd && entry.first <= entry.last &&
                              entry.last < geometry_of(image.disk.format).tracks;
        const FileInfo info = readable ? read_file(image.disk, entry) : FileInfo{};
        std::string kind = !readable             ? "bad entry"
                           : !info.fault.empty() ? "unreadable"
                                                 : kind_name(info.kind);
        char columns[80];
        std::snprintf(columns, sizeof columns, "%-22s %6ld", kind.c_str(),
                      readable && info.fault.empty() ? info.size : 0L);
        row += columns;
        // The range that get --memory gives: a source's or machine code's (the system's code
        // lies in several places, and get --memory takes none of them).
        if (readable && info.fault.empty() && has_memory_range(info)) {
          row += "  " + hex4(info.start) + "-" + hex4(info.end - 1u);
        }
      }
      while (!row.empty() && row.back() == ' ') row.pop_back();
      text += row + "\n";
    }
    text += "\n " + std::to_string(directory.free_entries) + " ENTRIES FREE OUT OF 64\n";
  }
  text += "FREE TRACKS: " + track_runs_text(free_tracks(image.disk, directory, -1)) + "\n";
  std::fputs(text.c_str(), console.out);
  return std::fflush(console.out) == 0 ? status_ok
                                       : fail(console, "can't write the standard output");
}

int run_list(const DiskCommandLine& line, const Console& console) {
  LoadedImage image;
  if (!load_image(line.operands[0], image, console)) return status_error;
  FileInfo info;
  Directory directory;
  const DirectoryEntry* entry = nullptr;
  if (!read_named(image, directory, line.operands[1], info, entry, console)) return status_error;
  KeywordTable table;
  if (!choose_keywords(line, image, table, console)) return status_error;
  std::string text, reason;
  if (!list_basic(info, table, text, reason)) {
    return fail(console,
                quoted(image.path) + ": can't list " + name_text(entry->name) + ": " + reason);
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  return emit(line, line.has_output ? &line.output : nullptr, bytes, console) ? status_ok
                                                                              : status_error;
}

int run_get(const DiskCommandLine& line, const Console& console) {
  LoadedImage image;
  if (!load_image(line.operands[0], image, console)) return status_error;
  FileInfo info;
  Directory directory;
  const DirectoryEntry* entry = nullptr;
  if (!read_named(image, directory, line.operands[1], info, entry, console)) return status_error;
  std::vector<std::uint8_t> bytes = info.bytes;
  if (line.memory) {
    if (!has_memory_range(info)) {
      return fail(console, quoted(image.path) + ": " + name_text(entry->name) + " is " +
                               kind_name(info.kind) + ", with no start and end address");
    }
    bytes = memory_bytes(info);
    std::fprintf(console.err, "%s: %s, %s-%s (%zu bytes)\n", name_text(entry->name).c_str(),
                 kind_name(info.kind), hex4(info.start).c_str(), hex4(info.end - 1u).c_str(),
                 bytes.size());
  }
  const NativeString* path = line.operands.size() > 2 ? &line.operands[2] : nullptr;
  return emit(line, path, bytes, console) ? status_ok : status_error;
}

// A BASIC text with its letters in capitals where BASIC reads keywords: outside strings, the
// rest of a line after REM and a DATA's values up to ':' kept as typed. `lowered` gets the
// line numbers (as typed) of the lines that had lower case there.
std::string upper_outside_strings(std::string_view text, std::vector<std::string>& lowered) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    std::string converted;
    bool in_string = false, changed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"') in_string = !in_string;
      if (!in_string && c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
        changed = true;
      }
      converted += c;
      if (in_string) continue;
      if (converted.ends_with("REM")) {
        converted += line.substr(i + 1);
        break;
      }
      if (converted.ends_with("DATA")) {
        const std::size_t colon = line.find(':', i + 1);
        const std::size_t kept = colon == std::string_view::npos ? line.size() : colon;
        converted += line.substr(i + 1, kept - i - 1);
        i = kept - 1;
      }
    }
    if (changed) {
      std::size_t digits = line.find_first_not_of(" ");
      std::string number;
      while (digits < line.size() &&
             ((line[digits] >= '0' && line[digits] <= '9') || line[digits] == ' ')) {
        if (line[digits] != ' ') number += line[digits];
        ++digits;
      }
      lowered.push_back(number.empty() ? "?" : number);
    }
    out += converted;
    // The line's end as it was: CR, LF or CR LF.
    std::size_t next = end;
    if (next < text.size() && text[next] == '\r') ++next;
    if (next < text.size() && text[next] == '\n') ++next;
    out += text.substr(end, next - end);
    at = next;
  }
  return out;
}

bool ends_in_bas(const NativeString& path) {
  const std::string text = message_text(path);
  if (text.size() < 4) return false;
  std::string tail = text.substr(text.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".bas";
}

// Puts the payload under `name`, or says what it would do; the image is written only when
// changed and not a dry run.
int put_payload(LoadedImage& image, const FileName& name, const FilePayload& payload,
                const std::string& what, const std::string& verb, bool dry_run, bool system,
                const Console& console) {
  const Directory directory = read_directory(image.disk);
  const int directory_track = geometry_of(image.disk.format).directory_track;
  if (!directory.found) {
    return fail(console, quoted(image.path) + " has no directory on track " +
                             std::to_string(directory_track));
  }
  // The entry that has the name now: what the put does to it must never write the directory
  // track but as the directory, nor the system's own tracks unasked.
  const DirectoryEntry* old = nullptr;
  const int slot = find_file(directory, name);
  for (const DirectoryEntry& entry : directory.files) {
    if (entry.slot == slot) old = &entry;
  }
  const std::string can_not = quoted(image.path) + ": can't " + verb + " " + name_text(name) + ": ";
  if (old != nullptr && old->bcd && old->first == 0 && !system) {
    return fail(console, can_not + "it is the system's own file (" +
                             tracks_text(old->first, old->last) +
                             ", from the boot track): give --system to give the name a new file, "
                             "on new tracks, the system's left as they are");
  }
  PutPlan plan;
  std::string reason;
  if (!plan_put(image.disk, directory, name, payload.tracks, plan, reason)) {
    return fail(console, can_not + reason);
  }
  if (old != nullptr && old->bcd && old->first == 0 && plan.moved) {
    // The system's tracks are not the old file's to give up: the new one goes on free tracks.
    const std::vector<bool> free = free_tracks(image.disk, directory, -1);
    int first = -1;
    for (int t = 1; first < 0 && t + payload.tracks <= static_cast<int>(free.size()); ++t) {
      bool fits = true;
      for (int k = t; k < t + payload.tracks; ++k) fits = fits && free[static_cast<std::size_t>(k)];
      if (fits) first = t;
    }
    if (first < 0) {
      return fail(console, can_not + "no run of " + std::to_string(payload.tracks) + " free track" +
                               (payload.tracks == 1 ? "" : "s") +
                               " (free tracks: " + track_runs_text(free) + ")");
    }
    plan.first = first;
    plan.last = first + payload.tracks - 1;
  }
  if (plan.first <= 0 || (plan.first <= directory_track && directory_track <= plan.last)) {
    return fail(console, can_not + "its entry names " + tracks_text(plan.first, plan.last) +
                             (plan.first <= 0 ? ", the boot track among them"
                                              : ", over the directory on track " +
                                                    std::to_string(directory_track)) +
                             ": writing the file there would destroy it (remove the entry with "
                             "vellacor-disk rm, then " +
                             verb + " the file anew)");
  }
  const std::string where = tracks_text(plan.first, plan.last);
  std::string how = ", into the file of that name";
  if (plan.new_entry) {
    how = ", a new entry";
  } else if (plan.moved && old != nullptr) {
    const std::string from = old->bcd ? " " + tracks_text(old->first, old->last) : std::string();
    how = !old->bcd || old->last >= geometry_of(image.disk.format).tracks
              ? ", moved from its old entry, which named no run of the disk's tracks"
          : old->first == 0 ? ", moved off the system's" + from + ", which stay as they are"
          : old->last - old->first + 1 < payload.tracks
              ? ", moved from its old" + from + ", which were too few"
              : ", moved from its old" + from;
  }
  const std::string text = what + " as " + name_text(name) + " (" + kind_name(payload.kind) + ", " +
                           std::to_string(payload.tracks) + " track" +
                           (payload.tracks == 1 ? "" : "s") + ") on " + where + " of " +
                           quoted(image.path) + how;
  if (dry_run) {
    say(console, "would " + verb + " " + text);
    return status_ok;
  }
  apply_put(image.disk, name, payload, plan);
  if (!write_image(image, console)) return status_error;
  say(console, (verb == "put" ? "put" : "copied") + (" " + text));
  return status_ok;
}

bool parse_new_name(const NativeString& given, FileName& name, const Console& console) {
  std::string reason;
  const std::string text = message_text(given);
  if (!parse_file_name(text, name, reason)) {
    fail(console, quoted_text(text) + " is not a name OS65D can use: " + reason);
    return false;
  }
  return true;
}

int run_put(const DiskCommandLine& line, const Console& console) {
  LoadedImage image;
  if (!load_image_to_change(line.operands[0], image, console)) return status_error;
  FileName name;
  if (!parse_new_name(line.operands[2], name, console)) return status_error;
  std::vector<std::uint8_t> bytes;
  std::string reason;
  const NativeString& input = line.operands[1];
  if (!read_file_bounded(input, largest_file + 1, bytes, reason)) {
    return fail(console, "can't read " + quoted(input) + ": " + reason);
  }
  if (bytes.size() > largest_file) return fail(console, quoted(input) + " is larger than 4 MiB");
  PutMode mode = line.put_mode;
  if (mode == PutMode::by_name) mode = ends_in_bas(input) ? PutMode::basic : PutMode::bytes;
  FilePayload payload;
  const DiskFormat format = image.disk.format;
  if (mode == PutMode::basic) {
    KeywordTable table;
    if (!choose_keywords(line, image, table, console)) return status_error;
    // OS65D's BASIC reads its keywords in capitals only: "print" is no PRINT, and the line
    // gives ?SN ERROR. --upper puts such text in capitals; without it the lines are named.
    std::vector<std::string> lowered;
    std::string text(bytes.begin(), bytes.end());
    const std::string upper = upper_outside_strings(text, lowered);
    if (line.upper) {
      text = upper;
    } else if (!lowered.empty()) {
      std::string lines;
      for (std::size_t i = 0; i < lowered.size() && i < 5; ++i) {
        lines += (i == 0 ? "" : ", ") + lowered[i];
      }
      if (lowered.size() > 5) lines += " and " + std::to_string(lowered.size() - 5) + " more";
      std::fprintf(console.err,
                   "vellacor-disk: warning: %s: line%s %s %s lower case outside strings, which "
                   "OS65D's BASIC does not read as keywords (?SN ERROR): give --upper to put "
                   "it in capitals\n",
                   quoted(input).c_str(), lowered.size() == 1 ? "" : "s", lines.c_str(),
                   lowered.size() == 1 ? "has" : "have");
    }
    TokenizedProgram program;
    if (!tokenize_program(text, table, program, reason) ||
        !basic_payload(program.lines, program.numbers, format, payload, reason)) {
      return fail(console, quoted(input) + ": " + reason);
    }
  } else if (mode == PutMode::load) {
    if (!machine_code_payload(bytes, line.load_address, format, payload, reason)) {
      return fail(console, quoted(input) + ": " + reason);
    }
  } else {
    if (bytes.empty()) return fail(console, quoted(input) + " is empty");
    payload = data_payload(bytes, format);
  }
  return put_payload(image, name, payload, quoted(input), "put", line.dry_run, line.system,
                     console);
}

int run_rm(const DiskCommandLine& line, const Console& console) {
  LoadedImage image;
  if (!load_image_to_change(line.operands[0], image, console)) return status_error;
  const Directory directory = read_directory(image.disk);
  const DirectoryEntry* entry = nullptr;
  if (!find_named(image, directory, line.operands[1], entry, console)) return status_error;
  const std::string text = name_text(entry->name) + " (" + tracks_text(entry->first, entry->last) +
                           ") from " + quoted(image.path);
  if (line.dry_run) {
    say(console, "would remove " + text);
    return status_ok;
  }
  remove_entry(image.disk, entry->slot);
  if (!write_image(image, console)) return status_error;
  say(console, "removed " + text);
  return status_ok;
}

int run_rename(const DiskCommandLine& line, const Console& console) {
  LoadedImage image;
  if (!load_image_to_change(line.operands[0], image, console)) return status_error;
  const Directory directory = read_directory(image.disk);
  const DirectoryEntry* entry = nullptr;
  if (!find_named(image, directory, line.operands[1], entry, console)) return status_error;
  FileName name;
  if (!parse_new_name(line.operands[2], name, console)) return status_error;
  const int taken = find_file(directory, name);
  if (taken >= 0 && taken != entry->slot) {
    return fail(console, quoted(image.path) + " has a file named " + name_text(name) + " already");
  }
  const std::string text =
      name_text(entry->name) + " to " + name_text(name) + " on " + quoted(image.path);
  if (line.dry_run) {
    say(console, "would rename " + text);
    return status_ok;
  }
  rename_entry(image.disk, entry->slot, name);
  if (!write_image(image, console)) return status_error;
  say(console, "renamed " + text);
  return status_ok;
}

int run_copy(const DiskCommandLine& line, const Console& console) {
  LoadedImage source;
  if (!load_image(line.operands[0], source, console)) return status_error;
  FileInfo info;
  Directory directory;
  const DirectoryEntry* entry = nullptr;
  if (!read_named(source, directory, line.operands[1], info, entry, console)) {
    return status_error;
  }
  FileName name = entry->name;
  if (line.operands.size() > 3 && !parse_new_name(line.operands[3], name, console)) {
    return status_error;
  }
  // The destination is read anew, so that copying within one image works on its one copy.
  LoadedImage destination;
  if (!load_image_to_change(line.operands[2], destination, console,
                            "format it first: vellacor-disk format " +
                                message_text(line.operands[2]) +
                                (source.disk.format == DiskFormat::five_inch ? " -5" : " -8"))) {
    return status_error;
  }
  if (destination.disk.tracks == source.disk.tracks && name == entry->name &&
      destination.disk.format == source.disk.format) {
    if (find_file(read_directory(destination.disk), name) == entry->slot) {
      return fail(console, "copying " + name_text(name) + " onto itself: give " +
                               quoted(destination.path) + " a new name for it");
    }
  }
  // Every byte of the file goes, whatever its kind reads as: to a disk of the same size as it
  // is; to the other size with the header fields that OS65D reads in tracks (a source's or
  // code's track count) mended for the target's tracks.
  FilePayload payload = data_payload(info.bytes, destination.disk.format);
  payload.kind = info.kind;
  if (destination.disk.format != source.disk.format) {
    const FilePayload mended = payload_from_file(info, destination.disk.format);
    std::copy(mended.bytes.begin(),
              mended.bytes.begin() +
                  static_cast<std::ptrdiff_t>(std::min(mended.bytes.size(), payload.bytes.size())),
              payload.bytes.begin());
  }
  return put_payload(destination, name, payload,
                     name_text(entry->name) + " of " + quoted(source.path), "copy", line.dry_run,
                     line.system, console);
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
  LoadedImage image;
  image.path = path;
  image.hfe = names_hfe_file(path);
  std::string reason;
  if (kind == PathKind::other && !line.dry_run &&
      lock_file(path, lock_wait_seconds, image.lock, reason) == LockResult::busy) {
    return fail(console, quoted(path) +
                             " is being changed by another program: try again when it "
                             "is done");
  }
  const DiskFormat format = line.format_size == 8 ? DiskFormat::eight_inch : DiskFormat::five_inch;
  format_disk(image.disk, format, line.label);
  const DiskGeometry& geometry = geometry_of(format);
  const std::string text =
      quoted(path) + ": a blank " + (line.format_size == 8 ? "8-inch" : "5.25-inch") +
      " OS65D data disk" + (image.hfe ? " (HFE)" : "") + ", " + std::to_string(geometry.tracks) +
      " tracks, the directory on track " + std::to_string(geometry.directory_track) +
      (line.label.empty() ? "" : ", labelled \"" + line.label + "\"");
  if (line.dry_run) {
    say(console, "would format " + text);
    return status_ok;
  }
  if (!write_image(image, console)) return status_error;
  say(console, "formatted " + text);
  return status_ok;
}

int run_check_command(const DiskCommandLine& line, const Console& console) {
  LoadedImage image;
  if (!load_image(line.operands[0], image, console)) return status_error;
  const std::vector<std::string> faults = check_disk(image.disk);
  for (const std::string& fault : faults) say(console, message_text(image.path) + ": " + fault);
  if (faults.empty()) {
    const Directory directory = read_directory(image.disk);
    say(console, message_text(image.path) +
                     ": sound: " + std::to_string(geometry_of(image.disk.format).tracks) +
                     " tracks, " + std::to_string(directory.files.size()) + " file" +
                     (directory.files.size() == 1 ? "" : "s") + ", free tracks " +
                     track_runs_text(free_tracks(image.disk, directory, -1)));
  } else {
    say(console, message_text(image.path) + ": " + std::to_string(faults.size()) + " fault" +
                     (faults.size() == 1 ? "" : "s"));
  }
  if (std::fflush(console.out) != 0) return fail(console, "can't write the standard output");
  return faults.empty() ? status_ok : status_faults;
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
