// An HFE file as the checker reads it: the disk's serial bit stream for the drive, and the
// raw track bytes that the stream's frames carry, for the report.
#include <algorithm>
#include <cstring>

#include "check/check.h"

bool is_hfe_file(std::span<const std::uint8_t> file) {
  return file.size() >= 8 && std::memcmp(file.data(), hfe_signature, 8) == 0;
}

bool disk_from_hfe(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& raw,
                   DiskMedium& medium, std::string& reason) {
  HfeDisk disk;
  if (!read_hfe(file, disk, reason)) return false;
  const DiskGeometry& geometry = geometry_of(disk.format);
  const DriveGeometry& drive =
      disk.format == DiskFormat::five_inch ? five_inch_drive : eight_inch_drive;
  raw.assign(static_cast<std::size_t>(geometry.image_size), 0);
  medium = medium_blank(geometry.tracks, drive.bits_per_revolution);
  // Tracks past the drive's last are never under its head; missing ones are blank.
  const int tracks = std::min(disk.tracks, geometry.tracks);
  for (int t = 0; t < tracks; ++t) {
    const std::vector<std::uint8_t>& bits = disk.bits[static_cast<std::size_t>(t)];
    const int count = std::min(static_cast<int>(bits.size()), drive.bits_per_revolution);
    for (int b = 0; b < count; ++b) medium_set_bit(medium, t, b, bits[static_cast<std::size_t>(b)]);
    const std::vector<std::uint8_t> bytes = frames_in(bits);
    std::copy_n(bytes.begin(),
                std::min(bytes.size(), static_cast<std::size_t>(geometry.track_length)),
                raw.begin() + static_cast<std::ptrdiff_t>(t) * geometry.track_length);
  }
  return true;
}
