// vellacor-disk's commands on bytes (disk/ops.h): each works on an image in memory and says what
// it did, or why it could not.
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

std::string tracks_text(int first, int last) {
  return first == last ? "track " + std::to_string(first)
                       : "tracks " + std::to_string(first) + "-" + std::to_string(last);
}

DiskOutcome failed(const std::string& error) {
  DiskOutcome outcome;
  outcome.ok = false;
  outcome.error = error;
  return outcome;
}

// A file's kind, size and range as dir --long shows them.
struct EntryView {
  bool readable = false;  // the entry names a run of the disk's tracks
  FileInfo info;
  std::string kind;
};

EntryView view_of(const Os65dDisk& disk, const DirectoryEntry& entry) {
  EntryView view;
  view.readable =
      entry.bcd && entry.first <= entry.last && entry.last < geometry_of(disk.format).tracks;
  if (view.readable) view.info = read_file(disk, entry);
  view.kind = !view.readable             ? "bad entry"
              : !view.info.fault.empty() ? "unreadable"
                                         : kind_name(view.info.kind);
  return view;
}

bool read_entry(const DiskImage& image, const DirectoryEntry& entry, FileInfo& info,
                std::string& error) {
  info = read_file(image.disk, entry);
  if (!info.fault.empty()) {
    error = quoted(image.name) + ": " + name_text(entry.name) + " can't be read: " + info.fault;
    return false;
  }
  return true;
}

bool choose_keywords(const DiskImage& image, KeywordSource keywords, KeywordTable& table,
                     bool& defaulted) {
  defaulted = false;
  if (keywords.load != nullptr) return keywords.load(keywords.context, table, defaulted);
  if (keywords_on_disk(image.disk, table)) return true;
  table = builtin_keywords();
  defaulted = true;
  return true;
}

bool ends_with(const std::string& text, const char* extension) {
  const std::string end = extension;
  if (text.size() < end.size()) return false;
  std::string tail = text.substr(text.size() - end.size());
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == end;
}

}  // namespace

bool disk_from_file_bytes(std::span<const std::uint8_t> bytes, Os65dDisk& disk, bool& hfe,
                          std::string& reason) {
  hfe = false;
  if (is_hfe_file(bytes)) {
    std::vector<std::uint8_t> raw;
    DiskMedium medium;
    if (!disk_from_hfe(bytes, raw, medium, reason)) {
      reason = "is a damaged HFE file: " + reason;
      return false;
    }
    hfe = true;
    if (disk_from_raw(raw, disk)) return true;
    reason = "is an HFE file of no OS65D disk's size";
    return false;
  }
  if (!disk_from_raw(bytes, disk)) {
    reason = "is not a disk image: " + std::to_string(bytes.size()) +
             " bytes (a 5.25-inch image has 92160, an 8-inch one 295680, or an HFE file)";
    return false;
  }
  return true;
}

bool disk_image_from_file(const std::string& name, std::span<const std::uint8_t> bytes,
                          DiskImage& image, std::string& error) {
  image.name = name;
  if (bytes.size() > disk_file_largest) {
    error = quoted(name) + " is larger than 4 MiB";
    return false;
  }
  std::string reason;
  if (disk_from_file_bytes(bytes, image.disk, image.hfe, reason)) return true;
  error = quoted(name) + " " + reason;
  return false;
}

std::vector<std::uint8_t> disk_file_bytes(const Os65dDisk& disk, bool hfe) {
  if (!hfe) return disk.tracks;
  std::vector<std::uint8_t> bytes(hfe_size(disk.format));
  write_hfe(disk.tracks, disk.format, bytes);
  return bytes;
}

std::vector<std::uint8_t> disk_image_file(const DiskImage& image) {
  return disk_file_bytes(image.disk, image.hfe);
}

bool disk_select(const DiskImage& image, const Directory& directory,
                 const std::vector<std::string>& names, std::vector<const DirectoryEntry*>& entries,
                 std::string& error) {
  entries.clear();
  if (!directory.found) {
    error = quoted(image.name) + " has no directory on track " +
            std::to_string(geometry_of(image.disk.format).directory_track);
    return false;
  }
  const int tracks = geometry_of(image.disk.format).tracks;
  for (const std::string& given : names) {
    std::vector<int> slots;
    std::string reason;
    if (!select_files(directory, given, slots, reason)) {
      error = quoted(image.name) + " has " + reason;
      return false;
    }
    for (int slot : slots) {
      const DirectoryEntry* entry = file_in_slot(directory, slot);
      if (std::find(entries.begin(), entries.end(), entry) != entries.end()) continue;
      if (!entry->bcd || entry->first > entry->last || entry->last >= tracks) {
        error = quoted(image.name) + ": the entry of " + name_text(entry->name) +
                " names no run of the disk's tracks";
        return false;
      }
      entries.push_back(entry);
    }
  }
  return true;
}

std::string disk_new_name_fault(const std::string& name) {
  FileName file;
  std::string reason;
  if (parse_file_name(name, file, reason)) return {};
  return "'" + name + "' is not a name OS65D can use: " + reason;
}

bool disk_load_address(const std::string& text, int& address, std::string& error) {
  std::string digits = text;
  if (digits.rfind("$", 0) == 0) {
    digits.erase(0, 1);
  } else if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) {
    digits.erase(0, 2);
  }
  bool ok = !digits.empty() && digits.size() <= 4;
  int value = 0;
  for (char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) ok = false;
    value = value * 16 + std::max(digit, 0);
  }
  if (!ok) {
    error = "--load: '" + text +
            "' is not an address (1 to 4 hexadecimal digits, such as 0200 or $0200)";
    return false;
  }
  address = value;
  return true;
}

DiskOutcome disk_dir(const DiskImage& image, bool long_listing) {
  const Directory directory = read_directory(image.disk);
  const int directory_track = geometry_of(image.disk.format).directory_track;
  DiskOutcome outcome;
  std::string& text = outcome.text;
  if (directory.vellacor && directory.program_last >= 0) {
    text += "PROGRAM: Vellacor's loader and program on tracks 0-" +
            std::to_string(directory.program_last) + "\n";
  }
  if (!directory.found) {
    if (directory.program_last >= directory_track) {
      text += "no directory: the program fills track " + std::to_string(directory_track) + "\n";
    } else {
      outcome.ok = false;
      outcome.error =
          quoted(image.name) + " has no directory on track " + std::to_string(directory_track);
      return outcome;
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
        const EntryView view = view_of(image.disk, entry);
        const bool read = view.readable && view.info.fault.empty();
        char columns[80];
        std::snprintf(columns, sizeof columns, "%-22s %6ld", view.kind.c_str(),
                      read ? view.info.size : 0L);
        row += columns;
        if (read && view.info.has_range) {
          row += "  " + hex4(view.info.start) + "-" + hex4(view.info.end - 1u);
        }
      }
      while (!row.empty() && row.back() == ' ') row.pop_back();
      text += row + "\n";
    }
    text += "\n " + std::to_string(directory.free_entries) + " ENTRIES FREE OUT OF 64\n";
  }
  text += "FREE TRACKS: " + track_runs_text(free_tracks(image.disk, directory, -1)) + "\n";
  if (directory.found) {
    const std::vector<bool> holding = free_tracks_holding_data(image.disk, directory);
    if (std::find(holding.begin(), holding.end(), true) != holding.end()) {
      text += "FREE IN THE DIRECTORY, HOLDS DATA: " + track_runs_text(holding) + "\n";
    }
  }
  return outcome;
}

DiskOutcome disk_list(const DiskImage& image, const std::string& name, KeywordSource keywords) {
  const Directory directory = read_directory(image.disk);
  std::vector<const DirectoryEntry*> entries;
  std::string error;
  if (!disk_select(image, directory, {name}, entries, error)) return failed(error);
  if (entries.size() > 1) {
    return failed(name + " names " + std::to_string(entries.size()) + " files of " +
                  quoted(image.name) + ": list shows one");
  }
  const DirectoryEntry& entry = *entries[0];
  FileInfo info;
  if (!read_entry(image, entry, info, error)) return failed(error);
  std::string text, reason;
  bool listed = false;
  if (info.kind == FileKind::basic) {
    KeywordTable table;
    bool defaulted = false;
    if (!choose_keywords(image, keywords, table, defaulted)) return failed({});
    listed = list_basic(info, table, text, reason);
  } else if (info.kind == FileKind::assembler) {
    listed = list_assembler(info, text, reason);
  } else if (info.kind == FileKind::data) {
    listed = list_text(info, text, reason);
  } else {
    reason = std::string("it is ") + kind_name(info.kind) + ", not text: get gives its bytes";
  }
  if (!listed) {
    return failed(quoted(image.name) + ": can't list " + name_text(entry.name) + ": " + reason);
  }
  DiskOutcome outcome;
  outcome.bytes.assign(text.begin(), text.end());
  return outcome;
}

DiskOutcome disk_get(const DiskImage& image, const std::string& name, bool memory) {
  const Directory directory = read_directory(image.disk);
  std::vector<const DirectoryEntry*> entries;
  std::string error;
  if (!disk_select(image, directory, {name}, entries, error)) return failed(error);
  if (entries.size() > 1) {
    return failed(name + " names " + std::to_string(entries.size()) + " files of " +
                  quoted(image.name) + ": give a folder to get them into");
  }
  const DirectoryEntry& entry = *entries[0];
  FileInfo info;
  if (!read_entry(image, entry, info, error)) return failed(error);
  DiskOutcome outcome;
  outcome.bytes = info.bytes;
  if (memory) {
    const bool ranged =
        info.has_range && (info.kind == FileKind::basic || info.kind == FileKind::assembler ||
                           info.kind == FileKind::machine_code);
    if (!ranged) {
      return failed(quoted(image.name) + ": " + name_text(entry.name) + " is " +
                    kind_name(info.kind) + ", with no start and end address");
    }
    outcome.bytes = memory_bytes(info);
    char range[160];
    std::snprintf(range, sizeof range, "%s: %s, %s-%s (%zu bytes)\n", name_text(entry.name).c_str(),
                  kind_name(info.kind), hex4(info.start).c_str(), hex4(info.end - 1u).c_str(),
                  outcome.bytes.size());
    outcome.note = range;
  }
  return outcome;
}

bool disk_payload(const DiskImage& image, const std::string& file_name,
                  std::span<const std::uint8_t> bytes, PutMode mode, int load_address,
                  KeywordSource keywords, FilePayload& payload, std::vector<std::string>& warnings,
                  std::string& error) {
  if (mode == PutMode::by_name) {
    mode = ends_with(file_name, ".bas")   ? PutMode::basic
           : ends_with(file_name, ".asm") ? PutMode::assembler
                                          : PutMode::bytes;
  }
  const DiskFormat format = image.disk.format;
  const std::string input = quoted(file_name);
  std::string reason;
  switch (mode) {
    case PutMode::basic: {
      KeywordTable table;
      bool defaulted = false;
      if (!choose_keywords(image, keywords, table, defaulted)) {
        error.clear();
        return false;
      }
      TokenizedProgram program;
      if (!tokenize_program(std::string(bytes.begin(), bytes.end()), table, program, reason) ||
          !basic_payload(program.lines, program.numbers, format, payload, reason)) {
        error = input + ": " + reason;
        return false;
      }
      const std::string no_basic =
          quoted(image.name) +
          " holds no BASIC of its own: tokenized with the keywords of OS65D 3.1, 3.2 and 3.3 "
          "(--os 3.3.8 for 3.3.8's)";
      if (defaulted && std::find(warnings.begin(), warnings.end(), no_basic) == warnings.end()) {
        warnings.push_back(no_basic);
      }
      for (const std::string& warning : program.warnings)
        warnings.push_back(input + ": " + warning);
      return true;
    }
    case PutMode::assembler:
      if (!assembler_payload(std::string(bytes.begin(), bytes.end()), format, payload, reason)) {
        error = input + ": " + reason;
        return false;
      }
      return true;
    case PutMode::load:
      if (!machine_code_payload(bytes, load_address, format, payload, reason)) {
        error = input + ": " + reason;
        return false;
      }
      return true;
    case PutMode::bytes:
    case PutMode::by_name: break;
  }
  if (bytes.empty()) {
    error = input + " is empty";
    return false;
  }
  payload = data_payload(bytes, format);
  return true;
}

bool disk_put_payload(DiskImage& image, const FileName& name, const FilePayload& payload,
                      const std::string& what, const std::string& verb, bool dry_run,
                      DiskOutcome& outcome) {
  const Directory directory = read_directory(image.disk);
  if (!directory.found) {
    outcome.ok = false;
    outcome.error = quoted(image.name) + " has no directory on track " +
                    std::to_string(geometry_of(image.disk.format).directory_track);
    return false;
  }
  PutPlan plan;
  std::string reason;
  if (!plan_put(image.disk, directory, name, payload.tracks, plan, reason)) {
    outcome.ok = false;
    outcome.error = quoted(image.name) + ": can't " + verb + " " + name_text(name) + ": " + reason;
    return false;
  }
  const std::string how = plan.new_entry ? ", a new entry"
                          : plan.moved   ? ", moved from its old tracks, which were too few"
                                         : ", into the file of that name";
  const std::string done = dry_run || verb == "put" ? verb : verb == "copy" ? "copied" : "created";
  outcome.lines.push_back((dry_run ? "would " : "") + done + " " + what + " as " + name_text(name) +
                          " (" + kind_name(payload.kind) + ", " + std::to_string(payload.tracks) +
                          " track" + (payload.tracks == 1 ? "" : "s") + ") on " +
                          tracks_text(plan.first, plan.last) + " of " + quoted(image.name) + how);
  if (!plan.overwrites.empty()) {
    std::vector<bool> over(static_cast<std::size_t>(geometry_of(image.disk.format).tracks));
    for (int t : plan.overwrites) over[static_cast<std::size_t>(t)] = true;
    const bool one = plan.overwrites.size() == 1;
    outcome.warnings.push_back(
        name_text(name) + " goes on " + (one ? "track " : "tracks ") + track_runs_text(over) +
        " of " + quoted(image.name) + ", free in the directory but holding data (a deleted or " +
        "unlisted file's), which it writes over: no blank free tracks are left for it");
  }
  apply_put(image.disk, name, payload, plan);
  outcome.changed = !dry_run;
  return true;
}

DiskOutcome disk_put(DiskImage& image, const std::string& file_name,
                     std::span<const std::uint8_t> bytes, const std::string& name, PutMode mode,
                     int load_address, KeywordSource keywords, bool dry_run) {
  FileName file;
  std::string reason;
  if (!parse_file_name(name, file, reason)) return failed(disk_new_name_fault(name));
  DiskOutcome outcome;
  FilePayload payload;
  if (!disk_payload(image, file_name, bytes, mode, load_address, keywords, payload,
                    outcome.warnings, outcome.error)) {
    outcome.ok = false;
    outcome.warnings.clear();
    return outcome;
  }
  if (!disk_put_payload(image, file, payload, quoted(file_name), "put", dry_run, outcome)) {
    outcome.warnings.clear();
  }
  return outcome;
}

DiskOutcome disk_remove(DiskImage& image, const std::vector<std::string>& names, bool dry_run) {
  const Directory directory = read_directory(image.disk);
  std::vector<const DirectoryEntry*> entries;
  std::string error;
  if (!disk_select(image, directory, names, entries, error)) return failed(error);
  DiskOutcome outcome;
  for (const DirectoryEntry* entry : entries) {
    outcome.lines.push_back(std::string(dry_run ? "would remove " : "removed ") +
                            name_text(entry->name) + " (" + tracks_text(entry->first, entry->last) +
                            ") from " + quoted(image.name));
    remove_entry(image.disk, entry->slot);
  }
  outcome.changed = !dry_run;
  return outcome;
}

DiskOutcome disk_rename(DiskImage& image, const std::string& name, const std::string& new_name,
                        bool dry_run) {
  const Directory directory = read_directory(image.disk);
  std::vector<const DirectoryEntry*> entries;
  std::string error;
  if (!disk_select(image, directory, {name}, entries, error)) return failed(error);
  if (entries.size() > 1) {
    return failed(name + " names " + std::to_string(entries.size()) + " files: rename renames one");
  }
  const DirectoryEntry* entry = entries[0];
  FileName renamed;
  std::string reason;
  if (!parse_file_name(new_name, renamed, reason)) return failed(disk_new_name_fault(new_name));
  const int taken = find_file(directory, renamed);
  if (taken >= 0 && taken != entry->slot) {
    return failed(quoted(image.name) + " has a file named " + name_text(renamed) + " already");
  }
  DiskOutcome outcome;
  outcome.lines.push_back(std::string(dry_run ? "would rename " : "renamed ") +
                          name_text(entry->name) + " to " + name_text(renamed) + " on " +
                          quoted(image.name));
  rename_entry(image.disk, entry->slot, renamed);
  outcome.changed = !dry_run;
  return outcome;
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
  outcome.lines.push_back((dry_run ? "would format " : "formatted ") + text);
  outcome.changed = !dry_run;
  return outcome;
}
