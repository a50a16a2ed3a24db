// vellacor-check as a user meets it: images made by vellacor, booted by the binary.
#include <gtest/gtest.h>

#include <fstream>

#include "sim/rom.h"
#include "tests/support/test_support.h"
#include "tests/support/tools_run.h"

namespace fs = std::filesystem;

namespace {

class CheckRun : public ToolsRun {};

const std::string greeting_report =
    "greeting.65d: 5.25-inch disk, 40 tracks of 2304 bytes\n"
    "  boot header: 1 page to $2200; the loader jumps to $0200\n"
    "  track  1: sector 1 at offset 4, 8 pages a sector, 1 used, address $0200, loads "
    "$0200-$02FC\n"
    "  track  2: sector 1 at offset 4, 8 pages a sector, 0 used, address $0224 (terminating "
    "track)\n"
    "  program: tracks 1-1 load 253 bytes from $0200 to $02FC (35 up to the last that is not "
    "zero, at $0222)\n"
    "  directory (track 12): \"HELLO \" $01 $01 \"      \" $02 $02 \"      \" $03 $03 \"      \" "
    "$04 $04\n"
    "  label: \"HELLO                   \"\n"
    "  boot: the ROM started track 0's code at $2200 after 0.435 s (C1P with 32 KiB, stand-in "
    "ROM)\n"
    "  load: read tracks 1-2, loaded $0200-$02FC (253 bytes), started at $0200 0.780 s later\n"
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
  const std::string needs_cycles =
      "vellacor-check: --run needs a number of cycles in decimal digits, at most "
      "1000000000000000000\n";
  run = check({"--run"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with(needs_cycles)) << run.err;
  // A count whose end would not fit the cycle counter is refused, not wrapped to nothing.
  for (const std::string count :
       {"12x", "", "-1", "+5", "1e3", "0x10", "1,000", "1000000000000000001",
        "18446744073709551615", "18446744073709551616", "99999999999999999999"}) {
    run = check({"--run", count, "a.65d"});
    EXPECT_EQ(run.status, 2) << count;
    EXPECT_TRUE(run.err.starts_with(needs_cycles)) << count << ": " << run.err;
    EXPECT_EQ(run.out, "") << count;
  }
  run = check({"--fast", "a.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("vellacor-check: unknown option '--fast'\n")) << run.err;
  run = check({"missing.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vellacor-check: can't read 'missing.65d': No such file or directory\n");
  EXPECT_EQ(run.out, "");
  run = check({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("Usage: vellacor-check [OPTION]... [--] IMAGE...\n")) << run.out;
}

// The conventions of other command-line tools: --option=value beside --option value, "--" to
// end the options, --version.
TEST_F(CheckRun, OptionValuesJoinedByEqualsAndTheEndOfTheOptions) {
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/greeting/greeting.bin",
                dir / "greeting.bin");
  ASSERT_EQ(vellacor({"-l0200", "greeting.bin", "-x.65d"}).status, 0);
  const RunResult apart = check({"--ram", "40", "--run", "1000", "--", "-x.65d"});
  EXPECT_EQ(apart.status, 0) << apart.err;
  EXPECT_NE(apart.out.find("-x.65d: 5.25-inch disk"), std::string::npos) << apart.out;
  EXPECT_NE(apart.out.find("(C1P with 40 KiB, stand-in ROM)"), std::string::npos) << apart.out;
  const RunResult joined = check({"--ram=40", "--run=1000", "--", "-x.65d"});
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(joined.out, apart.out);
  // A value may itself hold '=': only the first one parts it from the option.
  const RunResult when = check({"--run=1000", "--expect=A=B", "--", "-x.65d"});
  EXPECT_EQ(when.status, 1);
  EXPECT_NE(when.out.find("  expect: \"A=B\" not shown\n"), std::string::npos) << when.out;

  // Without "--" the name is an option.
  RunResult run = check({"-x.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("vellacor-check: unknown option '-x.65d'\n")) << run.err;
  run = check({"--screen=yes", "-x.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("vellacor-check: --screen takes no value\n")) << run.err;
  run = check({"--ram=", "--", "-x.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("vellacor-check: --ram needs a size in KiB")) << run.err;

  run = check({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "vellacor-check 1.0\n");
  EXPECT_EQ(run.err, "");
}

// A folder or a read error is reported, with the system's reason, and the next image is
// checked all the same.
TEST_F(CheckRun, UnreadableImagesAreReportedAndTheRestChecked) {
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/greeting/greeting.bin",
                dir / "greeting.bin");
  ASSERT_EQ(vellacor({"-l0200", "greeting.bin"}).status, 0);
  fs::create_directory(dir / "folder");
  RunResult run = check({"folder", "greeting.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vellacor-check: can't read 'folder': Is a directory\n");
  EXPECT_NE(run.out.find("greeting.65d: 5.25-inch disk"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  result: boots\n"), std::string::npos) << run.out;

  if (strace_program().empty()) GTEST_SKIP() << "needs strace for the read error";
  run = run_program(
      strace_program(),
      traced_on(dir / "greeting.65d", "read:error=EIO", VELLACOR_CHECK_BINARY, {"greeting.65d"}),
      in_folder(dir.path));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vellacor-check: can't read 'greeting.65d': Input/output error\n");
  EXPECT_EQ(run.out, "");
}

// Endless or huge files are not read whole: one byte past the largest image tells them apart.
TEST_F(CheckRun, EndlessAndHugeFilesAreNotImages) {
  { std::ofstream sparse(dir / "huge.65d", std::ios::binary); }
  fs::resize_file(dir / "huge.65d", 1ull << 30);
  RunOptions bounded = in_folder(dir.path);
  if (!address_sanitized) bounded.memory_limit = 64l << 20;
  const RunResult run = run_program(VELLACOR_CHECK_BINARY, {"/dev/zero", "huge.65d"}, bounded);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  const std::string not_image =
      ": not a disk image: 92160 bytes (5.25-inch) or 295680 bytes (8-inch) expected, or an HFE "
      "file\n"
      "  result: does not boot\n";
  EXPECT_EQ(run.out, "/dev/zero" + not_image + "huge.65d" + not_image);
}

// Every problem makes the image fail, whatever the emulated boot did; notes do not.
TEST_F(CheckRun, ProblemsFailTheImageAndNotesDoNot) {
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/greeting/greeting.bin",
                dir / "greeting.bin");
  ASSERT_EQ(vellacor({"-l0200", "greeting.bin", "asks.65d"}).status, 0);
  Bytes image = read_file(dir / "asks.65d");
  image[2] = 255;  // the boot header asks for 255 pages
  write_file(dir / "asks.65d", image);
  RunResult run = check({"asks.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("  problem: the boot header asks for 255 pages, more than track 0 "
                         "holds\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("result: boots"), std::string::npos) << run.out;
  // The failed boot is followed by its last instructions: the stand-in ROM waiting on the ACIA
  // for pages that the track does not hold.
  EXPECT_NE(run.out.find("  result: does not boot\n  last 16 instructions (cycles from reset):\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(" $FC95  AD 10 C0  LDA $C010\n"), std::string::npos) << run.out;

  // A problem fails the image even when the emulated boot gets through: the ROM leaves the
  // stack at $0128, below a program loaded over the rest of the stack page.
  ASSERT_EQ(vellacor({"-l0180", "-e0180", "greeting.bin", "stack.65d"}).status, 0);
  run = check({"stack.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("  problem: track 1 loads $0180-$027C, over $0100-$01FF, the stack "
                         "page\n  boot: "),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with(
      "  result: does not boot: the problems above stop or spoil it on the machine\n"))
      << run.out;

  // A program may start in a ROM: an execution address outside what was loaded is a note.
  ASSERT_EQ(vellacor({"-l0200", "-eFE00", "greeting.bin", "rom.65d"}).status, 0);
  run = check({"rom.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  note: the execution address $FE00 is outside what the program "
                         "tracks load: the program starts in memory it did not load, such as a "
                         "ROM\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("problem"), std::string::npos) << run.out;
  EXPECT_TRUE(run.out.ends_with("  result: boots\n")) << run.out;
}

// A ROM of the kind a real C1P has: at reset it shows its prompt and waits on the keyboard
// for D before it boots. Made from the stand-in's routines with a prompt at $FEA0.
Bytes rom_with_prompt() {
  const auto standin = standin_rom_c1p();
  Bytes rom(standin.begin(), standin.end());
  const Bytes prompt_code = {0xA2, 0x00,        // $FEA0  LDX #0
                             0xBD, 0xB8, 0xFE,  // $FEA2  LDA message,X
                             0xF0, 0x06,        // $FEA5  BEQ wait
                             0x9D, 0xC5, 0xD0,  // $FEA7  STA $D0C5,X
                             0xE8,              // $FEAA  INX
                             0xD0, 0xF5,        // $FEAB  BNE $FEA2
                             0x20, 0x00, 0xFD,  // $FEAD  wait: JSR $FD00 (the keyboard)
                             0xC9, 0x44,        // $FEB0  CMP #'D'
                             0xD0, 0xF9,        // $FEB2  BNE wait
                             0x4C, 0x00, 0xFC,  // $FEB4  JMP $FC00 (the disk boot)
                             0xEA,              // $FEB7
                             'D',  '/',  'C',  '/', 'W',
                             '/',  'M',  ' ',  '?', 0x00};  // $FEB8 message
  std::copy(prompt_code.begin(), prompt_code.end(), rom.begin() + 0x2A0);
  rom[0x3FC] = 0xA0;  // the reset vector: $FEA0
  rom[0x3FD] = 0xFE;
  return rom;
}

TEST_F(CheckRun, RomDumpRunsAndIsGivenD) {
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/greeting/greeting.bin",
                dir / "greeting.bin");
  ASSERT_EQ(vellacor({"-l0200", "greeting.bin", "greeting.65d"}).status, 0);
  write_file(dir / "c1p.rom", rom_with_prompt());
  RunResult run = check({"--rom", "c1p.rom", "--run", "100000", "--screen", "greeting.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" (C1P with 32 KiB, its own ROM)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n.....D/C/W/M ?"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n....HELLO FROM VELLACOR"), std::string::npos) << run.out;

  // Sizes outside 256 bytes to 4 KiB are refused.
  write_file(dir / "small.rom", Bytes(255, 0xEA));
  run = check({"--rom", "small.rom", "greeting.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with(
      "vellacor-check: --rom needs a ROM dump of 256 to 4096 bytes; 'small.rom' is 255 bytes\n"))
      << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(CheckRun, MachineAndRamOptions) {
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/greeting/greeting.bin",
                dir / "greeting.bin");
  ASSERT_EQ(vellacor({"-8", "-l0200", "greeting.bin", "greeting.65d"}).status, 0);
  // An 8-inch disk boots a C2/C4 unless told otherwise; its screen is 64 wide.
  RunResult run = check({"--run", "100000", "--screen", "greeting.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" (C2/C4 with 48 KiB, stand-in ROM)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n    HELLO FROM VELLACOR" + std::string(41, ' ') + "\n"),
            std::string::npos)
      << run.out;
  run = check({"--machine", "c1p", "--ram", "12", "greeting.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" (C1P with 12 KiB, stand-in ROM)\n"), std::string::npos) << run.out;
  // With 8 KiB, nothing is at $2200 to hold track 0.
  run = check({"--ram", "8", "greeting.65d"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("  load failed after 0.000 s: execution entered $2200, where nothing is "
                         "decoded\n"),
            std::string::npos)
      << run.out;

  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"--machine", "c3", "greeting.65d"},
        {"--ram", "0", "greeting.65d"},
        {"--ram", "49", "greeting.65d"},
        {"greeting.65d", "--machine"}}) {
    run = check(wrong);
    EXPECT_EQ(run.status, 2) << wrong[0];
    EXPECT_EQ(run.out, "");
  }
}

// The lines of the report from the boot on, which must agree for a raw image and its HFE file
// (the gaps of the HFE file's tracks change the times, not the result).
std::string verdict_and_screen(const std::string& out) {
  const std::size_t result = out.find("  result: ");
  return result == std::string::npos ? out : out.substr(result);
}

TEST_F(CheckRun, HfeFilesBootAsTheirRawImages) {
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/hello/hello.bin", dir / "hello.bin");
  for (const char* size : {"-5", "-8"}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(vellacor({"-o", size, "-l0200", "hello.bin", "hello.65d"}).status, 0);
    ASSERT_EQ(vellacor({"-o", size, "-l0200", "hello.bin", "Hello.HFE"}).status, 0);
    const RunResult raw = check({"--run", "2000000", "--screen", "hello.65d"});
    const RunResult hfe = check({"--run", "2000000", "--screen", "Hello.HFE"});
    EXPECT_EQ(raw.status, 0) << raw.out;
    EXPECT_EQ(hfe.status, 0) << hfe.out;
    EXPECT_NE(hfe.out.find(" disk in an HFE file, "), std::string::npos) << hfe.out;
    EXPECT_EQ(verdict_and_screen(hfe.out), verdict_and_screen(raw.out));
    EXPECT_NE(raw.out.find("  screen:\n"), std::string::npos);
  }
  // Without -o the derived name stays .65d.
  ASSERT_EQ(vellacor({"hello.bin"}).status, 1);  // hello.65d exists
  EXPECT_EQ(fs::file_size(dir / "hello.65d"), 295680u);
}

TEST_F(CheckRun, DamagedHfeFilesAreClearErrors) {
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/greeting/greeting.bin",
                dir / "greeting.bin");
  ASSERT_EQ(vellacor({"-l0200", "greeting.bin", "good.hfe"}).status, 0);
  const Bytes hfe = read_file(dir / "good.hfe");
  ASSERT_GT(hfe.size(), 1000u);
  write_file(dir / "cut.hfe", Bytes(hfe.begin(), hfe.end() - 1000));
  const RunResult run = check({"cut.hfe", "good.hfe"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "vellacor-check: 'cut.hfe' is a damaged HFE file: track 39 runs past the end of the "
            "file\n");
  EXPECT_TRUE(run.out.starts_with("good.hfe: 5.25-inch disk in an HFE file")) << run.out;
  EXPECT_TRUE(run.out.ends_with("  result: boots\n")) << run.out;
}

}  // namespace
