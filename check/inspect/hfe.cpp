// HFE files as the checker reads them (check/inspect/inspect.h).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "check/inspect/inspect.h"
#include "image/image.h"
#include "sim/drive.h"

namespace {

// "track 5", "tracks 0-39", "tracks 1, 3-5".
std::string tracks_text(const std::vector<int>& tracks) {
  std::string text = tracks.size() == 1 ? "track " : "tracks ";
  for (std::size_t i = 0; i < tracks.size();) {
    // From i, j runs on to the last track of an unbroken run, and i then jumps past it. The list
    // must be ascending: 1, 3, 4, 5 gives "1" with j at i, then "3-5" with j two further on.
    std::size_t j = i;
    while (j + 1 < tracks.size() && tracks[j + 1] == tracks[j] + 1) ++j;
    if (i > 0) text += ", ";
    text += std::to_string(tracks[i]);
    if (j > i) {
      text += '-';
      text += std::to_string(tracks[j]);
    }
    i = j + 1;
  }
  return text;
}

std::string milliseconds(int bits, int bit_rate) {
  // The product is taken in double, since bits times 1000 could overflow an int. For example,
  // 25000 bits at 125000 a second give "200.0 ms".
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms",
                static_cast<double>(bits) * 1000.0 / static_cast<double>(bit_rate));
  return text;
}

}  // namespace

bool is_hfe_file(std::span<const std::uint8_t> file) {
  // The size test comes first so that memcmp never reads past the end of a shorter file. A match
  // says nothing of the rest, which read_hfe judges.
  return file.size() >= 8 && std::memcmp(file.data(), hfe_signature, 8) == 0;
}

bool disk_from_hfe(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& raw,
                   DiskMedium& medium, std::string& reason) {
  // For callers without a report: the notes are gathered and dropped, while raw, medium and reason
  // come out the same.
  std::vector<std::string> notes;
  return disk_from_hfe(file, raw, medium, notes, reason);
}

bool disk_from_hfe(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& raw,
                   DiskMedium& medium, std::vector<std::string>& notes, std::string& reason) {
  HfeDisk disk;
  // On failure raw, medium and notes are still as the caller passed them.
  if (!read_hfe(file, disk, reason)) return false;
  const DiskGeometry& geometry = geometry_of(disk.format);
  const DriveGeometry& drive =
      disk.format == DiskFormat::five_inch ? five_inch_drive : eight_inch_drive;
  // Tracks past the drive's last are never under its head; missing ones are blank.
  const int tracks = std::min(disk.tracks, geometry.tracks);
  const auto bits_of = [&](int t) {
    return static_cast<int>(disk.bits[static_cast<std::size_t>(t)].size());
  };
  // The medium has one length for all tracks, so it takes the longest, and never less than the
  // drive's own revolution. The copy into the medium below has no bound of its own and relies on
  // this.
  int revolution = drive.bits_per_revolution;
  for (int t = 0; t < tracks; ++t) revolution = std::max(revolution, bits_of(t));

  // A side's byte holds two serial bits: a side within a byte of the revolution is one.
  const int standard = drive.bits_per_revolution;
  std::vector<int> longer, shorter;
  // shortest starts at the revolution, above any track that counts as short, so that min finds the
  // least.
  int longest = 0, shortest = revolution;
  for (int t = 0; t < tracks; ++t) {
    // Longer is measured against the drive's revolution, but shorter against the disk's. With a
    // standard of 25000 bits and one track of 25400, that track is longer and those of 25000
    // become shorter, as 25002 is below 25400.
    if (bits_of(t) > standard + 1) {
      longer.push_back(t);
      longest = std::max(longest, bits_of(t));
    } else if (bits_of(t) + 2 < revolution) {
      shorter.push_back(t);
      shortest = std::min(shortest, bits_of(t));
    }
  }
  const std::string rpm = std::to_string(serial_format_of(disk.format).rpm) + " rpm";
  const std::string rate = std::to_string(drive.bit_rate * 2 / 1000) + " kbit/s";
  const std::string turns = milliseconds(revolution, drive.bit_rate);
  if (!longer.empty()) {
    notes.push_back("the HFE file's " + tracks_text(longer) +
                    (longer.size() == 1 ? " is" : " are") + " longer than one revolution (" +
                    milliseconds(standard, drive.bit_rate) + " at " + rate + " and " + rpm +
                    "): up to " + std::to_string((longest + 1) / 2) + " bytes a side, " +
                    milliseconds(longest, drive.bit_rate) +
                    "; the disk turns each track whole, as a drive emulator plays it, at " + turns +
                    " a revolution");
  }
  if (!shorter.empty()) {
    notes.push_back("the HFE file's " + tracks_text(shorter) +
                    (shorter.size() == 1 ? " is" : " are") +
                    " shorter than the disk's revolution of " + turns + ": " +
                    (shorter.size() > 1 ? "as few as " : "") + std::to_string((shortest + 1) / 2) +
                    " bytes a side, " + milliseconds(shortest, drive.bit_rate) +
                    "; the rest of each revolution is idle");
  }

  if (!disk.write_allowed) {
    notes.push_back(
        "the HFE file is write-protected (its header's write-allowed byte is 0): the drive "
        "shows the disk protected and writes nothing on it");
  }
  // Zeros stand for tracks the file lacks and for what follows a track's last frame.
  raw.assign(static_cast<std::size_t>(geometry.image_size), 0);
  medium = medium_blank(geometry.tracks, revolution);
  // This must follow medium_blank, whose result replaces the whole medium, flag included.
  medium.write_protected = !disk.write_allowed;
  for (int t = 0; t < tracks; ++t) {
    const std::vector<std::uint8_t>& bits = disk.bits[static_cast<std::size_t>(t)];
    for (int b = 0; b < bits_of(t); ++b) {
      medium_set_bit(medium, t, b, bits[static_cast<std::size_t>(b)]);
    }
    // Frames are sought only after the first index_bits bits, though the medium keeps those too.
    // The min keeps subspan's offset within a track shorter than that, which then yields no bytes.
    const std::span<const std::uint8_t> read =
        std::span(bits).subspan(std::min(bits.size(), static_cast<std::size_t>(drive.index_bits)));
    const std::vector<std::uint8_t> bytes = frames_in(read);
    const auto length = static_cast<std::size_t>(geometry.track_length);
    if (bytes.size() > length) {
      notes.push_back("track " + std::to_string(t) + " holds " + std::to_string(bytes.size()) +
                      " bytes of frames: the report reads its first " + std::to_string(length) +
                      ", a raw track's length, and the drive turns them all");
    }
    // The copy stops at a raw track's length, or it would run into the next track's bytes or, on
    // the last track, past the end of raw.
    std::copy_n(bytes.begin(), std::min(bytes.size(), length),
                raw.begin() + static_cast<std::ptrdiff_t>(t) * geometry.track_length);
  }
  return true;
}
