// Programs that write to their disks, as a user meets them in vellacor-check: a routine of our
// own (tests/check/programs/rewrite.s) that rewrites a sector as OS65D's PUT does and reads it
// back, on both disk sizes, its waiting skipped and stepped. The tests that build the routine
// with ca65 and ld65 skip when cc65 is not installed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "check/inspect/inspect.h"
#include "check/report/report.h"
#include "check/run/run.h"
#include "tests/support/test_support.h"
#include "tests/support/tools_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path source_dir(VELLACOR_SOURCE_DIR);

bool have_cc65() {
  return std::system("command -v ca65 >/dev/null && command -v ld65 >/dev/null") == 0;
}

class Writing : public ToolsRun {
 protected:
  // The routine built at $0200, with its debug file, on a disk of each size: rewrite.65d and
  // rewrite8.65d; with -D DRIVE_B, drive-b.65d and drive-b.dbg.
  void build_routine() {
    fs::copy_file(source_dir / "tests/check/programs/rewrite.s", dir / "rewrite.s");
    fs::copy_file(source_dir / "examples/routine/raw.cfg", dir / "raw.cfg");
    const std::string command =
        "cd '" + dir.path.string() +
        "' && ca65 -g rewrite.s && ld65 -C raw.cfg -o rewrite.bin --dbgfile rewrite.dbg "
        "rewrite.o && ca65 -g -D DRIVE_B rewrite.s -o drive-b.o && ld65 -C raw.cfg -o "
        "drive-b.bin --dbgfile drive-b.dbg drive-b.o";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_EQ(vellacor({"-l0200", "rewrite.bin", "rewrite.65d"}).status, 0);
    ASSERT_EQ(vellacor({"-8", "-l0200", "rewrite.bin", "rewrite8.65d"}).status, 0);
    ASSERT_EQ(vellacor({"-l0200", "drive-b.bin", "drive-b.65d"}).status, 0);
  }
};

// The sector that the routine writes: its number and page count, a page of i * 7 + 3, "GS".
Bytes rewritten_sector() {
  Bytes sector{0x76, 0x01, 0x01};
  for (int i = 0; i < 256; ++i) sector.push_back(static_cast<std::uint8_t>(i * 7 + 3));
  sector.push_back('G');
  sector.push_back('S');
  return sector;
}

// The routine reads back what it wrote, on both sizes; the saved disk's track 1 holds the new
// sector right after the header, where the old one was.
TEST_F(Writing, ASectorRewrittenAsOs65dDoesComesBackWhole) {
  if (!have_cc65()) GTEST_SKIP() << "ca65 and ld65 are not installed (apt-get install cc65)";
  build_routine();
  for (const char* image : {"rewrite.65d", "rewrite8.65d"}) {
    SCOPED_TRACE(image);
    const int track_length = std::string(image) == "rewrite.65d" ? 2304 : 3840;
    const RunResult run = check({"--symbols", "rewrite.dbg", "--until-pc", "done", "--run",
                                 "2000000", "--expect-memory", "wrong=00", "--expect-memory",
                                 "back=0101030A11", "--save-disk", "saved.65d", image});
    EXPECT_EQ(run.status, 0) << run.out;
    const Bytes before = read_file(dir / image);
    const Bytes saved = read_file(dir / "saved.65d");
    ASSERT_EQ(saved.size(), before.size());
    const Bytes sector = rewritten_sector();
    const Bytes track1(saved.begin() + track_length, saved.begin() + track_length + 4 + 261);
    EXPECT_EQ(Bytes(track1.begin(), track1.begin() + 4), (Bytes{'C', 'W', 0x01, 'X'}));
    EXPECT_EQ(Bytes(track1.begin() + 4, track1.end()), sector);
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (i / static_cast<std::size_t>(track_length) != 1 && before[i] != saved[i]) {
        FAIL() << "byte " << i << " changed";
      }
    }
  }
}

// The same run with the machine's waiting skipped and stepped: the same report, and the same
// bits on the disk, on both sizes.
TEST_F(Writing, TheRewriteIsTheSameSkippedOrStepped) {
  if (!have_cc65()) GTEST_SKIP() << "ca65 and ld65 are not installed (apt-get install cc65)";
  build_routine();
  for (const char* image : {"rewrite.65d", "rewrite8.65d"}) {
    SCOPED_TRACE(image);
    const Bytes disk = read_file(dir / image);
    BootOptions options;
    options.keep_disk = true;
    options.run_cycles = 1'000'000;
    const ImageSummary summary = inspect_image(disk, options.machine);
    BootReport reports[2];
    for (int skip = 0; skip < 2; ++skip) {
      BootOptions run = options;
      run.machine.skip_waits = skip == 1;
      reports[skip] = boot_image(disk, summary, run);
    }
    EXPECT_TRUE(reports[0].booted);
    EXPECT_EQ(describe_boot(summary, reports[1]), describe_boot(summary, reports[0]));
    EXPECT_TRUE(reports[1].disk == reports[0].disk) << "the disk's bits";
    EXPECT_TRUE(reports[1] == reports[0]) << "the whole report";
    const DriveGeometry& geometry =
        summary.format == DiskFormat::five_inch ? five_inch_drive : eight_inch_drive;
    EXPECT_FALSE(reports[0].disk == medium_from_raw(disk, summary.track_length, geometry))
        << "the routine wrote nothing";
    // Track 1's frames: the header, then the new sector.
    Bytes bits(static_cast<std::size_t>(geometry.bits_per_revolution));
    for (std::size_t b = 0; b < bits.size(); ++b) {
      bits[b] = medium_bit(reports[0].disk, 1, static_cast<int>(b)) ? 1 : 0;
    }
    const Bytes frames = frames_in(bits);
    const Bytes sector = rewritten_sector();
    ASSERT_GE(frames.size(), 4 + sector.size());
    EXPECT_EQ(Bytes(frames.begin() + 4, frames.begin() + 4 + static_cast<long>(sector.size())),
              sector);
  }
}

// The routine run from drive A writes to drive B: the report names drive B's disk and says what
// each drive's head wrote, the JUnit and JSON results carry it, and --save-disk-b saves drive
// B's disk, raw or as an HFE file that holds the bits the head wrote; drive A's is as it came.
TEST_F(Writing, ARoutineWritesToTheDiskInDriveB) {
  if (!have_cc65()) GTEST_SKIP() << "ca65 and ld65 are not installed (apt-get install cc65)";
  build_routine();
  const std::vector<std::string> test{"--symbols", "drive-b.dbg",     "--until-pc",
                                      "done",      "--expect-memory", "wrong=00",
                                      "--drive-b", "rewrite.65d"};
  std::vector<std::string> arguments = test;
  arguments.insert(arguments.end(), {"--save-disk-b", "b.65d", "--save-disk", "a.65d", "--junit",
                                     "run.xml", "drive-b.65d"});
  RunResult run = check(arguments);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("\n  drive B: rewrite.65d, 5.25-inch disk\n  boot: "), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  drive A: nothing written\n"
                         "  drive B: 1 track written: 1 (261 bytes)\n"
                         "  expect-memory: "),
            std::string::npos)
      << run.out;
  const Bytes junit = read_file(dir / "run.xml");
  EXPECT_NE(std::string(junit.begin(), junit.end())
                .find("      <property name=\"drive A\" value=\"nothing written\"/>\n"
                      "      <property name=\"drive B\" value=\"1 track written: 1 (261 "
                      "bytes)\"/>\n"
                      "    </properties>\n"),
            std::string::npos);
  EXPECT_EQ(read_file(dir / "a.65d"), read_file(dir / "drive-b.65d"));
  const Bytes b = read_file(dir / "b.65d");
  const Bytes sector = rewritten_sector();
  EXPECT_EQ(Bytes(b.begin() + 2304 + 4, b.begin() + 2304 + 4 + static_cast<long>(sector.size())),
            sector);
  // Saved as an HFE file, drive B's disk holds the bits that the head wrote: run again on it,
  // the routine finds its sector where it wrote it, as on the raw disk.
  arguments = test;
  arguments.insert(arguments.end(), {"--save-disk-b", "b.hfe", "drive-b.65d"});
  ASSERT_EQ(check(arguments).status, 0);
  for (const char* disk : {"b.65d", "b.hfe"}) {
    SCOPED_TRACE(disk);
    arguments = test;
    arguments[7] = disk;
    arguments.insert(arguments.end(), {"--expect-memory", "back=0101030A11", "drive-b.65d"});
    run = check(arguments);
    EXPECT_EQ(run.status, 0) << run.out;
  }
}

// Disks that a drive cannot take, and saves of drives that hold none, are errors before the
// run (status 2), each saying which drive and why.
TEST_F(Writing, DrivesThatCannotTakeTheirDisks) {
  fs::copy_file(source_dir / "examples/greeting/greeting.bin", dir / "greeting.bin");
  ASSERT_EQ(vellacor({"-l0200", "greeting.bin", "five.65d"}).status, 0);
  ASSERT_EQ(vellacor({"-8", "-l0200", "greeting.bin", "eight.65d"}).status, 0);
  write_file(dir / "short.bin", Bytes(100, 0));
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::string usage = "\nTry 'vellacor-check --help'.\n";
  for (const Case& c : {
           Case{{"--save-disk-b", "b.65d", "five.65d"},
                "vellacor-check: --save-disk-b needs a disk in drive B: --drive-b" + usage},
           Case{{"--drive-d", "five.65d", "--save-disk-d", "d.65d", "five.65d", "five.65d"},
                "vellacor-check: --save-disk-d takes one image" + usage},
           Case{{"--drive-b", "missing.65d", "five.65d"},
                "vellacor-check: drive B: can't read 'missing.65d': "},
           Case{{"--drive-c", "short.bin", "five.65d"},
                "vellacor-check: drive C: 'short.bin' is not a disk image: 92160 bytes "
                "(5.25-inch) or 295680 bytes (8-inch) expected, or an HFE file\n"},
           Case{{"--drive-d", "eight.65d", "five.65d"},
                "vellacor-check: drive D's 'eight.65d' is an 8-inch disk, and 'five.65d' in drive "
                "A a 5.25-inch one: the drives take disks of one size\n"},
       }) {
    SCOPED_TRACE(c.err);
    const RunResult run = check(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
