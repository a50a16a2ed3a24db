// The directory: its two sectors of entries, names, the label of a Vellacor image and the
// free tracks.
#include <algorithm>
#include <cstring>

#include "os65d/os65d.h"

namespace {

constexpr std::uint8_t free_mark = '#';
constexpr FileName free_name = {'#', '#', '#', '#', '#', '#'};

bool is_bcd(std::uint8_t byte) {
  return (byte >> 4) <= 9 && (byte & 15) <= 9;
}

int from_bcd(std::uint8_t byte) {
  return (byte >> 4) * 10 + (byte & 15);
}

// Both directory sectors in place: "CW" <BCD> "X", $76 $01 $01, a page, "GS", $76 $02 $01, a
// page, "GS".
bool directory_framed(std::span<const std::uint8_t> track, int number) {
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
  static constexpr FileName default_fourth = {'O', 'S', '6', '5', 'D', ' '};
  return entry.slot == 3 && entry.name == default_fourth && entry.first_byte == 0x04 &&
         entry.last_byte == 0x39;
}

}  // namespace

std::span<std::uint8_t> entry_bytes(Os65dDisk& disk, int slot) {
  const int track = geometry_of(disk.format).directory_track;
  return track_bytes(disk, track)
      .subspan(static_cast<std::size_t>(directory_entry_offset(slot)), directory_entry_size);
}

Directory read_directory(const Os65dDisk& disk) {
  Directory directory;
  const DiskGeometry& geometry = geometry_of(disk.format);
  directory.vellacor = holds_vellacor_loader(disk.tracks, geometry.track_length);
  if (directory.vellacor) directory.program_last = vellacor_terminating_track(disk);
  const std::span<const std::uint8_t> track = track_bytes(disk, geometry.directory_track);
  directory.found = directory_framed(track, geometry.directory_track);
  if (!directory.found) return directory;
  bool in_label = true;
  for (int slot = 0; slot < directory_entry_count; ++slot) {
    const std::uint8_t* bytes = track.data() + directory_entry_offset(slot);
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
    in_label = in_label && is_label_line(entry, geometry.tracks, directory.vellacor);
    if (in_label) {
      ++directory.label_lines;
      directory.label.append(entry.name.begin(), entry.name.end());
    } else {
      directory.files.push_back(entry);
    }
  }
  while (!directory.label.empty() && directory.label.back() == ' ') directory.label.pop_back();
  return directory;
}

void write_empty_directory(Os65dDisk& disk) {
  const DiskGeometry& geometry = geometry_of(disk.format);
  write_directory_track(disk.tracks, geometry);
  for (int slot = 0; slot < directory_entry_count; ++slot) {
    const std::span<std::uint8_t> entry = entry_bytes(disk, slot);
    std::copy(free_name.begin(), free_name.end(), entry.begin());
    entry[6] = entry[7] = 0;
  }
}

std::vector<bool> free_tracks(const Os65dDisk& disk, const Directory& directory, int except) {
  const DiskGeometry& geometry = geometry_of(disk.format);
  std::vector<bool> free(static_cast<std::size_t>(geometry.tracks), true);
  free[0] = false;
  free[static_cast<std::size_t>(geometry.directory_track)] = false;
  for (int t = 0; t <= directory.program_last; ++t) free[static_cast<std::size_t>(t)] = false;
  for (const DirectoryEntry& entry : directory.files) {
    if (entry.slot == except || !entry.bcd) continue;
    for (int t = entry.first; t <= entry.last && t < geometry.tracks; ++t) {
      free[static_cast<std::size_t>(t)] = false;
    }
  }
  return free;
}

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

bool parse_file_name(std::string_view text, FileName& name, std::string& reason) {
  if (text.empty() || text.size() > name_length) {
    reason = "a name is one to six characters";
    return false;
  }
  name.fill(' ');
  for (std::size_t i = 0; i < text.size(); ++i) {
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
    if (c >= 0x20 && c <= 0x7E) {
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

void remove_entry(Os65dDisk& disk, int slot) {
  const std::span<std::uint8_t> entry = entry_bytes(disk, slot);
  std::copy(free_name.begin(), free_name.end(), entry.begin());
  entry[6] = entry[7] = 0;
}

void rename_entry(Os65dDisk& disk, int slot, const FileName& name) {
  std::copy(name.begin(), name.end(), entry_bytes(disk, slot).begin());
}

void format_disk(Os65dDisk& disk, DiskFormat format, std::string_view label) {
  const DiskGeometry& geometry = geometry_of(format);
  disk.format = format;
  disk.tracks.assign(static_cast<std::size_t>(geometry.image_size), 0);
  for (int t = 1; t < geometry.tracks; ++t) write_track(disk, t, {});
  write_empty_directory(disk);
  // The label six characters to an entry, each naming no track.
  for (std::size_t at = 0, slot = 0; at < label.size() && slot < directory_entry_count;
       at += name_length, ++slot) {
    const std::span<std::uint8_t> entry = entry_bytes(disk, static_cast<int>(slot));
    for (std::size_t i = 0; i < name_length; ++i) {
      entry[i] = at + i < label.size() ? static_cast<std::uint8_t>(label[at + i]) : ' ';
    }
    entry[6] = entry[7] = 0;
  }
}
