// vellacor-disk's commands on files: get, put, rm, rename, copy, create and label. A command
// that changes an image makes every change in memory and writes the image once, or not at all.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "disk/tool.h"

namespace {

const char* kind_extension(FileKind kind) {
  switch (kind) {
    case FileKind::basic: return ".basic";
    case FileKind::assembler: return ".assembler";
    case FileKind::machine_code: return ".code";
    case FileKind::system: return ".system";
    case FileKind::data: return ".data";
    case FileKind::program: return ".data";
  }
  return ".data";
}

// Whether Windows takes `name` (with any extension) as a device: CON, PRN, AUX, NUL, COM1-9,
// LPT1-9.
bool device_name(const FileName& name, std::size_t length) {
  std::string upper;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<char>(name[i]);
    upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

// A directory name as a file name: the characters a file name cannot hold on any of the
// systems the tools run on (and "%", a "." first, and the first of a Windows device's name) as
// %HH.
std::string host_name(const FileName& name) {
  std::string text;
  std::size_t length = name_length;
  while (length > 0 && name[length - 1] == ' ') --length;
  const bool device = device_name(name, length);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t c = name[i];
    const bool plain =
        c > 0x20 && c < 0x7F &&
        std::string_view("<>:\"/\\|?*%").find(static_cast<char>(c)) == std::string_view::npos &&
        !(i == 0 && (c == '.' || device));
    if (plain || (c == ' ' && i > 0)) {
      text += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      text += escaped;
    }
  }
  return text;
}

// The OS65D name a file of the host gives: its name without the folder and the last extension,
// %HH as the character.
std::string name_from_path(const NativeString& path) {
  std::string text = message_text(path);
  const std::size_t slash = text.find_last_of("/\\");
  if (slash != std::string::npos) text = text.substr(slash + 1);
  const std::size_t dot = text.rfind('.');
  if (dot != std::string::npos && dot > 0) text = text.substr(0, dot);
  std::string name;
  const auto hex = [](char h) -> int {
    if (h >= '0' && h <= '9') return h - '0';
    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
    if (h >= 'A' && h <= 'F') return h - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      name += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      name += text[i];
    }
  }
  return name;
}

bool ends_with(const NativeString& path, const char* extension) {
  std::string text = message_text(path);
  const std::size_t length = std::strlen(extension);
  if (text.size() < length) return false;
  std::string tail = text.substr(text.size() - length);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == extension;
}

NativeString joined(const NativeString& folder, const std::string& name) {
  return (std::filesystem::path(folder) / std::filesystem::path(native_from_utf8(name))).native();
}

// The changes of one command to one image, made in memory: each put, the messages, and the
// warnings, all given once the image is written (or, in a dry run, at once).
struct Changes {
  LoadedImage image;
  std::vector<std::string> lines;
  std::vector<std::string> warnings;
};

int finish(Changes& changes, bool dry_run, const Streams& streams) {
  for (const std::string& warning : changes.warnings) warn(streams, warning);
  if (!dry_run && !write_image(changes.image, streams)) return status_error;
  for (const std::string& line : changes.lines) say(streams, (dry_run ? "would " : "") + line);
  return status_ok;
}

// Puts the payload under `name` in memory, with its line ("put ... as NAME (...) on tracks ...
// of 'image', a new entry"); false with the message when it does not fit.
// `verb` is "put", "copy" or "create".
bool put_payload(Changes& changes, const FileName& name, const FilePayload& payload,
                 const std::string& what, const std::string& verb, bool dry_run, bool system,
                 const Streams& streams) {
  LoadedImage& image = changes.image;
  const Directory directory = read_directory(image.disk);
  const DiskGeometry& geometry = geometry_of(image.disk.format);
  if (!directory.found) {
    fail(streams, quoted_path(image.path) + " has no directory on track " +
                      std::to_string(geometry.directory_track));
    return false;
  }
  // The entry that has the name now: what the put does with it never writes the directory
  // track but as the directory, nor the system's own tracks.
  const DirectoryEntry* old = nullptr;
  const int slot = find_file(directory, name);
  for (const DirectoryEntry& entry : directory.files) {
    if (entry.slot == slot) old = &entry;
  }
  const std::string can_not =
      quoted_path(image.path) + ": can't " + verb + " " + name_text(name) + ": ";
  const bool system_file = old != nullptr && old->bcd && old->first == 0;
  if (system_file && !system) {
    fail(streams, can_not + "it is the system's own file (" + tracks_text(old->first, old->last) +
                      ", from the boot track): give --system to give the name a new file, on new "
                      "tracks, the system's left as they are");
    return false;
  }
  PutPlan plan;
  std::string reason;
  if (!plan_put(image.disk, directory, name, payload.tracks, plan, reason)) {
    fail(streams, can_not + reason);
    return false;
  }
  if (system_file && plan.moved) {
    // The system's tracks are not the old file's to give up: the new one goes on free tracks.
    const std::vector<bool> free = free_tracks(image.disk, directory, -1);
    int first = -1;
    for (int t = 1; first < 0 && t + payload.tracks <= static_cast<int>(free.size()); ++t) {
      bool fits = true;
      for (int k = t; k < t + payload.tracks; ++k) fits = fits && free[static_cast<std::size_t>(k)];
      if (fits) first = t;
    }
    if (first < 0) {
      fail(streams, can_not + "the disk has no run of " + std::to_string(payload.tracks) +
                        " free track" + (payload.tracks == 1 ? "" : "s") +
                        " (free tracks: " + track_runs_text(free) + ")");
      return false;
    }
    plan.first = first;
    plan.last = first + payload.tracks - 1;
    plan.overwrites.clear();
  }
  const int directory_track = geometry.directory_track;
  if (plan.first <= 0 || (plan.first <= directory_track && directory_track <= plan.last)) {
    fail(streams, can_not + "its entry names " + tracks_text(plan.first, plan.last) +
                      (plan.first <= 0
                           ? ", the boot track among them"
                           : ", over the directory on track " + std::to_string(directory_track)) +
                      ": writing the file there would destroy it (remove the entry with "
                      "vellacor-disk rm, then " +
                      verb + " the file anew)");
    return false;
  }
  std::string how = ", into the file of that name";
  if (plan.new_entry) {
    how = ", a new entry";
  } else if (plan.moved && old != nullptr) {
    const std::string from = old->bcd ? " " + tracks_text(old->first, old->last) : std::string();
    how = !old->bcd || old->last >= geometry.tracks
              ? ", moved from its old entry, which named no run of the disk's tracks"
          : system_file ? ", moved off the system's" + from + ", which stay as they are"
          : old->last - old->first + 1 < payload.tracks
              ? ", moved from its old" + from + ", which were too few"
              : ", moved from its old" + from;
  }
  const std::string done = dry_run || verb == "put" ? verb : verb == "copy" ? "copied" : "created";
  changes.lines.push_back(
      done + " " + what + " as " + name_text(name) + " (" + kind_name(payload.kind) + ", " +
      std::to_string(payload.tracks) + " track" + (payload.tracks == 1 ? "" : "s") + ") on " +
      tracks_text(plan.first, plan.last) + " of " + quoted_path(image.path) + how);
  if (!plan.overwrites.empty()) {
    std::vector<bool> over(static_cast<std::size_t>(geometry_of(image.disk.format).tracks));
    for (int t : plan.overwrites) over[static_cast<std::size_t>(t)] = true;
    const bool one = plan.overwrites.size() == 1;
    changes.warnings.push_back(
        name_text(name) + " goes on " + (one ? "track " : "tracks ") + track_runs_text(over) +
        " of " + quoted_path(image.path) +
        ", free in the directory but holding data (a deleted or " +
        "unlisted file's), which it writes over: no blank free tracks are left for it");
  }
  apply_put(image.disk, name, payload, plan);
  return true;
}

// Where a changed image read from standard input goes, the lines go to standard error.
Streams for_image(const Streams& streams, const NativeString& image) {
  Streams changed = streams;
  if (is_standard(image)) changed.say = streams.err;
  return changed;
}

// A BASIC text with its letters in capitals where BASIC reads keywords (put --upper): outside
// strings, with the rest of a line after REM and a DATA's values up to ':' kept as typed.
std::string upper_outside_strings(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    std::string converted;
    bool in_string = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"') in_string = !in_string;
      if (!in_string && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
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
    out += converted;
    std::size_t next = end;
    if (next < text.size() && text[next] == '\r') ++next;
    if (next < text.size() && text[next] == '\n') ++next;
    out += text.substr(end, next - end);
    at = next;
  }
  return out;
}

// The payload of one file to put, as its mode (or its name) says.
bool payload_of(const DiskCommandLine& line, const LoadedImage& image, const NativeString& input,
                FilePayload& payload, std::vector<std::string>& warnings, const Streams& streams) {
  std::vector<std::uint8_t> bytes;
  if (!read_input(input, bytes, streams)) return false;
  PutMode mode = line.put_mode;
  if (mode == PutMode::by_name) {
    mode = ends_with(input, ".bas")   ? PutMode::basic
           : ends_with(input, ".asm") ? PutMode::assembler
                                      : PutMode::bytes;
  }
  const DiskFormat format = image.disk.format;
  std::string reason;
  switch (mode) {
    case PutMode::basic: {
      KeywordTable table;
      bool defaulted = false;
      if (!choose_keywords(line, image, table, defaulted, streams)) return false;
      TokenizedProgram program;
      std::string text(bytes.begin(), bytes.end());
      if (line.upper) text = upper_outside_strings(text);
      if (!tokenize_program(text, table, program, reason) ||
          !basic_payload(program.lines, program.numbers, format, payload, reason)) {
        fail(streams, quoted_path(input) + ": " + reason);
        return false;
      }
      const std::string keywords =
          quoted_path(image.path) +
          " holds no BASIC of its own: tokenized with the keywords of OS65D 3.1, 3.2 and 3.3 "
          "(--os 3.3.8 for 3.3.8's)";
      if (defaulted && std::find(warnings.begin(), warnings.end(), keywords) == warnings.end()) {
        warnings.push_back(keywords);
      }
      bool lowered = false;
      for (const std::string& warning : program.warnings) {
        warnings.push_back(quoted_path(input) + ": " + warning);
        lowered = lowered || warning.find("lower-case") != std::string::npos;
      }
      if (lowered) {
        warnings.push_back(quoted_path(input) +
                           ": give --upper to put its text in capitals outside quotes");
      }
      return true;
    }
    case PutMode::assembler:
      if (!assembler_payload(std::string(bytes.begin(), bytes.end()), format, payload, reason)) {
        fail(streams, quoted_path(input) + ": " + reason);
        return false;
      }
      return true;
    case PutMode::load:
      if (!machine_code_payload(bytes, line.load_address, format, payload, reason)) {
        fail(streams, quoted_path(input) + ": " + reason);
        return false;
      }
      return true;
    case PutMode::bytes:
    case PutMode::by_name: break;
  }
  if (bytes.empty()) {
    fail(streams, quoted_path(input) + " is empty");
    return false;
  }
  payload = data_payload(bytes, format);
  return true;
}

}  // namespace

int run_get(const DiskCommandLine& line, const Streams& streams) {
  LoadedImage image;
  if (!load_image(line.operands[0], image, streams)) return status_error;
  const Directory directory = read_directory(image.disk);
  const std::size_t operands = line.operands.size();
  // get IMAGE NAME: to standard output; get IMAGE NAME FILE: to FILE (or into it, a folder);
  // more NAMEs, or a pattern: into the folder the last operand names.
  const std::size_t names = operands == 2 ? 1 : operands - 2;
  std::vector<const DirectoryEntry*> entries;
  if (!select_named(image, directory, {line.operands.data() + 1, names}, entries, streams)) {
    return status_error;
  }
  const NativeString target = operands == 2 ? native("-") : line.operands.back();
  const bool to_folder =
      !is_standard(target) && (names > 1 || is_pattern(directory, line.operands[1]) ||
                               path_kind(target) == PathKind::directory);
  if (!to_folder && entries.size() > 1) {
    return fail(streams, message_text(line.operands[1]) + " names " +
                             std::to_string(entries.size()) + " files of " +
                             quoted_path(image.path) + ": give a folder to get them into");
  }
  // Every file is read before one is written.
  std::vector<std::vector<std::uint8_t>> contents;
  std::vector<std::string> files;
  for (const DirectoryEntry* entry : entries) {
    FileInfo info;
    if (!read_entry(image, *entry, info, streams)) return status_error;
    std::vector<std::uint8_t> bytes = info.bytes;
    if (line.memory) {
      if (!has_memory_range(info)) {
        return fail(streams, quoted_path(image.path) + ": " + name_text(entry->name) + " is " +
                                 kind_name(info.kind) + ", with no start and end address");
      }
      bytes = memory_bytes(info);
    }
    const std::string file = host_name(entry->name) + kind_extension(info.kind);
    if (to_folder && std::find(files.begin(), files.end(), file) != files.end()) {
      return fail(streams, quoted_path(image.path) + ": two of the files would be " + file);
    }
    files.push_back(file);
    contents.push_back(std::move(bytes));
    if (line.memory) {
      std::fprintf(streams.err, "%s: %s, %s-%s (%zu bytes)\n", name_text(entry->name).c_str(),
                   kind_name(info.kind), hex4(info.start).c_str(), hex4(info.end - 1u).c_str(),
                   contents.back().size());
    }
  }
  if (!to_folder) {
    if (!output_allowed(line, target, image.path, streams)) return status_error;
    return write_output(target, contents[0], streams) ? status_ok : status_error;
  }
  std::error_code error;
  if (path_kind(target) == PathKind::missing) {
    std::filesystem::create_directory(std::filesystem::path(target), error);
    if (error)
      return fail(streams, "can't make the folder " + quoted_path(target) + ": " + error.message());
  } else if (path_kind(target) != PathKind::directory) {
    return fail(streams, quoted_path(target) + " is not a folder, and " +
                             std::to_string(entries.size()) + " files are got");
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!output_allowed(line, joined(target, files[i]), image.path, streams)) return status_error;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const NativeString path = joined(target, files[i]);
    if (!write_output(path, contents[i], streams)) return status_error;
    say(streams, "got " + name_text(entries[i]->name) + " as " + quoted_path(path));
  }
  return status_ok;
}

int run_put(const DiskCommandLine& line, const Streams& given) {
  const Streams streams = for_image(given, line.operands[0]);
  Changes changes;
  if (!load_image_to_change(line.operands[0], changes.image, streams)) return status_error;
  std::vector<NativeString> inputs(line.operands.begin() + 1,
                                   line.each ? line.operands.end() : line.operands.begin() + 2);
  std::vector<FileName> names;
  for (const NativeString& input : inputs) {
    FileName name;
    if (line.each) {
      if (is_standard(input)) return fail(streams, "--each: standard input has no name of its own");
      std::string reason;
      const std::string text = name_from_path(input);
      if (!parse_file_name(text, name, reason)) {
        return fail(streams, quoted_path(input) + " gives the name '" + text +
                                 "', which OS65D can't use: " + reason +
                                 " (put IMAGE FILE NAME names it)");
      }
      if (std::find(names.begin(), names.end(), name) != names.end()) {
        return fail(streams, quoted_path(input) + ": another of the files is named " +
                                 name_text(name) + " too");
      }
    } else if (!parse_new_name(line.operands[2], name, streams)) {
      return status_error;
    }
    names.push_back(name);
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    FilePayload payload;
    if (!payload_of(line, changes.image, inputs[i], payload, changes.warnings, streams) ||
        !put_payload(changes, names[i], payload, quoted_path(inputs[i]), "put", line.dry_run,
                     line.system, streams)) {
      return status_error;
    }
  }
  return finish(changes, line.dry_run, streams);
}

int run_rm(const DiskCommandLine& line, const Streams& given) {
  const Streams streams = for_image(given, line.operands[0]);
  Changes changes;
  if (!load_image_to_change(line.operands[0], changes.image, streams)) return status_error;
  const Directory directory = read_directory(changes.image.disk);
  std::vector<const DirectoryEntry*> entries;
  if (!select_named(changes.image, directory, {line.operands.data() + 1, line.operands.size() - 1},
                    entries, streams)) {
    return status_error;
  }
  for (const DirectoryEntry* entry : entries) {
    changes.lines.push_back("remove " + name_text(entry->name) + " (" +
                            tracks_text(entry->first, entry->last) + ") from " +
                            quoted_path(changes.image.path));
    remove_entry(changes.image.disk, entry->slot);
  }
  // "would remove", or "removed".
  if (!line.dry_run) {
    for (std::string& text : changes.lines) text.replace(0, 6, "removed");
  }
  return finish(changes, line.dry_run, streams);
}

int run_rename(const DiskCommandLine& line, const Streams& given) {
  const Streams streams = for_image(given, line.operands[0]);
  Changes changes;
  if (!load_image_to_change(line.operands[0], changes.image, streams)) return status_error;
  const Directory directory = read_directory(changes.image.disk);
  std::vector<const DirectoryEntry*> entries;
  if (!select_named(changes.image, directory, {&line.operands[1], 1}, entries, streams)) {
    return status_error;
  }
  if (entries.size() > 1) {
    return fail(streams, message_text(line.operands[1]) + " names " +
                             std::to_string(entries.size()) + " files: rename renames one");
  }
  const DirectoryEntry* entry = entries[0];
  FileName name;
  if (!parse_new_name(line.operands[2], name, streams)) return status_error;
  const int taken = find_file(directory, name);
  if (taken >= 0 && taken != entry->slot) {
    return fail(streams, quoted_path(changes.image.path) + " has a file named " + name_text(name) +
                             " already");
  }
  changes.lines.push_back(std::string(line.dry_run ? "rename " : "renamed ") +
                          name_text(entry->name) + " to " + name_text(name) + " on " +
                          quoted_path(changes.image.path));
  rename_entry(changes.image.disk, entry->slot, name);
  return finish(changes, line.dry_run, streams);
}

int run_copy(const DiskCommandLine& line, const Streams& given) {
  const std::size_t operands = line.operands.size();
  // copy SRC NAME DST NEWNAME when the fourth operand is no disk image; else every operand
  // between SRC and the last names files.
  LoadedImage source;
  const bool renamed = operands == 4 && !holds_disk_image(line.operands[3]);
  const NativeString& destination_path = renamed ? line.operands[2] : line.operands.back();
  if (is_standard(line.operands[0]) && is_standard(destination_path)) {
    return fail(given, "standard input can be SRC or DST, not both");
  }
  const Streams streams = for_image(given, destination_path);
  if (!load_image(line.operands[0], source, streams)) return status_error;
  const Directory directory = read_directory(source.disk);
  const std::size_t names = renamed ? 1 : operands - 2;
  std::vector<const DirectoryEntry*> entries;
  if (!select_named(source, directory, {line.operands.data() + 1, names}, entries, streams)) {
    return status_error;
  }
  FileName new_name{};
  if (renamed) {
    if (entries.size() > 1) {
      return fail(streams, message_text(line.operands[1]) + " names " +
                               std::to_string(entries.size()) + " files, and " +
                               quoted_path(line.operands[3]) +
                               " is not a disk image: copy SRC "
                               "NAME... DST copies several under their own names");
    }
    if (!parse_new_name(line.operands[3], new_name, streams)) return status_error;
  }
  // The destination is read anew, so that copying within one image works on its one copy.
  Changes changes;
  if (!load_image_to_change(destination_path, changes.image, streams,
                            "format it first: vellacor-disk format " +
                                message_text(destination_path) +
                                (source.disk.format == DiskFormat::five_inch ? " -5" : " -8"))) {
    return status_error;
  }
  const Os65dDisk original = changes.image.disk;
  for (const DirectoryEntry* entry : entries) {
    const FileName name = renamed ? new_name : entry->name;
    if (original.tracks == source.disk.tracks && name == entry->name &&
        find_file(read_directory(original), name) == entry->slot) {
      return fail(streams, "copying " + name_text(name) + " onto itself: give " +
                               quoted_path(changes.image.path) + " a new name for it");
    }
    FileInfo info;
    if (!read_entry(source, *entry, info, streams)) return status_error;
    const FilePayload payload = payload_from_file(info, entry->last - entry->first + 1,
                                                  source.disk.format, changes.image.disk.format);
    if (!put_payload(changes, name, payload,
                     name_text(entry->name) + " of " + quoted_path(source.path), "copy",
                     line.dry_run, line.system, streams)) {
      return status_error;
    }
  }
  return finish(changes, line.dry_run, streams);
}

int run_create(const DiskCommandLine& line, const Streams& given) {
  const Streams streams = for_image(given, line.operands[0]);
  Changes changes;
  if (!load_image_to_change(line.operands[0], changes.image, streams)) return status_error;
  FileName name;
  if (!parse_new_name(line.operands[1], name, streams)) return status_error;
  const std::string count = message_text(line.operands[2]);
  const int most = geometry_of(changes.image.disk.format).tracks - 2;
  int tracks = 0;
  if (!count.empty() && count.size() <= 2 &&
      count.find_first_not_of("0123456789") == std::string::npos) {
    tracks = std::stoi(count);
  }
  if (tracks < 1 || tracks > most) {
    return fail(streams, "'" + count + "' is not a number of tracks for " +
                             quoted_path(changes.image.path) + " (1 to " + std::to_string(most) +
                             ")");
  }
  if (find_file(read_directory(changes.image.disk), name) >= 0) {
    return fail(streams, quoted_path(changes.image.path) + " has a file named " + name_text(name) +
                             " already");
  }
  // As CREATE makes it: each track a sector of nulls.
  const std::vector<std::uint8_t> zeros(
      static_cast<std::size_t>(tracks) * track_data_size(changes.image.disk.format), 0);
  if (!put_payload(changes, name, data_payload(zeros, changes.image.disk.format), "an empty file",
                   "create", line.dry_run, false, streams)) {
    return status_error;
  }
  return finish(changes, line.dry_run, streams);
}

int run_label(const DiskCommandLine& line, const Streams& given) {
  const Streams streams = for_image(given, line.operands[0]);
  Changes changes;
  if (!load_image_to_change(line.operands[0], changes.image, streams)) return status_error;
  const std::string text = message_text(line.operands[1]);
  std::string reason;
  if (!set_label(changes.image.disk, text, reason)) {
    return fail(streams, quoted_path(changes.image.path) + ": can't label it: " + reason);
  }
  if (text.empty()) {
    changes.lines.push_back(std::string(line.dry_run ? "remove" : "removed") + " the label of " +
                            quoted_path(changes.image.path));
  } else {
    changes.lines.push_back(std::string(line.dry_run ? "label " : "labelled ") +
                            quoted_path(changes.image.path) + " \"" + text + "\"");
  }
  return finish(changes, line.dry_run, streams);
}
