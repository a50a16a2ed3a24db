// What vellacor-check says, as a user meets it in CI: nothing passes that did not run, a text
// is matched against the bytes the screen holds, the report is written as it is known and
// finished when the run is interrupted, and every range, limit and byte it prints is what it
// is. Every failure is shown: a crash under --run is in the JSON and JUnit results, a BRK that
// loops is named with the bytes that ran, usage errors are one line, and the JUnit file is
// well-formed XML with the host's times.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"
#include "tests/support/tools_run.h"

namespace fs = std::filesystem;

namespace {

class Report : public ToolsRun {
 protected:
  // An image at $0200 of `program`, named `name`.
  void image(const std::string& name, const Bytes& program) {
    write_file(dir / (name + ".bin"), program);
    ASSERT_EQ(vellacor({"-o", "-l0200", name + ".bin", name + ".65d"}).status, 0);
  }
  void greeting() {
    fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/greeting/greeting.bin",
                  dir / "greeting.bin", fs::copy_options::overwrite_existing);
    ASSERT_EQ(vellacor({"-o", "-l0200", "greeting.bin"}).status, 0);
  }
  // The report from its boot line on.
  static std::string from_boot(const std::string& out) {
    const std::size_t at = out.find("  boot: ");
    return at == std::string::npos ? out : out.substr(at);
  }
  std::string text_of(const std::string& name) {
    const Bytes bytes = read_file(dir / name);
    return std::string(bytes.begin(), bytes.end());
  }
  // Python's XML parser reads `file`; `script` prints what it finds, which is returned.
  std::string parsed_xml(const std::string& file, const std::string& script) {
    return python_output(dir.path, script, file);
  }
  static bool have_python() { return std::system("command -v python3 >/dev/null") == 0; }
};

// A program that writes `bytes` on line 4 of the C1P's screen from column 4, then loops:
// LDX #0; LDA msg,X; BEQ +6; STA $D084,X; INX; BNE -11; JMP *; msg.
Bytes writes_on_screen(const Bytes& bytes) {
  Bytes program{0xA2, 0x00, 0xBD, 0x10, 0x02, 0xF0, 0x06, 0x9D,
                0x84, 0xD0, 0xE8, 0xD0, 0xF5, 0x4C, 0x0D, 0x02};
  for (std::uint8_t byte : bytes) program.push_back(byte);
  program.push_back(0x00);
  return program;
}

const std::string load_line =
    "  load: read tracks 1-2, loaded $0200-$02FC (253 bytes), started at $0200 0.780 s later\n";

// Issue 20, point 1: a program that stops before the script is done fails every step,
// --until and --expect that it did not reach, and each says why.
TEST_F(Report, StepsThatNeverRunFail) {
  image("stops", Bytes{0x02});  // an undocumented opcode at the execution address
  const RunResult run = check({"--when", "NAME?", "--type", "ADA\\r", "--wait", "1", "--until",
                               "HELLO", "--expect", "HELLO", "stops.65d"});
  EXPECT_EQ(run.status, 1) << run.out;
  const std::string stop = "the program stopped after 0 cycles: undocumented opcode $02 at $0200";
  EXPECT_NE(run.out.find(load_line + "  when: \"NAME?\" not reached: " + stop +
                         "\n"
                         "  type: \"ADA\\r\" not reached: " +
                         stop +
                         "\n"
                         "  wait: 1.000 s not reached: " +
                         stop +
                         "\n"
                         "  until: \"HELLO\" not reached: " +
                         stop +
                         "\n"
                         "  expect: \"HELLO\" not checked: the program stopped\n"
                         "  result: boots, but fails: --when \"NAME?\": " +
                         stop + "\n  screen:\n"),
            std::string::npos)
      << run.out;

  // A stop in the middle of the steps: those before it ran, the rest did not.
  image("jumps", Bytes{0xEA, 0xEA, 0x4C, 0x00, 0xE0});  // NOP; NOP; JMP $E000
  const RunResult later = check({"--wait", "0", "--type", "A", "--until", "X", "jumps.65d"});
  EXPECT_EQ(later.status, 1) << later.out;
  EXPECT_NE(later.out.find("  wait: 0.000 s\n"
                           "  type: \"A\" not reached: the program stopped after 7 cycles: "
                           "execution entered $E000, where nothing is decoded\n"
                           "  until: \"X\" not reached: the program stopped after 7 cycles: "
                           "execution entered $E000, where nothing is decoded\n"
                           "  result: boots, but fails: --type \"A\": the program stopped"),
            std::string::npos)
      << later.out;
}

// Point 1: a program that stops before --run's cycles are done: a note when nothing but the
// run was asked for, a problem that fails the image when a step, --until or --expect was.
TEST_F(Report, AnEarlyStopIsANoteOrAProblem) {
  image("calls", Bytes{0x20, 0xEE, 0xFF});  // JSR $FFEE, the C1P ROM's output vector
  const std::string stop =
      "--run 100000: the program stopped after 6 cycles: execution reached $FFEE in the "
      "stand-in ROM, which has no routine there (the real C1P ROM's output vector, through "
      "$021A; give the machine's own ROM with --rom)";
  RunResult run = check({"--run", "100000", "calls.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(run.out.ends_with(load_line + "  run: 6 of 100000 cycles\n  note: " + stop +
                                "\n  result: boots\n"))
      << run.out;
  for (const std::vector<std::string>& asked :
       {std::vector<std::string>{"--wait", "0"}, {"--until", "X"}, {"--expect", "X"}}) {
    std::vector<std::string> arguments = asked;
    arguments.insert(arguments.end(), {"--run", "100000", "calls.65d"});
    run = check(arguments);
    EXPECT_EQ(run.status, 1) << asked[0] << run.out;
    EXPECT_NE(run.out.find("  run: 6 of 100000 cycles\n  problem: " + stop + "\n"),
              std::string::npos)
        << asked[0] << run.out;
    EXPECT_NE(run.out.find("  result: boots, but fails: "), std::string::npos) << run.out;
  }
}

// Point 2: texts are matched against the bytes of video RAM, within one line, and take the
// escapes of --type, so a graphics byte can be expected and a '.' is only a '.'.
TEST_F(Report, TextsMatchTheBytesOfTheScreen) {
  image("pi", writes_on_screen({'P', 'I', '=', '3', 0xBB, '1', '4', ' ', 0x80, 0x81, 0x82, 0x83}));
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string line;
  };
  const Case cases[] = {
      {{"--expect", "PI=3.14"}, 1, "  expect: \"PI=3.14\" not shown\n"},
      {{"--expect", "...."}, 1, "  expect: \"....\" not shown\n"},
      {{"--expect", "PI=3\\xBB14"}, 0, "  expect: \"PI=3\\xBB14\" shown\n"},
      {{"--expect", "14 \\x80\\x81\\x82\\x83"}, 0, "  expect: \"14 \\x80\\x81\\x82\\x83\" shown\n"},
      {{"--when", "3\\xbb1"}, 0, "  when: \"3\\xBB1\" shown after "},
      {{"--until", "\\xBB14", "--run", "1000000"}, 0, "  until: \"\\xBB14\" shown after "},
      // Line 4 ends in spaces and line 5 is blank: no text runs on from one line to the next.
      {{"--expect", "\\x83" + std::string(32, ' ')}, 1, " not shown\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    if (c.arguments[0] != "--until") arguments.insert(arguments.end(), {"--run", "100000"});
    arguments.push_back("pi.65d");
    const RunResult run = check(arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments[1] << run.out;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << c.arguments[1] << run.out;
  }
  const RunResult wrong = check({"--expect", "PI\\q", "pi.65d"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_TRUE(wrong.err.starts_with(
      "vellacor-check: --expect: unknown escape '\\q' (\\r, \\n, \\e, \\\\ and \\xHH are "
      "known)\n"))
      << wrong.err;
}

// Point 3: the screen is printed and drawn whenever asked, whatever the result: here a boot
// that fails after track 1 has loaded its bytes into video RAM.
TEST_F(Report, AFailedBootShowsItsScreen) {
  Bytes clue;
  while (clue.size() < 3000) {
    for (char c : std::string("BOOT CLUE ")) clue.push_back(static_cast<std::uint8_t>(c));
  }
  write_file(dir / "clue.bin", clue);
  ASSERT_EQ(vellacor({"-lD000", "clue.bin"}).status, 0);
  Bytes disk = read_file(dir / "clue.65d");
  disk[2 * 2304 + 4] = 0x77;  // track 2 has no sector 1: the loader waits for ever
  write_file(dir / "clue.65d", disk);
  std::vector<std::string> arguments{"--screen", "clue.65d"};
#ifdef VELLACOR_PNG
  arguments.insert(arguments.begin(), {"--screen-png", "clue.png"});
#endif
  const RunResult run = check(arguments);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("load failed after "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  result: does not boot\n  screen:\nBOOT CLUE BOOT CLUE BOOT CLUE "
                         "BO\nOT CLUE "),
            std::string::npos)
      << run.out;
#ifdef VELLACOR_PNG
  const Bytes png = read_file(dir / "clue.png");
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(Bytes(png.begin() + 1, png.begin() + 4), (Bytes{'P', 'N', 'G'}));
#endif
}

// Point 4: interrupted (a CI job's timeout, a Ctrl-C), the checker finishes the report of the
// image it runs, with what it knows, and exits with 130 (SIGINT) or 143 (SIGTERM).
TEST_F(Report, AnInterruptedRunFinishesItsReport) {
  greeting();
  // "  result: interrupted after N cycles (S.SSS s of machine time)\n", and N.
  const auto interrupted = [](const std::string& out, std::string& line) -> std::uint64_t {
    const std::size_t at = out.find("  result: interrupted after ");
    if (at == std::string::npos) return 0;
    line = out.substr(at, out.find('\n', at) + 1 - at);
    const std::size_t cycles = line.find("after ") + 6;
    const std::size_t digits = line.find(" cycles (", cycles);
    if (digits == std::string::npos || !line.ends_with(" s of machine time)\n")) return 0;
    return std::stoull(line.substr(cycles, digits - cycles));
  };
  for (const auto& [signal_number, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    RunOptions options;
    options.signal = signal_number;
    options.signal_after_output = "  load: ";  // written before the run, as soon as known
    const RunResult run =
        check({"--run", "1000000000000", "--screen", "greeting.65d", "greeting.65d"}, options);
    EXPECT_EQ(run.status, status) << run.out;
    EXPECT_EQ(run.err, "");
    std::string line;
    const std::uint64_t cycles = interrupted(run.out, line);
    EXPECT_GT(cycles, 1'000'000u) << "the boot alone takes more: " << run.out;
    EXPECT_LT(cycles, 1'000'000'000'000u);
    EXPECT_NE(run.out.find(load_line + line + "  screen:\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("HELLO FROM VELLACOR"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("greeting.65d", 5), std::string::npos) << "the second image is not run";
  }
  // A --when that waits is interrupted as well.
  RunOptions options;
  options.signal = SIGTERM;
  options.signal_after_output = "  load: ";
  const RunResult run =
      check({"--time-limit", "1000000", "--when", "NEVER", "greeting.65d"}, options);
  EXPECT_EQ(run.status, 143) << run.out;
  std::string line;
  EXPECT_GT(interrupted(run.out, line), 1'000'000u) << run.out;
  EXPECT_EQ(run.out.find("when:"), std::string::npos) << run.out;
}

// An interrupted run is no pass for CI either: its JSON and JUnit results say it was
// interrupted, with the status.
TEST_F(Report, AnInterruptedRunIsNoPassInTheResultsForCi) {
  greeting();
  RunOptions options;
  options.signal = SIGTERM;
  options.signal_after_output = "  load: ";
  const RunResult run = check(
      {"--run", "1000000000000", "--json", "r.json", "--junit", "r.xml", "greeting.65d"}, options);
  EXPECT_EQ(run.status, 143) << run.out;
  std::ifstream json_file(dir / "r.json");
  const nlohmann::json report = nlohmann::json::parse(json_file);
  EXPECT_EQ(report["passed"], false);
  const nlohmann::json& image = report["images"][0];
  EXPECT_EQ(image["passed"], false);
  EXPECT_EQ(image["verdict"], "interrupted");
  EXPECT_TRUE(image["failure"].get<std::string>().starts_with("interrupted after ")) << image;

  if (std::system("command -v python3 >/dev/null") != 0) {
    GTEST_SKIP() << "python3 is not installed: the XML is not parsed";
  }
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "suite = ET.parse(sys.argv[1]).getroot()\n"
      "print(suite.get('tests'), suite.get('failures'))\n"
      "for part in suite[0]:\n"
      "    if part.tag == 'failure':\n"
      "        print(part.get('type'), part.get('message').split(' after ')[0])\n";
  write_file(dir / "read.py", Bytes(script.begin(), script.end()));
  ASSERT_EQ(shell("cd '" + dir.path.string() + "' && python3 read.py r.xml > parsed.txt"), 0);
  std::ifstream parsed(dir / "parsed.txt");
  const std::string text((std::istreambuf_iterator<char>(parsed)),
                         std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "1 1\ninterrupted interrupted\n");
}

// Point 4: the report is written as it is known, each part flushed: a run killed outright
// leaves the image's summary, the boot and the steps done.
TEST_F(Report, TheReportIsWrittenAsItIsKnown) {
  greeting();
  RunOptions options;
  options.signal = SIGKILL;
  options.signal_after_output = "  wait: 0.500 s\n";
  const RunResult run = check({"--wait", "0.5", "--run", "1000000000000", "greeting.65d"}, options);
  EXPECT_EQ(run.status, -1);
  EXPECT_TRUE(run.out.starts_with("greeting.65d: 5.25-inch disk")) << run.out;
  EXPECT_TRUE(run.out.ends_with(load_line + "  wait: 0.500 s\n")) << run.out;
}

#ifdef VELLACOR_PNG
// Point 5: a picture that cannot be written is found before the boot, and a write that fails
// keeps what was there.
TEST_F(Report, APicturePathIsCheckedBeforeTheBoot) {
  greeting();
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"/nonexistent/x.png", "No such file or directory"},
      {"greeting.bin/x.png", "Not a directory"},
      {".", "Is a directory"},
  };
  for (const Case& c : cases) {
    const RunResult run = check({"--screen-png", c.path, "--run", "100000", "greeting.65d"});
    EXPECT_EQ(run.status, 2) << c.path;
    EXPECT_EQ(run.err, "vellacor-check: can't write '" + c.path + "': " + c.reason + "\n");
    EXPECT_EQ(run.out, "") << "nothing is booted";
  }
  if (running_as_root()) {
    fs::create_directory(dir / "locked");
    fs::permissions(dir / "locked", static_cast<fs::perms>(0555));
    RunOptions user;
    user.as_unprivileged_user = true;
    const RunResult run = check({"--screen-png", "locked/x.png", "greeting.65d"}, user);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vellacor-check: can't write 'locked/x.png': Permission denied\n");
    EXPECT_EQ(run.out, "");
    fs::remove(dir / "locked");
  }

  // The picture goes to a temporary file beside it: a write that fails (here at the file size
  // limit) leaves the old picture, and no temporary file.
  const Bytes old_picture(100, 0x55);
  write_file(dir / "shot.png", old_picture);
  RunOptions limited;
  limited.file_size_limit = 200;  // the picture is some 350 bytes
  const RunResult run = check({"--screen-png", "shot.png", "greeting.65d"}, limited);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("vellacor-check: can't write 'shot.png': ")) << run.err;
  EXPECT_EQ(read_file(dir / "shot.png"), old_picture);
  EXPECT_EQ(folder_listing(dir.path),
            (std::vector<std::string>{"greeting.65d", "greeting.bin", "shot.png"}));
}
#endif

// Point 6: an HFE header that disagrees with the disk sizes or with its track list is a
// damaged file (status 2), not a disk of another shape.
TEST_F(Report, DamagedHfeHeadersAreDamagedFiles) {
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/greeting/greeting.bin",
                dir / "greeting.bin");
  ASSERT_EQ(vellacor({"-l0200", "greeting.bin", "good.hfe"}).status, 0);
  const Bytes good = read_file(dir / "good.hfe");
  struct Case {
    std::size_t at;
    std::uint8_t value;
    std::string reason;
  };
  const Case cases[] = {
      {9, 1, "the header gives 1 track at 250 kbit/s: a 5.25-inch disk has 40"},
      {9, 77, "the header gives 77 tracks at 250 kbit/s: a 5.25-inch disk has 40"},
      {14, 0x68, "the header gives 360 rpm: a 5.25-inch disk turns at 300"},
      {18, 0, "the header puts the track list in block 0, over itself"},
      {512 + 4 * 5, 1, "the track list puts track 5 in block 1, over the header or the track list"},
      {512 + 4 * 7 + 1, 0x30, "track 7 runs past the end of the file"},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    bad[c.at] = c.value;
    if (c.at == 14) bad[15] = 0x01;  // 360
    write_file(dir / "bad.hfe", bad);
    const RunResult run = check({"bad.hfe"});
    EXPECT_EQ(run.status, 2) << c.reason;
    EXPECT_EQ(run.err, "vellacor-check: 'bad.hfe' is a damaged HFE file: " + c.reason + "\n");
    EXPECT_EQ(run.out, "");
  }
}

// Point 7: a track 1 whose pages used end the load ($00, $FF) loads nothing: a problem, and
// no range is printed that was not loaded.
TEST_F(Report, TracksThatLoadNothingAreAProblem) {
  greeting();
  for (const std::uint8_t pages : {0x00, 0xFF}) {
    Bytes disk = read_file(dir / "greeting.65d");
    disk[2304 + 7] = pages;
    write_file(dir / "nothing.65d", disk);
    const RunResult run = check({"nothing.65d"});
    EXPECT_EQ(run.status, 1) << run.out;
    char problem[128];
    std::snprintf(problem, sizeof problem,
                  "  problem: the program tracks load nothing: track 1 ends the load (pages used "
                  "$%02X)\n",
                  pages);
    EXPECT_NE(run.out.find(problem), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  load: read track 1, loaded nothing, started at $0200 "),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("$FFFF"), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with(
        "  result: does not boot: the problems above stop or spoil it on the machine\n"))
        << run.out;
  }
}

// Point 7: program tracks whose addresses leave a gap load two ranges, and the report says
// which.
TEST_F(Report, EachRangePrintedIsOneThatWasLoaded) {
  write_file(dir / "two.bin", program_bytes(3000));
  ASSERT_EQ(vellacor({"-l0200", "two.bin"}).status, 0);
  Bytes disk = read_file(dir / "two.65d");
  disk[2 * 2304 + 8] = 0x30;  // track 2 to $3000, not $09FD
  disk[2 * 2304 + 9] = 0x00;
  write_file(dir / "two.65d", disk);
  const RunResult run = check({"two.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("address $3000, loads $3000-$33FC\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  program: tracks 1-2 load 3066 bytes from $0200 to $09FC and from "
                         "$3000 to $33FC (3000 up to the last that is not zero, at $33BA)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  load: read tracks 1-3, loaded $0200-$09FC and $3000-$33FC (3066 "
                         "bytes), started at $0200 "),
            std::string::npos)
      << run.out;
}

// Point 8: --run N reports N cycles, or why the count differs; bytes of $80 and above are
// escaped in the report.
TEST_F(Report, WordsSayWhatHappened) {
  greeting();
  RunResult run = check({"--run", "100000", "greeting.65d"});
  EXPECT_NE(run.out.find("  run: 100000 cycles\n"), std::string::npos) << run.out;
  run = check({"--run", "100001", "greeting.65d"});
  EXPECT_NE(run.out.find("  run: 100003 cycles: 100001, and 2 more to end the last "
                         "instruction\n"),
            std::string::npos)
      << run.out;

  // A label's bytes as they are: escaped as a control byte is, not a '.'.
  ASSERT_EQ(vellacor({"-o", "-l0200", "-n\xC4\xFF\x01", "greeting.bin"}).status, 0);
  run = check({"greeting.65d"});
  EXPECT_NE(run.out.find("  directory (track 12): \"\\xC4\\xFF\\x01   \" $01 $01 \"      \" "),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  label: \"\\xC4\\xFF\\x01   " + std::string(18, ' ') + "\"\n"),
            std::string::npos)
      << run.out;
}

// Point 9: --time-limit sets how long --when and --until wait; the limits and the number
// formats are stated in the messages.
TEST_F(Report, TimeLimitAndTheLimitsStated) {
  greeting();
  RunResult run = check({"--time-limit", "0.5", "--when", "NEVER", "greeting.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("  when: \"NEVER\" not shown within 0.5 s\n"
                         "  result: boots, but fails: --when \"NEVER\": the screen did not show "
                         "it within 0.5 s\n"),
            std::string::npos)
      << run.out;
  run = check({"--time-limit=2", "--until", "NEVER", "greeting.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  until: \"NEVER\" not shown within 2 s\n  result: boots\n"),
            std::string::npos)
      << run.out;
  // The boot keeps its own limit: a time limit shorter than the boot leaves it alone.
  run = check({"--time-limit", "0.1", "--until", "HELLO", "greeting.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  until: \"HELLO\" shown after "), std::string::npos) << run.out;

  struct Wrong {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Wrong wrongs[] = {
      {{"--time-limit", "0"},
       "--time-limit needs a number of seconds (2 or 0.5), more than 0 and at most 1000000"},
      {{"--time-limit", "1e3"},
       "--time-limit needs a number of seconds (2 or 0.5), more than 0 and at most 1000000"},
      {{"--time-limit"},
       "--time-limit needs a number of seconds (2 or 0.5), more than 0 and at most 1000000"},
      {{"--wait", "1000001"}, "--wait needs a number of seconds (2 or 0.5), at most 1000000"},
      {{"--run", "1e3"},
       "--run needs a number of cycles in decimal digits, at most 1000000000000000000"},
      {{"--key-release", "0.5"},
       "--key-release needs a number of milliseconds (50 or 12.5) from 1 to 10000"},
  };
  for (const Wrong& wrong : wrongs) {
    std::vector<std::string> arguments = wrong.arguments;
    if (arguments.size() > 1) arguments.push_back("greeting.65d");
    run = check(arguments);
    EXPECT_EQ(run.status, 2) << wrong.message;
    EXPECT_TRUE(run.err.starts_with("vellacor-check: " + wrong.message + "\n")) << run.err;
  }
  write_file(dir / "long.txt", Bytes(65537, 'A'));
  run = check({"--type-file", "long.txt", "greeting.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(
      run.err.starts_with("vellacor-check: --type-file: 'long.txt' is longer than 65536 bytes\n"))
      << run.err;
}

// Points 9 and 14: --help states the limits and number formats, and says whether this build
// draws pictures.
TEST_F(Report, HelpStatesTheLimits) {
  const RunResult run = check({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* text :
       {"(at most 65536 bytes)", "(at most 1000000 s)", "at most 60 s: --time-limit",
        "--time-limit SECONDS", "1e3,\n0x10, +5 and 1,000 are not numbers here.", "within one line",
        "not reached"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  }
#ifdef VELLACOR_PNG
  EXPECT_NE(run.out.find("  --screen-png FILE  draw the screen at the end as a PNG picture:"),
            std::string::npos);
  EXPECT_EQ(run.out.find("no PNG writer"), std::string::npos);
#else
  EXPECT_NE(run.out.find("(not in this build, which has no PNG writer"), std::string::npos);
#endif
  std::size_t line_start = 0;
  while (line_start < run.out.size()) {
    const std::size_t end = run.out.find('\n', line_start);
    EXPECT_LE(end - line_start, 80u) << run.out.substr(line_start, end - line_start);
    line_start = end + 1;
  }
}

const std::string try_help = "\nTry 'vellacor-check --help'.\n";

// Issue 28, point 5: a program that crashes under --run alone is a note, and the note is in the
// JSON's notes and the JUnit testcase's system-out; --fail-on-stop makes it a failure.
TEST_F(Report, ACrashUnderRunIsInTheResultsForCi) {
  if (!have_python()) GTEST_SKIP() << "python3 is not installed: the XML is not parsed";
  image("crash", Bytes{0xEA, 0x02});  // NOP, then an undocumented opcode at $0201
  const std::string stop =
      "--run 100000: the program stopped after 2 cycles: undocumented opcode $02 at $0201";
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "suite = ET.parse(sys.argv[1]).getroot()\n"
      "print(suite.get('failures'))\n"
      "for part in suite[0]:\n"
      "    if part.tag != 'properties':\n"
      "        print(part.tag, part.get('type'), repr(part.text.splitlines()[0]))\n";
  RunResult run = check({"--run", "100000", "--json", "r.json", "--junit", "r.xml", "crash.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  note: " + stop + "\n  result: boots\n"), std::string::npos) << run.out;
  nlohmann::json report = nlohmann::json::parse(text_of("r.json"));
  EXPECT_EQ(report["images"][0]["notes"], nlohmann::json::array({stop}));
  EXPECT_EQ(report["images"][0]["verdict"], "passes");
  EXPECT_EQ(parsed_xml("r.xml", script), "0\nsystem-out None 'note: " + stop + "'\n");

  run = check(
      {"--run", "100000", "--fail-on-stop", "--json", "r.json", "--junit", "r.xml", "crash.65d"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("  problem: " + stop + "\n  result: boots, but fails: " + stop + "\n"),
            std::string::npos)
      << run.out;
  report = nlohmann::json::parse(text_of("r.json"));
  EXPECT_EQ(report["images"][0]["notes"], nlohmann::json::array());
  EXPECT_EQ(report["images"][0]["problems"], nlohmann::json::array({stop}));
  EXPECT_EQ(report["images"][0]["verdict"], "fails");
  EXPECT_EQ(report["images"][0]["failure"], stop);
  EXPECT_EQ(parsed_xml("r.xml", script),
            "1\nfailure run 'problem: " + stop + "'\nsystem-out None 'problem: " + stop + "'\n");
}

// Issue 28, point 6: a BRK that loops through the IRQ vector into RAM that holds only zeros: the
// last instructions are the BRKs that ran (not what their pushes left there), the verdict names the
// first BRK and where it went, and --stop-on-brk stops at it.
TEST_F(Report, ABrkLoopIsNamedWithTheBytesThatRan) {
  image("brk", Bytes{0xA9, 0x01, 0xEA, 0xEA, 0x00});  // LDA #1; NOP; NOP; BRK at $0204
  const std::string brk = "BRK at $0204, then the IRQ vector's $01C0, where RAM holds only zeros";
  RunResult run = check({"--until-pc", "300", "--run", "100000", "brk.65d"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("  note: " + brk + "\n  result: boots, but fails: --until-pc $0300: "),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("; the program ran into " + brk + "\n"), std::string::npos) << run.out;
  // The stand-in's IRQ vector is $01C0: each BRK there pushes three bytes, and the pushes reach
  // $01C0-$01C2 only after the BRKs that the history shows ran there.
  EXPECT_NE(run.out.find("         153 $01C0  00        BRK\n"
                         "         160 $01C0  00        BRK\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("         244 $01C0  00        BRK\n"
                         "         251 $01C0  35 C2     AND $C2,X\n"),
            std::string::npos)
      << run.out;

  run = check({"--until-pc", "300", "--run", "100000", "--stop-on-brk", "brk.65d"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("  until-pc: $0300 not reached: the program stopped after 6 cycles: "
                         "BRK at $0204\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("note: BRK"), std::string::npos) << "the BRK did not run: " << run.out;

  // A jump into RAM that holds only zeros is named first, under --run alone as a note.
  image("jumps", Bytes{0x4C, 0x00, 0x30});  // JMP $3000
  run = check({"--run", "100000", "jumps.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  note: a jump from $0200 to $3000, where RAM holds only zeros: BRK at "
                         "$3000, then the IRQ vector's $01C0, where RAM holds only zeros\n"),
            std::string::npos)
      << run.out;
}

// Issue 28, points 7, 8 and 9: an empty value is a usage error before the first boot, as is a
// switch given a value; every usage error is one line and where to read the rest.
TEST_F(Report, UsageErrorsAreOneLine) {
  greeting();
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--until-pc", ""}, "--until-pc needs an address or a symbol"},
      {{"--json="}, "--json needs a file"},
      {{"--save-disk="}, "--save-disk needs a file"},
      {{"--junit", ""}, "--junit needs a file"},
      {{"--type", ""}, "--type needs the keys to type"},
      {{"--rom="}, "--rom needs a file"},
      {{"--help=1"}, "--help takes no value"},
      {{"--stop-on-brk=yes"}, "--stop-on-brk takes no value"},
      {{"--ram", "99"}, "--ram needs a size in KiB from 1 to 48"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("greeting.65d");
    const RunResult run = check(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vellacor-check: " + c.message + try_help);
    EXPECT_EQ(run.out, "");
  }
}

// Issue 28, point 8: limits in their own units, and times under a millisecond with their digits.
TEST_F(Report, LimitsAndTimesInTheirOwnUnits) {
  greeting();
  RunResult run = check({"--until-pc", "20D", "--run", "100", "greeting.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("  until-pc: $020D not reached within 100 cycles\n"), std::string::npos)
      << run.out;
  run = check({"--time-limit", "0.0002", "--until-pc", "20D", "greeting.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("  until-pc: $020D not reached within 0.0002 s\n"), std::string::npos)
      << run.out;
  // 0.0001 s is 98 cycles at the C1P's 983,040 Hz; the wait ends with the instruction then.
  run = check({"--wait", "0.0001", "--run", "100", "greeting.65d"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("  wait: 0.0000997 s\n"), std::string::npos) << run.out;
}

// Issue 28, point 10: a long typed text is quoted within a line, with its count.
TEST_F(Report, LongTypedTextsAreQuotedWithinALine) {
  image("stops", Bytes{0x02});
  write_file(dir / "big.txt", Bytes(65536, 'A'));
  RunResult run = check({"--type-file", "big.txt", "stops.65d"});
  EXPECT_EQ(run.status, 1);
  const std::string quoted = "\"" + std::string(46, 'A') + "\"...";
  EXPECT_NE(run.out.find("  type: " + quoted +
                         " (65536 keys) not reached: the program stopped after 0 cycles: "
                         "undocumented opcode $02 at $0200\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  result: boots, but fails: --type " + quoted + " (65536 keys): "),
            std::string::npos)
      << run.out;
  std::size_t longest = 0;
  for (std::size_t at = 0, end; at < run.out.size(); at = end + 1) {
    end = run.out.find('\n', at);
    longest = std::max(longest, end - at);
  }
  EXPECT_LE(longest, 200u) << run.out;
  // Typed into a program that reads the keyboard, it is quoted the same way, with the count
  // and the time.
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/keys/keys.bin", dir / "keys.bin");
  ASSERT_EQ(vellacor({"-l0200", "keys.bin", "keys.65d"}).status, 0);
  write_file(dir / "some.txt", Bytes(60, 'B'));
  run = check({"--type-file", "some.txt", "keys.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  type: \"" + std::string(46, 'B') + "\"... (60 keys, 6.339 s)\n"),
            std::string::npos)
      << run.out;
}

// Issue 28, point 11: --time-limit does not cut the 10 s in which a ROM must start the drive, as
// the guide to the machines now says.
TEST_F(Report, TheDriveStartWaitIsItsOwn) {
  greeting();
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "tests/check/roms/monitor_never.bin",
                dir / "never.rom");
  const RunResult run = check({"--time-limit", "1", "--rom", "never.rom", "greeting.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("  boot failed after 10.000 s ("), std::string::npos) << run.out;
  const Bytes readme = read_file(fs::path(VELLACOR_SOURCE_DIR) / "docs/machines.md");
  const std::string text(readme.begin(), readme.end());
  EXPECT_EQ(text.find("(or within a shorter time limit)"), std::string::npos);
  EXPECT_NE(text.find("`--time-limit` does not shorten it"), std::string::npos);
}

// Issue 28, point 12: an interrupted run lists the images it did not check as skipped; times are
// the host's (the machine's is a property); characters XML forbids are replaced.
TEST_F(Report, JunitForCiIsWellFormedAndHonest) {
  if (!have_python()) GTEST_SKIP() << "python3 is not installed: the XML is not parsed";
  greeting();
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "suite = ET.parse(sys.argv[1]).getroot()\n"
      "print(suite.get('tests'), suite.get('failures'), suite.get('skipped'))\n"
      "for case in suite:\n"
      "    props = {p.get('name'): p.get('value') for p in case.iter('property')}\n"
      "    machine = float(props.get('machine_seconds', 0))\n"
      "    print(ascii(case.get('name')), [part.tag for part in case if part.tag != "
      "'properties'],\n"
      "          float(case.get('time')) < 10, 'machine_seconds' in props, machine > 100)\n";
  RunOptions options;
  options.signal = SIGTERM;
  options.signal_after_output = "  load: ";
  RunResult run = check(
      {"--run", "1000000000000", "--junit", "r.xml", "greeting.65d", "greeting.65d"}, options);
  EXPECT_EQ(run.status, 143) << run.out;
  const std::string parsed = parsed_xml("r.xml", script);
  EXPECT_TRUE(parsed.starts_with("2 1 1\n'greeting.65d' ['failure', 'system-out'] True True "))
      << parsed;
  EXPECT_TRUE(parsed.ends_with("\n'greeting.65d' ['skipped'] True False False\n")) << parsed;

  // 100 million cycles of machine time take the host a moment; a name with U+FFFE and U+FFFF.
  const std::string odd = "odd\xEF\xBF\xBE\xEF\xBF\xBF.65d";
  fs::copy_file(dir / "greeting.65d", dir / odd);
  run = check({"--run", "100000000", "--junit", "r.xml", odd});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(parsed_xml("r.xml", script),
            "1 0 0\n'odd\\ufffd\\ufffd.65d' ['system-out'] True True True\n");
}

// Issue 28, point 13: the summary of a disk not in Vellacor's layout says what its track 0 holds.
TEST_F(Report, ADiskOfAnotherLayoutSaysWhatTrackZeroHolds) {
  greeting();
  Bytes other = read_file(dir / "greeting.65d");
  std::fill(other.begin() + 3, other.begin() + 200, 0xEA);  // code of its own, not the loader
  write_file(dir / "other.65d", other);
  write_file(dir / "blank.65d", Bytes(92160, 0));
  struct Case {
    std::string image;
    std::string line;
  };
  std::vector<Case> cases = {
      {"other.65d",
       "  boot header: 1 page to $2200; track 0 holds code for $2200-$22FF, not Vellacor's "
       "loader\n"},
      {"blank.65d", "  boot header: 0 pages to $0000; track 0 holds only zeros\n"},
  };
  const fs::path os65d = testdata_path("os65d/os65d-3.2-c1p.65d");
  if (fs::exists(os65d)) {
    cases.push_back({os65d.string(),
                     "  boot header: 8 pages to $2200; track 0 holds code for $2200-$29FF, not "
                     "Vellacor's loader: the first track of \"OS65D3\" (tracks $00-$12 in the "
                     "directory)\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const RunResult run = check({"--json", "r.json", c.image});
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("the loader jumps to"), std::string::npos) << run.out;
    const nlohmann::json header =
        nlohmann::json::parse(text_of("r.json"))["images"][0]["boot_header"];
    EXPECT_EQ(header["exec_address"], nullptr);
    EXPECT_EQ("  boot header: " + std::string(c.line.substr(15, c.line.find(';') - 15)) + "; " +
                  header["track0"].get<std::string>() + "\n",
              c.line);
  }
}

}  // namespace
