/*
 * Holds a disk's tracks as packed bits, the lowest bit of a byte first, and puts bytes on them and
 * takes them off as 11-bit serial frames. medium_from_raw turns an image into such a medium,
 * starting each track as all ones and laying frames over it. As unwritten track reads 1 and a
 * frame opens with a 0, the search for a frame is a search for the next 0: drive_next_zero does it
 * under the head of a turning disk, track_frames_decode over a whole track at once.
 * drive_set_lines moves the head that the former reads from.
 */
#include "sim/drive.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "image/image.h"

DiskMedium medium_blank(int tracks, int bits_per_track) {
  DiskMedium medium;
  medium.tracks = tracks;
  medium.bits_per_track = bits_per_track;
  // Tracks begin on byte boundaries: 100 bits take 13 bytes, and the 4 spare bits stay 1 and
  // belong to no position.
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

// Sets `count` bits from `position`, going on from bit 0 at the track's end. On a track of 100
// bits, 20 from position 90 are bits 90 to 99, then 0 to 9. Each stretch is done bit by bit up to
// a byte boundary, then in whole bytes, then bit by bit again, so that neighbouring bits keep
// their values.
void medium_set_ones(DiskMedium& medium, int track, int position, int count) {
  std::uint8_t* bits = medium.bits.data() + static_cast<std::size_t>(track) * medium.stride;
  while (count > 0) {
    const int run = std::min(count, medium.bits_per_track - position);
    int at = position;
    const int end = position + run;
    for (; at < end && (at & 7) != 0; ++at)
      bits[at >> 3] |= static_cast<std::uint8_t>(1u << (at & 7));
    const int whole = (end - at) >> 3;
    std::memset(bits + (at >> 3), 0xFF, static_cast<std::size_t>(whole));
    for (at += whole * 8; at < end; ++at)
      bits[at >> 3] |= static_cast<std::uint8_t>(1u << (at & 7));
    count -= run;
    position = 0;
  }
}

namespace {

// Each byte's frame, bit 0 the start bit: the 11 bits that a track holds for it.
constexpr std::array<std::uint16_t, 256> make_frames() {
  std::array<std::uint16_t, 256> frames{};
  for (unsigned value = 0; value < 256; ++value) {
    const unsigned parity = std::popcount(value) & 1;
    // The start bit is the 0 that the shift leaves; data follows lowest bit first, then even
    // parity, then a stop bit of 1. $01 has one bit set, so its parity is 1 and its frame $602;
    // $03 gives $406.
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

// Writes as many whole frames as fit before the track's end and returns their number; the rest are
// dropped, not wrapped round to bit 0.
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
  // The old bits below `first_bit` go in first, so that whole bytes can be stored from here on. At
  // most 31 bits are held before a frame is added, so 42 is the most the accumulator carries.
  std::uint64_t bits = *out & ((1u << held) - 1);
  const std::uint8_t* in = bytes.data();
  for (const std::uint8_t* end = in + count; in != end; ++in) {
    bits |= std::uint64_t{frames[*in]} << held;
    held += frame_bits;
    if (held >= 32) {
      out[0] = static_cast<std::uint8_t>(bits);
      out[1] = static_cast<std::uint8_t>(bits >> 8);
      out[2] = static_cast<std::uint8_t>(bits >> 16);
      out[3] = static_cast<std::uint8_t>(bits >> 24);
      out += 4;
      bits >>= 32;
      held -= 32;
    }
  }
  while (held >= 8) {
    *out++ = static_cast<std::uint8_t>(bits);
    bits >>= 8;
    held -= 8;
  }
  if (held > 0) {
    // With 3 bits left over, `kept` is $F8: the track's upper 5 bits stay and the lower 3 come
    // from the frame.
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
    // Encoding the value again checks the start, parity and stop bits in one comparison. The first
    // mismatch ends the read, so a result shorter than `count` means a bad frame or the track's
    // end.
    if (frame != frames[value]) break;
    bytes.push_back(value);
  }
  return bytes;
}

DiskMedium medium_from_raw(std::span<const std::uint8_t> image, int track_length,
                           const DriveGeometry& geometry) {
  const int tracks = static_cast<int>(image.size() / static_cast<std::size_t>(track_length));
  // One blank track gives the stride and the pattern to copy; the real track count is put in
  // afterwards, and `bits` then grows a track at a time. An incomplete track at the image's end is
  // left out by the division above.
  DiskMedium medium = medium_blank(1, geometry.bits_per_revolution);
  medium.tracks = tracks;
  const auto stride = static_cast<std::size_t>(medium.stride);
  // Each track is framed on a blank one and added; most tracks of most images hold nothing,
  // and those are all the same, made once.
  const std::vector<std::uint8_t> blank = medium.bits;
  medium.bits.reserve(static_cast<std::size_t>(tracks) * stride);
  medium.bits.clear();
  const std::size_t fit =
      std::min<std::size_t>(static_cast<std::size_t>(track_length),
                            static_cast<std::size_t>(frames_per_revolution(geometry)));
  std::vector<std::uint8_t> zero_track;
  std::vector<TrackPiece> pieces;
  for (int t = 0; t < tracks; ++t) {
    const std::span<const std::uint8_t> raw = image.subspan(
        static_cast<std::size_t>(t) * track_length, static_cast<std::size_t>(track_length));
    // Only the first `fit` bytes decide, so nonzero bytes after them do not keep a track from
    // sharing the zero track's bits.
    const bool zero = all_zero(raw.first(fit));
    if (zero && !zero_track.empty()) {
      medium.bits.insert(medium.bits.end(), zero_track.begin(), zero_track.end());
      continue;
    }
    medium.bits.insert(medium.bits.end(), blank.begin(), blank.end());
    // Where a layout is found, each piece goes to its own bit position and the gaps between stay
    // ones; otherwise the track is one run of frames from the lead-in.
    if (!zero && formatted_track_layout(raw, t, geometry.lead_in_bits, geometry.gap_bits,
                                        geometry.bits_per_revolution, pieces)) {
      for (const TrackPiece& piece : pieces) {
        medium_write_frames(medium, t, piece.bit,
                            raw.subspan(static_cast<std::size_t>(piece.first),
                                        static_cast<std::size_t>(piece.end - piece.first)));
      }
      continue;
    }
    medium_write_frames(medium, t, geometry.lead_in_bits, raw);
    if (zero)
      zero_track.assign(medium.bits.end() - static_cast<std::ptrdiff_t>(stride), medium.bits.end());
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
    // Only nonzero bytes count as lost, and a track gives one entry at most, spanning the first to
    // the last of them with any zeros between.
    for (int i = fit; i < track_length; ++i) {
      if (track[i] == 0) continue;
      if (first < 0) first = i;
      last = i;
    }
    if (first >= 0) dropped.push_back({t, first, last});
  }
  return dropped;
}

std::uint64_t drive_next_zero(const Drive& drive, std::uint64_t bit, std::uint64_t limit) {
  const DiskMedium& medium = drive.medium;
  // A head past the medium's last track finds only ones.
  if (drive.head >= medium.tracks) return bit + limit;
  const std::uint8_t* track =
      medium.bits.data() + static_cast<std::size_t>(drive.head) * medium.stride;
  const int revolution = drive.geometry.bits_per_revolution;
  int position = drive_position(drive, bit);
  // A revolution holds every position once: what it does not find, no longer look finds.
  const std::uint64_t most = std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(revolution));
  std::uint64_t looked = 0;
  while (looked < most) {
    const int offset = position & 7;
    if (offset == 0 && position + 64 <= revolution) {
      std::uint64_t word;
      std::memcpy(&word, track + (position >> 3), sizeof word);
      if (word == ~std::uint64_t{0}) {
        looked += 64;
        position += 64;
        if (position == revolution) position = 0;
        continue;
      }
    }
    const int run = std::min(8 - offset, revolution - position);
    // Inverting turns the sought 0 into the lowest 1, and the mask drops what lies outside this
    // run. For $B7 at offset 2, `zeros` is $12, whose one trailing zero puts the find at bit 3.
    const unsigned zeros = ~(unsigned{track[position >> 3]} >> offset) & ((1u << run) - 1);
    if (zeros != 0) {
      looked += static_cast<std::uint64_t>(std::countr_zero(zeros));
      // The scan goes by whole bytes and words, so it may find a 0 beyond `limit`; the result is
      // held to it.
      return bit + std::min(looked, limit);
    }
    looked += static_cast<std::uint64_t>(run);
    position += run;
    if (position == revolution) position = 0;
  }
  return bit + limit;
}

// Returns true when this call unloads a loaded head. Head load and write enable act when their
// bits are 0. Deselecting leaves the head's track and `step_level` alone, so a step edge is judged
// against the level last seen while selected.
bool drive_set_lines(Drive& drive, bool selected, std::uint8_t lines, std::uint64_t cycle) {
  const bool was_loaded = drive.head_loaded;
  if (!selected) {
    drive.head_loaded = false;
    drive.writing = false;
    return was_loaded;
  }
  const bool step_level = lines & line_step;
  // A step happens as the line goes from 1 to 0. At either end the head stays put, but the step is
  // still counted and timed.
  if (drive.step_level && !step_level) {
    const int last = drive.geometry.tracks - 1;
    drive.head =
        (lines & line_direction) ? std::max(0, drive.head - 1) : std::min(last, drive.head + 1);
    drive.last_step_cycle = cycle;
    ++drive.steps;
  }
  drive.step_level = step_level;
  drive.head_loaded = !(lines & line_head_load);
  drive.writing =
      drive.head_loaded && !(lines & line_write_enable) && !drive.medium.write_protected;
  return was_loaded && !drive.head_loaded;
}

void track_frames_decode(TrackFrames& frames, const DiskMedium& medium, int track, int frame) {
  frames.track = track;
  frames.frame = frame;
  frames.starts.clear();
  frames.clean_tail = true;
  const std::uint8_t* bits = medium.bits.data() + static_cast<std::size_t>(track) * medium.stride;
  const int revolution = medium.bits_per_track;
  // The first 0 at `position` or after it, within the revolution (`revolution`: none).
  const auto next_zero = [&](int position) {
    while (position < revolution) {
      const int offset = position & 7;
      if (offset == 0 && position + 64 <= revolution) {
        std::uint64_t word;
        std::memcpy(&word, bits + (position >> 3), sizeof word);
        if (word == ~std::uint64_t{0}) {
          position += 64;
          continue;
        }
      }
      const int run = std::min(8 - offset, revolution - position);
      const unsigned zeros = ~(unsigned{bits[position >> 3]} >> offset) & ((1u << run) - 1);
      if (zeros != 0) return position + std::countr_zero(zeros);
      position += run;
    }
    return revolution;
  };
  // After a frame the search resumes `frame` bits on, so zeros within its data are not taken for
  // start bits; parity and stop bits are not checked. With 100 bits and frames of 11, a start at
  // 89 still fits and one at 90 clears `clean_tail`. `frame` must be above zero for the loop to
  // advance.
  for (int start = next_zero(0); start < revolution; start = next_zero(start + frame)) {
    if (start + frame > revolution) {
      frames.clean_tail = false;  // this frame crosses the revolution's end
      break;
    }
    frames.starts.push_back(start);
  }
}
