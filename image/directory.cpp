// The OS65D directory track and the disk label.
//
// The track holds two one-page directory sectors of 32 entries each. An entry is six name
// characters and two track bytes (first and last track); a name beginning with "#" marks a
// free entry. The template's first four entries spell the default label.
//
//   0..6      "CW" <track BCD> "X" $76 $01 $01    track header, sector 1 of one page
//   7..262    entries 0..31
//   263..264  "GS"
//   265..267  $76 $02 $01                         sector 2 of one page
//   268..523  entries 32..63
//   524..525  "GS"
#include <array>
#include <cstring>
#include <string_view>

#include "image/image.h"

namespace {

struct DirectoryEntry {
  std::string_view name;  // six characters
  std::uint8_t first_track;
  std::uint8_t last_track;
};

constexpr DirectoryEntry default_label[] = {
    {"VELL  ", 0x01, 0x01},
    {"ACOR  ", 0x02, 0x02},
    {"IS NOT", 0x03, 0x03},
    {"OS65D ", 0x04, 0x39},
};
constexpr DirectoryEntry free_entry = {"######", 0x00, 0x00};

constexpr std::uint8_t first_sector_header[] = {'C', 'W', 0x12, 'X', 0x76, 0x01, 0x01};
constexpr std::uint8_t second_sector_header[] = {0x76, 0x02, 0x01};
constexpr std::uint8_t sector_trailer[] = {'G', 'S'};

constexpr int entries_per_sector = 32;
constexpr int directory_track_number_offset = 2;
static_assert(directory_entry_offset(0) == sizeof first_sector_header);
static_assert(directory_entry_offset(32) == directory_entry_offset(31) + directory_entry_size +
                                                sizeof sector_trailer +
                                                sizeof second_sector_header);

using Template = std::array<std::uint8_t, directory_template_size>;

constexpr Template make_directory_template() {
  Template bytes{};
  int at = 0;
  auto put = [&](std::span<const std::uint8_t> part) {
    for (std::uint8_t byte : part) bytes[static_cast<std::size_t>(at++)] = byte;
  };
  auto put_entry = [&](const DirectoryEntry& entry) {
    for (char c : entry.name) bytes[static_cast<std::size_t>(at++)] = static_cast<std::uint8_t>(c);
    bytes[static_cast<std::size_t>(at++)] = entry.first_track;
    bytes[static_cast<std::size_t>(at++)] = entry.last_track;
  };
  put(first_sector_header);
  for (int e = 0; e < directory_entry_count; ++e) {
    if (e == entries_per_sector) {
      put(sector_trailer);
      put(second_sector_header);
    }
    put_entry(e < 4 ? default_label[e] : free_entry);
  }
  put(sector_trailer);
  return bytes;
}

constexpr Template directory_template = make_directory_template();
static_assert(directory_template[262] == 0x00 && directory_template[263] == 'G');
static_assert(directory_template[524] == 'G');

}  // namespace

void write_directory_track(std::span<std::uint8_t> image, const DiskGeometry& geometry) {
  std::uint8_t* track =
      image.data() + static_cast<std::size_t>(geometry.directory_track) * geometry.track_length;
  std::memcpy(track, directory_template.data(), directory_template.size());
  track[directory_track_number_offset] = to_bcd(geometry.directory_track);
}

void apply_disk_label(std::span<std::uint8_t> image, const DiskGeometry& geometry,
                      std::string_view label) {
  std::uint8_t* track =
      image.data() + static_cast<std::size_t>(geometry.directory_track) * geometry.track_length;
  std::size_t position = 0;
  bool used_up = false;
  for (int line = 1; line <= directory_entry_count; ++line) {
    std::uint8_t* entry = track + directory_entry_offset(line - 1);
    entry[6] = entry[7] = static_cast<std::uint8_t>(line % geometry.label_modulus);
    if (used_up && entry[0] == '#') break;
    for (int i = 0; i < 6; ++i) {
      entry[i] = position < label.size() ? static_cast<std::uint8_t>(label[position++]) : ' ';
    }
    if (position == label.size()) used_up = true;
  }
}
