#include "sim/drive.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

DiskMedium medium_blank(int tracks, int bits_per_track) {
  DiskMedium medium;
  medium.tracks = tracks;
  medium.bits_per_track = bits_per_track;
  medium.stride = (bits_per_track + 7) / 8;
  medium.bits.assign(static_cast<std::size_t>(tracks) * medium.stride, 0xFF);
  return medium;
}

void medium_set_bit(DiskMedium& medium, int track, int position, bool level) {
  std::uint8_t& byte =
      medium.bits[static_cast<std::size_t>(track) * medium.stride + (position >> 3)];
  const auto mask = static_cast<std::uint8_t>(1u << (position & 7));
  byte = level ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

namespace {

// Each byte's frame, bit 0 the start bit: the 11 bits that a track holds for it.
constexpr std::array<std::uint16_t, 256> make_frames() {
  std::array<std::uint16_t, 256> frames{};
  for (unsigned value = 0; value < 256; ++value) {
    const unsigned parity = std::popcount(value) & 1;
    frames[value] = static_cast<std::uint16_t>(value << 1 | parity << 9 | 1u << 10);
  }
  return frames;
}
constexpr std::array<std::uint16_t, 256> frames = make_frames();

// True when every byte is zero, looked at eight at a time.
bool all_zero(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (word != 0) return false;
  }
  for (; i < bytes.size(); ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

}  // namespace

int medium_write_frames(DiskMedium& medium, int track, int first_bit,
                        std::span<const std::uint8_t> bytes) {
  const int fit = std::max(0, (medium.bits_per_track - first_bit) / frame_bits);
  const int count = std::min(fit, static_cast<int>(bytes.size()));
  if (count == 0) return 0;
  // The frames go through an accumulator a byte of the track at a time: the bits of the first
  // byte below `first_bit` and those of the last byte past the last frame are kept.
  std::uint8_t* out =
      medium.bits.data() + static_cast<std::size_t>(track) * medium.stride + (first_bit >> 3);
  int held = first_bit & 7;
  std::uint32_t bits = *out & ((1u << held) - 1);
  for (int i = 0; i < count; ++i) {
    bits |= std::uint32_t{frames[bytes[static_cast<std::size_t>(i)]]} << held;
    held += frame_bits;
    while (held >= 8) {
      *out++ = static_cast<std::uint8_t>(bits);
      bits >>= 8;
      held -= 8;
    }
  }
  if (held > 0) {
    const auto kept = static_cast<std::uint8_t>(0xFF << held);
    *out = static_cast<std::uint8_t>((*out & kept) | (bits & ~kept & 0xFF));
  }
  return count;
}

std::vector<std::uint8_t> medium_read_frames(const DiskMedium& medium, int track, int first_bit,
                                             int count) {
  std::vector<std::uint8_t> bytes;
  int position = first_bit;
  for (int i = 0; i < count && position + frame_bits <= medium.bits_per_track; ++i) {
    unsigned frame = 0;
    for (int bit = 0; bit < frame_bits; ++bit) {
      frame |= unsigned{medium_bit(medium, track, position++)} << bit;
    }
    const auto value = static_cast<std::uint8_t>(frame >> 1);
    if (frame != frames[value]) break;
    bytes.push_back(value);
  }
  return bytes;
}

DiskMedium medium_from_raw(std::span<const std::uint8_t> image, int track_length,
                           const DriveGeometry& geometry) {
  const int tracks = static_cast<int>(image.size() / static_cast<std::size_t>(track_length));
  DiskMedium medium = medium_blank(tracks, geometry.bits_per_revolution);
  // Most tracks of most images hold nothing: they are all the same, made once and copied.
  const std::size_t fit =
      std::min<std::size_t>(static_cast<std::size_t>(track_length),
                            static_cast<std::size_t>(frames_per_revolution(geometry)));
  std::vector<std::uint8_t> zero_track;
  for (int t = 0; t < tracks; ++t) {
    const std::span<const std::uint8_t> raw = image.subspan(
        static_cast<std::size_t>(t) * track_length, static_cast<std::size_t>(track_length));
    const auto first = medium.bits.begin() + static_cast<std::ptrdiff_t>(t) * medium.stride;
    if (!all_zero(raw.first(fit))) {
      medium_write_frames(medium, t, geometry.lead_in_bits, raw);
    } else if (!zero_track.empty()) {
      std::copy(zero_track.begin(), zero_track.end(), first);
    } else {
      medium_write_frames(medium, t, geometry.lead_in_bits, raw);
      zero_track.assign(first, first + medium.stride);
    }
  }
  return medium;
}

std::vector<DroppedBytes> raw_bytes_off_disk(std::span<const std::uint8_t> image, int track_length,
                                             const DriveGeometry& geometry) {
  std::vector<DroppedBytes> dropped;
  const int fit = frames_per_revolution(geometry);
  const int tracks = static_cast<int>(image.size() / static_cast<std::size_t>(track_length));
  for (int t = 0; t < tracks; ++t) {
    const std::uint8_t* track = image.data() + static_cast<std::size_t>(t) * track_length;
    int first = -1, last = -1;
    for (int i = fit; i < track_length; ++i) {
      if (track[i] == 0) continue;
      if (first < 0) first = i;
      last = i;
    }
    if (first >= 0) dropped.push_back({t, first, last});
  }
  return dropped;
}

bool drive_set_lines(Drive& drive, bool selected, std::uint8_t lines, std::uint64_t cycle) {
  const bool was_loaded = drive.head_loaded;
  if (!selected) {
    drive.head_loaded = false;
    drive.writing = false;
    return was_loaded;
  }
  const bool step_level = lines & line_step;
  if (drive.step_level && !step_level) {
    const int last = drive.geometry.tracks - 1;
    drive.head =
        (lines & line_direction) ? std::max(0, drive.head - 1) : std::min(last, drive.head + 1);
    drive.last_step_cycle = cycle;
    ++drive.steps;
  }
  drive.step_level = step_level;
  drive.head_loaded = !(lines & line_head_load);
  drive.writing = drive.head_loaded && !(lines & line_write_enable);
  return was_loaded && !drive.head_loaded;
}
