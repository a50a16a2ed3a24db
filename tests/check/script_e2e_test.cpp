// Typing at a booted program and checking its screen: vellacor-check's script, as a user runs
// it, with the interactive example (examples/keys/keys.c, committed built).
#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/support/tools_run.h"

namespace fs = std::filesystem;

namespace {

class Script : public ToolsRun {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/keys/keys.bin", dir / "keys.bin");
    ASSERT_EQ(vellacor({"-l0200", "keys.bin", "keys.65d"}).status, 0);
    ASSERT_EQ(vellacor({"-8", "-l0200", "keys.bin", "keys8.65d"}).status, 0);
  }
  // The report from the script's first line on.
  static std::string from_script(const std::string& out) {
    const std::size_t at = out.find("  when: ");
    return at == std::string::npos ? out : out.substr(at);
  }
};

// The screen of the C1P after the example has answered: 32 lines of 32, trailing empty lines
// left out.
const std::string blank_line = std::string(32, ' ') + "\n";
const std::string answered_screen =
    "  screen:\n" + blank_line + blank_line + blank_line + blank_line + blank_line + blank_line +
    "     NAME? ADA                  \n" + blank_line + "     HELLO, ADA!                \n";

// A program that shows its prompt, then takes 0.3 s before it reads a key through the ROM's
// routine (which first waits for every key to be let go), and shows the key on line 8:
//   $0200 LDX #0; LDA $0220,X; BEQ $020D; STA $D085,X; INX; BNE $0202    "READY?"
//   $020D LDY #$F0; LDX #0; DEX; BNE $0211; DEY; BNE $020F               240 x 1,280 cycles
//   $0217 JSR $FD00; STA $D105; JMP *
const Bytes slow_reader{0xA2, 0x00, 0xBD, 0x20, 0x02, 0xF0, 0x06, 0x9D, 0x85, 0xD0,
                        0xE8, 0xD0, 0xF5, 0xA0, 0xF0, 0xA2, 0x00, 0xCA, 0xD0, 0xFD,
                        0x88, 0xD0, 0xF8, 0x20, 0x00, 0xFD, 0x8D, 0x05, 0xD1, 0x4C,
                        0x1D, 0x02, 'R',  'E',  'A',  'D',  'Y',  '?',  0x00};

// A key typed the moment the prompt shows waits, as a person's would, until the program looks
// at the keyboard; a key the program never reads fails its step, within --time-limit.
TEST_F(Script, KeysWaitForTheProgramToLook) {
  write_file(dir / "slow.bin", slow_reader);
  ASSERT_EQ(vellacor({"-l0200", "slow.bin", "slow.65d"}).status, 0);
  RunResult run = check({"--when", "READY?", "--type", "X", "--expect", "X", "slow.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  expect: \"X\" shown\n"), std::string::npos) << run.out;
  // The key went down once the program looked (0.3 s on) and --key-release after that.
  const std::size_t typed = run.out.find("  type: \"X\" (1 key, 0.");
  ASSERT_NE(typed, std::string::npos) << run.out;
  EXPECT_GT(std::stod(run.out.substr(typed + 19, 5)), 0.4) << run.out;

  write_file(dir / "loop.bin", Bytes{0x4C, 0x00, 0x02});  // JMP *: it never reads a key
  ASSERT_EQ(vellacor({"-l0200", "loop.bin", "loop.65d"}).status, 0);
  run = check({"--time-limit", "1", "--type", "AB", "--expect", "AB", "loop.65d"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("  type: \"AB\" not read: the program did not read the keyboard for "
                         "key 1 of 2 (\"A\") within 1 s (0 read)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  result: boots, but fails: --type \"AB\": the program did not read "
                         "the keyboard for key 1 of 2 (\"A\") within 1 s\n"),
            std::string::npos)
      << run.out;
}

// OS65D's BASIC shows "OK" and only then scans the keyboard: its first key is not lost.
TEST_F(Script, Os65dTakesTheKeyTypedTheMomentItsPromptShows) {
  const fs::path disk = testdata_path("os65d/os65d-3.2-c1p.65d");
  if (!fs::exists(disk)) GTEST_SKIP() << testdata_missing(disk);
  const RunResult run =
      check({"--machine", "c1p", "--when", "Selection?", "--type", "2\\r", "--when", "OK", "--type",
             "RUN\"DIR\"\\r", "--until", "LINEPRINTER", disk.string()});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  until: \"LINEPRINTER\" shown after "), std::string::npos) << run.out;
}

TEST_F(Script, TypesAtThePromptAndFindsTheAnswerOnBothDiskSizes) {
  // cc65's osic1p library reads the C1P's active-low keyboard: the 8-inch disk runs on a C1P
  // with an 8-inch drive.
  for (const std::vector<std::string>& image :
       {std::vector<std::string>{"keys.65d"}, {"--machine", "c1p", "keys8.65d"}}) {
    std::vector<std::string> arguments{"--when",   "NAME?",     "--type",   "ADA\\r",
                                       "--until",  "HELLO",     "--expect", "HELLO, ADA!",
                                       "--expect", "NAME? ADA", "--screen"};
    arguments.insert(arguments.end(), image.begin(), image.end());
    const RunResult run = check(arguments);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(from_script(run.out),
              "  when: \"NAME?\" shown after 0.017 s\n"
              "  type: \"ADA\\r\" (4 keys, 0.465 s)\n"
              "  until: \"HELLO\" shown after 0.000 s\n"
              "  expect: \"HELLO, ADA!\" shown\n"
              "  expect: \"NAME? ADA\" shown\n"
              "  result: boots\n" +
                  answered_screen)
        << run.out;
  }
}

TEST_F(Script, MissingTextFailsAndShowsTheScreen) {
  const RunResult run = check({"--when", "NAME?", "--type", "ADA\\r", "--run", "100000", "--expect",
                               "HELLO, ADA!", "--expect", "HELLO, BOB!", "keys.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("  expect: \"HELLO, ADA!\" shown\n"
                         "  expect: \"HELLO, BOB!\" not shown\n"
                         "  result: boots, but fails: the screen does not show \"HELLO, BOB!\"\n" +
                         answered_screen),
            std::string::npos)
      << run.out;
}

TEST_F(Script, AWhenNeverMetFails) {
  const RunResult run = check({"--when", "PASSWORD?", "--type", "X", "keys.65d"});
  EXPECT_EQ(run.status, 1);
  // No step after the failed one runs: the report names it as not reached.
  EXPECT_NE(run.out.find("  when: \"PASSWORD?\" not shown within 60 s\n"
                         "  type: \"X\" not reached: a step before it failed\n"
                         "  result: boots, but fails: --when \"PASSWORD?\": the screen did not "
                         "show it within 60 s\n  screen:\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("type: \"X\" (1 key"), std::string::npos)
      << "no step after the failed one";
}

TEST_F(Script, UntilEndsTheRunAndAnUnmetOneIsNoFailure) {
  RunResult run = check(
      {"--when", "NAME?", "--type", "A\\r", "--until", "HELLO", "--run", "50000000", "keys.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  until: \"HELLO\" shown after 0.000 s\n"
                         "  run: 0 of 50000000 cycles, ended by --until\n  result: boots\n"),
            std::string::npos)
      << run.out;
  run = check({"--until", "GOODBYE", "--run", "100000", "keys.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  until: \"GOODBYE\" not shown\n  run: 100000 cycles\n"),
            std::string::npos)
      << run.out;
}

// A program that stops (here: it calls the stand-in ROM where it has no routine, the C1P's
// monitor) fails every --expect, unchecked, and says where it stopped.
TEST_F(Script, AnEarlyStopFailsExpect) {
  write_file(dir / "calls.bin", Bytes{0x20, 0x00, 0xFE});  // JSR $FE00
  ASSERT_EQ(vellacor({"-l0200", "calls.bin"}).status, 0);
  const RunResult run = check({"--run", "100000", "--expect", "READY", "calls.65d"});
  EXPECT_EQ(run.status, 1);
  const std::string stop =
      "the program stopped after 6 cycles: execution reached $FE00 in the stand-in ROM, which "
      "has no routine there (the real C1P ROM's monitor; give the machine's own ROM with --rom)";
  EXPECT_NE(run.out.find("  run: 6 of 100000 cycles\n"
                         "  problem: --run 100000: " +
                         stop +
                         "\n"
                         "  expect: \"READY\" not checked: the program stopped\n"
                         "  result: boots, but fails: --run 100000: " +
                         stop + "\n"),
            std::string::npos)
      << run.out;
}

// The C2/C4's 542 keyboard is active-high: cc65's C1P library sees no key there.
TEST_F(Script, TheC1PLibrarySeesNoKeyOnAC2C4) {
  const RunResult run = check(
      {"--when", "NAME?", "--type", "ADA\\r", "--run", "100000", "--expect", "HELLO", "keys8.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find(" (C2/C4 with 48 KiB, stand-in ROM)"), std::string::npos);
  EXPECT_NE(run.out.find("  expect: \"HELLO\" not shown\n"), std::string::npos) << run.out;
}

TEST_F(Script, TypedTextAndFilesAndTheirErrors) {
  write_file(dir / "name.txt", Bytes{'A', 'D', 'A', '\r', '\n'});
  RunResult run = check({"--when", "NAME?", "--type-file", "name.txt", "--wait", "0.1", "--expect",
                         "HELLO, ADA!", "keys.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  type: \"ADA\\r\" (4 keys, 0.465 s)\n  wait: 0.100 s\n"),
            std::string::npos)
      << run.out;
  // Slower typing: each key let go 120 ms from the program's look before it goes down, and
  // held 80 ms from the program's read of it; 120 ms after the last.
  run = check({"--key-hold", "80", "--key-release", "120", "--when", "NAME?", "--type", "ADA\\n",
               "--expect", "HELLO, ADA!", "keys.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  type: \"ADA\\r\" (4 keys, 0.934 s)\n"), std::string::npos) << run.out;

  struct Wrong {
    std::vector<std::string> arguments;
    const char* message;
  };
  write_file(dir / "tilde.txt", Bytes{'A', '~'});
  const Wrong wrongs[] = {
      {{"--type", "A~B"}, "--type: '~' cannot be typed on the OSI keyboard"},
      {{"--type", "A\\x00"}, "--type: \\x00 cannot be typed on the OSI keyboard"},
      {{"--type", "\\q"}, "--type: unknown escape '\\q' (\\r, \\n, \\e, \\\\ and \\xHH are known)"},
      {{"--type-file", "tilde.txt"},
       "--type-file: 'tilde.txt': '~' cannot be typed on the OSI "
       "keyboard"},
      {{"--wait", "soon"}, "--wait needs a number of seconds (2 or 0.5), at most 1000000"},
      {{"--key-hold", "0"},
       "--key-hold needs a number of milliseconds (50 or 12.5) from 1 to 10000"},
      {{"--when", ""}, "--when needs a text"},
      {{"--expect"}, "--expect needs a text"},
  };
  for (const Wrong& wrong : wrongs) {
    std::vector<std::string> arguments = wrong.arguments;
    if (arguments.size() > 1) arguments.push_back("keys.65d");
    run = check(arguments);
    EXPECT_EQ(run.status, 2) << wrong.message;
    EXPECT_TRUE(run.err.starts_with("vellacor-check: " + std::string(wrong.message) + "\n"))
        << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
