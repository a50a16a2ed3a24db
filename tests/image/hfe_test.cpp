// HFE files: the image's tracks as a real disk's bit stream, in FM cells.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/drive.h"
#include "tests/support/image_support.h"

namespace {

unsigned u16(const Bytes& file, std::size_t at) {
  return file[at] | static_cast<unsigned>(file[at + 1]) << 8;
}

Bytes hfe_of(const Bytes& image, DiskFormat format) {
  Bytes hfe(hfe_size(format));
  write_hfe(image, format, hfe);
  return hfe;
}

struct Example {
  const char* name;
  const char* path;
  int load;
};
const Example examples[] = {{"greeting", "/examples/greeting/greeting.bin", 0x0200},
                            {"hello", "/examples/hello/hello.bin", 0x0200}};

// The bytes that the frames of each track carry, zero after the last: the raw image again.
Bytes decoded(const HfeDisk& disk) {
  const DiskGeometry& geometry = geometry_of(disk.format);
  Bytes raw(static_cast<std::size_t>(geometry.image_size), 0);
  for (int t = 0; t < disk.tracks; ++t) {
    const Bytes bytes = frames_in(disk.bits[static_cast<std::size_t>(t)]);
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), geometry.track_length),
                raw.begin() + t * geometry.track_length);
  }
  return raw;
}

TEST(Hfe, EachExampleDecodesBackToTheRawImage) {
  for (DiskFormat format : {DiskFormat::five_inch, DiskFormat::eight_inch}) {
    for (const Example& example : examples) {
      SCOPED_TRACE(example.name);
      const Bytes program = read_file(std::string(VELLACOR_SOURCE_DIR) + example.path);
      const Bytes image = build(format, example.load, program, -1, "HELLO").image;
      const Bytes hfe = hfe_of(image, format);
      HfeDisk disk;
      std::string reason;
      ASSERT_TRUE(read_hfe(hfe, disk, reason)) << reason;
      EXPECT_EQ(disk.format, format);
      EXPECT_EQ(decoded(disk), image);
    }
    // The largest program: every track full.
    const DiskGeometry& geometry = geometry_of(format);
    const Bytes image = build(format, 0x0200, program_bytes(geometry.largest_input)).image;
    HfeDisk disk;
    std::string reason;
    ASSERT_TRUE(read_hfe(hfe_of(image, format), disk, reason)) << reason;
    EXPECT_EQ(decoded(disk), image);
  }
}

TEST(Hfe, HeaderAndTrackListFields) {
  struct Case {
    DiskFormat format;
    unsigned tracks, rate, rpm, blocks, length;
    std::size_t size;
  };
  for (const Case& c : {Case{DiskFormat::five_inch, 40, 250, 300, 49, 25'000, 1'004'544},
                        Case{DiskFormat::eight_inch, 77, 500, 360, 82, 41'666, 3'233'792}}) {
    const Bytes hfe = hfe_of(build(c.format, 0x0200, program_bytes(300)).image, c.format);
    ASSERT_EQ(hfe.size(), c.size);
    EXPECT_EQ(std::memcmp(hfe.data(), "HXCPICFE", 8), 0);
    EXPECT_EQ(hfe[8], 0) << "revision";
    EXPECT_EQ(hfe[9], c.tracks);
    EXPECT_EQ(hfe[10], 2) << "sides";
    EXPECT_EQ(hfe[11], 0xFF) << "encoding";
    EXPECT_EQ(u16(hfe, 12), c.rate) << "kbit/s of cells";
    EXPECT_EQ(u16(hfe, 14), c.rpm);
    EXPECT_EQ(hfe[16], 7) << "generic Shugart interface";
    EXPECT_EQ(u16(hfe, 18), 1u) << "track list block";
    EXPECT_EQ(hfe[20], 0xFF) << "write allowed";
    EXPECT_EQ(hfe[21], 0xFF) << "single step";
    for (std::size_t i = 22; i < 512; ++i) ASSERT_EQ(hfe[i], 0xFF) << i;
    for (unsigned t = 0; t < c.tracks; ++t) {
      EXPECT_EQ(u16(hfe, 512 + 4 * t), 2 + t * c.blocks);
      EXPECT_EQ(u16(hfe, 512 + 4 * t + 2), c.length);
    }
    for (std::size_t i = 512 + 4 * c.tracks; i < 1024; ++i) ASSERT_EQ(hfe[i], 0xFF) << i;
    // One revolution a side: its cells at 500 / rate microseconds each.
    const double side_ms = (c.length / 2) * 8 * (500.0 / c.rate) / 1000.0;
    EXPECT_NEAR(side_ms, c.rpm == 300 ? 200.0 : 166.667, 0.01);
    // Side 1 is a plain clock.
    for (std::size_t i = 1024 + 256; i < 1024 + 512; ++i) ASSERT_EQ(hfe[i], 0x11);
    // Four cells a serial bit: idle bits as clock pulses only.
    EXPECT_EQ(hfe[1024], 0x22);
  }
}

// The serial stream that the emulated drive turns has the same revolution and lead-in.
TEST(Hfe, StreamMatchesTheDrive) {
  EXPECT_EQ(serial_format_of(DiskFormat::five_inch).bits_per_side,
            five_inch_drive.bits_per_revolution);
  EXPECT_EQ(serial_format_of(DiskFormat::five_inch).lead_in_bits, five_inch_drive.lead_in_bits);
  // 41,667 bits would need half a byte more than the side's 20,833: the last idle bit goes.
  EXPECT_EQ(serial_format_of(DiskFormat::eight_inch).bits_per_side,
            eight_inch_drive.bits_per_revolution - 1);
  EXPECT_EQ(serial_format_of(DiskFormat::eight_inch).lead_in_bits, eight_inch_drive.lead_in_bits);
}

// Where each run of frames starts, and how many bytes it carries.
struct FrameRun {
  int bit;
  int bytes;
};
std::vector<FrameRun> runs_of_frames(const Bytes& bits) {
  std::vector<FrameRun> runs;
  std::size_t at = 0;
  while (at < bits.size()) {
    if (bits[at] == 1) {
      ++at;
      continue;
    }
    if (!runs.empty() && runs.back().bit + runs.back().bytes * 11 == static_cast<int>(at)) {
      ++runs.back().bytes;
    } else {
      runs.push_back({static_cast<int>(at), 1});
    }
    at += 11;
  }
  return runs;
}

TEST(Hfe, GapsAreWhereTheFormatterPutsThem) {
  for (DiskFormat format : {DiskFormat::five_inch, DiskFormat::eight_inch}) {
    const SerialTrackFormat& serial = serial_format_of(format);
    const DiskGeometry& geometry = geometry_of(format);
    const Bytes image = build(format, 0x0200, program_bytes(5000), -1, "HELLO").image;
    Bytes bits(static_cast<std::size_t>(serial.bits_per_side));
    const auto runs = [&](int track) {
      serial_track(image, format, track, bits);
      return runs_of_frames(bits);
    };
    // Track 0: the header and the page it names, after the lead-in.
    std::vector<FrameRun> found = runs(0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].bit, serial.lead_in_bits);
    EXPECT_EQ(found[0].bytes, 3 + 256);
    // A program track: the header, 2 ms, the sector.
    found = runs(1);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].bit, serial.lead_in_bits);
    EXPECT_EQ(found[0].bytes, 4);
    EXPECT_EQ(found[1].bit - (found[0].bit + 4 * 11), serial.gap_bits);
    EXPECT_EQ(found[1].bytes, 3 + geometry.pages_per_sector * 256);
    // The directory track: two one-page sectors, each with its "GS", 2 ms apart.
    found = runs(geometry.directory_track);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[1].bytes, 3 + 256 + 2);
    EXPECT_EQ(found[2].bytes, 3 + 256 + 2);
    EXPECT_EQ(found[2].bit - (found[1].bit + found[1].bytes * 11), serial.gap_bits);
    EXPECT_EQ(serial.gap_bits * 1000 / serial.bit_rate, 2) << "ms";
    // An unused track is idle.
    EXPECT_TRUE(runs(geometry.tracks - 1).empty());
  }
}

TEST(Hfe, ReadsCellsThatDoNotStartOnABit) {
  const Bytes image = build(DiskFormat::five_inch, 0x0200, program_bytes(100)).image;
  Bytes hfe = hfe_of(image, DiskFormat::five_inch);
  // Shift every track's side-0 cells one cell later, as a flux dump may lie.
  for (int t = 0; t < 40; ++t) {
    const std::size_t offset = (2 + t * 49) * 512u;
    unsigned carry = 0;
    for (int i = 0; i < 12'500; ++i) {
      std::uint8_t& byte = hfe[offset + (i / 256) * 512 + i % 256];
      const unsigned next = byte >> 7;
      byte = static_cast<std::uint8_t>(byte << 1 | carry);
      carry = next;
    }
  }
  HfeDisk disk;
  std::string reason;
  ASSERT_TRUE(read_hfe(hfe, disk, reason)) << reason;
  EXPECT_EQ(decoded(disk), image);
}

TEST(Hfe, DamagedFilesAreRefusedWithTheirFault) {
  const Bytes good =
      hfe_of(build(DiskFormat::five_inch, 0x0200, program_bytes(100)).image, DiskFormat::five_inch);
  struct Case {
    const char* what;
    std::size_t at;  // the byte to change, or the size to cut the file to
    int value;       // -1: cut
    const char* reason;
  };
  const Case cases[] = {
      {"short", 600, -1, "shorter than an HFE header and track list"},
      {"revision", 8, 1, "HFE revision 1 (only revision 0 is read)"},
      {"no tracks", 9, 0, "the header gives 0 tracks and 2 sides"},
      {"three sides", 10, 3, "the header gives 40 tracks and 3 sides"},
      {"bit rate", 12, 44,
       "a bit rate of 300 kbit/s, neither a 5.25-inch (250) nor an 8-inch "
       "(500) OSI disk's"},
      {"track list", 19, 0xFF, "the track list runs past the end of the file"},
      {"track offset", 512 + 4 * 39 + 1, 0x40, "track 39 runs past the end of the file"},
      {"truncated", 1'004'544 - 100, -1, "track 39 runs past the end of the file"},
  };
  for (const Case& c : cases) {
    Bytes file = good;
    if (c.value < 0) {
      file.resize(c.at);
    } else {
      file[c.at] = static_cast<std::uint8_t>(c.value);
      if (c.at == 12) file[13] = 1;  // 300
    }
    HfeDisk disk;
    std::string reason;
    EXPECT_FALSE(read_hfe(file, disk, reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
}

}  // namespace

namespace {

// The header's fields must agree with the disk that its bit rate names: an 8-inch file (500
// kbit/s) with a 5.25-inch disk's tracks or rpm is damaged.
TEST(Hfe, HeaderFieldsMustAgreeWithTheDiskSize) {
  const Bytes good = hfe_of(build(DiskFormat::eight_inch, 0x0200, program_bytes(100)).image,
                            DiskFormat::eight_inch);
  struct Case {
    std::size_t at;
    unsigned value;  // a u16 at `at`
    const char* reason;
  };
  const Case cases[] = {
      {9, 40, "the header gives 40 tracks at 500 kbit/s: an 8-inch disk has 77"},
      {14, 300, "the header gives 300 rpm: an 8-inch disk turns at 360"},
      {512 + 4 * 5 + 2, 1, "the track list gives track 5 no bytes"},
  };
  for (const Case& c : cases) {
    Bytes file = good;
    file[c.at] = static_cast<std::uint8_t>(c.value & 0xFF);
    if (c.at != 9) file[c.at + 1] = static_cast<std::uint8_t>(c.value >> 8);
    HfeDisk disk;
    std::string reason;
    EXPECT_FALSE(read_hfe(file, disk, reason)) << c.reason;
    EXPECT_EQ(reason, c.reason);
  }
  // A side longer or shorter than one revolution is read whole: a drive emulator plays it so.
  for (const unsigned side : {20'833u + 1'100u, 20'833u - 1'100u}) {
    Bytes other = good;
    other[512 + 4 * 5 + 2] = static_cast<std::uint8_t>((2 * side) & 0xFF);
    other[512 + 4 * 5 + 3] = static_cast<std::uint8_t>((2 * side) >> 8);
    HfeDisk disk;
    std::string reason;
    EXPECT_TRUE(read_hfe(other, disk, reason)) << reason;
    EXPECT_EQ(disk.bits[5].size(), 2 * side) << "two serial bits a byte";
  }
}

}  // namespace
