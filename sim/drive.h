// The floppy drive and its disk, as the serial bit stream that reaches the ACIA.
//
// The disk holds each track as one revolution of bits (1 is idle, as the gaps between frames
// on real disks are). It turns at the drive's speed: bit b of the stream passes the head
// during [b, b + 1) bit times from cycle 0, so the bit at cycle c is c * bit_rate / clock_hz,
// and bit 0 of each revolution begins the index pulse. A raw track image becomes 8E1 frames
// (start bit, eight data bits LSB first, even parity, stop bit) laid out as OS65D's formatter
// lays a track (image/image.h, as the HFE writer does): after the lead-in that real disks show
// after the index, the track header, then 2 ms of idle bits before each sector. The gaps
// matter to a program that writes: OS65D reads a track's header, waits about a millisecond and
// opens the write gate, and waits as long again before it sends its sector; on a disk with no
// gap the bytes before the gate opened would stay, and read back as the old sector. A track in
// no such shape becomes its bytes back to back from the lead-in, zeros included; bytes past
// the last frame that fits are not on the disk.
//
//                     5.25-inch (300 rpm)    8-inch (360 rpm)
//   bit rate          125 kbit/s             250 kbit/s
//   revolution        25,000 bits, 200 ms    41,667 bits, 166.67 ms
//   index pulse       687 bits, 5.5 ms       750 bits, 3.0 ms
//   first start bit   bit 1,476 (11.81 ms)   bit 798 (3.19 ms)
//   gap before a sector  250 bits (2 ms)     500 bits (2 ms)
//   frames that fit   2,138                  3,715 (back to back)
//
// The drive's lines, as its interface presents them (all active low): it steps on each
// falling edge of STEP, one track towards the centre when DIRECTION is 0 and towards track 0
// when it is 1, never past track 0 or the last track (stepping takes no time here); the head
// is loaded while HEAD LOAD is 0; with WRITE ENABLE at 0 (the write gate open) and the head
// loaded, the head writes every bit time the level that the ACIA's transmitter drives, idle 1s
// and stop bits as well as frames, over what the track held under it (in memory only), and
// reads nothing: the ACIA receives 1s; on a write-protected disk (DiskMedium::write_protected,
// as a disk whose notch is covered) the drive keeps its write current off, the gate opens on
// nothing and the head reads on. ERASE ENABLE (PB1, on while formatting) changes nothing
// more: the write head's own field is what erases the track here. TRACK 0 is 0 on track 0;
// INDEX is 0 during the index pulse.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

struct DiskMedium {
  DiskMedium() = default;
  DiskMedium(const DiskMedium&) = default;
  DiskMedium(DiskMedium&&) = default;
  DiskMedium& operator=(DiskMedium&&) = default;
  // A copy onto a disk of the same size takes only the tracks that differ.
  DiskMedium& operator=(const DiskMedium& other) {
    if (this == &other) return *this;
    if (bits.size() == other.bits.size() && other.stride > 0) {
      for (std::size_t at = 0; at < bits.size(); at += static_cast<std::size_t>(other.stride)) {
        const std::size_t n = std::min(static_cast<std::size_t>(other.stride), bits.size() - at);
        if (std::memcmp(bits.data() + at, other.bits.data() + at, n) != 0)
          std::memcpy(bits.data() + at, other.bits.data() + at, n);
      }
    } else {
      bits = other.bits;
    }
    tracks = other.tracks;
    bits_per_track = other.bits_per_track;
    stride = other.stride;
    return *this;
  }

  int tracks = 0;
  int bits_per_track = 0;          // one revolution
  int stride = 0;                  // bytes a track in `bits`
  std::vector<std::uint8_t> bits;  // packed, bit 0 of each byte first
  bool write_protected = false;    // the drive's write-protect line is on: its head writes nothing

  friend bool operator==(const DiskMedium&, const DiskMedium&) = default;
};

DiskMedium medium_blank(int tracks, int bits_per_track);  // every bit 1
inline bool medium_bit(const DiskMedium& medium, int track, int position) {
  const std::size_t at = static_cast<std::size_t>(track) * medium.stride + (position >> 3);
  return (medium.bits[at] >> (position & 7)) & 1;
}
void medium_set_bit(DiskMedium& medium, int track, int position, bool level);
// Sets `count` bits (at most one revolution) to 1 from `position` on, past the revolution's end
// onto its start.
void medium_set_ones(DiskMedium& medium, int track, int position, int count);
// The `count` bits (at most 24) from `position` on, the first in bit 0; they must lie within
// one revolution.
inline std::uint32_t medium_bits(const DiskMedium& medium, int track, int position, int count) {
  const std::uint8_t* at =
      medium.bits.data() + static_cast<std::size_t>(track) * medium.stride + (position >> 3);
  const int span = (position & 7) + count;  // bits from the first byte's bit 0
  std::uint32_t bits = at[0];
  if (span > 8) bits |= std::uint32_t{at[1]} << 8;
  if (span > 16) bits |= std::uint32_t{at[2]} << 16;
  if (span > 24) bits |= std::uint32_t{at[3]} << 24;
  return (bits >> (position & 7)) & ((1u << count) - 1);
}
// Records `bytes` as 8E1 frames back to back from `first_bit`; returns how many fit on the
// revolution.
int medium_write_frames(DiskMedium& medium, int track, int first_bit,
                        std::span<const std::uint8_t> bytes);
// Decodes 8E1 frames back to back from `first_bit`, up to `count` bytes (for tests and
// readers of the stream): a byte whose frame is not a valid one stops the decoding.
std::vector<std::uint8_t> medium_read_frames(const DiskMedium& medium, int track, int first_bit,
                                             int count);

struct DriveGeometry {
  int tracks;
  int bit_rate;  // bits a second
  int bits_per_revolution;
  int index_bits;
  int lead_in_bits;  // from the start of the index pulse to the first start bit
  int gap_bits;      // idle bits before each sector of a track in OS65D's layout: 2 ms

  friend bool operator==(const DriveGeometry&, const DriveGeometry&) = default;
};
inline constexpr DriveGeometry five_inch_drive{40, 125'000, 25'000, 687, 1476, 250};
inline constexpr DriveGeometry eight_inch_drive{77, 250'000, 41'667, 750, 798, 500};
inline constexpr int frame_bits = 11;
inline constexpr int frames_per_revolution(const DriveGeometry& geometry) {
  return (geometry.bits_per_revolution - geometry.lead_in_bits) / frame_bits;
}

// Bytes of a raw track that the disk cannot hold (past the frames that fit) and that are not
// zero: the first and the last of them, as offsets in the track.
struct DroppedBytes {
  int track;
  int first;
  int last;
};

// A raw image (tracks one after the other, `track_length` bytes each) as the disk that holds it,
// each track laid out as above.
DiskMedium medium_from_raw(std::span<const std::uint8_t> image, int track_length,
                           const DriveGeometry& geometry);
// Each track of a raw image whose non-zero bytes do not all fit one revolution (a track in
// OS65D's layout fits, or it is laid back to back).
std::vector<DroppedBytes> raw_bytes_off_disk(std::span<const std::uint8_t> image, int track_length,
                                             const DriveGeometry& geometry);

struct Drive {
  DiskMedium medium;
  DriveGeometry geometry{};
  std::uint64_t clock_hz = 1'000'000;
  int head = 0;
  bool step_level = true;
  bool head_loaded = false;
  bool writing = false;
  std::uint64_t last_step_cycle = 0;
  std::uint64_t steps = 0;  // STEP's falling edges while selected, at the stops too
  // What the head wrote while its write gate was open: a bit for each track it wrote on
  // (bit t % 64 of word t / 64), and the frames that the ACIA began to send meanwhile.
  std::array<std::uint64_t, 2> tracks_written{};
  std::uint64_t bytes_written = 0;

  friend bool operator==(const Drive&, const Drive&) = default;
};

inline bool drive_has_disk(const Drive& drive) {
  return drive.medium.tracks > 0;
}
inline bool drive_track_written(const Drive& drive, int track) {
  return (drive.tracks_written[static_cast<std::size_t>(track / 64)] >> (track % 64)) & 1;
}
inline void drive_mark_written(Drive& drive, int track) {
  drive.tracks_written[static_cast<std::size_t>(track / 64)] |= std::uint64_t{1} << (track % 64);
}

// The bit of the stream under the head at `cycle`, counted from cycle 0.
inline std::uint64_t drive_bit_at(const Drive& drive, std::uint64_t cycle) {
  const std::uint64_t rate = static_cast<std::uint64_t>(drive.geometry.bit_rate);
  return cycle / drive.clock_hz * rate + cycle % drive.clock_hz * rate / drive.clock_hz;
}
inline int drive_position(const Drive& drive, std::uint64_t bit) {
  return static_cast<int>(bit % static_cast<std::uint64_t>(drive.geometry.bits_per_revolution));
}
inline bool drive_index(const Drive& drive, std::uint64_t cycle) {
  return drive_position(drive, drive_bit_at(drive, cycle)) < drive.geometry.index_bits;
}

// The first cycle at which bit `bit` of the stream is under the head (drive_bit_at gives it).
inline std::uint64_t drive_cycle_of_bit(const Drive& drive, std::uint64_t bit) {
  const auto rate = static_cast<std::uint64_t>(drive.geometry.bit_rate);
  return bit / rate * drive.clock_hz + (bit % rate * drive.clock_hz + rate - 1) / rate;
}
// The first bit after `bit` at which the index line changes.
inline std::uint64_t drive_next_index_change(const Drive& drive, std::uint64_t bit) {
  const auto position = static_cast<std::uint64_t>(drive_position(drive, bit));
  const auto index = static_cast<std::uint64_t>(drive.geometry.index_bits);
  const auto revolution = static_cast<std::uint64_t>(drive.geometry.bits_per_revolution);
  return bit - position + (position < index ? index : revolution);
}
// The first bit of the stream from `bit` on, among the next `limit`, that the track under the
// head holds as 0; `bit + limit` when there is none (nor when no track is under the head).
std::uint64_t drive_next_zero(const Drive& drive, std::uint64_t bit, std::uint64_t limit);

// A track's frames as a receiver at ÷1 takes them, decoded once: from the track's first bit, the
// first 0 begins a frame of `frame` bits (start, data, parity and stop), and after its last bit
// the next 0 begins the next, up to the last frame that ends within the revolution. The bits
// before the first start, and between each frame's end and the next start, are all 1s, so that
// a receiver that waits for a start bit anywhere among them takes the next frame of the chain;
// a receiver in step with the chain stays in step. `clean_tail`: the bits from the last frame's
// end to the revolution's end are all 1s too (else a frame crosses the revolution's end, and a
// receiver there is clocked by the general path).
struct TrackFrames {
  int track = -1;
  int frame = 0;
  std::vector<int> starts;  // each frame's start bit, in order
  bool clean_tail = false;

  // The first frame that starts at `position` or after it, and whether a receiver waiting for
  // a start bit at `position` is in step with the chain (the bits from there to that frame's
  // start are all 1s); `hint`, a guess at the frame (the last one found), makes it constant
  // time as a receiver goes along the track.
  std::size_t frame_from(int position, std::size_t& hint) const {
    const std::size_t n = starts.size();
    const auto first_from = [&](std::size_t k) {
      return k <= n && (k == n || starts[k] >= position) && (k == 0 || starts[k - 1] < position);
    };
    if (!first_from(hint)) {
      hint = first_from(hint + 1)
                 ? hint + 1
                 : static_cast<std::size_t>(
                       std::lower_bound(starts.begin(), starts.end(), position) - starts.begin());
    }
    return hint;
  }
  bool in_step(std::size_t k, int position) const {
    return k == 0 || position >= starts[k - 1] + frame;
  }
};
// Decodes `track` of the drive's disk for frames of `frame` bits.
void track_frames_decode(TrackFrames& frames, const DiskMedium& medium, int track, int frame);

// The drive's control lines as its interface sets them (port B of the PIA on OSI's boards),
// seen only while the drive is selected. Returns true when the head was loaded and is not
// any more.
bool drive_set_lines(Drive& drive, bool selected, std::uint8_t lines, std::uint64_t cycle);

inline constexpr std::uint8_t line_write_enable = 0x01;
inline constexpr std::uint8_t line_direction = 0x04;
inline constexpr std::uint8_t line_step = 0x08;
inline constexpr std::uint8_t line_head_load = 0x80;
