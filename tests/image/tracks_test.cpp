// Program tracks, the terminating track and the image layout.
#include <gtest/gtest.h>

#include <algorithm>

#include "image/image.h"
#include "tests/support/image_support.h"

namespace {

// Checks how a program is cut into tracks, how each track is headed and what follows the last one.
// build() lays out the image, header() gives the ten bytes expected before a program piece, with
// the load address high byte first, and gather_program() joins the pieces again to prove that no
// byte was lost or moved. Program pieces start on track 1, and a terminating track follows
// directly after the last. That track opens with the execution address, high byte first, and has
// zero pages used and the address just past the program.
Bytes header(int track_bcd, int pages, int used, int address) {
  return Bytes{0x43,
               0x57,
               static_cast<std::uint8_t>(track_bcd),
               0x58,
               0x76,
               0x01,
               static_cast<std::uint8_t>(pages),
               static_cast<std::uint8_t>(used),
               static_cast<std::uint8_t>(address >> 8),
               static_cast<std::uint8_t>(address & 0xFF)};
}

// The program's bytes, gathered back from behind the headers of tracks 1 onwards.
Bytes gather_program(const Built& built, std::size_t length) {
  Bytes gathered;
  const int per_track = built.geometry->program_bytes_per_track;
  // A length of 0 reads no track; otherwise the length must fit the disk, because nothing here
  // stops at the last track.
  for (int t = 1; gathered.size() < length; ++t) {
    // The last piece is cut to what remains, so the zero padding behind it is not gathered.
    const std::size_t n = std::min<std::size_t>(per_track, length - gathered.size());
    gathered.insert(gathered.end(), built.track(t) + 10, built.track(t) + 10 + n);
  }
  return gathered;
}

TEST(ImageLayout, GeometryOfBothDiskSizes) {
  const DiskGeometry& five = geometry_of(DiskFormat::five_inch);
  const DiskGeometry& eight = geometry_of(DiskFormat::eight_inch);
  EXPECT_EQ(five.tracks * five.track_length, 92160);
  // 8 pages of 256 bytes less 3 are 2045; the 8-inch disk's 12 pages give 3069 in the same way.
  EXPECT_EQ(five.program_bytes_per_track, 2045);
  // 37 full tracks of 2045 bytes, which leaves room for the terminating track behind them.
  EXPECT_EQ(five.largest_input, 75665);
  EXPECT_EQ(five.directory_track, 12);
  EXPECT_EQ(eight.tracks * eight.track_length, 295680);
  EXPECT_EQ(eight.program_bytes_per_track, 3069);
  EXPECT_EQ(eight.largest_input, 227106);
  EXPECT_EQ(eight.directory_track, 8);
}

TEST(ImageLayout, OneByteProgramGivesOneTrackAndTerminator) {
  const Built built = build(DiskFormat::five_inch, 0x0300, Bytes{0xA9});
  ASSERT_TRUE(built.complete);
  ASSERT_EQ(built.image.size(), 92160u);
  EXPECT_EQ(built.header(1), header(0x01, 8, 1, 0x0300));
  EXPECT_EQ(built.track(1)[10], 0xA9);
  EXPECT_EQ(built.header(2), (Bytes{0x03, 0x00, 0x00, 0x58, 0x76, 0x01, 0x08, 0x00, 0x03, 0x01}));
  // Nothing else is set: past the boot track's loader, the directory template and the
  // headers, every byte is zero.
  for (int t = 0; t < built.geometry->tracks; ++t) {
    // Each offset is the first byte that nothing writes: on track 1 the ten header bytes and the
    // single program byte end at 11, and on track 12 the directory template ends at 526.
    const int from = t == 0 ? 197 : t == 1 ? 11 : t == 2 ? 10 : t == 12 ? 526 : 0;
    EXPECT_TRUE(all_zero(built.track(t) + from, built.track(t) + built.geometry->track_length))
        << "track " << t;
  }
}

// The pages used of a last piece: the fewest pages that hold it and the three bytes before it.
struct LastPiece {
  int length;
  int pages_used;
};
void PrintTo(const LastPiece& c, std::ostream* os) {
  *os << c.length << " bytes";
}
class LastPiecePages : public testing::TestWithParam<LastPiece> {};

TEST_P(LastPiecePages, CountsThePagesThatHoldIt) {
  for (DiskFormat format : {DiskFormat::five_inch, DiskFormat::eight_inch}) {
    const int full = geometry_of(format).program_bytes_per_track;
    // A full first track pushes the piece under test onto track 2, whose load address is then
    // 0x0200 plus that full track.
    const Bytes program = program_bytes(full + GetParam().length);
    const Built built = build(format, 0x0200, program);
    EXPECT_EQ(built.track(1)[7], geometry_of(format).pages_per_sector);
    EXPECT_EQ(built.header(2), header(0x02, geometry_of(format).pages_per_sector,
                                      GetParam().pages_used, 0x0200 + full));
    EXPECT_EQ(built.track(3)[7], 0) << "terminating track";
    EXPECT_EQ(gather_program(built, program.size()), program);
  }
}

// The steps fall where length + 3 crosses a multiple of 256: 253 + 3 = 256 is one page, 254 needs
// two, 509 + 3 = 512 is still two, 510 needs three.
INSTANTIATE_TEST_SUITE_P(Pieces, LastPiecePages,
                         testing::Values(LastPiece{1, 1}, LastPiece{253, 1}, LastPiece{254, 2},
                                         LastPiece{256, 2}, LastPiece{509, 2}, LastPiece{510, 3},
                                         LastPiece{2045, 8}));

TEST(ImageLayout, ExactlyOneFullTrack) {
  const Built built = build(DiskFormat::five_inch, 0x0300, program_bytes(2045));
  EXPECT_EQ(built.header(1), header(0x01, 8, 8, 0x0300));
  // A full last track does not cause an empty program track: the terminator comes next, with
  // 0x0300 + 2045 = 0x0AFD as its end address.
  EXPECT_EQ(built.header(2), (Bytes{0x03, 0x00, 0x00, 0x58, 0x76, 0x01, 0x08, 0x00, 0x0A, 0xFD}));
  EXPECT_EQ(built.track(3)[0], 0);
}

TEST(ImageLayout, LargestFiveInchProgramFillsTrack37AndTerminatesOn38) {
  const Bytes program = program_bytes(75665);
  const Built built = build(DiskFormat::five_inch, 0x0200, program, 0x1234);
  ASSERT_TRUE(built.complete);
  for (int t = 1; t <= 37; ++t) {
    // The mask matters on the later tracks, where the address passes 0xFFFF: track 37 would load
    // at 74132, which is kept as 0x2194.
    EXPECT_EQ(built.header(t), header(to_bcd(t), 8, 8, (0x0200 + (t - 1) * 2045) & 0xFFFF))
        << "track " << t;
  }
  // Track numbers are stored in BCD, so decimal 23 reads as 0x23 and not 0x17.
  EXPECT_EQ(built.track(23)[2], 0x23);
  EXPECT_EQ(built.header(38), (Bytes{0x12, 0x34, 0x00, 0x58, 0x76, 0x01, 0x08, 0x00,
                                     static_cast<std::uint8_t>(((0x0200 + 75665) >> 8) & 0xFF),
                                     static_cast<std::uint8_t>((0x0200 + 75665) & 0xFF)}));
  EXPECT_TRUE(all_zero(built.track(39), built.track(39) + 2304));
  EXPECT_EQ(gather_program(built, program.size()), program);
}

TEST(ImageLayout, LargestEightInchProgram) {
  const Bytes program = program_bytes(227106);
  const Built built = build(DiskFormat::eight_inch, 0x0200, program);
  EXPECT_EQ(built.header(74)[7], 12);
  EXPECT_EQ(built.track(75)[7], 0);
  EXPECT_EQ(built.track(75)[2], 0x00) << "the execution address's low byte replaces the number";
  EXPECT_EQ(gather_program(built, program.size()), program);
}

TEST(ImageLayout, TerminatingTrackOnTheDirectoryTrack) {
  const Built five = build(DiskFormat::five_inch, 0x0300, program_bytes(11 * 2045));
  EXPECT_EQ(five.header(12), (Bytes{0x03, 0x00, 0x00, 0x58, 0x76, 0x01, 0x08, 0x00, 0x5A, 0xDF}));
  const Built eight = build(DiskFormat::eight_inch, 0x0300, program_bytes(7 * 3069));
  EXPECT_EQ(eight.header(8), (Bytes{0x03, 0x00, 0x00, 0x58, 0x76, 0x01, 0x0C, 0x00, 0x56, 0xEB}));
}

TEST(ImageLayout, LastProgramTrackOnTheDirectoryTrack) {
  // 22595 is 11 * 2045 + 100, so track 12 gets a one-page piece and the terminator moves to track
  // 13.
  const Built built = build(DiskFormat::five_inch, 0x0300, program_bytes(22595));
  EXPECT_EQ(built.header(12), header(0x12, 8, 1, 0x5ADF));
  EXPECT_EQ(built.track(13)[7], 0);
  EXPECT_EQ(built.track(13)[2], 0x00);
}

TEST(ImageLayout, AddressesWrapPastFFFF) {
  const Built built = build(DiskFormat::five_inch, 0xF800, program_bytes(4096));
  EXPECT_EQ(built.header(1), header(0x01, 8, 8, 0xF800));
  // 0xF800 + 2045 is 0xFFFD, and another 2045 wraps to 0x07FA; the remaining 6 bytes end at
  // 0x0800.
  EXPECT_EQ(built.header(2), header(0x02, 8, 8, 0xFFFD));
  EXPECT_EQ(built.header(3), header(0x03, 8, 1, 0x07FA));
  EXPECT_EQ(built.header(4), (Bytes{0xF8, 0x00, 0x00, 0x58, 0x76, 0x01, 0x08, 0x00, 0x08, 0x00}));
}

TEST(ImageLayout, ExecutionAddressOnlyOnTheTerminatingTrack) {
  // One byte more than a full track, so both program headers can be seen to keep their usual first
  // bytes while only track 3 carries 0xBEEF.
  const Built built = build(DiskFormat::five_inch, 0x0300, program_bytes(2046), 0xBEEF);
  EXPECT_EQ(built.header(1), header(0x01, 8, 8, 0x0300));
  EXPECT_EQ(built.header(2), header(0x02, 8, 1, 0x0300 + 2045));
  EXPECT_EQ(built.header(3), (Bytes{0xBE, 0xEF, 0x00, 0x58, 0x76, 0x01, 0x08, 0x00, 0x0A, 0xFE}));
}

TEST(ImageLayout, ShortSourceIsReportedAndHeadersFollowTheMeasuredLength) {
  const Bytes program = program_bytes(3000);
  const Bytes delivered(program.begin(), program.begin() + 2500);
  ImageSettings settings;
  settings.load_address = settings.exec_address = 0x0200;
  const DiskGeometry& geometry = geometry_of(DiskFormat::five_inch);
  Bytes image(static_cast<std::size_t>(geometry.image_size));
  MemorySource memory{delivered};
  EXPECT_FALSE(build_image(image, settings, geometry, memory_source(memory), 3000));
  // 3000 - 2045 = 955 bytes, plus 3, need 4 pages; the 455 bytes really delivered would need only
  // 2.
  EXPECT_EQ(image[2304 * 2 + 7], 4) << "pages of the 955 bytes measured";
}

}  // namespace
