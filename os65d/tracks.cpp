// A disk's tracks as OS65D reads and writes them: the track header, the sectors and their end
// marks.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "os65d/os65d.h"

namespace {

constexpr std::uint8_t sector_start = 0x76;
constexpr std::uint8_t end_mark[] = {'G', 'S'};
constexpr int header_size = 4;          // "CW" <BCD> "X"
// What a sector takes on the track besides its pages.
constexpr int sector_overhead = 3 + 2;  // $76, number, pages; "GS"

std::string track_text(int track) {
  return "track " + std::to_string(track);
}

std::string byte_text(std::uint8_t byte) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "$";
  text.push_back(digits[byte >> 4]);
  text.push_back(digits[byte & 15]);
  return text;
}

// Track 0: the boot header and the pages it names, which the boot ROM reads to memory.
TrackRead read_boot_track(std::span<const std::uint8_t> bytes) {
  TrackRead read;
  // The header is three bytes here, not four: the load address, high byte first, and the page
  // count. Eight pages make 3 + 2048 = 2051 bytes.
  const long size = header_size - 1 + bytes[2] * 256L;
  read.header = bytes[2] != 0 && size <= static_cast<long>(bytes.size());
  if (!read.header) {
    read.fault = "track 0: the boot header asks for " + std::to_string(bytes[2]) + " pages, " +
                 (bytes[2] == 0 ? "none" : "more than the track holds");
    return read;
  }
  // The three header bytes stay at the front of the data, unlike on other tracks, where read_track
  // strips the framing.
  read.data.assign(bytes.begin(), bytes.begin() + size);
  return read;
}

}  // namespace

bool disk_from_raw(std::span<const std::uint8_t> image, Os65dDisk& disk) {
  // The size alone decides the format, and it must match exactly; on no match the disk is left
  // unchanged.
  for (DiskFormat format : {DiskFormat::five_inch, DiskFormat::eight_inch}) {
    if (image.size() == static_cast<std::size_t>(geometry_of(format).image_size)) {
      disk.format = format;
      disk.tracks.assign(image.begin(), image.end());
      return true;
    }
  }
  return false;
}

// A view into the disk's own bytes, so writing through it changes the disk. The track number is
// not checked, and the view holds only until disk.tracks is resized.
std::span<std::uint8_t> track_bytes(Os65dDisk& disk, int track) {
  const auto length = static_cast<std::size_t>(geometry_of(disk.format).track_length);
  return {disk.tracks.data() + static_cast<std::size_t>(track) * length, length};
}

std::span<const std::uint8_t> track_bytes(const Os65dDisk& disk, int track) {
  const auto length = static_cast<std::size_t>(geometry_of(disk.format).track_length);
  return {disk.tracks.data() + static_cast<std::size_t>(track) * length, length};
}

int track_data_size(DiskFormat format) {
  return geometry_of(format).pages_per_sector * 256;
}

int track_bytes_on_disk(DiskFormat format) {
  // A start bit, eight data bits, even parity and a stop bit.
  constexpr int bits_per_frame = 11;  // 8E1
  // The image may keep more bytes for a track than one revolution can carry, so the smaller figure
  // is the limit for sectors. The division drops a frame that would not fit whole.
  return std::min(geometry_of(format).track_length,
                  serial_format_of(format).bits_per_side / bits_per_frame);
}

TrackRead read_track(const Os65dDisk& disk, int track) {
  const std::span<const std::uint8_t> bytes = track_bytes(disk, track);
  TrackRead read;
  // Tested before anything else, so an empty track, track 0 included, comes back as blank and not
  // as a fault.
  read.blank = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
  if (read.blank) return read;
  if (track == 0) return read_boot_track(bytes);
  if (bytes[0] != 'C' || bytes[1] != 'W' || bytes[3] != 'X') {
    read.fault = track_text(track) + ": no track header (\"CW\" <track> \"X\")";
    return read;
  }
  // The header holds the number in BCD: track 12 is $12, so its hex digits already read as the
  // decimal number and the message only drops the "$".
  if (bytes[2] != to_bcd(track)) {
    read.fault = track_text(track) + ": the header names track " + byte_text(bytes[2]).substr(1);
    return read;
  }
  // Stays set if a sector below is faulty; the sectors read before the fault, and their data, are
  // kept as well.
  read.header = true;
  // The sectors follow the header back to back; what follows the last is not read.
  const int on_disk = track_bytes_on_disk(disk.format);
  int at = header_size;
  // Any other byte here ends the track without a fault, so a track with a header and no sectors
  // reads well.
  while (at < on_disk && bytes[static_cast<std::size_t>(at)] == sector_start) {
    if (at + 3 > on_disk) {
      read.fault = track_text(track) + ": a sector start at byte " + std::to_string(at) +
                   " has no number and page count before the track ends";
      return read;
    }
    Sector sector;
    sector.offset = at;
    sector.number = bytes[static_cast<std::size_t>(at) + 1];
    sector.pages = bytes[static_cast<std::size_t>(at) + 2];
    const std::string name = track_text(track) + ": sector " + std::to_string(sector.number);
    // Sectors must be numbered 1, 2, 3 and so on in the order they lie on the track.
    const int expected = static_cast<int>(read.sectors.size()) + 1;
    if (sector.number != expected) {
      read.fault = track_text(track) + ": sector " + std::to_string(sector.number) +
                   " where sector " + std::to_string(expected) + " should be";
      return read;
    }
    if (sector.pages == 0) {
      read.fault = name + " has a page count of 0";
      return read;
    }
    // For a first sector of eight pages, at is 4 and end is 4 + 3 + 2048 = 2055; the mark fills
    // 2055 and 2056, and the next sector would start at 2057.
    const int end = at + 3 + sector.pages * 256;
    // This must come before the end mark is looked at, as it keeps both of its bytes inside the
    // track.
    if (end + 2 > on_disk) {
      read.fault = name + ": its " + std::to_string(sector.pages) +
                   " pages run past what one revolution of the track holds (" +
                   std::to_string(on_disk) + " bytes)";
      return read;
    }
    if (bytes[static_cast<std::size_t>(end)] != end_mark[0] ||
        bytes[static_cast<std::size_t>(end) + 1] != end_mark[1]) {
      read.fault =
          name + " has no end mark (\"GS\") after its " + std::to_string(sector.pages) + " pages";
      return read;
    }
    // Added only after every check has passed, so a faulty sector leaves no part of itself in the
    // data.
    read.data.insert(read.data.end(), bytes.begin() + at + 3, bytes.begin() + end);
    read.sectors.push_back(sector);
    at = end + 2;
  }
  return read;
}

void write_track(Os65dDisk& disk, int track, std::span<const std::uint8_t> data) {
  const std::span<std::uint8_t> bytes = track_bytes(disk, track);
  // Clears what the track held before, and also supplies the zeros that fill up the last page.
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  bytes[0] = 'C';
  bytes[1] = 'W';
  bytes[2] = to_bcd(track);
  bytes[3] = 'X';
  // No data leaves a track with a header alone, which read_track reads as having no sectors.
  if (data.empty()) return;
  // The track gets one sector, and data beyond its capacity is cut off without a word, so the
  // caller must split a longer file by track_data_size.
  const std::size_t size =
      std::min(data.size(), static_cast<std::size_t>(track_data_size(disk.format)));
  // Rounded up to whole pages: 300 bytes take two, the last 212 bytes of them zero.
  const auto pages = static_cast<int>((size + 255) / 256);
  std::uint8_t* sector = bytes.data() + header_size;
  sector[0] = sector_start;
  sector[1] = 1;
  sector[2] = static_cast<std::uint8_t>(pages);
  std::memcpy(sector + 3, data.data(), size);
  sector[3 + pages * 256] = end_mark[0];
  sector[3 + pages * 256 + 1] = end_mark[1];
  // The framing and twelve pages come to 4 + 5 + 3072 = 3081 bytes, within the 3840 of $F00.
  static_assert(header_size + sector_overhead + 12 * 256 <= 0xF00);
}

// In doubt the answer is yes: nonzero bytes on track 0, a wrong header or a sector that does not
// read all count as data. A formatted track whose sectors hold only zeros does not.
bool track_holds_data(const Os65dDisk& disk, int track) {
  // Read in place, as read_track reads a track, without copying its data: every byte but the
  // framing of the sectors that read must be $00.
  const std::span<const std::uint8_t> bytes = track_bytes(disk, track);
  static constexpr std::uint8_t nothing[0xF00] = {};  // a whole track of the larger size
  // An empty range counts as zeros. A range must not be longer than the block of zeros it is
  // compared with.
  const auto zeros = [&](std::size_t from, std::size_t to) {
    return from >= to || std::memcmp(bytes.data() + from, nothing, to - from) == 0;
  };
  if (zeros(0, bytes.size())) return false;
  if (track == 0 || bytes[0] != 'C' || bytes[1] != 'W' || bytes[2] != to_bcd(track) ||
      bytes[3] != 'X') {
    return true;
  }
  const int on_disk = track_bytes_on_disk(disk.format);
  int at = header_size;
  // If a $76 stands too near the end for its number and page count, the loop stops and the last
  // check finds that $76 as data.
  for (int number = 1; at + 3 <= on_disk && bytes[static_cast<std::size_t>(at)] == sector_start;
       ++number) {
    const auto from = static_cast<std::size_t>(at);
    const int pages = bytes[from + 2];
    const int end = at + 3 + pages * 256;
    if (bytes[from + 1] != number || pages == 0 || end + 2 > on_disk) return true;
    const auto mark = static_cast<std::size_t>(end);
    if (bytes[mark] != end_mark[0] || bytes[mark + 1] != end_mark[1]) return true;
    if (!zeros(from + 3, mark)) return true;
    at = end + 2;
  }
  // Reaches to the end of the image's track, past what one revolution holds, so stray bytes after
  // the last sector count as data too.
  return !zeros(static_cast<std::size_t>(at), bytes.size());
}

std::string dump_track(const Os65dDisk& disk, int track) {
  const std::span<const std::uint8_t> bytes = track_bytes(disk, track);
  const int on_disk = track_bytes_on_disk(disk.format);
  const auto two_digits = [](int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return std::string(text);
  };
  std::string text;
  if (track == 0) {
    // OS65D's DIR does not take track 0 (ERR #7): its boot header, as the ROM reads it.
    text += "TRACK 00 (the boot track: " + std::to_string(bytes[2]) + " pages to $" +
            two_digits(bytes[0]) + two_digits(bytes[1]) + ")\r\n";
  } else {
    text += "TRACK " + two_digits(to_bcd(track));
    // A blank track is told apart first, as it would also fail the header test and get the other
    // error.
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
      text += " ERR #9";  // no track header to find
    } else if (bytes[0] != 'C' || bytes[1] != 'W' || bytes[3] != 'X' || bytes[2] != to_bcd(track)) {
      text += " ERR #5";
    }
    text += "\r\n";
    // The sectors as DIR walks them: a $76 where the last sector's "GS" ends, its number and
    // page count; whether the end mark is there it does not look.
    if (text.find(" ERR ") == std::string::npos) {
      int at = header_size;
      // A large page count can carry at far past the track; this bound is tested before the byte
      // is read.
      while (at + 3 <= on_disk && bytes[static_cast<std::size_t>(at)] == sector_start) {
        const int pages = bytes[static_cast<std::size_t>(at) + 2];
        text += ' ';
        text += two_digits(bytes[static_cast<std::size_t>(at) + 1]);
        text += '-';
        text += two_digits(pages);
        text += "\r\n";
        if (pages == 0) break;  // DIR waits for ever on such a sector
        at += 3 + pages * 256 + 2;
      }
    }
  }
  // read_track is stricter than the walk above: it also checks the order of the sectors and their
  // end marks, so a fault can follow a list that looks complete.
  const TrackRead read = read_track(disk, track);
  if (!read.fault.empty()) text += "(" + read.fault + ")\r\n";
  // The bytes, sixteen a line; a run of lines of zeros as one line that names its range.
  const auto zero_line = [&](std::size_t line) {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(line * 16),
                       bytes.begin() + static_cast<std::ptrdiff_t>(line * 16 + 16),
                       [](std::uint8_t b) { return b == 0; });
  };
  const std::size_t lines = bytes.size() / 16;
  for (std::size_t line = 0; line < lines;) {
    std::size_t run = line;
    while (run < lines && zero_line(run)) ++run;
    if (run - line >= 2) {
      char range[32];
      std::snprintf(range, sizeof range, "%04zX-%04zX: $00\r\n", line * 16, run * 16 - 1);
      text += range;
      line = run;
      continue;
    }
    char offset[24];
    std::snprintf(offset, sizeof offset, "%04zX:", line * 16);
    text += offset;
    std::string shown;
    for (std::size_t i = line * 16; i < line * 16 + 16; ++i) {
      text += ' ';
      text += two_digits(bytes[i]);
      shown += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
    }
    text += "  " + shown + "\r\n";
    ++line;
  }
  char rest[64];
  // Shown only where the image's track is longer than a revolution, as the dump above covers all
  // its bytes.
  if (static_cast<std::size_t>(on_disk) < bytes.size()) {
    std::snprintf(rest, sizeof rest, "(one revolution of the disk holds bytes 0000-%04X)\r\n",
                  on_disk - 1);
    text += rest;
  }
  return text;
}
