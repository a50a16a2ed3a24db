// A disk file taken in and given back (check/inspect/inspect.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "check/inspect/inspect.h"
#include "image/image.h"
#include "session/session.h"
#include "sim/drive.h"

bool open_disk_file(std::vector<std::uint8_t> file, DiskFile& disk, std::string& reason) {
  disk.file = std::move(file);
  disk.hfe = is_hfe_file(disk.file);
  if (!disk.hfe) {
    disk.raw = disk.file;
    return true;
  }
  return disk_from_hfe(disk.file, disk.raw, disk.medium, disk.hfe_notes, reason);
}

bool open_named_disk_file(const std::string& name, std::vector<std::uint8_t> file, DiskFile& disk,
                          std::string& error) {
  std::string reason;
  if (open_disk_file(std::move(file), disk, reason)) return true;
  error = "'" + name + "' is a damaged HFE file: " + reason;
  return false;
}

void summarize_disk_file(DiskFile& disk, const MachineChoice& machine) {
  disk.summary = disk.hfe ? inspect_image(disk.raw, machine, disk.medium, disk.hfe_notes)
                          : inspect_image(disk.raw, machine);
  disk.summary.from_hfe = disk.hfe;
}

std::string not_a_disk_image_text(const std::string& name) {
  return "'" + name +
         "' is not a disk image: 92160 bytes (5.25-inch) or 295680 bytes (8-inch) expected, or an "
         "HFE file";
}

namespace {

std::string format_name(DiskFormat format) {
  return format == DiskFormat::five_inch ? "a 5.25-inch" : "an 8-inch";
}

}  // namespace

std::string drive_size_mismatch_text(int drive, const std::string& name, DiskFormat format,
                                     const std::string& drive_a_name, DiskFormat drive_a_format) {
  return "drive " + std::string(1, drive_letter(drive)) + "'s '" + name + "' is " +
         format_name(format) + " disk, and '" + drive_a_name + "' in drive A " +
         format_name(drive_a_format) + " one: the drives take disks of one size";
}

DiskMedium disk_medium(const DiskFile& disk) {
  if (disk.hfe) return disk.medium;
  if (!disk.summary.size_ok) return {};
  const DriveGeometry& geometry =
      disk.summary.format == DiskFormat::five_inch ? five_inch_drive : eight_inch_drive;
  return medium_from_raw(disk.raw, disk.summary.track_length, geometry);
}

std::vector<std::uint8_t> saved_disk(std::span<const std::uint8_t> input, bool input_hfe,
                                     std::span<const std::uint8_t> raw, const DiskMedium& original,
                                     const DiskMedium& final_disk, const ImageSummary& summary,
                                     bool output_hfe) {
  const bool changed = original.bits != final_disk.bits;
  if (!changed && input_hfe == output_hfe) return {input.begin(), input.end()};
  const DiskFormat format = summary.format;
  const std::size_t stride = static_cast<std::size_t>(final_disk.stride);
  const auto track_changed = [&](int t) {
    return !std::equal(original.bits.begin() + static_cast<std::ptrdiff_t>(t * stride),
                       original.bits.begin() + static_cast<std::ptrdiff_t>((t + 1) * stride),
                       final_disk.bits.begin() + static_cast<std::ptrdiff_t>(t * stride));
  };
  const auto track_bits = [&](int t, std::span<std::uint8_t> bits) {
    for (std::size_t b = 0; b < bits.size(); ++b) {
      bits[b] = static_cast<int>(b) < final_disk.bits_per_track && t < final_disk.tracks
                    ? medium_bit(final_disk, t, static_cast<int>(b))
                    : 1;
    }
  };
  if (output_hfe) {
    // The drive's bits of every track that an HFE file gave or the run wrote, exactly as the
    // head left them; a raw image's other tracks as vellacor lays them out. A side holds a
    // revolution, or the longer one of a disk that turns slower (check/inspect/inspect.h), so that
    // nothing is lost.
    const int side = final_disk.bits_per_track > drive_for(format, nullptr).bits_per_revolution
                         ? final_disk.bits_per_track
                         : serial_format_of(format).bits_per_side;
    const auto hfe_track = [&](int t, std::span<std::uint8_t> bits) {
      if (input_hfe || track_changed(t)) {
        track_bits(t, bits);
      } else {
        serial_track(raw, format, t, bits);
      }
    };
    std::vector<std::uint8_t> hfe(hfe_size(format, side));
    write_hfe_tracks(format, hfe,
                     {[](void* context, int track, std::span<std::uint8_t> bits) {
                        (*static_cast<decltype(hfe_track)*>(context))(track, bits);
                      },
                      const_cast<void*>(static_cast<const void*>(&hfe_track))},
                     side);
    // A write-protected HFE file stays so in every copy of it.
    if (input_hfe) hfe[hfe_write_allowed_offset] = input[hfe_write_allowed_offset];
    return hfe;
  }
  // The raw image: a track nothing changed as it came, a changed one as the bytes of the
  // frames it now holds, in order (gaps left out, zero after the last).
  std::vector<std::uint8_t> image(raw.begin(), raw.end());
  const std::size_t length = static_cast<std::size_t>(summary.track_length);
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(final_disk.bits_per_track));
  for (int t = 0; t < final_disk.tracks && t < summary.tracks; ++t) {
    if (!track_changed(t)) continue;
    track_bits(t, bits);
    const std::vector<std::uint8_t> bytes = frames_in(bits);
    std::uint8_t* track = image.data() + static_cast<std::size_t>(t) * length;
    std::fill_n(track, length, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), length), track);
  }
  return image;
}
