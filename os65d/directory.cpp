// The directory: its two sectors of entries, names, the label of a Vellacor image and the
// free tracks.
#include <algorithm>
#include <cstring>

#include "os65d/os65d.h"

namespace {

constexpr std::uint8_t free_mark = '#';
constexpr FileName free_name = {'#', '#', '#', '#', '#', '#'};

// Both digits must be 0 to 9: $39 passes, $3A does not.
bool is_bcd(std::uint8_t byte) {
  return (byte >> 4) <= 9 && (byte & 15) <= 9;
}

// Does not check its digits: $39 gives 39, but $3A gives 40. The result means a track only where
// is_bcd holds, which is why entries carry a bcd flag.
int from_bcd(std::uint8_t byte) {
  return (byte >> 4) * 10 + (byte & 15);
}

// Both directory sectors in place: "CW" <BCD> "X", $76 $01 $01, a page, "GS", $76 $02 $01, a
// page, "GS".
bool directory_framed(std::span<const std::uint8_t> track, int number) {
  // The offsets follow from the layout: 4 bytes of track header and 3 of sector header put the
  // first page at 7-262 and its "GS" at 263. The second sector's header is at 265, its page at
  // 268-523 and its "GS" at 524.
  return track[0] == 'C' && track[1] == 'W' && track[2] == to_bcd(number) && track[3] == 'X' &&
         track[4] == 0x76 && track[5] == 0x01 && track[6] == 0x01 && track[263] == 'G' &&
         track[264] == 'S' && track[265] == 0x76 && track[266] == 0x02 && track[267] == 0x01 &&
         track[524] == 'G' && track[525] == 'S';
}

// The terminating track of a Vellacor image: the first track from 1 on whose pages used are 0
// (or 14 and more, which end the load as 0 does); -1 when a track has no sector 1 first.
int vellacor_terminating_track(const Os65dDisk& disk) {
  const int tracks = geometry_of(disk.format).tracks;
  for (int t = 1; t < tracks; ++t) {
    const std::span<const std::uint8_t> bytes = track_bytes(disk, t);
    // Only the sector's bytes are tested, not the "CW" header, since the terminating track holds
    // the execution address in its first three bytes.
    if (bytes[4] != 0x76 || bytes[5] != 0x01) return -1;
    if (bytes[7] == 0 || bytes[7] >= 14) return t;
  }
  return -1;
}

// A label line: on a data disk both track bytes $00 (track 0 holds no file there); on a
// Vellacor image as vellacor writes it, both the line number modulo the tracks, or the default
// label's fourth entry ("OS65D " $04 $39).
bool is_label_line(const DirectoryEntry& entry, int tracks, bool vellacor) {
  if (entry.first_byte == 0 && entry.last_byte == 0) return true;
  if (!vellacor) return false;
  const auto line = static_cast<std::uint8_t>((entry.slot + 1) % tracks);
  if (entry.first_byte == line && entry.last_byte == line) return true;
  // These bytes would otherwise read as a file on tracks 4 to 39, so slot, name and both bytes
  // must all agree.
  static constexpr FileName default_fourth = {'O', 'S', '6', '5', 'D', ' '};
  return entry.slot == 3 && entry.name == default_fourth && entry.first_byte == 0x04 &&
         entry.last_byte == 0x39;
}

}  // namespace

// The view points into disk.tracks, so writing through it changes the disk, and it must not be
// kept once tracks is assigned anew. Bytes 0-5 are the name, 6 and 7 the first and last track. The
// slot is not checked here.
std::span<std::uint8_t> entry_bytes(Os65dDisk& disk, int slot) {
  const int track = geometry_of(disk.format).directory_track;
  return track_bytes(disk, track)
      .subspan(static_cast<std::size_t>(directory_entry_offset(slot)), directory_entry_size);
}

// Sorts the entries in use into label lines and files, in slot order. entries gets both kinds,
// files only those that are not label lines. A DirectoryEntry keeps its slot, since its place in
// files is not its place on the disk.
Directory read_directory(const Os65dDisk& disk) {
  Directory directory;
  const DiskGeometry& geometry = geometry_of(disk.format);
  directory.vellacor = holds_vellacor_loader(disk.tracks, geometry.track_length);
  if (directory.vellacor) directory.program_last = vellacor_terminating_track(disk);
  const std::span<const std::uint8_t> track = track_bytes(disk, geometry.directory_track);
  directory.found = directory_framed(track, geometry.directory_track);
  // The Vellacor fields are already set here, so a caller can still tell a directory that a
  // program overwrote from a disk that has none.
  if (!directory.found) return directory;
  bool in_label = true;
  for (int slot = 0; slot < directory_entry_count; ++slot) {
    const std::uint8_t* bytes = track.data() + directory_entry_offset(slot);
    // The first byte alone decides, whatever the other seven hold. A free entry also ends the
    // label, so a later entry with track bytes $00 $00 counts as a file.
    if (bytes[0] == free_mark) {
      ++directory.free_entries;
      in_label = false;
      continue;
    }
    DirectoryEntry entry;
    entry.slot = slot;
    std::memcpy(entry.name.data(), bytes, name_length);
    entry.first_byte = bytes[6];
    entry.last_byte = bytes[7];
    entry.bcd = is_bcd(entry.first_byte) && is_bcd(entry.last_byte);
    entry.first = from_bcd(entry.first_byte);
    entry.last = from_bcd(entry.last_byte);
    directory.entries.push_back(entry);
    // Once false, in_label stays false: the label is only the unbroken run of label lines from
    // slot 0. With a label in slots 0-3 and a file in 4, an entry in 5 is a file even if it looks
    // like a label line.
    in_label = in_label && is_label_line(entry, geometry.tracks, directory.vellacor);
    if (in_label) {
      ++directory.label_lines;
      // Every line adds its six bytes, blanks too, so that line n starts at 6 * n. The spaces at
      // the very end are dropped after the loop, but label_lines still counts lines that are
      // wholly blank.
      directory.label.append(entry.name.begin(), entry.name.end());
    } else {
      directory.files.push_back(entry);
    }
  }
  while (!directory.label.empty() && directory.label.back() == ' ') directory.label.pop_back();
  return directory;
}

// The sector framing is written first, then all entries are overwritten as free, whatever
// write_directory_track put in them.
void write_empty_directory(Os65dDisk& disk) {
  const DiskGeometry& geometry = geometry_of(disk.format);
  write_directory_track(disk.tracks, geometry);
  for (int slot = 0; slot < directory_entry_count; ++slot) {
    const std::span<std::uint8_t> entry = entry_bytes(disk, slot);
    std::copy(free_name.begin(), free_name.end(), entry.begin());
    entry[6] = entry[7] = 0;
  }
}

// Goes by the directory alone, not by what the tracks hold. The tracks of the entry in slot except
// count as free unless something else uses them; -1 excepts none. Track 0, the directory's track
// and a Vellacor program's tracks up to its terminating one are never free.
std::vector<bool> free_tracks(const Os65dDisk& disk, const Directory& directory, int except) {
  const DiskGeometry& geometry = geometry_of(disk.format);
  std::vector<bool> free(static_cast<std::size_t>(geometry.tracks), true);
  free[0] = false;
  free[static_cast<std::size_t>(geometry.directory_track)] = false;
  for (int t = 0; t <= directory.program_last; ++t) free[static_cast<std::size_t>(t)] = false;
  for (const DirectoryEntry& entry : directory.files) {
    if (entry.slot == except || !entry.bcd) continue;
    // A BCD byte can name tracks up to 99, so the loop also stops at the disk's end: an entry for
    // 38-45 on a 40-track disk marks 38 and 39. One whose first track is past its last marks
    // nothing.
    for (int t = entry.first; t <= entry.last && t < geometry.tracks; ++t) {
      free[static_cast<std::size_t>(t)] = false;
    }
  }
  return free;
}

// Joins neighbouring tracks into runs: with 3, 5, 6 and 7 set the text is "3, 5-7". With none set
// it is "none".
std::string track_runs_text(const std::vector<bool>& free) {
  std::string text;
  const int tracks = static_cast<int>(free.size());
  for (int t = 0; t < tracks;) {
    if (!free[static_cast<std::size_t>(t)]) {
      ++t;
      continue;
    }
    int last = t;
    while (last + 1 < tracks && free[static_cast<std::size_t>(last) + 1]) ++last;
    if (!text.empty()) text += ", ";
    text += std::to_string(t);
    if (last > t) {
      text += '-';
      text += std::to_string(last);
    }
    t = last + 1;
  }
  return text.empty() ? "none" : text;
}

// The strict form of a name: it must begin with a letter, and small letters become capitals.
// parse_entry_name is the lenient one, for names already on a disk. On a false return name may be
// partly filled.
bool parse_file_name(std::string_view text, FileName& name, std::string& reason) {
  if (text.empty() || text.size() > name_length) {
    reason = "a name is one to six characters";
    return false;
  }
  name.fill(' ');
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that bytes from $80 up compare above '~' and are refused below.
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (i == 0 && (c < 'A' || c > 'Z')) {
      reason = "a name begins with a letter";
      return false;
    }
    if (c <= ' ' || c > '~' || c == ',' || c == '"') {
      reason = "a name holds no spaces, commas, quotes or characters outside ASCII";
      return false;
    }
    name[i] = c;
  }
  return true;
}

std::string name_text(const FileName& name) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t c : name) {
    // The backslash is escaped too, as \x5C, so that parse_entry_name can turn the text back into
    // the same bytes. The name $0C "IST" gives \x0CIST.
    if (c >= 0x20 && c <= 0x7E && c != '\\') {
      text += static_cast<char>(c);
    } else {
      text += "\\x";
      text.push_back(digits[c >> 4]);
      text.push_back(digits[c & 15]);
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Returns a slot, not an index into files. An exact match anywhere comes before one that ignores
// case: with "abc" in slot 2 and "ABC" in slot 5, "ABC" finds 5 and "Abc" finds 2.
int find_file(const Directory& directory, const FileName& name) {
  for (const DirectoryEntry& entry : directory.files) {
    if (entry.name == name) return entry.slot;
  }
  const auto upper = [](std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
  };
  for (const DirectoryEntry& entry : directory.files) {
    if (std::equal(entry.name.begin(), entry.name.end(), name.begin(),
                   [&](std::uint8_t a, std::uint8_t b) { return upper(a) == upper(b); })) {
      return entry.slot;
    }
  }
  return -1;
}

// Frees the entry only. The file's tracks keep their data, and free_tracks_holding_data will
// report them until they are written over.
void remove_entry(Os65dDisk& disk, int slot) {
  const std::span<std::uint8_t> entry = entry_bytes(disk, slot);
  std::copy(free_name.begin(), free_name.end(), entry.begin());
  entry[6] = entry[7] = 0;
}

// The track bytes stay as they are. A name beginning with '#' would make the entry read as free,
// and the file would be lost from the directory.
void rename_entry(Os65dDisk& disk, int slot, const FileName& name) {
  std::copy(name.begin(), name.end(), entry_bytes(disk, slot).begin());
}

void format_disk(Os65dDisk& disk, DiskFormat format, std::string_view label) {
  const DiskGeometry& geometry = geometry_of(format);
  disk.format = format;
  disk.tracks.assign(static_cast<std::size_t>(geometry.image_size), 0);
  // This covers the directory's track as well, so write_empty_directory has to come after it.
  // Track 0 stays all zeros.
  for (int t = 1; t < geometry.tracks; ++t) write_track(disk, t, {});
  write_empty_directory(disk);
  // The label six characters to an entry, each naming no track.
  for (std::size_t at = 0, slot = 0; at < label.size() && slot < directory_entry_count;
       at += name_length, ++slot) {
    // Characters past the last entry are dropped without a word, where set_label would refuse the
    // label. Nor is a line that begins with '#' refused here, though read_directory would take it
    // as free.
    const std::span<std::uint8_t> entry = entry_bytes(disk, static_cast<int>(slot));
    for (std::size_t i = 0; i < name_length; ++i) {
      entry[i] = at + i < label.size() ? static_cast<std::uint8_t>(label[at + i]) : ' ';
    }
    entry[6] = entry[7] = 0;
  }
}

std::vector<bool> free_tracks_holding_data(const Os65dDisk& disk, const Directory& directory) {
  // Passes -1 so that every listed file's tracks count as taken. The loop then clears the free
  // tracks that hold nothing.
  std::vector<bool> holding = free_tracks(disk, directory, -1);
  for (std::size_t t = 0; t < holding.size(); ++t) {
    if (holding[t]) holding[t] = track_holds_data(disk, static_cast<int>(t));
  }
  return holding;
}

// The pointer is into directory.files and lasts only as long as that vector is unchanged. A free
// slot and a line of the label both give nullptr.
const DirectoryEntry* file_in_slot(const Directory& directory, int slot) {
  for (const DirectoryEntry& entry : directory.files) {
    if (entry.slot == slot) return &entry;
  }
  return nullptr;
}

// Reads back what name_text writes, without folding case or refusing odd characters, so that any
// file in a directory can be named, even one that parse_file_name would not allow.
bool parse_entry_name(std::string_view text, FileName& name, std::string& reason) {
  const auto hex_digit = [](char h) -> int {
    if (h >= '0' && h <= '9') return h - '0';
    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
    if (h >= 'A' && h <= 'F') return h - 'A' + 10;
    return -1;
  };
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs both of its hex digits. Anything less, such as \x4 at the end of the text,
    // is taken as the characters typed.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        hex_digit(text[i + 2]) >= 0 && hex_digit(text[i + 3]) >= 0) {
      bytes.push_back(static_cast<char>(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3])));
      i += 3;
    } else {
      bytes.push_back(text[i]);
    }
  }
  // The length is checked after decoding: \x0CIST is seven characters typed but four bytes of
  // name.
  if (bytes.empty() || bytes.size() > name_length) {
    reason = "a name is one to six characters";
    return false;
  }
  name.fill(' ');
  std::copy(bytes.begin(), bytes.end(), name.begin());
  return true;
}

namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A pattern of "*" (any run) and "?" (one character) against a name, ignoring case.
bool matches(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    // Tries every length for the run, the empty one first. For "A*T" against "ATT", an empty run
    // leaves "TT" for "T" and fails; a run of one "T" leaves "T" and matches.
    for (std::size_t skip = 0; skip <= name.size(); ++skip) {
      if (matches(pattern.substr(1), name.substr(skip))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  if (pattern[0] != '?' && upper(pattern[0]) != upper(name[0])) return false;
  return matches(pattern.substr(1), name.substr(1));
}

}  // namespace

// Tries three readings in turn: an entry number, a name, then a pattern. The name comes before the
// pattern so that a file with '*' or '?' in its name can be picked by itself. Only a pattern can
// give more than one slot.
bool select_files(const Directory& directory, std::string_view given, std::vector<int>& slots,
                  std::string& reason) {
  slots.clear();
  // At most two digits count as an entry number, which also keeps stoi within range. "#123" is
  // tried as a name instead.
  if (given.size() >= 2 && given[0] == '#' &&
      given.find_first_not_of("0123456789", 1) == std::string_view::npos && given.size() <= 3) {
    const int slot = std::stoi(std::string(given.substr(1)));
    if (slot >= directory_entry_count) {
      reason = "no entry #" + std::to_string(slot) + " (the directory's entries are #0 to #63)";
      return false;
    }
    if (file_in_slot(directory, slot) != nullptr) {
      slots.push_back(slot);
      return true;
    }
    // The label is the run of slots from 0, so a slot below label_lines is one of its lines. A
    // slot that is neither that nor a file's must be free.
    const bool label = slot < directory.label_lines;
    reason = "no file in entry #" + std::to_string(slot) +
             (label ? " (it is a line of the disk's label)" : " (it is free)");
    return false;
  }
  FileName name;
  std::string why;
  // A failure here is no error yet and its reason is dropped: "A*B*C*D" is too long for a name but
  // may still match as a pattern.
  if (parse_entry_name(given, name, why)) {
    const int slot = find_file(directory, name);
    if (slot >= 0) {
      slots.push_back(slot);
      return true;
    }
  }
  if (given.find_first_of("*?") == std::string_view::npos) {
    reason = "no file named " + std::string(given);
    return false;
  }
  for (const DirectoryEntry& entry : directory.files) {
    // The pattern is held against the printed form, so an escaped byte counts as four characters:
    // one "?" does not match a whole \x0C.
    if (matches(given, name_text(entry.name))) slots.push_back(entry.slot);
  }
  if (slots.empty()) {
    reason = "no file matches " + std::string(given);
    return false;
  }
  return true;
}

// Works out all 64 entries anew, writes them to a copy of the disk, reads that back and only then
// replaces the disk. On any false return the disk is unchanged. An empty label removes the old
// one.
bool set_label(Os65dDisk& disk, std::string_view label, std::string& reason) {
  const DiskGeometry& geometry = geometry_of(disk.format);
  const Directory directory = read_directory(disk);
  if (!directory.found) {
    reason = "the disk has no directory on track " + std::to_string(geometry.directory_track);
    return false;
  }
  if (label.size() > static_cast<std::size_t>(name_length * directory_entry_count)) {
    reason = "the label has " + std::to_string(label.size()) +
             " characters; at most 384 (64 entries of six) fit the directory";
    return false;
  }
  // Rounds up to whole entries: 13 characters take 3 lines, an empty label none.
  const int text_lines = static_cast<int>((label.size() + name_length - 1) / name_length);
  // vellacor fills a label of fewer lines out to its default label's four with blank lines.
  constexpr int default_label_lines = 4;
  // On a Vellacor image 7 characters are 2 lines of text but take 4 entries. An empty label still
  // takes none.
  const int lines =
      directory.vellacor && text_lines > 0 ? std::max(text_lines, default_label_lines) : text_lines;
  for (int line = 0; line < text_lines; ++line) {
    // Only the first character of each six matters: a '#' at character 7 is refused, one at
    // character 8 is not.
    if (label[static_cast<std::size_t>(line) * name_length] == '#') {
      reason = "line " + std::to_string(line + 1) + " of the label (its characters " +
               std::to_string(line * name_length + 1) +
               " on) begins with '#', which OS65D takes as a free entry";
      return false;
    }
  }
  const int files = static_cast<int>(directory.files.size());
  // Keeps next below the table's end when the files are moved.
  if (lines + files > directory_entry_count) {
    reason = "the label's " + std::to_string(lines) + " entries and the " + std::to_string(files) +
             " files are more than the directory's 64";
    return false;
  }
  // The new entries: the label, then every file where it is, or, when one is in the label's
  // way, every file in its order from the label's end.
  std::array<std::array<std::uint8_t, directory_entry_size>, directory_entry_count> entries{};
  std::array<bool, directory_entry_count> used{};
  const auto entry_of = [&](const DirectoryEntry& e) {
    std::array<std::uint8_t, directory_entry_size> bytes{};
    std::copy(e.name.begin(), e.name.end(), bytes.begin());
    // The track bytes are copied as they stand, so an entry whose bytes are not BCD keeps them.
    bytes[6] = e.first_byte;
    bytes[7] = e.last_byte;
    return bytes;
  };
  const bool in_the_way = std::any_of(directory.files.begin(), directory.files.end(),
                                      [&](const DirectoryEntry& e) { return e.slot < lines; });
  int next = lines;
  for (const DirectoryEntry& file : directory.files) {
    // Moving closes the gaps between files: with 3 label lines, files in slots 2 and 7 go to 3 and
    // 4. If no file is in the way, all keep their slots, and entries that a shorter label gives up
    // become free.
    const int slot = in_the_way ? next++ : file.slot;
    entries[static_cast<std::size_t>(slot)] = entry_of(file);
    used[static_cast<std::size_t>(slot)] = true;
  }
  for (int line = 0; line < lines; ++line) {
    auto& entry = entries[static_cast<std::size_t>(line)];
    for (std::size_t i = 0; i < name_length; ++i) {
      const std::size_t at = static_cast<std::size_t>(line) * name_length + i;
      entry[i] = at < label.size() ? static_cast<std::uint8_t>(label[at]) : ' ';
    }
    // Must be the same mark that is_label_line looks for, or the check at the end would refuse the
    // label.
    const auto mark =
        static_cast<std::uint8_t>(directory.vellacor ? (line + 1) % geometry.tracks : 0);
    entry[6] = entry[7] = mark;
    used[static_cast<std::size_t>(line)] = true;
  }
  for (int slot = 0; slot < directory_entry_count; ++slot) {
    if (used[static_cast<std::size_t>(slot)]) continue;
    auto& entry = entries[static_cast<std::size_t>(slot)];
    std::copy(free_name.begin(), free_name.end(), entry.begin());
    // On a Vellacor image the entry after the label carries the next line's number, as
    // vellacor writes it.
    const bool after_label = directory.vellacor && lines > 0 && slot == lines;
    entry[6] = entry[7] =
        after_label ? static_cast<std::uint8_t>((lines + 1) % geometry.tracks) : 0;
  }
  Os65dDisk changed = disk;
  for (int slot = 0; slot < directory_entry_count; ++slot) {
    const auto& entry = entries[static_cast<std::size_t>(slot)];
    std::copy(entry.begin(), entry.end(), entry_bytes(changed, slot).begin());
  }
  // Each file must read as a file still, and the label as the label.
  const Directory after = read_directory(changed);
  if (after.files.size() != directory.files.size() || after.label_lines != lines) {
    reason = "a file's entry would read as a line of the label there";
    return false;
  }
  disk = std::move(changed);
  return true;
}
