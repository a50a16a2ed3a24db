// vellacor-check as a user meets it: images made by vellacor, booted by the binary.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

class CheckRun : public testing::Test {
 protected:
  RunResult vellacor(const std::vector<std::string>& arguments) {
    return run_program(VELLACOR_BINARY, arguments, in_folder(dir.path));
  }
  RunResult check(const std::vector<std::string>& arguments) {
    return run_program(VELLACOR_CHECK_BINARY, arguments, in_folder(dir.path));
  }
  TempDir dir;
};

const std::string greeting_report =
    "greeting.65d: 5.25-inch disk, 40 tracks of 2304 bytes\n"
    "  boot header: 1 page to $2200; the loader jumps to $0200\n"
    "  track  1: sector 1 at offset 4, 8 pages a sector, 1 used, address $0200, loads "
    "$0200-$02FC\n"
    "  track  2: sector 1 at offset 4, 8 pages a sector, 0 used, address $0224 (terminating "
    "track)\n"
    "  program: tracks 1-1 load 253 bytes from $0200 to $02FC\n"
    "  directory (track 12): \"HELLO \" $01 $01 \"      \" $02 $02 \"      \" $03 $03 \"      \" "
    "$04 $04\n"
    "  label: \"HELLO                   \"\n"
    "  boot: read tracks 1-2, loaded $0200-$02FC (253 bytes), started at $0200 after 0.613 s\n"
    "  run: 100000 cycles\n"
    "  result: boots\n"
    "  screen:\n"
    "                                \n"
    "                                \n"
    "                                \n"
    "                                \n"
    "    HELLO FROM VELLACOR         \n";

TEST_F(CheckRun, BootsTheBundledExampleAndShowsItsScreen) {
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/greeting/greeting.bin",
                dir / "greeting.bin");
  ASSERT_EQ(vellacor({"-l0200", "-nHELLO", "greeting.bin"}).status, 0);
  const RunResult run = check({"--run", "100000", "--screen", "greeting.65d"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, greeting_report);
}

TEST_F(CheckRun, StatusIsOneWhenAnImageDoesNotBoot) {
  write_file(dir / "prog.bin", program_bytes(4096));
  ASSERT_EQ(vellacor({"-l0200", "prog.bin", "good.65d"}).status, 0);
  ASSERT_EQ(vellacor({"-lF800", "prog.bin", "bad.65d"}).status, 0);
  write_file(dir / "short.65d", program_bytes(1000));
  const RunResult run = check({"good.65d", "bad.65d", "short.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("good.65d: 5.25-inch disk"), std::string::npos);
  EXPECT_NE(run.out.find("  problem: track 1 loads $F800-$FFFC, over $F800-$FFFF, which is not "
                         "RAM\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("short.65d: not a disk image"), std::string::npos);
  EXPECT_EQ(run.err, "");
}

TEST_F(CheckRun, UsageErrorsAndUnreadableFiles) {
  RunResult run = check({});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("vellacor-check: no image named\n")) << run.err;
  run = check({"--run"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("vellacor-check: --run needs a number of cycles\n")) << run.err;
  run = check({"--run", "12x", "a.65d"});
  EXPECT_EQ(run.status, 2);
  run = check({"--fast", "a.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("vellacor-check: unknown option '--fast'\n")) << run.err;
  run = check({"missing.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vellacor-check: can't read 'missing.65d'\n");
  EXPECT_EQ(run.out, "");
  run = check({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("Usage: vellacor-check [--run CYCLES] [--screen] IMAGE...\n"))
      << run.out;
}

}  // namespace
