// Reading an image as the boot ROM and the loader will read it, without running anything
// (check/inspect/inspect.h).
#include "check/inspect/inspect.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "check/text.h"
#include "os65d/os65d.h"
#include "sim/sim.h"

namespace {

// The pages used of 14 and more end the load, as 0 does.
constexpr int loader_pages_limit = 14;

// Memory the loader and the machine need while the program tracks are read.
struct Region {
  unsigned first;
  unsigned last;
  const char* what;
};
constexpr Region reserved_regions[] = {
    {0x0000, 0x00B1, "the loader's code"},
    {0x00FD, 0x00FF, "the loader's address and page count"},
    {0x0100, 0x01FF, "the stack page"},
    {0xC000, 0xC0FF, "the disk interface's registers"},
    {0xDF00, 0xDFFF, "the keyboard, which is not RAM"},
    {0xF800, 0xFFFF, "$F800-$FFFF, which is not RAM"},
};

// The loader's search for sector 1 from the start of a track: a $76 followed by $01; a $76
// followed by anything else is passed over with that byte.
TrackView view_track(const std::uint8_t* track, int number, int track_length) {
  TrackView view;
  view.number = number;
  view.header_ok =
      track[0] == 'C' && track[1] == 'W' && track[2] == to_bcd(number % 100) && track[3] == 'X';
  int at = 0;
  while (at + 1 < track_length) {
    if (track[at] != 0x76) {
      ++at;
      continue;
    }
    if (track[at + 1] == 0x01) {
      view.has_sector = true;
      break;
    }
    at += 2;
  }
  if (!view.has_sector || at + 5 >= track_length) {
    view.has_sector = false;
    return view;
  }
  view.sector_offset = at;
  view.pages_per_sector = track[at + 2];
  view.pages_used = track[at + 3];
  view.address = static_cast<std::uint16_t>(track[at + 4] << 8 | track[at + 5]);
  view.ends_load = view.pages_used == 0 || view.pages_used >= loader_pages_limit;
  if (!view.ends_load) {
    view.bytes_loaded = view.pages_used * 256L - 3;
    // The last byte must arrive before the index hole: within the frames a revolution holds.
    view.fits = at + 6 + view.bytes_loaded <= track_length;
  }
  return view;
}

void check_regions(ImageSummary& summary, const TrackView& view) {
  const unsigned first = view.address;
  const unsigned end = first + static_cast<unsigned>(view.bytes_loaded);  // one past the last
  const unsigned last = end - 1;
  for (const Region& region : reserved_regions) {
    // The range may run past $FFFF onto $0000.
    const bool overlaps = (first <= region.last && last >= region.first) ||
                          (end > 0x10000 && region.first <= last - 0x10000);
    if (overlaps) {
      summary.problems.push_back(
          "track " + std::to_string(view.number) + " loads " + hex_address(first) + "-" +
          hex_address(last) + ", over " +
          (region.first == 0xF800
               ? std::string(region.what)
               : hex_address(region.first) + "-" + hex_address(region.last) + ", " + region.what));
    }
  }
  if (end > 0x10000) {
    summary.problems.push_back("track " + std::to_string(view.number) +
                               " wraps past $FFFF onto the loader at $0000");
  }
}

// The program tracks' bytes below $C000 must be in the machine's RAM; what loads past it is
// lost (or, over a BASIC ROM, never stored). One problem names the tracks, the range they
// load and the RAM, and the --ram that would hold them: the KiB up to their last byte, where
// the machine allows as much.
void check_ram(ImageSummary& summary, const MachineConfig& config) {
  const int ram_kib = machine_ram_kib(config);
  const unsigned ram_end = static_cast<unsigned>(ram_kib) * 1024;  // one past the last byte
  int first_track = -1, last_track = -1;
  unsigned first = 0, last = 0;
  for (const TrackView& view : summary.tracks_read) {
    if (view.ends_load || !view.has_sector || view.bytes_loaded <= 0) continue;
    const unsigned start = view.address;
    const unsigned end = std::min(start + static_cast<unsigned>(view.bytes_loaded), 0xC000u);
    if (start >= 0xC000 || end <= ram_end) continue;
    if (first_track < 0) {
      first_track = view.number;
      first = start;
    }
    last_track = view.number;
    last = std::max(last, end - 1);
  }
  if (first_track < 0) return;
  const std::string tracks =
      first_track == last_track
          ? "track " + std::to_string(first_track) + " loads "
          : "tracks " + std::to_string(first_track) + "-" + std::to_string(last_track) + " load ";
  std::string problem = tracks + hex_address(first) + "-" + hex_address(last) + ", past the RAM (" +
                        std::to_string(ram_kib) + " KiB, $0000-" + hex_address(ram_end - 1) + ")";
  const int needed = static_cast<int>((last + 1 + 1023) / 1024);
  const bool basic = !config.basic.empty() && config.model->basic_socket;
  if (!basic || needed <= ram_kib_with_basic) {
    problem += ": --ram " + std::to_string(needed) + " would hold " +
               (first_track == last_track ? "it" : "them");
  } else {
    problem += " and over the BASIC ROM at $A000-$BFFF: without --basic, --ram " +
               std::to_string(needed) + " would hold " +
               (first_track == last_track ? "it" : "them");
  }
  summary.problems.push_back(problem);
}

// The directory as the OS65D library reads it: every entry in use, label lines and files
// alike; the label, the names of its lines together; and the files as dir lists them.
void read_directory(ImageSummary& summary, std::span<const std::uint8_t> image) {
  Os65dDisk disk;
  if (!disk_from_raw(image, disk)) return;
  const Directory directory = ::read_directory(disk);
  summary.directory_found = directory.found;
  for (const DirectoryEntry& entry : directory.entries) {
    DirectoryEntryView view;
    // The bytes as they are; the report escapes those that are not printable.
    view.name.assign(entry.name.begin(), entry.name.end());
    view.first_track = entry.first_byte;
    view.last_track = entry.last_byte;
    if (entry.slot < directory.label_lines) summary.label += view.name;
    summary.directory.push_back(view);
  }
  summary.has_label = directory.label_lines > 0;
  for (const DirectoryEntry& entry : directory.files) {
    summary.files.push_back({name_text(entry.name), entry.bcd, entry.first, entry.last});
  }
  summary.free_entries = directory.free_entries;
  summary.free_tracks = track_runs_text(free_tracks(disk, directory, -1));
}

// What track 0 of a disk of another layout holds, as the report says it in place of the
// loader's jump target: only zeros, nothing for the ROM to load, or code for the range that
// the boot header names (and the file of the directory that begins on track 0, as OS65D's
// system disk lists OS65D3 from track 0).
std::string describe_track0(std::span<const std::uint8_t> image, const ImageSummary& summary) {
  const auto track0 = image.first(static_cast<std::size_t>(summary.track_length));
  if (std::all_of(track0.begin(), track0.end(), [](std::uint8_t byte) { return byte == 0; })) {
    return "track 0 holds only zeros";
  }
  if (summary.boot_pages == 0) {
    return "track 0 holds nothing for the ROM to load, and not Vellacor's loader";
  }
  const unsigned last = (summary.boot_address + summary.boot_pages * 256u - 1) & 0xFFFF;
  std::string text = "track 0 holds code for " + hex_address(summary.boot_address) + "-" +
                     hex_address(last) + ", not Vellacor's loader";
  for (const DirectoryEntryView& entry : summary.directory) {
    if (entry.first_track != 0) continue;
    text += ": the first track of " + quoted(entry.name) + " (tracks " +
            hex_byte(static_cast<unsigned>(entry.first_track)) + "-" +
            hex_byte(static_cast<unsigned>(entry.last_track)) + " in the directory)";
    break;
  }
  return text;
}

}  // namespace

std::vector<AddressRange> track_ranges(const TrackView& view) {
  if (view.bytes_loaded <= 0) return {};
  const unsigned end = view.address + static_cast<unsigned>(view.bytes_loaded);  // one past
  if (end <= 0x10000) return {{view.address, end - 1}};
  return {{view.address, 0xFFFF}, {0, end - 0x10001}};
}

std::vector<AddressRange> loaded_ranges(const ImageSummary& summary) {
  std::vector<AddressRange> ranges;
  for (int t = 0; t < summary.program_tracks; ++t) {
    for (const AddressRange& range :
         track_ranges(summary.tracks_read[static_cast<std::size_t>(t)])) {
      ranges.push_back(range);
    }
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const AddressRange& a, const AddressRange& b) { return a.first < b.first; });
  std::vector<AddressRange> joined;
  for (const AddressRange& range : ranges) {
    if (!joined.empty() && range.first <= joined.back().last + 1) {
      joined.back().last = std::max(joined.back().last, range.last);
    } else {
      joined.push_back(range);
    }
  }
  return joined;
}

ImageSummary inspect_image(std::span<const std::uint8_t> image) {
  return inspect_image(image, MachineChoice{});
}

namespace {

// `medium`: the disk of an HFE file, whose raw image holds only what is on the disk; null for a
// raw image.
ImageSummary inspect(std::span<const std::uint8_t> image, const MachineChoice& machine,
                     const DiskMedium* medium, const std::vector<std::string>& hfe_notes) {
  ImageSummary summary;
  summary.from_hfe = medium != nullptr;
  summary.notes = hfe_notes;
  const DiskFormat formats[] = {DiskFormat::five_inch, DiskFormat::eight_inch};
  for (DiskFormat format : formats) {
    const DiskGeometry& geometry = geometry_of(format);
    if (image.size() == static_cast<std::size_t>(geometry.image_size)) {
      summary.size_ok = true;
      summary.format = format;
      summary.tracks = geometry.tracks;
      summary.track_length = geometry.track_length;
    }
  }
  if (!summary.size_ok) return summary;

  const std::uint8_t* boot = image.data();
  summary.boot_address = static_cast<std::uint16_t>(boot[0] << 8 | boot[1]);
  summary.boot_pages = boot[2];
  summary.exec_address = static_cast<std::uint16_t>(boot[boot_exec_address_offset] |
                                                    boot[boot_exec_address_offset + 1] << 8);
  if (summary.boot_pages * 256 > summary.track_length - boot_header_size) {
    summary.problems.push_back("the boot header asks for " + std::to_string(summary.boot_pages) +
                               " pages, more than track 0 holds");
  }

  const DriveGeometry& drive =
      summary.format == DiskFormat::five_inch ? five_inch_drive : eight_inch_drive;
  // The bytes of a raw track past those that one revolution holds are not on the disk; an HFE
  // file's raw image holds only bytes that its disk holds.
  const int on_disk = medium != nullptr
                          ? summary.track_length
                          : std::min(summary.track_length, frames_per_revolution(drive));
  if (medium == nullptr) {
    for (const DroppedBytes& off : raw_bytes_off_disk(image, summary.track_length, drive)) {
      summary.notes.push_back("track " + std::to_string(off.track) + ": bytes " +
                              std::to_string(off.first) + "-" + std::to_string(off.last) +
                              " are not zero but do not fit one revolution of the disk (" +
                              std::to_string(on_disk) + " bytes): they are not on it");
    }
  }
  summary.vellacor_layout = holds_vellacor_loader(image, summary.track_length);
  if (!summary.vellacor_layout) {
    summary.notes.push_back(
        "track 0 does not hold Vellacor's loader: the check follows the boot to track 0's code");
  }
  for (int t = 1; summary.vellacor_layout && t < summary.tracks; ++t) {
    const TrackView view =
        view_track(image.data() + static_cast<std::size_t>(t) * summary.track_length, t, on_disk);
    summary.tracks_read.push_back(view);
    if (!view.has_sector) {
      summary.problems.push_back("track " + std::to_string(t) +
                                 " has no sector 1: the loader would wait for it forever");
      break;
    }
    if (view.ends_load) {
      summary.terminating_track = t;
      break;
    }
    ++summary.program_tracks;
    const std::uint8_t* data =
        image.data() + static_cast<std::size_t>(t) * summary.track_length + view.sector_offset + 6;
    const long held =
        std::min<long>(view.bytes_loaded, summary.track_length - view.sector_offset - 6);
    for (long i = held - 1; i >= 0; --i) {
      if (data[i] != 0) {
        summary.program_bytes = summary.bytes_loaded + i + 1;
        summary.program_last = static_cast<std::uint16_t>(view.address + i);
        break;
      }
    }
    summary.bytes_loaded += view.bytes_loaded;
    if (!view.fits) {
      summary.problems.push_back(
          "track " + std::to_string(t) + ": " + std::to_string(view.pages_used) +
          " pages used need more bytes than the track holds; the index hole comes first");
    }
    check_regions(summary, view);
  }
  check_ram(summary, machine_config(machine, summary.format));
  if (summary.terminating_track < 0 && !summary.tracks_read.empty() &&
      summary.tracks_read.back().has_sector) {
    summary.problems.push_back("no terminating track: the loader runs off the last track");
  }

  if (summary.vellacor_layout && summary.program_tracks == 0 && summary.terminating_track == 1) {
    summary.problems.push_back(
        "the program tracks load nothing: track 1 ends the load (pages "
        "used " +
        hex_byte(static_cast<unsigned>(summary.tracks_read[0].pages_used)) + ")");
  }
  bool starts_in_load = false;
  for (const AddressRange& range : loaded_ranges(summary)) {
    starts_in_load = starts_in_load ||
                     (summary.exec_address >= range.first && summary.exec_address <= range.last);
  }
  if (summary.vellacor_layout && !starts_in_load) {
    summary.notes.push_back("the execution address " + hex_address(summary.exec_address) +
                            " is outside what the program tracks load: the program starts in "
                            "memory it did not load, such as a ROM");
  }

  read_directory(summary, image);
  if (!summary.vellacor_layout) summary.track0 = describe_track0(image, summary);
  return summary;
}

}  // namespace

ImageSummary inspect_image(std::span<const std::uint8_t> image, const MachineChoice& machine) {
  return inspect(image, machine, nullptr, {});
}

ImageSummary inspect_image(std::span<const std::uint8_t> image, const MachineChoice& machine,
                           const DiskMedium& medium, const std::vector<std::string>& hfe_notes) {
  return inspect(image, machine, &medium, hfe_notes);
}
