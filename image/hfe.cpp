// HFE files: the image's tracks as the serial bit stream of a real disk, in FM cells.
#include <algorithm>
#include <bit>
#include <cstring>

#include "image/image.h"

namespace {

//                                      bit rate  rpm   bits    lead-in  gap (2 ms)
constexpr SerialTrackFormat five_inch_serial{125'000, 300, 25'000, 1'476, 250};
// The bits of a side are rate * 60 / rpm cut to a whole bit: 250,000 * 60 / 360 = 41,666.67 gives
// 41,666.
constexpr SerialTrackFormat eight_inch_serial{250'000, 360, 41'666, 798, 500};

constexpr int frame_bits = 11;  // start, eight data bits, even parity, stop
constexpr std::uint8_t sector_mark = 0x76;
constexpr std::uint8_t idle_nibble = 0x2;  // cells 0,1,0,0: a clock pulse only
constexpr std::uint8_t zero_nibble = 0xA;  // cells 0,1,0,1: clock and data pulses
constexpr std::uint8_t side_one_fill = 0x11;
constexpr int header_size = 26;

// An empty run passes, so a track whose last piece reaches its final byte counts as zero beyond
// it. from must not exceed length.
bool zero_from(const std::uint8_t* track, int from, int length) {
  return std::all_of(track + from, track + length, [](std::uint8_t b) { return b == 0; });
}

// Needs 11 entries from at. The parity bit makes the count of ones even: $76 has five, so it
// becomes 0, then 0,1,1,0,1,1,1,0, then parity 1 and stop 1.
void put_frame(std::span<std::uint8_t> bits, int at, std::uint8_t value) {
  bits[static_cast<std::size_t>(at)] = 0;
  for (int i = 0; i < 8; ++i) bits[static_cast<std::size_t>(at + 1 + i)] = (value >> i) & 1;
  bits[static_cast<std::size_t>(at + 9)] = std::popcount(unsigned{value}) & 1;
  bits[static_cast<std::size_t>(at + 10)] = 1;
}

void put16(std::uint8_t* to, unsigned value) {
  to[0] = static_cast<std::uint8_t>(value & 0xFF);
  to[1] = static_cast<std::uint8_t>(value >> 8);
}
unsigned get16(const std::uint8_t* from) {
  return from[0] | static_cast<unsigned>(from[1]) << 8;
}

// Two serial bits a byte of a side (four cells each).
int side_bytes(int bits_per_side) {
  // Rounds up so that an odd last bit still gets a byte.
  return (bits_per_side + 1) / 2;
}
int blocks_per_track(int bits_per_side) {
  // 12,500 side bytes take 49 blocks and 20,833 take 82, the last one partly filled.
  return (side_bytes(bits_per_side) + 255) / 256;
}

}  // namespace

const SerialTrackFormat& serial_format_of(DiskFormat format) {
  return format == DiskFormat::five_inch ? five_inch_serial : eight_inch_serial;
}

// Walks the track sector by sector, each page count telling where the next sector must start. On
// false, pieces may hold the part walked so far, so the caller has to replace it. The track needs
// at least four bytes, since the first ones are read without a length check.
bool formatted_track_layout(std::span<const std::uint8_t> track, int number, int lead_in_bits,
                            int gap_bits, int bits, std::vector<TrackPiece>& pieces) {
  const int length = static_cast<int>(track.size());
  const std::uint8_t* bytes = track.data();
  pieces.clear();
  if (number == 0) {
    // Byte 2 is the boot header's page count: one page ends the piece at 3 + 256 = 259, and the
    // rest must be zero or bytes would be lost from the disk.
    const int end = std::min(length, 3 + bytes[2] * 256);
    pieces.push_back({0, end, lead_in_bits});
    return zero_from(bytes, end, length);
  }
  pieces.push_back({0, 4, lead_in_bits});
  int at = 4;
  while (at + 3 <= length && bytes[at] == sector_mark) {
    int end = at + 3 + bytes[at + 2] * 256;
    if (end > length) return false;
    // The trailer belongs to the sector's piece when present but is not required. On the directory
    // template the first sector runs from 4 to 263, and "GS" moves its end to 265, where the next
    // $76 stands.
    if (end + 2 <= length && bytes[end] == 'G' && bytes[end + 1] == 'S') end += 2;
    const TrackPiece& last = pieces.back();
    // Eleven bits for each byte of the piece before, then a gap. For that directory track on
    // 5.25-inch the sectors start at 1476 + 4 * 11 + 250 = 1770 and 1770 + 261 * 11 + 250 = 4891.
    // The new piece is complete before the vector can grow, so last is still valid here, but not
    // after the push.
    pieces.push_back({at, end, last.bit + (last.end - last.first) * frame_bits + gap_bits});
    at = end;
  }
  const TrackPiece& last = pieces.back();
  // More than one piece means at least one sector followed the track header. Non-zero bytes after
  // the last sector also fail the track, because no piece would carry them.
  return pieces.size() > 1 && zero_from(bytes, at, length) &&
         last.bit + (last.end - last.first) * frame_bits <= bits;
}

std::size_t hfe_size(DiskFormat disk) {
  return hfe_size(disk, serial_format_of(disk).bits_per_side);
}

// Two blocks for the header and track list, then whole blocks for each track: (2 + 40 * 49) * 512
// = 1,004,544 bytes for a standard 5.25-inch disk.
std::size_t hfe_size(DiskFormat disk, int bits_per_side) {
  const DiskGeometry& geometry = geometry_of(disk);
  return static_cast<std::size_t>(2 + geometry.tracks * blocks_per_track(bits_per_side)) *
         hfe_block;
}

void serial_track(std::span<const std::uint8_t> image, DiskFormat disk, int track,
                  std::span<std::uint8_t> bits) {
  const DiskGeometry& geometry = geometry_of(disk);
  const SerialTrackFormat& format = serial_format_of(disk);
  const std::uint8_t* bytes =
      image.data() + static_cast<std::size_t>(track) * geometry.track_length;
  // The lead-in, the gaps and the tail are never written below, so they must already idle at 1.
  std::fill(bits.begin(), bits.end(), 1);
  std::vector<TrackPiece> pieces;
  if (!formatted_track_layout({bytes, static_cast<std::size_t>(geometry.track_length)}, track,
                              format.lead_in_bits, format.gap_bits, format.bits_per_side, pieces)) {
    // An all-zero track ends at 0 here and gives an empty piece, which leaves the whole side idle.
    int end = geometry.track_length;
    while (end > 0 && bytes[end - 1] == 0) --end;
    pieces.assign(1, {0, end, format.lead_in_bits});
  }
  for (const TrackPiece& piece : pieces) {
    for (int i = piece.first; i < piece.end; ++i) {
      const int at = piece.bit + (i - piece.first) * frame_bits;
      // Pieces lie in rising bit order, so nothing after this byte could fit either. Back to back
      // on 5.25-inch, (25,000 - 1,476) / 11 lets 2138 of the 2304 bytes through.
      if (at + frame_bits > format.bits_per_side) return;  // past one revolution
      put_frame(bits, at, bytes[i]);
    }
  }
}

void write_hfe_tracks(DiskFormat disk, std::span<std::uint8_t> hfe, HfeTrackSource source) {
  write_hfe_tracks(disk, hfe, source, serial_format_of(disk).bits_per_side);
}

void write_hfe_tracks(DiskFormat disk, std::span<std::uint8_t> hfe, HfeTrackSource source,
                      int bits_per_side) {
  const DiskGeometry& geometry = geometry_of(disk);
  const SerialTrackFormat& format = serial_format_of(disk);
  // Both blocks start as $FF, so header fields and list entries not set below read as unused. hfe
  // must hold the full hfe_size bytes for the same bits_per_side.
  std::fill(hfe.begin(), hfe.begin() + 2 * hfe_block, 0xFF);
  std::uint8_t* header = hfe.data();
  std::memcpy(header, hfe_signature, 8);
  header[8] = 0;  // revision
  header[9] = static_cast<std::uint8_t>(geometry.tracks);
  header[10] = 2;     // sides
  header[11] = 0xFF;  // encoding: none of the sector formats HxC knows
  // The field is half the cell rate: 125,000 serial bits of four cells are 500,000 cells a second,
  // stored as 250.
  put16(header + 12, static_cast<unsigned>(format.bit_rate * 2 / 1000));
  put16(header + 14, static_cast<unsigned>(format.rpm));
  header[16] = 7;  // generic Shugart
  header[17] = 0;
  put16(header + 18, 1);  // the track list's block
  header[20] = 0xFF;      // write allowed
  header[21] = 0xFF;      // single step
  static_assert(header_size == 26);

  const int blocks = blocks_per_track(bits_per_side);
  // The list's length counts both sides and is stored in 16 bits, so bits_per_side can be at most
  // 65,534.
  const int length = 2 * side_bytes(bits_per_side);
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(bits_per_side));
  for (int t = 0; t < geometry.tracks; ++t) {
    const int first_block = 2 + t * blocks;
    put16(hfe.data() + hfe_block + 4 * t, static_cast<unsigned>(first_block));
    put16(hfe.data() + hfe_block + 4 * t + 2, static_cast<unsigned>(length));
    // The buffer is reused from track to track, so the source must set every entry or the previous
    // track's bits remain.
    source.track_bits(source.context, t, bits);
    std::uint8_t* data = hfe.data() + static_cast<std::size_t>(first_block) * hfe_block;
    for (int b = 0; b < blocks; ++b) {
      std::uint8_t* block = data + static_cast<std::size_t>(b) * hfe_block;
      std::fill_n(block + 256, 256, side_one_fill);
      for (int i = 0; i < 256; ++i) {
        const std::size_t bit = static_cast<std::size_t>(b * 256 + i) * 2;
        const auto nibble = [&](std::size_t k) {
          // Bits past the end of the side become idle cells, which pads the last block with clock
          // pulses.
          return k < bits.size() && bits[k] == 0 ? zero_nibble : idle_nibble;
        };
        // The earlier bit takes the low nibble: the bits 1, 0 give $2 and $A, stored as $A2.
        block[i] = static_cast<std::uint8_t>(nibble(bit) | nibble(bit + 1) << 4);
      }
    }
  }
}

void write_hfe(std::span<const std::uint8_t> image, DiskFormat disk, std::span<std::uint8_t> hfe) {
  struct Image {
    std::span<const std::uint8_t> bytes;
    DiskFormat format;
  } source{image, disk};
  // The callback runs only during this call, so a pointer to the local source is enough.
  write_hfe_tracks(disk, hfe,
                   {[](void* context, int track, std::span<std::uint8_t> bits) {
                      const auto& from = *static_cast<const Image*>(context);
                      serial_track(from.bytes, from.format, track, bits);
                    },
                    &source});
}

// Checks run from the header to the track list to each track, since each relies on the fields
// before it. On false, disk may already be partly filled and must not be used.
bool read_hfe(std::span<const std::uint8_t> file, HfeDisk& disk, std::string& reason) {
  // These 1024 bytes let the header fields below be read without further bounds checks.
  if (file.size() < 2 * static_cast<std::size_t>(hfe_block) ||
      std::memcmp(file.data(), hfe_signature, 8) != 0) {
    reason = "shorter than an HFE header and track list";
    return false;
  }
  const std::uint8_t* header = file.data();
  if (header[8] != 0) {
    reason = "HFE revision " + std::to_string(header[8]) + " (only revision 0 is read)";
    return false;
  }
  const int tracks = header[9];
  const int sides = header[10];
  disk.write_allowed = header[hfe_write_allowed_offset] != 0;
  const unsigned rate = get16(header + 12);
  if (tracks == 0 || sides < 1 || sides > 2) {
    reason = "the header gives " + std::to_string(tracks) + " tracks and " + std::to_string(sides) +
             " sides";
    return false;
  }
  if (rate >= 225 && rate <= 275) {
    disk.format = DiskFormat::five_inch;
  } else if (rate >= 450 && rate <= 550) {
    disk.format = DiskFormat::eight_inch;
  } else {
    reason = "a bit rate of " + std::to_string(rate) +
             " kbit/s, neither a 5.25-inch (250) nor an 8-inch (500) OSI disk's";
    return false;
  }
  // The fields must agree with the disk that the bit rate names and with the track list: a
  // file that says otherwise is damaged, not a disk of another shape.
  const DiskGeometry& geometry = geometry_of(disk.format);
  const char* size_name = disk.format == DiskFormat::five_inch ? "a 5.25-inch" : "an 8-inch";
  if (tracks != geometry.tracks) {
    reason = "the header gives " + std::to_string(tracks) + (tracks == 1 ? " track" : " tracks") +
             " at " + std::to_string(rate) + " kbit/s: " + size_name + " disk has " +
             std::to_string(geometry.tracks);
    return false;
  }
  const unsigned rpm = get16(header + 14);
  const unsigned disk_rpm = static_cast<unsigned>(serial_format_of(disk.format).rpm);
  if (rpm != disk_rpm) {
    reason = "the header gives " + std::to_string(rpm) + " rpm: " + size_name + " disk turns at " +
             std::to_string(disk_rpm);
    return false;
  }
  const unsigned list_block = get16(header + 18);
  if (list_block == 0) {
    reason = "the header puts the track list in block 0, over itself";
    return false;
  }
  const std::size_t list = static_cast<std::size_t>(list_block) * hfe_block;
  if (list + 4 * static_cast<std::size_t>(tracks) > file.size()) {
    reason = "the track list runs past the end of the file";
    return false;
  }
  disk.tracks = tracks;
  disk.bits.assign(static_cast<std::size_t>(tracks), {});
  for (int t = 0; t < tracks; ++t) {
    const std::uint8_t* entry = file.data() + list + 4 * static_cast<std::size_t>(t);
    const std::size_t offset = static_cast<std::size_t>(get16(entry)) * hfe_block;
    const std::size_t length = get16(entry + 2);
    // Whole 512-byte blocks, rounded up: a length of 25,000 for both sides takes 49, as in the
    // writer.
    const std::size_t blocks = (length + hfe_block - 1) / hfe_block;
    const std::size_t list_end =
        list + (4 * static_cast<std::size_t>(tracks) + hfe_block - 1) / hfe_block * hfe_block;
    // Refuses block 0 and any overlap with the list's blocks; a track may still lie wholly before
    // the list. For 40 tracks the list's 160 bytes round up to one block.
    if (offset < static_cast<std::size_t>(hfe_block) ||
        (offset < list_end && offset + blocks * hfe_block > list)) {
      reason = "the track list puts track " + std::to_string(t) + " in block " +
               std::to_string(offset / hfe_block) + ", over the header or the track list";
      return false;
    }
    // The last block must be present in full, even if partly used. This keeps every read in cell
    // within the file.
    if (offset + blocks * hfe_block > file.size()) {
      reason = "track " + std::to_string(t) + " runs past the end of the file";
      return false;
    }
    // A side of any length plays: a drive emulator turns it as one revolution of that length.
    // One with no byte has no revolution to turn.
    if (length < 2) {
      reason = "the track list gives track " + std::to_string(t) + " no bytes";
      return false;
    }
    // Side 0's cells, least-significant bit first.
    const std::size_t cells = length / 2 * 8;
    const auto cell = [&](std::size_t k) {
      const std::size_t byte = k / 8;
      // Skips side 1's half of each block: side byte 300 is at 1 * 512 + 44 = 556 from the track's
      // start.
      return (file[offset + byte / 256 * hfe_block + byte % 256] >> (k % 8)) & 1;
    };
    // The clock pulse comes every four cells: the phase with the most pulses is the clock's,
    // the data cell two after it. (A flux dump need not start on a bit.)
    std::size_t pulses[4] = {};
    for (std::size_t k = 0; k < cells; ++k) pulses[k % 4] += cell(k);
    // Every serial bit has a clock pulse but only 0 bits have a data pulse, so the clock's phase
    // leads. On a tie the lowest phase wins.
    const std::size_t clock =
        static_cast<std::size_t>(std::max_element(pulses, pulses + 4) - pulses);
    std::vector<std::uint8_t>& bits = disk.bits[static_cast<std::size_t>(t)];
    // Stops when the data cell would lie past the side. With the clock at phase 1, 100,000 cells
    // give 25,000 bits; at phase 2 or 3 the last bit is lost.
    for (std::size_t k = clock; k + 2 < cells; k += 4) {
      bits.push_back(cell(k + 2) ? 0 : 1);
    }
  }
  return true;
}

std::vector<std::uint8_t> frames_in(std::span<const std::uint8_t> bits) {
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
  // A frame cut off by the end of the stream gives no byte, and it does not continue from the
  // start of the track.
  while (at + frame_bits <= bits.size()) {
    // The receiver waits for a start bit; the line idles at 1.
    if (bits[at] != 0) {
      ++at;
      continue;
    }
    // A frame: the start bit, eight data bits (LSB first), then the parity and stop bits,
    // which the ACIA only flags when they are wrong: the byte is the data bits all the same.
    unsigned value = 0;
    // Entries must be 0 or 1, as a larger value would spill into higher bits. The data bits
    // 0,1,1,0,1,1,1,0 add up to 2 + 4 + 16 + 32 + 64 = $76.
    for (int i = 0; i < 8; ++i) value |= unsigned{bits[at + 1 + static_cast<std::size_t>(i)]} << i;
    bytes.push_back(static_cast<std::uint8_t>(value));
    // Steps over the whole frame, so that a 0 among its data bits is not taken for a start bit.
    at += frame_bits;
  }
  return bytes;
}
