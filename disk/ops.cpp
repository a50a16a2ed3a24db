// vellacor-disk's commands on bytes (disk/ops.h): each works on an image in memory and says what
// it did, or why it could not.
#include "disk/ops.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "check/inspect/inspect.h"
#include "check/text.h"

namespace {

// An empty error is allowed and means that the reason has been reported elsewhere, as when a
// keyword loader fails.
DiskOutcome failed(const std::string& error) {
  DiskOutcome outcome;
  outcome.ok = false;
  outcome.error = error;
  return outcome;
}

// Hands the message back in error instead of printing it, since the commands here have no streams.
bool read_entry(const DiskImage& image, const DirectoryEntry& entry, FileInfo& info,
                std::string& error) {
  info = read_file(image.disk, entry);
  if (!info.fault.empty()) {
    error =
        quoted_text(image.name) + ": " + name_text(entry.name) + " can't be read: " + info.fault;
    return false;
  }
  return true;
}

// A loader given by the caller decides alone, and its false is the one way to fail. Without one
// the disk's own table is used, or the built-in one with defaulted set so that the caller can
// warn.
bool choose_keywords(const DiskImage& image, KeywordSource keywords, KeywordTable& table,
                     bool& defaulted) {
  defaulted = false;
  if (keywords.load != nullptr) return keywords.load(keywords.context, table, defaulted);
  if (keywords_on_disk(image.disk, table)) return true;
  table = builtin_keywords();
  defaulted = true;
  return true;
}

// A BASIC text with its letters in capitals where BASIC reads keywords (put --upper): outside
// strings, with the rest of a line after REM and a DATA's values up to ':' kept as typed.
std::string upper_outside_strings(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    // The text is taken line by line, a line ending at either a carriage return or a line feed.
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    std::string converted;
    // The quote state starts afresh on each line, so a string left open does not reach into the
    // next one.
    bool in_string = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"') in_string = !in_string;
      if (!in_string && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      converted += c;
      // Inside a string neither word is looked for: a "rem" between quotes must not end the
      // conversion of the line.
      if (in_string) continue;
      // The converted text is compared, so "rem" is found in any case, and it need not stand as a
      // separate word. "a=1:rem hi" becomes "A=1:REM hi": the break leaves the rest of the line as
      // typed.
      if (converted.ends_with("REM")) {
        converted += line.substr(i + 1);
        break;
      }
      if (converted.ends_with("DATA")) {
        const std::size_t colon = line.find(':', i + 1);
        const std::size_t kept = colon == std::string_view::npos ? line.size() : colon;
        converted += line.substr(i + 1, kept - i - 1);
        // The loop's own step then lands on the colon, or past the end of the line. In "data
        // a,b:print x" the colon is at 8, so " a,b" is copied, i becomes 7 and the loop goes on at
        // 8, giving "DATA a,b:PRINT X".
        i = kept - 1;
      }
    }
    out += converted;
    // A carriage return with a line feed after it is one line end, and it is copied as found, so
    // the text keeps its line ends.
    std::size_t next = end;
    if (next < text.size() && text[next] == '\r') ++next;
    if (next < text.size() && text[next] == '\n') ++next;
    out += text.substr(end, next - end);
    at = next;
  }
  return out;
}

// Only the text's letters are lowered, so extension must be given in lower case: "GAME.BAS" ends
// with ".bas".
bool ends_with(const std::string& text, const char* extension) {
  const std::string end = extension;
  if (text.size() < end.size()) return false;
  std::string tail = text.substr(text.size() - end.size());
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == end;
}

}  // namespace

// One track reads "track 5" and a run "tracks 5-7".
std::string tracks_text(int first, int last) {
  return first == last ? "track " + std::to_string(first)
                       : "tracks " + std::to_string(first) + "-" + std::to_string(last);
}

EntryView entry_view(const Os65dDisk& disk, const DirectoryEntry& entry) {
  EntryView view;
  view.readable =
      entry.bcd && entry.first <= entry.last && entry.last < geometry_of(disk.format).tracks;
  if (view.readable) view.info = read_file(disk, entry);
  // The entry is judged before the fault, because info holds nothing from the disk when the entry
  // is bad.
  view.kind = !view.readable             ? "bad entry"
              : !view.info.fault.empty() ? "unreadable"
                                         : kind_name(view.info.kind);
  return view;
}

std::string controls_escaped(const std::string& given) {
  std::string text;
  for (const char c : given) {
    const auto byte = static_cast<unsigned char>(c);
    // A line feed in a name becomes \x0A and can't break a message in two. Bytes from $80 up are
    // kept, so UTF-8 names stay legible.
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

// Quotes inside the text are left as they are; the result is meant for messages, not for a shell
// to read back.
std::string quoted_text(const std::string& given) {
  std::string text = "'";
  text += controls_escaped(given);
  text += '\'';
  return text;
}

// An HFE file is told by its contents and anything else by its length alone. Only an HFE file can
// be write-protected, as a raw image has no place for the mark. On false, reason starts with a
// verb to follow the file's name, and the other results are not to be used.
bool disk_from_file_bytes(std::span<const std::uint8_t> bytes, Os65dDisk& disk, bool& hfe,
                          bool& write_protected, std::string& reason) {
  hfe = false;
  write_protected = false;
  if (is_hfe_file(bytes)) {
    std::vector<std::uint8_t> raw;
    DiskMedium medium;
    if (!disk_from_hfe(bytes, raw, medium, reason)) {
      reason = "is a damaged HFE file: " + reason;
      return false;
    }
    hfe = true;
    write_protected = medium.write_protected;
    // An HFE file can decode without damage and still not be the size of either disk, which gets a
    // reason of its own.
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

// The name is stored first and stays in image even when the bytes are refused. A file of exactly
// disk_file_largest bytes is still accepted.
bool disk_image_from_file(const std::string& name, std::span<const std::uint8_t> bytes,
                          DiskImage& image, std::string& error) {
  image.name = name;
  if (bytes.size() > disk_file_largest) {
    error = quoted_text(name) + " is larger than 4 MiB";
    return false;
  }
  std::string reason;
  if (disk_from_file_bytes(bytes, image.disk, image.hfe, image.write_protected, reason)) {
    return true;
  }
  error = quoted_text(name) + " " + reason;
  return false;
}

std::vector<std::uint8_t> disk_file_bytes(const Os65dDisk& disk, bool hfe) {
  if (!hfe) return disk.tracks;
  // write_hfe fills a buffer it is given, so the buffer gets its full size first. The raw form
  // needs no such step: the tracks in memory are the file.
  std::vector<std::uint8_t> bytes(hfe_size(disk.format));
  write_hfe(disk.tracks, disk.format, bytes);
  return bytes;
}

std::vector<std::uint8_t> disk_image_file(const DiskImage& image) {
  return disk_file_bytes(image.disk, image.hfe);
}

// The text can speak of the HFE header because disk_from_file_bytes sets the mark for HFE files
// alone.
std::string disk_write_protected_error(const std::string& name) {
  return quoted_text(name) +
         " is write-protected (its HFE header's write-allowed byte is 0): nothing was written";
}

// Gathers the entries that names select, in the order the names are given. They are pointers got
// from directory, so it must outlive them. One name that fails makes the whole call fail, perhaps
// with some entries already added, which the callers here then drop.
bool disk_select(const DiskImage& image, const Directory& directory,
                 const std::vector<std::string>& names, std::vector<const DirectoryEntry*>& entries,
                 std::string& error) {
  entries.clear();
  if (!directory.found) {
    error = quoted_text(image.name) + " has no directory on track " +
            std::to_string(geometry_of(image.disk.format).directory_track);
    return false;
  }
  const int tracks = geometry_of(image.disk.format).tracks;
  for (const std::string& given : names) {
    std::vector<int> slots;
    std::string reason;
    if (!select_files(directory, given, slots, reason)) {
      // The reason is worded to complete "has", so the image's name and this verb go in front of
      // it.
      error = quoted_text(image.name) + " has " + controls_escaped(reason);
      return false;
    }
    for (int slot : slots) {
      const DirectoryEntry* entry = file_in_slot(directory, slot);
      // Overlapping names, such as a pattern and a file it matches, select an entry once;
      // otherwise disk_remove would remove it and report it twice.
      if (std::find(entries.begin(), entries.end(), entry) != entries.end()) continue;
      // Entries that pass name a run of real tracks, which is what lets callers hand them to
      // read_file unchecked. Removing and renaming go through this test as well.
      if (!entry->bcd || entry->first > entry->last || entry->last >= tracks) {
        error = quoted_text(image.name) + ": the entry of " + name_text(entry->name) +
                " names no run of the disk's tracks";
        return false;
      }
      entries.push_back(entry);
    }
  }
  return true;
}

// Gives an empty text for a name that can be used, so it can be called as a test as well as for
// its message.
std::string disk_new_name_fault(const std::string& name) {
  FileName file;
  std::string reason;
  if (parse_file_name(name, file, reason)) return {};
  return quoted_text(name) + " is not a name OS65D can use: " + reason;
}

// Compares the number of words and not the words themselves. The measure is the table on the disk,
// or the built-in one if the disk has none.
bool disk_keywords_cover(const Os65dDisk& disk, const KeywordTable& table, const std::string& given,
                         std::string& error) {
  KeywordTable own;
  if (!keywords_on_disk(disk, own)) own = builtin_keywords();
  if (table.words.size() >= own.words.size()) return true;
  // The first word has token $80, so the last one has $7F plus the count: with 68 words that is
  // $7F + 68 = $C3.
  error = given + " holds " + std::to_string(table.words.size()) + " keyword" +
          (table.words.size() == 1 ? "" : "s") + ", fewer than the " +
          std::to_string(own.words.size()) + " of " + own.source + " (tokens $80 to $" +
          hex_address(0x7Fu + static_cast<unsigned>(own.words.size())).substr(3) +
          "): give one keyword a line for every token";
  return false;
}

// Reads the digits as hexadecimal with or without a "$" or "0x" in front, so "200" is 512 and not
// 200. address is set only on success.
bool disk_load_address(const std::string& text, int& address, std::string& error) {
  std::string digits = text;
  if (digits.rfind("$", 0) == 0) {
    digits.erase(0, 1);
  } else if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) {
    digits.erase(0, 2);
  }
  // The length is judged with the prefix gone, so "$" or "0x" alone is refused and the highest
  // address is $FFFF.
  bool ok = !digits.empty() && digits.size() <= 4;
  int value = 0;
  // For "$0200" the value goes 0, 2, 32, 512. A character that is no digit counts as 0 and clears
  // ok, so the value is not used.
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

// Builds the listing in outcome.text. When the directory is missing, that text may already hold
// the PROGRAM line, and the caller gets it together with the error.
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
    // A program that reaches the directory's track has taken its place, so the missing directory
    // is expected here and the listing goes on to the free tracks. Otherwise it is an error.
    if (directory.program_last >= directory_track) {
      text += "no directory: the program fills track " + std::to_string(directory_track) + "\n";
    } else {
      outcome.ok = false;
      outcome.error =
          quoted_text(image.name) + " has no directory on track " + std::to_string(directory_track);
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
      // Bytes that are not BCD can't be shown as a track number and are shown in hexadecimal. For
      // GAME on tracks 5-7, " 5 " fills columns 12 to 14, the padding brings "-" to column 16, and
      // " 7" follows it.
      row += entry.bcd ? number(entry.first) : " $" + hex_address(entry.first_byte).substr(3) + " ";
      row.resize(std::max<std::size_t>(row.size(), 16), ' ');
      row += "-";
      row += entry.bcd ? number(entry.last) : " $" + hex_address(entry.last_byte).substr(3) + " ";
      if (long_listing) {
        row.resize(std::max<std::size_t>(row.size(), 25), ' ');
        const EntryView view = entry_view(image.disk, entry);
        const bool read = view.readable && view.info.fault.empty();
        char columns[80];
        // The long listing's kind starts at column 25, under its heading. Files that can't be read
        // show 0 for their size, as in the JSON listing.
        std::snprintf(columns, sizeof columns, "%-22s %6ld", view.kind.c_str(),
                      read ? view.info.size : 0L);
        row += columns;
        // info.end is one past the last byte, so a file with start $0200 and end $0300 is shown as
        // loading to $02FF.
        if (read && has_memory_range(view.info)) {
          row += "  " + hex_address(view.info.start) + "-" + hex_address(view.info.end - 1u);
        }
      }
      while (!row.empty() && row.back() == ' ') row.pop_back();
      text += row + "\n";
    }
    text += "\n " + std::to_string(directory.free_entries) + " ENTRIES FREE OUT OF 64\n";
  }
  text += "FREE TRACKS: " + track_runs_text(free_tracks(image.disk, directory, -1)) + "\n";
  // Tracks can be called free only against a directory, so this is skipped without one, and the
  // line is left out when no such track holds data.
  if (directory.found) {
    const std::vector<bool> holding = free_tracks_holding_data(image.disk, directory);
    if (std::find(holding.begin(), holding.end(), true) != holding.end()) {
      text += "FREE IN THE DIRECTORY, HOLDS DATA: " + track_runs_text(holding) + "\n";
    }
  }
  return outcome;
}

// Gives the listing in outcome.bytes and prints nothing. The file's kind picks how it is turned
// into text; a kind without a text form is refused with a pointer to get.
DiskOutcome disk_list(const DiskImage& image, const std::string& name, KeywordSource keywords) {
  const Directory directory = read_directory(image.disk);
  std::vector<const DirectoryEntry*> entries;
  std::string error;
  if (!disk_select(image, directory, {name}, entries, error)) return failed(error);
  // A pattern is accepted as long as it selects a single file.
  if (entries.size() > 1) {
    return failed(name + " names " + std::to_string(entries.size()) + " files of " +
                  quoted_text(image.name) + ": list shows one");
  }
  const DirectoryEntry& entry = *entries[0];
  FileInfo info;
  if (!read_entry(image, entry, info, error)) return failed(error);
  std::string text, reason;
  bool listed = false;
  if (info.kind == FileKind::basic) {
    KeywordTable table;
    bool defaulted = false;
    // The loader has reported its own failure, so the error is left empty to keep it from being
    // printed a second time.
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
    return failed(quoted_text(image.name) + ": can't list " + name_text(entry.name) + ": " +
                  reason);
  }
  DiskOutcome outcome;
  outcome.bytes.assign(text.begin(), text.end());
  return outcome;
}

// Without memory the file's bytes are given as read_file found them; with it, just those for its
// memory range, plus a note of the addresses.
DiskOutcome disk_get(const DiskImage& image, const std::string& name, bool memory) {
  const Directory directory = read_directory(image.disk);
  std::vector<const DirectoryEntry*> entries;
  std::string error;
  if (!disk_select(image, directory, {name}, entries, error)) return failed(error);
  if (entries.size() > 1) {
    return failed(name + " names " + std::to_string(entries.size()) + " files of " +
                  quoted_text(image.name) + ": give a folder to get them into");
  }
  const DirectoryEntry& entry = *entries[0];
  FileInfo info;
  if (!read_entry(image, entry, info, error)) return failed(error);
  DiskOutcome outcome;
  outcome.bytes = info.bytes;
  if (memory) {
    // Must come before memory_bytes and the note, both of which need a start and an end address.
    if (!has_memory_range(info)) {
      return failed(quoted_text(image.name) + ": " + name_text(entry.name) + " is " +
                    kind_name(info.kind) + ", with no start and end address");
    }
    outcome.bytes = memory_bytes(info);
    char range[160];
    // The end is shown as the last byte, one below info.end. The text ends with its own line end,
    // because print_outcome writes a note as it stands.
    std::snprintf(range, sizeof range, "%s: %s, %s-%s (%zu bytes)\n", name_text(entry.name).c_str(),
                  kind_name(info.kind), hex_address(info.start).c_str(),
                  hex_address(info.end - 1u).c_str(), outcome.bytes.size());
    outcome.note = range;
  }
  return outcome;
}

// Turns a file's bytes into what is to be stored, without changing the image. Warnings are added
// to those already in the list, so one list can serve several files. false with an empty error
// means that the keyword loader has reported the reason.
bool disk_payload(const DiskImage& image, const std::string& file_name,
                  std::span<const std::uint8_t> bytes, const PutOptions& options,
                  KeywordSource keywords, FilePayload& payload, std::vector<std::string>& warnings,
                  std::string& error) {
  PutMode mode = options.mode;
  // The extension matters only when no mode was asked for: ".bas" is BASIC, ".asm" is assembler
  // source, and any other name is stored as plain bytes.
  if (mode == PutMode::by_name) {
    mode = ends_with(file_name, ".bas")   ? PutMode::basic
           : ends_with(file_name, ".asm") ? PutMode::assembler
                                          : PutMode::bytes;
  }
  const DiskFormat format = image.disk.format;
  const std::string input = quoted_text(file_name);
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
      std::string text(bytes.begin(), bytes.end());
      if (options.upper) text = upper_outside_strings(text);
      // Tokenizing comes first and the payload is built from its lines; whichever step fails
      // leaves its text in reason.
      if (!tokenize_program(text, table, program, reason) ||
          !basic_payload(program.lines, program.numbers, format, payload, reason)) {
        error = input + ": " + reason;
        return false;
      }
      const std::string no_basic =
          quoted_text(image.name) +
          " holds no BASIC of its own: tokenized with the keywords of OS65D 3.1, 3.2 and 3.3 "
          "(--os 3.3.8 for 3.3.8's)";
      // The search keeps this warning from being repeated when several BASIC files go to the same
      // image with one list of warnings.
      if (defaulted && std::find(warnings.begin(), warnings.end(), no_basic) == warnings.end()) {
        warnings.push_back(no_basic);
      }
      bool lowered = false;
      for (const std::string& warning : program.warnings) {
        warnings.push_back(input + ": " + warning);
        // Depends on the tokenizer's wording: the advice about --upper follows only while its
        // warnings contain "lower-case". It is given once for a file, after all of that file's own
        // warnings.
        lowered = lowered || warning.find("lower-case") != std::string::npos;
      }
      if (lowered)
        warnings.push_back(input + ": give --upper to put its text in capitals outside quotes");
      return true;
    }
    case PutMode::assembler:
      if (!assembler_payload(std::string(bytes.begin(), bytes.end()), format, payload, reason)) {
        error = input + ": " + reason;
        return false;
      }
      return true;
    case PutMode::load:
      if (!machine_code_payload(bytes, options.load_address, format, payload, reason)) {
        error = input + ": " + reason;
        return false;
      }
      return true;
    case PutMode::bytes:
    // by_name was replaced above and can't arrive here; it is listed so that the switch names
    // every mode it may be given.
    case PutMode::by_name: break;
  }
  // Only plain bytes reach this test, the other modes having returned above.
  if (bytes.empty()) {
    error = input + " is empty";
    return false;
  }
  payload = data_payload(bytes, format);
  return true;
}

// Plans the tracks, refuses plans that would harm the disk, words the report and then changes the
// image. what is the source as shown in the report, and verb is "put", "copy" or another word for
// creating. outcome must come in with ok set, as success does not set it.
bool disk_put_payload(DiskImage& image, const FileName& name, const FilePayload& payload,
                      const std::string& what, const std::string& verb, bool system, bool dry_run,
                      DiskOutcome& outcome) {
  const Directory directory = read_directory(image.disk);
  const DiskGeometry& geometry = geometry_of(image.disk.format);
  const auto refuse = [&outcome](const std::string& error) {
    outcome.ok = false;
    outcome.error = error;
    return false;
  };
  if (!directory.found) {
    return refuse(quoted_text(image.name) + " has no directory on track " +
                  std::to_string(geometry.directory_track));
  }
  // The entry that has the name now: what the put does with it never writes the directory
  // track but as the directory, nor the system's own tracks.
  const DirectoryEntry* old = nullptr;
  // With no file of that name the slot matches no entry, old stays null and the plan is for a new
  // one.
  const int slot = find_file(directory, name);
  for (const DirectoryEntry& entry : directory.files) {
    if (entry.slot == slot) old = &entry;
  }
  const std::string can_not =
      quoted_text(image.name) + ": can't " + verb + " " + name_text(name) + ": ";
  // A file that starts on track 0, the boot track, is the system's own. Its name can be given to a
  // new file only with --system.
  const bool system_file = old != nullptr && old->bcd && old->first == 0;
  if (system_file && !system) {
    return refuse(can_not + "it is the system's own file (" + tracks_text(old->first, old->last) +
                  ", from the boot track): give --system to give the name a new file, on new "
                  "tracks, the system's left as they are");
  }
  PutPlan plan;
  std::string reason;
  if (!plan_put(image.disk, directory, name, payload.tracks, plan, reason)) {
    return refuse(can_not + reason);
  }
  // The plan may count on tracks the old file gives up, so for a system file that moves the place
  // is chosen again, from tracks that are free while the old entry still holds its own.
  if (system_file && plan.moved) {
    // The system's tracks are not the old file's to give up: the new one goes on free tracks.
    const std::vector<bool> free = free_tracks(image.disk, directory, -1);
    int first = -1;
    // Takes the first run that is long enough, starting at 1 so that the boot track is not
    // considered. If 14, 15 and 16 are free and two tracks are needed, first becomes 14 and last
    // 15.
    for (int t = 1; first < 0 && t + payload.tracks <= static_cast<int>(free.size()); ++t) {
      bool fits = true;
      for (int k = t; k < t + payload.tracks; ++k) fits = fits && free[static_cast<std::size_t>(k)];
      if (fits) first = t;
    }
    if (first < 0) {
      return refuse(can_not + "the disk has no run of " + std::to_string(payload.tracks) +
                    " free track" + (payload.tracks == 1 ? "" : "s") +
                    " (free tracks: " + track_runs_text(free) + ")");
    }
    plan.first = first;
    plan.last = first + payload.tracks - 1;
    // The list belonged to the tracks of the plan just replaced, and keeping it would warn about
    // tracks that are not written.
    plan.overwrites.clear();
  }
  const int directory_track = geometry.directory_track;
  // The last guard before writing, whichever way the tracks were chosen. With the directory on
  // track 12, a file on 11-13 is refused because 12 lies inside it. A system file that was to stay
  // in place ends here as well, since it begins at track 0.
  if (plan.first <= 0 || (plan.first <= directory_track && directory_track <= plan.last)) {
    return refuse(can_not + "its entry names " + tracks_text(plan.first, plan.last) +
                  (plan.first <= 0
                       ? ", the boot track among them"
                       : ", over the directory on track " + std::to_string(directory_track)) +
                  ": writing the file there would destroy it (remove the entry with "
                  "vellacor-disk rm, then " +
                  verb + " the file anew)");
  }
  std::string how = ", into the file of that name";
  if (plan.new_entry) {
    how = ", a new entry";
  } else if (plan.moved && old != nullptr) {
    const std::string from = old->bcd ? " " + tracks_text(old->first, old->last) : std::string();
    // The order matters: an entry with unusable numbers must be caught before its tracks are
    // counted. An old file on tracks 3-4 has 4 - 3 + 1 = 2 tracks, so a payload of 3 gives "which
    // were too few".
    how = !old->bcd || old->last >= geometry.tracks
              ? ", moved from its old entry, which named no run of the disk's tracks"
          : system_file ? ", moved off the system's" + from + ", which stay as they are"
          : old->last - old->first + 1 < payload.tracks
              ? ", moved from its old" + from + ", which were too few"
              : ", moved from its old" + from;
  }
  // The plain verb follows "would" in a dry run, and "put" is its own past form. Any verb but
  // "put" and "copy" is reported as "created".
  const std::string done = dry_run || verb == "put" ? verb : verb == "copy" ? "copied" : "created";
  outcome.lines.push_back((dry_run ? "would " : "") + done + " " + what + " as " + name_text(name) +
                          " (" + kind_name(payload.kind) + ", " + std::to_string(payload.tracks) +
                          " track" + (payload.tracks == 1 ? "" : "s") + ") on " +
                          tracks_text(plan.first, plan.last) + " of " + quoted_text(image.name) +
                          how);
  if (!plan.overwrites.empty()) {
    // track_runs_text wants a flag for every track, so the list of track numbers is turned into
    // flags.
    std::vector<bool> over(static_cast<std::size_t>(geometry.tracks));
    for (int t : plan.overwrites) over[static_cast<std::size_t>(t)] = true;
    const bool one = plan.overwrites.size() == 1;
    outcome.warnings.push_back(
        name_text(name) + " goes on " + (one ? "track " : "tracks ") + track_runs_text(over) +
        " of " + quoted_text(image.name) +
        ", free in the directory but holding data (a deleted or " +
        "unlisted file's), which it writes over: no blank free tracks are left for it");
  }
  // The image in memory changes in a dry run too, so a second file put into the same image sees
  // the tracks the first one took. changed tells the caller whether the disk is to be written;
  // after a dry run the image must be dropped.
  apply_put(image.disk, name, payload, plan);
  outcome.changed = !dry_run;
  return true;
}

// Checks the new name before the file's contents, so a bad name is reported without tokenizing
// anything.
DiskOutcome disk_put(DiskImage& image, const std::string& file_name,
                     std::span<const std::uint8_t> bytes, const std::string& name,
                     const PutOptions& options, KeywordSource keywords) {
  FileName file;
  std::string reason;
  if (!parse_file_name(name, file, reason)) return failed(disk_new_name_fault(name));
  DiskOutcome outcome;
  FilePayload payload;
  if (!disk_payload(image, file_name, bytes, options, keywords, payload, outcome.warnings,
                    outcome.error)) {
    outcome.ok = false;
    // Warnings about a file that was not stored would mislead, so a failed put keeps its error
    // alone. That error may be empty if the keyword loader has spoken.
    outcome.warnings.clear();
    return outcome;
  }
  if (!disk_put_payload(image, file, payload, quoted_text(file_name), "put", options.system,
                        options.dry_run, outcome)) {
    outcome.warnings.clear();
  }
  return outcome;
}

// All names are resolved before the first removal, so a wrong one leaves the disk as it was. The
// entries come from a directory read beforehand and stay usable while the disk changes.
DiskOutcome disk_remove(DiskImage& image, const std::vector<std::string>& names, bool dry_run) {
  const Directory directory = read_directory(image.disk);
  std::vector<const DirectoryEntry*> entries;
  std::string error;
  if (!disk_select(image, directory, names, entries, error)) return failed(error);
  DiskOutcome outcome;
  for (const DirectoryEntry* entry : entries) {
    outcome.lines.push_back(std::string(dry_run ? "would remove " : "removed ") +
                            name_text(entry->name) + " (" + tracks_text(entry->first, entry->last) +
                            ") from " + quoted_text(image.name));
    // Done in a dry run as well, on the image in memory; as with a put, changed is what tells the
    // caller whether to write it.
    remove_entry(image.disk, entry->slot);
  }
  outcome.changed = !dry_run;
  return outcome;
}

// Needs a name that selects one file, since two files can't share the new name.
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
  // Finding the new name in the entry's own slot is no clash, so renaming a file to the name it
  // already has succeeds.
  if (taken >= 0 && taken != entry->slot) {
    return failed(quoted_text(image.name) + " has a file named " + name_text(renamed) + " already");
  }
  DiskOutcome outcome;
  outcome.lines.push_back(std::string(dry_run ? "would rename " : "renamed ") +
                          name_text(entry->name) + " to " + name_text(renamed) + " on " +
                          quoted_text(image.name));
  rename_entry(image.disk, entry->slot, renamed);
  outcome.changed = !dry_run;
  return outcome;
}

// Replaces whatever disk the image held. The caller sets image.name and image.hfe beforehand, for
// the report and for the form of the file. Any size but 8 gives a 5.25-inch disk.
DiskOutcome disk_format(DiskImage& image, int size, const std::string& label, bool dry_run) {
  const DiskFormat format = size == 8 ? DiskFormat::eight_inch : DiskFormat::five_inch;
  // Runs in a dry run too, so a format that is only tried out must be given an image that can be
  // thrown away.
  format_disk(image.disk, format, label);
  const DiskGeometry& geometry = geometry_of(format);
  const std::string text =
      quoted_text(image.name) + ": a blank " + (size == 8 ? "8-inch" : "5.25-inch") +
      " OS65D data disk" + (image.hfe ? " (HFE)" : "") + ", " + std::to_string(geometry.tracks) +
      " tracks, the directory on track " + std::to_string(geometry.directory_track) +
      (label.empty() ? "" : ", labelled \"" + label + "\"");
  DiskOutcome outcome;
  outcome.lines.push_back((dry_run ? "would format " : "formatted ") + text);
  outcome.changed = !dry_run;
  return outcome;
}
