// vellacor-disk's commands on bytes (disk/ops.h): each works on an image in memory and says
// what it did, or why it could not.
#include "disk/ops.h"

#include <algorithm>
#include <cstdio>

#include "check/inspect/inspect.h"

namespace {

std::string quoted(const std::string& name) {
  return "'" + name + "'";
}

std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "$%04X", value & 0xFFFF);
  return text;
}

DiskOutcome failed(const std::string& error, std::string out = {}) {
  DiskOutcome outcome;
  outcome.ok = false;
  outcome.error = error;
  outcome.out = std::move(out);
  return outcome;
}

std::string tracks_text(int first, int last) {
  return first == last ? "track " + std::to_string(first)
                       : "tracks " + std::to_string(first) + "-" + std::to_string(last);
}

std::string no_directory(const DiskImage& image) {
  return quoted(image.name) + " has no directory on track " +
         std::to_string(geometry_of(image.disk.format).directory_track);
}

// The entry of the file named `given`, which points into `directory`; else the error.
bool find_named(const DiskImage& image, const Directory& directory, const std::string& given,
                const DirectoryEntry*& entry, std::string& error) {
  FileName name;
  std::string reason;
  if (!parse_file_name(given, name, reason)) {
    error = "'" + given + "' is not a name OS65D uses: " + reason;
    return false;
  }
  if (!directory.found) {
    error = no_directory(image);
    return false;
  }
  const int slot = find_file(directory, name);
  for (const DirectoryEntry& candidate : directory.files) {
    if (candidate.slot == slot) entry = &candidate;
  }
  if (slot < 0) {
    error = quoted(image.name) + " has no file named " + name_text(name);
    return false;
  }
  if (!entry->bcd || entry->first > entry->last ||
      entry->last >= geometry_of(image.disk.format).tracks) {
    error = quoted(image.name) + ": the entry of " + name_text(entry->name) +
            " names no run of the disk's tracks";
    return false;
  }
  return true;
}

// Reads the file named `given`; `entry` points into `directory`.
bool read_named(const DiskImage& image, Directory& directory, const std::string& given,
                FileInfo& info, const DirectoryEntry*& entry, std::string& error) {
  directory = read_directory(image.disk);
  if (!find_named(image, directory, given, entry, error)) return false;
  info = read_file(image.disk, *entry);
  if (!info.fault.empty()) {
    error = quoted(image.name) + ": " + name_text(entry->name) + " can't be read: " + info.fault;
    return false;
  }
  return true;
}

bool keywords_for(const DiskImage& image, KeywordSource keywords, KeywordTable& table,
                  std::string& error) {
  if (keywords.load != nullptr) return keywords.load(keywords.context, table, error);
  if (!keywords_on_disk(image.disk, table)) table = builtin_keywords();
  return true;
}

bool parse_new_name(const std::string& given, FileName& name, std::string& error) {
  std::string reason;
  if (!parse_file_name(given, name, reason)) {
    error = "'" + given + "' is not a name OS65D can use: " + reason;
    return false;
  }
  return true;
}

// Puts the payload under `name`, or says what it would do; the disk is changed only when it is
// not a dry run.
DiskOutcome put_payload(DiskImage& image, const FileName& name, const FilePayload& payload,
                        const std::string& what, const std::string& verb, bool dry_run) {
  const Directory directory = read_directory(image.disk);
  if (!directory.found) return failed(no_directory(image));
  PutPlan plan;
  std::string reason;
  if (!plan_put(image.disk, directory, name, payload.tracks, plan, reason)) {
    return failed(quoted(image.name) + ": can't put " + name_text(name) + ": " + reason);
  }
  const std::string where = tracks_text(plan.first, plan.last);
  const std::string how = plan.new_entry ? ", a new entry"
                          : plan.moved   ? ", moved from its old tracks, which were too few"
                                         : ", into the file of that name";
  const std::string text = what + " as " + name_text(name) + " (" + kind_name(payload.kind) + ", " +
                           std::to_string(payload.tracks) + " track" +
                           (payload.tracks == 1 ? "" : "s") + ") on " + where + " of " +
                           quoted(image.name) + how;
  DiskOutcome outcome;
  if (dry_run) {
    outcome.out = "would " + verb + " " + text + "\n";
    return outcome;
  }
  apply_put(image.disk, name, payload, plan);
  outcome.changed = true;
  outcome.out = (verb == "put" ? "put" : "copied") + (" " + text) + "\n";
  return outcome;
}

}  // namespace

bool disk_image_from_file(const std::string& name, std::span<const std::uint8_t> bytes,
                          DiskImage& image, std::string& error) {
  image.name = name;
  if (is_hfe_file(bytes)) {
    std::vector<std::uint8_t> raw;
    DiskMedium medium;
    std::string reason;
    if (!disk_from_hfe(bytes, raw, medium, reason)) {
      error = quoted(name) + " is a damaged HFE file: " + reason;
      return false;
    }
    image.hfe = true;
    return disk_from_raw(raw, image.disk);
  }
  if (!disk_from_raw(bytes, image.disk)) {
    error = quoted(name) + " is not a disk image: " +
            (bytes.size() > disk_file_largest ? std::string("more than 4 MiB")
                                              : std::to_string(bytes.size()) + " bytes") +
            " (a 5.25-inch image has 92160, an 8-inch one 295680, or an HFE file)";
    return false;
  }
  return true;
}

std::vector<std::uint8_t> disk_image_file(const DiskImage& image) {
  if (!image.hfe) return image.disk.tracks;
  std::vector<std::uint8_t> hfe(hfe_size(image.disk.format));
  write_hfe(image.disk.tracks, image.disk.format, hfe);
  return hfe;
}

bool parse_disk_address(const std::string& text, int& address) {
  std::string digits = text;
  if (digits.rfind("$", 0) == 0) {
    digits.erase(0, 1);
  } else if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) {
    digits.erase(0, 2);
  }
  if (digits.empty() || digits.size() > 4) return false;
  address = 0;
  for (char c : digits) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    if (value < 0) return false;
    address = address * 16 + value;
  }
  return true;
}

bool names_basic_file(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".bas";
}

DiskOutcome disk_dir(const DiskImage& image, bool long_listing) {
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
      return failed(no_directory(image), text);
    }
  } else {
    if (directory.label_lines > 0) text += "LABEL: " + directory.label + "\n";
    text += long_listing ? "FILE NAME    TRACK RANGE  KIND                    SIZE  LOAD\n"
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
      if (long_listing) {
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
        if (readable && info.fault.empty() && info.has_range) {
          row += "  " + hex4(info.start) + "-" + hex4(info.end - 1u);
        }
      }
      while (!row.empty() && row.back() == ' ') row.pop_back();
      text += row + "\n";
    }
    text += "\n " + std::to_string(directory.free_entries) + " ENTRIES FREE OUT OF 64\n";
  }
  text += "FREE TRACKS: " + track_runs_text(free_tracks(image.disk, directory, -1)) + "\n";
  DiskOutcome outcome;
  outcome.out = std::move(text);
  return outcome;
}

DiskOutcome disk_list(const DiskImage& image, const std::string& name, KeywordSource keywords) {
  FileInfo info;
  Directory directory;
  const DirectoryEntry* entry = nullptr;
  std::string error;
  if (!read_named(image, directory, name, info, entry, error)) return failed(error);
  KeywordTable table;
  if (!keywords_for(image, keywords, table, error)) return failed(error);
  std::string text, reason;
  if (!list_basic(info, table, text, reason)) {
    return failed(quoted(image.name) + ": can't list " + name_text(entry->name) + ": " + reason);
  }
  DiskOutcome outcome;
  outcome.bytes.assign(text.begin(), text.end());
  return outcome;
}

DiskOutcome disk_get(const DiskImage& image, const std::string& name, bool memory) {
  FileInfo info;
  Directory directory;
  const DirectoryEntry* entry = nullptr;
  std::string error;
  if (!read_named(image, directory, name, info, entry, error)) return failed(error);
  DiskOutcome outcome;
  outcome.bytes = info.bytes;
  if (memory) {
    const bool ranged =
        info.has_range && (info.kind == FileKind::basic || info.kind == FileKind::assembler ||
                           info.kind == FileKind::machine_code);
    if (!ranged) {
      return failed(quoted(image.name) + ": " + name_text(entry->name) + " is " +
                    kind_name(info.kind) + ", with no start and end address");
    }
    outcome.bytes = memory_bytes(info);
    char range[128];
    std::snprintf(range, sizeof range, "%s: %s, %s-%s (%zu bytes)\n",
                  name_text(entry->name).c_str(), kind_name(info.kind), hex4(info.start).c_str(),
                  hex4(info.end - 1u).c_str(), outcome.bytes.size());
    outcome.note = range;
  }
  return outcome;
}

std::string disk_new_name_fault(const std::string& name) {
  FileName file;
  std::string error;
  return parse_new_name(name, file, error) ? std::string() : error;
}

std::string disk_input_fault(const std::string& file_name, std::size_t size) {
  return size > disk_file_largest ? quoted(file_name) + " is larger than 4 MiB" : std::string();
}

DiskOutcome disk_put(DiskImage& image, const std::string& file_name,
                     std::span<const std::uint8_t> bytes, const std::string& name, PutMode mode,
                     int load_address, KeywordSource keywords, bool dry_run) {
  FileName file;
  std::string error, reason;
  if (!parse_new_name(name, file, error)) return failed(error);
  const std::string input = quoted(file_name);
  error = disk_input_fault(file_name, bytes.size());
  if (!error.empty()) return failed(error);
  if (mode == PutMode::by_name)
    mode = names_basic_file(file_name) ? PutMode::basic : PutMode::bytes;
  FilePayload payload;
  const DiskFormat format = image.disk.format;
  if (mode == PutMode::basic) {
    KeywordTable table;
    if (!keywords_for(image, keywords, table, error)) return failed(error);
    TokenizedProgram program;
    if (!tokenize_program(std::string(bytes.begin(), bytes.end()), table, program, reason) ||
        !basic_payload(program.lines, program.numbers, format, payload, reason)) {
      return failed(input + ": " + reason);
    }
  } else if (mode == PutMode::load) {
    if (!machine_code_payload(bytes, load_address, format, payload, reason)) {
      return failed(input + ": " + reason);
    }
  } else {
    if (bytes.empty()) return failed(input + " is empty");
    payload = data_payload(bytes, format);
  }
  return put_payload(image, file, payload, input, "put", dry_run);
}

DiskOutcome disk_remove(DiskImage& image, const std::string& name, bool dry_run) {
  const Directory directory = read_directory(image.disk);
  const DirectoryEntry* entry = nullptr;
  std::string error;
  if (!find_named(image, directory, name, entry, error)) return failed(error);
  const std::string text = name_text(entry->name) + " (" + tracks_text(entry->first, entry->last) +
                           ") from " + quoted(image.name);
  DiskOutcome outcome;
  if (dry_run) {
    outcome.out = "would remove " + text + "\n";
    return outcome;
  }
  remove_entry(image.disk, entry->slot);
  outcome.changed = true;
  outcome.out = "removed " + text + "\n";
  return outcome;
}

DiskOutcome disk_rename(DiskImage& image, const std::string& name, const std::string& new_name,
                        bool dry_run) {
  const Directory directory = read_directory(image.disk);
  const DirectoryEntry* entry = nullptr;
  std::string error;
  if (!find_named(image, directory, name, entry, error)) return failed(error);
  FileName renamed;
  if (!parse_new_name(new_name, renamed, error)) return failed(error);
  const int taken = find_file(directory, renamed);
  if (taken >= 0 && taken != entry->slot) {
    return failed(quoted(image.name) + " has a file named " + name_text(renamed) + " already");
  }
  const std::string text =
      name_text(entry->name) + " to " + name_text(renamed) + " on " + quoted(image.name);
  DiskOutcome outcome;
  if (dry_run) {
    outcome.out = "would rename " + text + "\n";
    return outcome;
  }
  rename_entry(image.disk, entry->slot, renamed);
  outcome.changed = true;
  outcome.out = "renamed " + text + "\n";
  return outcome;
}

DiskOutcome disk_copy_from(const DiskImage& source, const std::string& name,
                           const std::string& new_name, CopiedFile& file) {
  Directory directory;
  const DirectoryEntry* entry = nullptr;
  std::string error;
  if (!read_named(source, directory, name, file.info, entry, error)) return failed(error);
  file.from = entry->name;
  file.slot = entry->slot;
  file.name = entry->name;
  if (!new_name.empty() && !parse_new_name(new_name, file.name, error)) return failed(error);
  file.what = name_text(entry->name) + " of " + quoted(source.name);
  file.source_tracks = source.disk.tracks;
  file.source_format = source.disk.format;
  return {};
}

DiskOutcome disk_copy_to(const CopiedFile& file, DiskImage& destination, bool dry_run) {
  if (destination.disk.tracks == file.source_tracks && file.name == file.from &&
      destination.disk.format == file.source_format) {
    if (find_file(read_directory(destination.disk), file.name) == file.slot) {
      return failed("copying " + name_text(file.name) + " onto itself: give " +
                    quoted(destination.name) + " a new name for it");
    }
  }
  const FilePayload payload = payload_from_file(file.info, destination.disk.format);
  return put_payload(destination, file.name, payload, file.what, "copy", dry_run);
}

DiskOutcome disk_format(DiskImage& image, int size, const std::string& label, bool dry_run) {
  const DiskFormat format = size == 8 ? DiskFormat::eight_inch : DiskFormat::five_inch;
  format_disk(image.disk, format, label);
  const DiskGeometry& geometry = geometry_of(format);
  const std::string text =
      quoted(image.name) + ": a blank " + (size == 8 ? "8-inch" : "5.25-inch") +
      " OS65D data disk" + (image.hfe ? " (HFE)" : "") + ", " + std::to_string(geometry.tracks) +
      " tracks, the directory on track " + std::to_string(geometry.directory_track) +
      (label.empty() ? "" : ", labelled \"" + label + "\"");
  DiskOutcome outcome;
  outcome.out = (dry_run ? "would format " : "formatted ") + text + "\n";
  outcome.changed = !dry_run;
  return outcome;
}

DiskOutcome disk_check(const DiskImage& image) {
  const std::vector<std::string> faults = check_disk(image.disk);
  DiskOutcome outcome;
  for (const std::string& fault : faults) outcome.out += image.name + ": " + fault + "\n";
  if (faults.empty()) {
    const Directory directory = read_directory(image.disk);
    outcome.out += image.name +
                   ": sound: " + std::to_string(geometry_of(image.disk.format).tracks) +
                   " tracks, " + std::to_string(directory.files.size()) + " file" +
                   (directory.files.size() == 1 ? "" : "s") + ", free tracks " +
                   track_runs_text(free_tracks(image.disk, directory, -1)) + "\n";
  } else {
    outcome.out += image.name + ": " + std::to_string(faults.size()) + " fault" +
                   (faults.size() == 1 ? "" : "s") + "\n";
  }
  outcome.ok = faults.empty();
  return outcome;
}
