// Booting images in the emulated OSI disk system.
#include <gtest/gtest.h>

#include <algorithm>

#include "check/inspect/inspect.h"
#include "check/report/report.h"
#include "check/run/run.h"
#include "tests/support/image_support.h"
#include "tests/support/test_support.h"

namespace {

struct Checked {
  ImageSummary summary;
  BootReport report;
};

// The machines with 48 KiB, so that a program may fill $0200-$BFFF (the C1P has 32 by
// default).
Checked check(const Bytes& image, std::uint64_t run_cycles = 0) {
  BootOptions options;
  options.machine.ram_kib = 48;
  options.run_cycles = run_cycles;
  Checked checked{inspect_image(image, options.machine), {}};
  checked.report = boot_image(image, checked.summary, options);
  return checked;
}

bool has_problem(const ImageSummary& summary, const std::string& text) {
  return std::any_of(summary.problems.begin(), summary.problems.end(),
                     [&](const std::string& p) { return p.find(text) != std::string::npos; });
}

// The bytes the loader stores for a program of `length`: whole tracks, then the pages that
// hold the last piece and its three header bytes, less those three.
long loaded_extent(const DiskGeometry& geometry, long length) {
  const long per_track = geometry.program_bytes_per_track;
  const long full = length / per_track;
  const long rest = length % per_track;
  return full * per_track + (rest > 0 ? (rest + 3 + 255) / 256 * 256 - 3 : 0);
}

// The longest program whose loaded bytes fit between $0200 and $BFFF.
long largest_fitting(const DiskGeometry& geometry) {
  long length = 0xC000 - 0x0200;
  while (loaded_extent(geometry, length) > 0xC000 - 0x0200) --length;
  return length;
}

struct BootCase {
  const char* what;
  DiskFormat format;
  int load;
  long length;  // -1: the largest that fits between $0200 and $BFFF
};
void PrintTo(const BootCase& c, std::ostream* os) {
  *os << c.what << (c.format == DiskFormat::five_inch ? " on 5.25in" : " on 8in");
}
class BuilderImages : public testing::TestWithParam<BootCase> {};

TEST_P(BuilderImages, BootAndLoadExactly) {
  const BootCase& c = GetParam();
  const DiskGeometry& geometry = geometry_of(c.format);
  const long length = c.length < 0 ? largest_fitting(geometry) : c.length;
  const Built built = build(c.format, c.load, program_bytes(static_cast<std::size_t>(length)));
  const Checked checked = check(built.image);
  EXPECT_TRUE(checked.summary.problems.empty()) << checked.summary.problems.front();
  EXPECT_TRUE(checked.report.booted) << checked.report.failure;
  const int program_tracks = static_cast<int>((length + geometry.program_bytes_per_track - 1) /
                                              geometry.program_bytes_per_track);
  EXPECT_EQ(checked.summary.program_tracks, program_tracks);
  EXPECT_EQ(checked.summary.terminating_track, program_tracks + 1);
  EXPECT_EQ(checked.report.tracks_read, program_tracks + 1);
  EXPECT_EQ(checked.summary.bytes_loaded, loaded_extent(geometry, length));
  EXPECT_EQ(checked.summary.exec_address, c.load);
}

constexpr DiskFormat five = DiskFormat::five_inch;
constexpr DiskFormat eight = DiskFormat::eight_inch;
INSTANTIATE_TEST_SUITE_P(
    Table, BuilderImages,
    testing::Values(BootCase{"1 byte", five, 0x0200, 1}, BootCase{"1 byte", eight, 0x0200, 1},
                    BootCase{"last piece of 253", five, 0x0300, 2045 + 253},
                    BootCase{"last piece of 254", five, 0x0300, 2045 + 254},
                    BootCase{"last piece of 256", eight, 0x0300, 3069 + 256},
                    BootCase{"last piece of 509", five, 0x0300, 509},
                    BootCase{"last piece of 510", eight, 0x0300, 510},
                    BootCase{"one full track", five, 0x0300, 2045},
                    BootCase{"one full track", eight, 0x0300, 3069},
                    BootCase{"2046 bytes", five, 0x0300, 2046},
                    BootCase{"terminating track on the directory track", five, 0x0300, 11 * 2045},
                    BootCase{"terminating track on the directory track", eight, 0x0300, 7 * 3069},
                    BootCase{"largest between $0200 and $BFFF", five, 0x0200, -1},
                    BootCase{"largest between $0200 and $BFFF", eight, 0x0200, -1}));

TEST(Inspect, ReportsHeadersDirectoryAndLabel) {
  const Built built = build(five, 0x0300, program_bytes(2046), 0x0400, "GAMES");
  const ImageSummary summary = inspect_image(built.image);
  ASSERT_TRUE(summary.size_ok);
  EXPECT_EQ(summary.boot_address, 0x2200);
  EXPECT_EQ(summary.boot_pages, 1);
  EXPECT_EQ(summary.exec_address, 0x0400);
  ASSERT_EQ(summary.tracks_read.size(), 3u);
  EXPECT_EQ(summary.tracks_read[1].address, 0x0300 + 2045);
  EXPECT_EQ(summary.tracks_read[1].pages_used, 1);
  EXPECT_TRUE(summary.tracks_read[2].ends_load);
  ASSERT_EQ(summary.directory.size(), 4u);
  EXPECT_EQ(summary.directory[0].name, "GAMES ");
  EXPECT_EQ(summary.directory[3].first_track, 4);
  EXPECT_EQ(summary.label, "GAMES                   ");
}

TEST(Inspect, RefusesOtherSizes) {
  for (std::size_t size : {0u, 92159u, 92161u, 295679u}) {
    const Checked checked = check(Bytes(size, 0));
    EXPECT_FALSE(checked.summary.size_ok);
    EXPECT_FALSE(checked.report.booted);
  }
}

TEST(FailedBoot, LargestFileAt0300WrapsOntoTheLoader) {
  const Checked checked = check(build(five, 0x0300, program_bytes(75665)).image);
  EXPECT_TRUE(has_problem(checked.summary, "wraps past $FFFF onto the loader"));
  EXPECT_TRUE(has_problem(checked.summary, "over $C000-$C0FF, the disk interface's registers"));
  EXPECT_FALSE(checked.report.booted);
}

TEST(FailedBoot, ProgramAtF800IsWhereNothingLives) {
  const Checked checked = check(build(five, 0xF800, program_bytes(4096)).image);
  EXPECT_TRUE(has_problem(checked.summary, "track 1 loads $F800-$FFFC, over $F800-$FFFF"));
  EXPECT_TRUE(has_problem(checked.summary, "track 2 wraps past $FFFF onto the loader"));
  EXPECT_FALSE(checked.report.booted);
}

TEST(FailedBoot, ProgramOverTheLoadersCode) {
  const Checked checked = check(build(five, 0x0080, program_bytes(100)).image);
  EXPECT_TRUE(has_problem(checked.summary, "over $0000-$00B1, the loader's code"));
  EXPECT_FALSE(checked.report.booted);
}

TEST(FailedBoot, TrackWithoutSectorOne) {
  Built built = build(five, 0x0300, program_bytes(5000));
  built.image[2 * 2304 + 4] = 0x77;
  const Checked checked = check(built.image);
  EXPECT_TRUE(has_problem(checked.summary, "track 2 has no sector 1"));
  EXPECT_EQ(checked.report.failure,
            "no sector 1 on track 2 within three revolutions (the loader would wait forever)");
}

TEST(FailedBoot, PagesUsedTooLargeForTheTrack) {
  // Nine pages from offset 7 run past the 2304 bytes of a 5.25-inch track. (An 8-inch track
  // holds even the 13 pages that the loader takes at most.)
  for (int pages : {9, 13}) {
    Built built = build(five, 0x0300, program_bytes(5000));
    built.image[2304 + 7] = static_cast<std::uint8_t>(pages);
    const Checked checked = check(built.image);
    EXPECT_TRUE(has_problem(checked.summary, "the index hole comes first"));
    EXPECT_EQ(checked.report.failure,
              "the index hole came before track 1's bytes were all read (the loader jumps "
              "through the reset vector)");
  }
}

TEST(FailedBoot, WrongBytesInTheLoader) {
  // The search compares with $77 instead of $76: no track has its sector 1.
  Built search = build(five, 0x0300, program_bytes(100));
  search.image[3 + 76] = 0x77;
  EXPECT_EQ(check(search.image).report.failure,
            "no sector 1 on track 1 within three revolutions (the loader would wait forever)");
  // The first stage's first byte is no instruction.
  Built first = build(five, 0x0300, program_bytes(100));
  first.image[3] = 0x02;
  EXPECT_EQ(check(first.image).report.failure, "undocumented opcode $02 at $2200");
  // The last jump goes elsewhere than the address that the loader names.
  Built jump = build(five, 0x0300, program_bytes(100));
  jump.image[3 + 190] = 0xEA;
  EXPECT_FALSE(check(jump.image).report.booted);
}

TEST(FailedBoot, ProgramOverTheDiskRegisters) {
  // The loader's own stores reach the PIA and the ACIA: the disk stops making sense to it.
  const Checked checked = check(build(five, 0xBF00, program_bytes(300)).image);
  EXPECT_TRUE(has_problem(checked.summary, "over $C000-$C0FF"));
  EXPECT_TRUE(checked.report.reached_track0);
  EXPECT_FALSE(checked.report.booted);
  EXPECT_FALSE(checked.report.failure.empty());
}

TEST(FailedBoot, MemoryThatDiffersFromTheTracks) {
  // Past the RAM fitted nothing is decoded: the bytes never reach memory.
  const Bytes image = build(five, 0x3F00, program_bytes(600)).image;
  const ImageSummary summary = inspect_image(image);
  EXPECT_TRUE(summary.problems.empty());
  BootOptions options;
  options.machine.ram_kib = 16;
  const BootReport report = boot_image(image, summary, options);
  EXPECT_FALSE(report.booted);
  EXPECT_EQ(report.failure.substr(0, 60),
            "memory after the jump differs from track 1: $4000 holds $FF,");
}

TEST(FailedBoot, NoEndWithinTheTimeLimit) {
  // The loader's first instruction jumps to itself.
  Built built = build(five, 0x0300, program_bytes(100));
  built.image[3] = 0x4C;
  built.image[4] = 0x00;
  built.image[5] = 0x22;
  const ImageSummary summary = inspect_image(built.image);
  BootOptions options;
  options.time_limit_seconds = 2;
  EXPECT_EQ(boot_image(built.image, summary, options).failure,
            "no end within 2 seconds of simulated time (head on track 0)");
}

TEST(FailedBoot, ARomThatNeverStartsTheDrive) {
  // Within the drive's 10 s, or a shorter time limit, with the screen it shows.
  const Bytes image = build(five, 0x0300, program_bytes(100)).image;
  const ImageSummary summary = inspect_image(image);
  BootOptions options;
  options.machine.rom =
      read_file(std::string(VELLACOR_SOURCE_DIR) + "/tests/check/roms/monitor_never.bin");
  for (double limit : {60.0, 2.0}) {
    options.time_limit_seconds = limit;
    const BootReport report = boot_image(image, summary, options);
    EXPECT_EQ(report.failure, "the ROM never started the drive; its screen shows:");
    EXPECT_TRUE(report.failure_shows_screen);
    const auto deadline = static_cast<std::uint64_t>(std::min(limit, 10.0) * 983'040);
    EXPECT_GE(report.boot_cycles, deadline);
    EXPECT_LT(report.boot_cycles, deadline + 8) << "within the instruction that crosses it";
    EXPECT_NE(screen_text(report.screen)[6].find("D/C/"), std::string::npos);
  }
}

TEST(Run, GreetingShowsOnTheScreen) {
  // LDX #0; LDA msg,X; BEQ +6; STA $D084,X; INX; BNE -11; JMP *; "HI"
  const Bytes program{0xA2, 0x00, 0xBD, 0x10, 0x02, 0xF0, 0x06, 0x9D, 0x84, 0xD0,
                      0xE8, 0xD0, 0xF5, 0x4C, 0x0D, 0x02, 'H',  'I',  0x00};
  const Checked checked = check(build(five, 0x0200, program).image, 10'000);
  ASSERT_TRUE(checked.report.booted) << checked.report.failure;
  EXPECT_GE(checked.report.run_cycles, 10'000u);
  const std::vector<std::string> lines = screen_lines(checked.report);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4], "    HI" + std::string(26, ' '));
}

TEST(Run, ProgramThatCallsTheRomStops) {
  // The stand-in has no monitor at $FE00.
  Checked checked = check(build(five, 0x0200, Bytes{0x20, 0x00, 0xFE}).image, 10'000);
  ASSERT_TRUE(checked.report.booted);
  EXPECT_EQ(checked.report.run_note,
            "execution reached $FE00 in the stand-in ROM, which has no routine there (the real "
            "C1P ROM's monitor; give the machine's own ROM with --rom)");
  // Nothing is decoded at $E000 on the C1P.
  checked = check(build(five, 0x0200, Bytes{0x4C, 0x00, 0xE0}).image, 10'000);
  EXPECT_EQ(checked.report.run_note, "execution entered $E000, where nothing is decoded");
}

// A raw 5.25-inch track holds 2304 bytes, one revolution 2138 frames: what lies past them is
// not on the disk, and a note says so.
TEST(Inspect, BytesPastOneRevolutionAreNoted) {
  Built built = build(five, 0x0200, program_bytes(100));
  built.image[30 * 2304 + 2200] = 0x55;
  built.image[30 * 2304 + 2303] = 0x66;
  const Checked checked = check(built.image);
  ASSERT_EQ(checked.summary.notes.size(), 1u);
  EXPECT_EQ(checked.summary.notes[0],
            "track 30: bytes 2200-2303 are not zero but do not fit one revolution of the disk "
            "(2138 bytes): they are not on it");
  EXPECT_TRUE(checked.summary.problems.empty());
  EXPECT_TRUE(boots(checked.summary, checked.report));
}

}  // namespace
