// vellacor-check as the 6502 unit-test runners are used, as a user meets it: inputs (memory,
// registers, files), a call made by the machine, several tests in one run from one boot (on
// the command line and in a tests file), the ends of a run (a write, the Nth arrival, a C
// program's exit), addresses with offsets, words and masks, the trace from an address and to
// standard output, --no-boot, and the worked cc65 example, whose printf reaches --serial-out.
// The routine is examples/routine's multiply, committed built.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"
#include "tests/support/tools_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path source_dir(VELLACOR_SOURCE_DIR);

std::string text_of(const fs::path& path) {
  const Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

void write_text(const fs::path& path, const std::string& text) {
  write_file(path, Bytes(text.begin(), text.end()));
}

std::vector<std::string> with(std::vector<std::string> front,
                              const std::vector<std::string>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

class UnitTests : public ToolsRun {
 protected:
  void SetUp() override {
    for (const char* name : {"routine.bin", "routine.dbg", "routine.lbl"}) {
      fs::copy_file(source_dir / "examples/routine" / name, dir / name);
    }
    ASSERT_EQ(vellacor({"-l0200", "routine.bin", "routine.65d"}).status, 0);
  }
  // The report from the line after the load's on, without the screen and what follows it.
  static std::string run_part(const std::string& out) {
    std::size_t at = out.find("  load: read");
    if (at == std::string::npos) at = out.find("  start: ");
    if (at == std::string::npos) return out;
    at = out.find('\n', at) + 1;
    return out.substr(at);
  }
};

// The symbols, the call and the run's image, after which a case's options go.
std::vector<std::string> calling(const std::vector<std::string>& options) {
  return with(with({"--symbols", "routine.dbg", "--call", "multiply"}, options), {"routine.65d"});
}

// --call makes a JSR to the routine once the program has started, with the registers as set,
// and the run ends when it returns; the cycles are the call's: the JSR's 6, the routine's and
// its RTS's (12 x 13 costs 313 cycles from the program's start to `done`, of which the two
// loads before the JSR and the two stores after it take 12).
TEST_F(UnitTests, CallRunsTheRoutineOnItsInputs) {
  struct Case {
    std::vector<std::string> options;
    std::string report;
    int status;
  };
  const Case cases[] = {
      {{"--set-register", "A=0C", "--set-register", "X=0D", "--expect-register", "A=9C",
        "--expect-register", "X=00", "--expect-cycles", "301"},
       "  set-register: A = $0C\n"
       "  set-register: X = $0D\n"
       "  call: $0210 (multiply) returned after 301 cycles\n"
       "  expect-register: A = $9C\n"
       "  expect-register: X = $00\n"
       "  expect-cycles: 301 cycles, within 301\n"
       "  result: boots\n",
       0},
      // Eight bits set: 25 cycles more for each of the six more than 12's.
      {{"--set-register", "a=$FF", "--set-register", "x=0xff", "--expect-register", "A=01",
        "--expect-register", "X=FE", "--expect-cycles", "451"},
       "  set-register: A = $FF\n"
       "  set-register: X = $FF\n"
       "  call: $0210 (multiply) returned after 451 cycles\n"
       "  expect-register: A = $01\n"
       "  expect-register: X = $FE\n"
       "  expect-cycles: 451 cycles, within 451\n"
       "  result: boots\n",
       0},
      // The stack as given: the return address (the program's start, $0200, less one) goes below
      // it, high byte first, and the RTS takes it back.
      {{"--set-register", "S=FF", "--set-register", "A=0", "--expect-register", "S=FF",
        "--expect-memory", "$01FE=FF01", "--expect-register", "A=00"},
       "  set-register: S = $FF\n"
       "  set-register: A = $00\n"
       "  call: $0210 (multiply) returned after 251 cycles\n"
       "  expect-memory: $01FE = FF01\n"
       "  expect-register: S = $FF\n"
       "  expect-register: A = $00\n"
       "  result: boots\n",
       0},
      {{"--set-register", "A=02", "--set-register", "X=03", "--expect-register", "A=07"},
       "  set-register: A = $02\n"
       "  set-register: X = $03\n"
       "  call: $0210 (multiply) returned after 276 cycles\n"
       "  expect-register: A is $06, not $07\n"
       "  result: boots, but fails: --expect-register A is $06, not $07\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    const RunResult run = check(calling(c.options));
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_EQ(run.err, "");
    const std::string report = run_part(run.out);
    EXPECT_EQ(report.substr(0, c.report.size()), c.report) << report;
  }
}

// A call that does not return within the run's time fails, though the routine passes through
// the return address (at the program's start, the routine's own first instruction) with the
// stack two bytes deeper; a call made at --until-pc follows the run to there, and its inputs
// are set there, after the program's own work.
TEST_F(UnitTests, CallReturnsOnlyWithItsStack) {
  RunResult run =
      check({"--symbols", "routine.dbg", "--call", "start", "--run", "5000", "routine.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run_part(run.out).starts_with(
      "  call: $0200 (start) did not return within 5000 cycles\n"
      "  run: 5002 cycles: 5000, and 2 more to end the last instruction\n"
      "  result: boots, but fails: --call $0200 (start): did not return within 5000 cycles\n"))
      << run.out;
  run =
      check({"--symbols", "routine.dbg", "--until-pc", "done", "--call", "multiply",
             "--set-register", "A=02", "--set-register", "X=03", "--expect-memory", "product=9C00",
             "--expect-register", "A=06", "--expect-cycles", "276", "routine.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run_part(run.out),
            "  until-pc: $020D (done) reached after 313 cycles\n"
            "  set-register: A = $02\n"
            "  set-register: X = $03\n"
            "  call: $0210 (multiply) returned after 276 cycles\n"
            "  expect-memory: $024B (product) = 9C00\n"
            "  expect-register: A = $06\n"
            "  expect-cycles: 276 cycles, within 276\n"
            "  result: boots\n");
}

// Several tests in one run: a line each, a failing one in the middle hides none after it, and
// each is a JSON entry and a JUnit testcase of its own with its own verdict.
TEST_F(UnitTests, ATestThatFailsInTheMiddleHidesNoOther) {
  const RunResult run = check({"--symbols",
                               "routine.dbg",
                               "--call",
                               "multiply",
                               "--json",
                               "r.json",
                               "--junit",
                               "r.xml",
                               "--test",
                               "12 x 13",
                               "--set-register",
                               "A=0C",
                               "--set-register",
                               "X=0D",
                               "--expect-register",
                               "A=9C",
                               "--test",
                               "2 x 3 is not 7",
                               "--set-register",
                               "A=02",
                               "--set-register",
                               "X=03",
                               "--expect-register",
                               "A=07",
                               "--test",
                               "255 x 255",
                               "--set-register",
                               "A=FF",
                               "--set-register",
                               "X=FF",
                               "--expect-register",
                               "X=FE",
                               "routine.65d"});
  EXPECT_EQ(run.status, 1);
  const std::string report = run_part(run.out);
  EXPECT_TRUE(
      report.starts_with("  test \"12 x 13\": passes, 301 cycles\n"
                         "  test \"2 x 3 is not 7\": fails: --expect-register A is $06, "
                         "not $07\n"
                         "    set-register: A = $02\n"
                         "    set-register: X = $03\n"
                         "    call: $0210 (multiply) returned after 276 cycles\n"
                         "    expect-register: A is $06, not $07\n"
                         "    last 16 instructions (cycles from the program's start):\n"))
      << report;
  EXPECT_TRUE(report.ends_with(
      "    registers: A=06 X=00 Y=00 S=28 P=26 nvdIZc PC=$0200\n"
      "  test \"255 x 255\": passes, 451 cycles\n"
      "  result: boots, but fails: test \"2 x 3 is not 7\": --expect-register A is $06, not $07; "
      "1 of 3 tests fail\n"))
      << report;

  const nlohmann::json json = nlohmann::json::parse(text_of(dir / "r.json"));
  const nlohmann::json& image = json["images"][0];
  EXPECT_EQ(image["verdict"], "fails");
  EXPECT_EQ(image["failure"], "test \"2 x 3 is not 7\": --expect-register A is $06, not $07");
  ASSERT_EQ(image["tests"].size(), 3u);
  const char* verdicts[] = {"passes", "fails", "passes"};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(image["tests"][i]["verdict"], verdicts[i]) << i;
  const nlohmann::json& second = image["tests"][1];
  EXPECT_EQ(second["name"], "2 x 3 is not 7");
  EXPECT_EQ(second["registers"]["a"], 6);
  EXPECT_EQ(second["run"]["call"]["address"], 0x0210);
  EXPECT_EQ(second["run"]["call"]["cycles"], 276);
  EXPECT_EQ(second["expectations"][0]["failed"], true);
  EXPECT_EQ(second["last_instructions"].size(), 16u);
  EXPECT_EQ(image["tests"][2]["run"]["call"]["cycles"], 451);

  if (std::system("command -v python3 >/dev/null") != 0) {
    GTEST_SKIP() << "python3 is not installed: the XML is not parsed";
  }
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "suite = ET.parse(sys.argv[1]).getroot()\n"
      "print(suite.get('tests'), suite.get('failures'))\n"
      "for case in suite:\n"
      "    print(case.get('classname'), case.get('name'),\n"
      "          [part.get('message') for part in case if part.tag == 'failure'])\n";
  write_text(dir / "read.py", script);
  ASSERT_EQ(shell("cd '" + dir.path.string() + "' && python3 read.py r.xml > parsed.txt"), 0);
  EXPECT_EQ(text_of(dir / "parsed.txt"),
            "3 1\n"
            "routine.65d 12 x 13 []\n"
            "routine.65d 2 x 3 is not 7 ['expect-register: A is $06, not $07']\n"
            "routine.65d 255 x 255 []\n");
}

// Each test starts from a copy of the machine as the boot left it: its report is the one that
// its own boot gives, to the cycle, the last instructions and the screen included.
TEST_F(UnitTests, EachTestIsAsItsOwnBoot) {
  const std::vector<std::vector<std::string>> tests{
      {"--call", "multiply", "--set-register", "A=0C", "--set-register", "X=0D"},
      {"--until-pc", "done", "--expect-register", "A=9D"},
      {"--set-memory", "start+1=07", "--until-write", "product+1", "--expect-cycles", "1-1000"},
      {"--call", "start", "--run", "3000"},
      {"--until-pc", "multiply::loop:4", "--set-register", "X=01"},
  };
  std::vector<std::string> all{"--symbols", "routine.dbg", "--json", "all.json"};
  for (std::size_t i = 0; i < tests.size(); ++i) {
    std::string name = "t";
    name += std::to_string(i);
    all = with(with(all, {"--test", name}), tests[i]);
  }
  ASSERT_NE(check(with(all, {"routine.65d"})).status, 2);
  const nlohmann::json together = nlohmann::json::parse(text_of(dir / "all.json"));
  const nlohmann::json& entries = together["images"][0]["tests"];
  ASSERT_EQ(entries.size(), tests.size());
  for (std::size_t i = 0; i < tests.size(); ++i) {
    SCOPED_TRACE(i);
    const RunResult alone = check(
        with(with({"--symbols", "routine.dbg", "--json", "one.json"}, tests[i]), {"routine.65d"}));
    ASSERT_NE(alone.status, 2) << alone.err;
    const nlohmann::json one = nlohmann::json::parse(text_of(dir / "one.json"))["images"][0];
    const nlohmann::json& test = entries[i];
    EXPECT_EQ(test["passed"], one["passed"]);
    for (const char* field : {"steps", "run", "expectations", "registers", "last_instructions",
                              "screen", "serial_out"}) {
      EXPECT_EQ(test[field], one[field]) << field;
    }
  }
}

// The example's table of cases for multiply, as the unit-test guide shows it.
TEST_F(UnitTests, TheExamplesTableOfCases) {
  fs::copy_file(source_dir / "examples/routine/multiply.tests", dir / "multiply.tests");
  const RunResult run =
      check({"--symbols", "routine.dbg", "--tests", "multiply.tests", "routine.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run_part(run.out),
            "  test \"12 x 13\": passes, 301 cycles\n"
            "  test \"255 x 255\": passes, 451 cycles\n"
            "  test \"0 x 7\": passes, 251 cycles\n"
            "  test \"128 x 2: a carry into the high byte\": passes, 276 cycles\n"
            "  result: boots; 4 tests pass\n");
}

// A tests file holds the tests as the command line gives them, a line an option; its report is
// the command line's.
TEST_F(UnitTests, ATestsFileIsTheCommandLine) {
  write_text(dir / "cases.tests",
             "# multiply: A times X\r\n"
             "call multiply\r\n"
             "\r\n"
             "test 12 x 13\r\n"
             "  set-register A=0C\r\n"
             "  --set-register X=0D\r\n"
             "  expect-register\tA=9C   \r\n"
             "   # a comment among the options\r\n"
             "test 2 x 3\n"
             "set-register A=02\n"
             "set-register X=03\n"
             "expect-register A=07\n"
             "expect-cycles 276");
  const RunResult from_file =
      check({"--symbols", "routine.dbg", "--tests", "cases.tests", "--test", "after the file",
             "--set-register", "A=01", "--expect-register", "A=FF", "routine.65d"});
  const RunResult typed = check({"--symbols",
                                 "routine.dbg",
                                 "--call",
                                 "multiply",
                                 "--test",
                                 "12 x 13",
                                 "--set-register",
                                 "A=0C",
                                 "--set-register",
                                 "X=0D",
                                 "--expect-register",
                                 "A=9C",
                                 "--test",
                                 "2 x 3",
                                 "--set-register",
                                 "A=02",
                                 "--set-register",
                                 "X=03",
                                 "--expect-register",
                                 "A=07",
                                 "--expect-cycles",
                                 "276",
                                 "--test",
                                 "after the file",
                                 "--set-register",
                                 "A=01",
                                 "--expect-register",
                                 "A=FF",
                                 "routine.65d"});
  EXPECT_EQ(from_file.status, 1);
  EXPECT_EQ(from_file.out, typed.out);
  // X as the loader left it, $FF.
  EXPECT_NE(from_file.out.find("  test \"after the file\": passes, 276 cycles\n"),
            std::string::npos)
      << from_file.out;

  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"test a\nmachine c2c4\n", "'t.tests' line 2: 'machine' is not an option of a test"},
      {"test a\n-x\n", "'t.tests' line 2: '-x' is not an option of a test"},
      {"test\n", "--test needs a name"},
      {"test a\ntest a\n", "--test: two tests are named \"a\""},
      {"\n\ntest a\nexit-code 1\n", "--exit-code takes no value"},
      {"test a\nset-register\n", "--set-register needs R=HEX"},
      {"test a\nset-register Q=1\n", "--set-register needs R=HEX, R one of A, X, Y, S, P and PC"},
      {"test a\ntype-file none.txt\n", "can't read 'none.txt': No such file or directory"},
      {"test a\ntests other.tests\n", "'tests' is not an option of a test"},
      // Issue 36, point 11: a file with no test in it, and one that is not text.
      {"", "'t.tests' holds no test (each begins with a line \"test NAME\")"},
      {"# the tests of multiply\n\n  # none yet\r\n", "'t.tests' holds no test"},
      {"call multiply\nexpect-register A=9C\n", "'t.tests' holds no test"},
      {std::string("\x01\x02\x00\x76\x01", 5),
       "'t.tests' is not text: byte 0 is $01 (a tests file holds lines such as \"test NAME\" "
       "and the test's options)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    write_text(dir / "t.tests", c.file);
    const RunResult run = check({"--tests", "t.tests", "routine.65d"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.starts_with("vellacor-check: --tests: ")) << run.err;
    EXPECT_EQ(run.out, "");
  }
  const RunResult missing = check({"--tests", "none.tests", "routine.65d"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err,
            "vellacor-check: --tests: can't read 'none.tests': No such file or directory\n");
}

// An interrupt ends the test being run, with the report of the tests before it; the tests
// after it are not run, and the results say so.
TEST_F(UnitTests, AnInterruptEndsTheTestBeingRun) {
  RunOptions options = in_folder(dir.path);
  options.signal = SIGINT;
  options.signal_after_output = "  test \"first\": passes";
  const RunResult run =
      run_program(VELLACOR_CHECK_BINARY,
                  {"--symbols", "routine.dbg", "--json", "r.json", "--test", "first", "--until-pc",
                   "done", "--test", "second", "--run", "1000000000000", "--test", "third",
                   "--until-pc", "done", "routine.65d"},
                  options);
  EXPECT_EQ(run.status, 130) << run.out;
  EXPECT_NE(run.out.find("  test \"second\": interrupted after "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  result: interrupted after "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("third"), std::string::npos) << run.out;
  const nlohmann::json image = nlohmann::json::parse(text_of(dir / "r.json"))["images"][0];
  EXPECT_EQ(image["verdict"], "interrupted");
  ASSERT_EQ(image["tests"].size(), 2u);
  EXPECT_EQ(image["tests"][0]["verdict"], "passes");
  EXPECT_EQ(image["tests"][1]["verdict"], "interrupted");
}

// The inputs go into RAM and the registers before the code under test runs: here the harness's
// own operands (LDA #$0C at `start`, LDX #$0D after it), a file over them, and a start
// elsewhere; bytes for where the machine has no RAM fail the run.
TEST_F(UnitTests, InputsGoInBeforeTheCodeUnderTest) {
  write_file(dir / "five.bin", Bytes{0x05});
  struct Case {
    std::vector<std::string> options;
    std::string report;
  };
  const Case cases[] = {
      {{"--set-memory", "start+1=07", "--set-memory", "start+3=03", "--until-pc", "done",
        "--expect-memory", "product=w:0015"},
       "  set-memory: $0201 = 07\n"
       "  set-memory: $0203 = 03\n"
       "  until-pc: $020D (done) reached after 338 cycles\n"
       "  expect-memory: $024B (product) = w:0015\n"
       "  result: boots\n"},
      // A file goes in first; the bytes after it, so that they win where both give an address.
      {{"--set-memory", "start+1=09", "--load", "five.bin@start+3", "--load", "five.bin@start+1",
        "--until-pc", "done", "--expect-register", "A=2D"},
       "  load: 'five.bin': 1 bytes at $0203 to $0203\n"
       "  load: 'five.bin': 1 bytes at $0201 to $0201\n"
       "  set-memory: $0201 = 09\n"
       "  until-pc: $020D (done) reached after 313 cycles\n"
       "  expect-register: A = $2D\n"
       "  result: boots\n"},
      // The program started past its loads: A and X as set, one bit of A set.
      {{"--set-register", "PC=start+4", "--set-register", "A=02", "--set-register", "X=03",
        "--until-pc", "done", "--expect-register", "A=06", "--expect-cycles", "284"},
       "  set-register: PC = $0204\n"
       "  set-register: A = $02\n"
       "  set-register: X = $03\n"
       "  until-pc: $020D (done) reached after 284 cycles\n"
       "  expect-register: A = $06\n"
       "  expect-cycles: 284 cycles, within 284\n"
       "  result: boots\n"},
      {{"--set-memory", "$7FFF=w:1234", "--until-pc", "done"},
       "  set-memory: $7FFF = w:1234: $8000 is not RAM on this machine (32 KiB)\n"
       "  result: boots, but fails: --set-memory: $7FFF = w:1234: $8000 is not RAM on this "
       "machine (32 KiB)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    const RunResult run =
        check(with(with({"--symbols", "routine.dbg"}, c.options), {"routine.65d"}));
    EXPECT_EQ(run.status, c.report.find("fails") == std::string::npos ? 0 : 1) << run.out;
    const std::string report = run_part(run.out);
    EXPECT_EQ(report.substr(0, c.report.size()), c.report) << report;
  }
}

// An offset follows a name, but a name that a label file gives with a '+' or a '-' in it is
// that symbol.
TEST_F(UnitTests, ANameWithASignIsItsSymbol) {
  write_text(dir / "signs.lbl", "al 000210 .m-3\nal 00020D .done\n");
  const RunResult run = check({"--symbols", "signs.lbl", "--until-pc", "m-3", "--expect-register",
                               "PC=done+3", "routine.65d"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(
      run_part(run.out).starts_with("  until-pc: $0210 (m-3) reached after 10 cycles\n"
                                    "  expect-register: PC = $0210 (m-3)\n"))
      << run.out;
}

// --expect-memory compares bytes, words (as the number, stored low byte first) and, under a
// mask, only the mask's bits; a failure shows what memory holds as the value was written.
TEST_F(UnitTests, WordsAndMasks) {
  struct Case {
    std::string expectation;
    std::string line;
  };
  const Case cases[] = {
      {"product=w:009C", "expect-memory: $024B (product) = w:009C"},
      {"product=w:9C00", "expect-memory: $024B (product) holds w:009C, not w:9C00"},
      {"product=9C00/F0FF", "expect-memory: $024B (product) = 9C00/F0FF"},
      {"product=8C00/F0FF", "expect-memory: $024B (product) holds 9C00, not 8C00/F0FF"},
      {"product=w:0090/00F0", "expect-memory: $024B (product) = w:0090/00F0"},
      {"product=w:0080/00F0", "expect-memory: $024B (product) holds w:009C, not w:0080/00F0"},
      {"product+1=01/FE", "expect-memory: $024C = 01/FE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectation);
    const RunResult run = check({"--symbols", "routine.dbg", "--until-pc", "done",
                                 "--expect-memory", c.expectation, "routine.65d"});
    EXPECT_EQ(run.status, c.line.find(" holds ") == std::string::npos ? 0 : 1) << run.out;
    EXPECT_TRUE(
        run_part(run.out).starts_with("  until-pc: $020D (done) reached after 313 "
                                      "cycles\n  " +
                                      c.line + "\n"))
        << run.out;
  }
}

// Where a run can end: at a write, at the Nth arrival at an address, and with a C program's
// exit (here `done` named _exit in a label file of our own, so that the harness exits with the
// product in A, and X high).
TEST_F(UnitTests, TheEndsOfARun) {
  write_text(dir / "exit.lbl", "al 00020D ._exit\n");
  struct Case {
    std::vector<std::string> options;
    std::string report;
    int status;
  };
  const Case cases[] = {
      {{"--until-write", "product", "--expect-cycles", "309"},
       "  until-write: $024B (product) written after 309 cycles: $9C by the instruction at "
       "$0207\n"
       "  expect-cycles: 309 cycles, within 309\n"
       "  result: boots\n",
       0},
      {{"--until-pc", "multiply::loop:3", "--expect-cycles", "86"},
       "  until-pc: $0223 (multiply::loop) reached the 3rd time after 86 cycles\n"
       "  expect-cycles: 86 cycles, within 86\n"
       "  result: boots\n",
       0},
      // The loop's head is reached 8 times: once a bit.
      {{"--until-pc", "multiply::loop:9", "--run", "5000", "--expect-cycles", "1-2"},
       "  until-pc: $0223 (multiply::loop) reached 8 of 9 times within 5000 cycles\n"
       "  run: 5002 cycles: 5000, and 2 more to end the last instruction\n"
       "  expect-cycles: 1-2 not checked: --until-pc not reached\n"
       "  result: boots, but fails: --until-pc $0223 (multiply::loop): reached 8 of 9 times "
       "within 5000 cycles\n",
       1},
      {{"--until-write", "$0300", "--run", "2000"},
       "  until-write: $0300 not written within 2000 cycles\n"
       "  run: 2002 cycles: 2000, and 2 more to end the last instruction\n"
       "  result: boots, but fails: --until-write $0300: not written within 2000 cycles\n",
       1},
      {{"--symbols", "exit.lbl", "--exit-code", "--expect-cycles", "313"},
       "  exit-code: the program exited with 156 after 313 cycles\n"
       "  expect-cycles: 313 cycles, within 313\n"
       "  result: boots, but fails: --exit-code: the program exited with 156\n",
       156},
      {{"--symbols", "exit.lbl", "--exit-code", "--set-memory", "start+1=00"},
       "  set-memory: $0201 = 00\n"
       "  exit-code: the program exited with 0 after 263 cycles\n"
       "  result: boots\n",
       0},
      // exit()'s int is A and X; the status its low byte.
      {{"--symbols", "exit.lbl", "--exit-code", "--set-memory", "start+1=FF", "--set-memory",
        "start+3=FF"},
       "  set-memory: $0201 = FF\n"
       "  set-memory: $0203 = FF\n"
       "  exit-code: the program exited with -511 (status 1) after 463 cycles\n"
       "  result: boots, but fails: --exit-code: the program exited with -511 (status 1)\n",
       1},
      // Another failure with it: the status says only that the image failed.
      {{"--symbols", "exit.lbl", "--exit-code", "--expect-register", "X=01"},
       "  exit-code: the program exited with 156 after 313 cycles\n"
       "  expect-register: X is $00, not $01\n"
       "  result: boots, but fails: --exit-code: the program exited with 156\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    const RunResult run =
        check(with(with({"--symbols", "routine.dbg"}, c.options), {"routine.65d"}));
    EXPECT_EQ(run.status, c.status) << run.out;
    const std::string report = run_part(run.out);
    EXPECT_EQ(report.substr(0, c.report.size()), c.report) << report;
  }
  // With tests: the first failed test's status, when each that failed failed by its exit.
  const std::vector<std::string> common{"--symbols", "routine.lbl", "--symbols", "exit.lbl",
                                        "--exit-code"};
  const std::vector<std::string> zero{"--test", "zero", "--set-memory", "start+1=00"};
  const std::vector<std::string> three{"--test",     "three",        "--set-memory",
                                       "start+1=03", "--set-memory", "start+3=01"};
  RunResult run = check(with(with(with(common, zero), three), {"--test", "156", "routine.65d"}));
  EXPECT_EQ(run.status, 3) << run.out;
  EXPECT_NE(run.out.find("  test \"zero\": passes, 263 cycles\n"), std::string::npos) << run.out;
  run = check(with(with(with(common, three), {"--test", "x", "--expect-register", "X=09"}),
                   {"routine.65d"}));
  EXPECT_EQ(run.status, 1) << run.out;
  run = check(with(with(common, zero), {"routine.65d"}));
  EXPECT_EQ(run.status, 0) << run.out;
}

// The trace from the first fetch at an address, and to standard output after the report.
TEST_F(UnitTests, TheTraceFromAnAddressToStandardOutput) {
  const RunResult run =
      check({"--symbols", "routine.dbg", "--until-pc", "done", "--trace", "-", "--trace-from",
             "multiply::next", "--trace-limit", "3", "routine.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(run.out.ends_with(
      "  result: boots\n"
      "  trace: 3 lines (the --trace-limit)\n"
      "        43 $023B  0E 4E 02  ASL $024E    A=00 X=0D Y=08 S=26 P=24 nvdIzc  next\n"
      "        49 $023E  2E 4F 02  ROL $024F    A=00 X=0D Y=08 S=26 P=24 nvdIzc\n"
      "        55 $0241  88        DEY          A=00 X=0D Y=08 S=26 P=26 nvdIZc\n"))
      << run.out;
  // With tests, each test's trace follows its name.
  const RunResult tests =
      check({"--symbols", "routine.dbg", "--call", "multiply", "--trace", "t.txt", "--trace-limit",
             "1", "--test", "a", "--set-register", "A=01", "--test", "b", "routine.65d"});
  EXPECT_EQ(tests.status, 0) << tests.out;
  EXPECT_NE(tests.out.find("  trace: 2 lines (the --trace-limit)\n"), std::string::npos)
      << tests.out;
  EXPECT_EQ(text_of(dir / "t.txt"),
            "test \"a\":\n"
            "         6 $0210  8D 4D 02  STA $024D    A=01 X=FF Y=00 S=26 P=A5 NvdIzC  multiply\n"
            "test \"b\":\n"
            "         6 $0210  8D 4D 02  STA $024D    A=4C X=FF Y=00 S=26 P=A5 NvdIzC  multiply\n");
}

// --no-boot loads the program on a machine that its ROM has reset, starts it at the file's
// address, and runs it as the booted one runs.
TEST_F(UnitTests, NoBootRunsTheLoadedProgram) {
  const std::vector<std::string> test{
      "--symbols",       "routine.lbl",    "--until-pc",      "done",
      "--expect-memory", "product=w:009C", "--expect-cycles", "313"};
  const RunResult run = check(with({"--no-boot", "--load", "routine.bin@0200"}, test));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out,
            "routine.bin (--no-boot):\n"
            "  start: the ROM started the drive after 0.012 s (C1P with 32 KiB, stand-in ROM); no "
            "disk is booted\n"
            "  load: 'routine.bin': 75 bytes at $0200 (start) to $024A\n"
            "  until-pc: $020D (done) reached after 313 cycles\n"
            "  expect-memory: $024B (product) = w:009C\n"
            "  expect-cycles: 313 cycles, within 313\n"
            "  result: runs\n");
  // Several tests, each loading the program.
  const RunResult tests = check({"--no-boot",
                                 "--load",
                                 "routine.bin@0200",
                                 "--symbols",
                                 "routine.lbl",
                                 "--call",
                                 "multiply",
                                 "--set-register",
                                 "X=4B",
                                 "--test",
                                 "a",
                                 "--set-register",
                                 "A=03",
                                 "--expect-register",
                                 "A=E1",
                                 "--test",
                                 "b",
                                 "--set-register",
                                 "A=01",
                                 "--expect-register",
                                 "A=4B"});
  EXPECT_EQ(tests.status, 0) << tests.out;
  EXPECT_NE(tests.out.find("  result: runs; 2 tests pass\n"), std::string::npos) << tests.out;
}

// The worked cc65 example: a C function tested with several cases from a tests file, each
// ending at exit() with main()'s status, printf's lines sent to the serial port by the
// example's own write().
TEST_F(UnitTests, TheCExampleTestsItsFunction) {
  for (const char* name : {"gcd.bin", "gcd.lbl", "gcd.tests"}) {
    fs::copy_file(source_dir / "examples/gcd" / name, dir / name);
  }
  ASSERT_EQ(
      run_program(VELLACOR_BINARY, {"-l0200", "gcd.bin", "gcd.65d"}, in_folder(dir.path)).status,
      0);
  RunResult run = check({"--symbols", "gcd.lbl", "--tests", "gcd.tests", "--serial-out", "gcd.txt",
                         "--junit", "gcd.xml", "gcd.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  result: boots; 4 tests pass\n"), std::string::npos) << run.out;
  EXPECT_EQ(text_of(dir / "gcd.txt"),
            "gcd(12, 18) = 6\n"
            "gcd(17, 5) = 1\n"
            "gcd(0, 9) = 9\n"
            "gcd(65535, 4369) = 4369\n");
  EXPECT_NE(text_of(dir / "gcd.xml").find("<system-out>serial:\ngcd(17, 5) = 1\n</system-out>"),
            std::string::npos);
  // A case whose expected answer is wrong fails by its exit status, and the others still pass.
  run = check({"--symbols", "gcd.lbl", "--tests", "gcd.tests", "--test", "gcd(8, 12) = 8",
               "--set-memory", "_test_a=w:8", "--set-memory", "_test_b=w:C", "--set-memory",
               "_expected=w:8", "gcd.65d"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("  test \"gcd(8, 12) = 8\": fails: --exit-code: the program exited "
                         "with 1\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("; 1 of 5 tests fail\n"), std::string::npos) << run.out;
  // ld65's debug file does not name the C library's _exit: the error says which file does.
  if (std::system("command -v cl65 >/dev/null") != 0) {
    GTEST_SKIP() << "cl65 is not installed (apt-get install cc65): the example is not rebuilt";
  }
  for (const char* name : {"gcd.c", "serial_write.c"}) {
    fs::copy_file(source_dir / "examples/gcd" / name, dir / name);
  }
  ASSERT_EQ(shell("cd '" + dir.path.string() +
                  "' && cl65 -t osic1p -O -Ln new.lbl -o new.bin gcd.c serial_write.c && "
                  "cl65 -t osic1p -O -g -Wl --dbgfile,new.dbg -o debug.bin gcd.c serial_write.c"),
            0);
  EXPECT_EQ(read_file(dir / "new.bin"), read_file(dir / "gcd.bin"));
  EXPECT_EQ(text_of(dir / "new.lbl"), text_of(dir / "gcd.lbl"));
  run = check({"--symbols", "new.dbg", "--exit-code", "gcd.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with(
      "vellacor-check: --exit-code: no symbol '_exit' in 'new.dbg': ld65's debug file names only "
      "the symbols of modules built with debug information, not the C library's; give its label "
      "file (ld65 -Ln) with --symbols\n"))
      << run.err;
}

// A cc65 function called on its own, once the C runtime is set up at _main, with a case a test.
TEST_F(UnitTests, ACFunctionIsCalledOnceTheCRuntimeIsUp) {
  if (std::system("command -v cl65 >/dev/null") != 0) {
    GTEST_SKIP() << "cl65 is not installed (apt-get install cc65): the program is not built";
  }
  fs::copy_file(source_dir / "tests/check/programs/square.c", dir / "square.c");
  ASSERT_EQ(
      shell("cd '" + dir.path.string() +
            "' && cl65 -t osic1p -O -Ln square.lbl -o square.bin square.c && '" VELLACOR_BINARY
            "' -l0200 square.bin"),
      0);
  const RunResult run = check({"--symbols",
                               "square.lbl",
                               "--until-pc",
                               "_main",
                               "--call",
                               "_square",
                               "--test",
                               "12",
                               "--set-register",
                               "A=0C",
                               "--set-register",
                               "X=00",
                               "--expect-register",
                               "A=90",
                               "--expect-register",
                               "X=00",
                               "--test",
                               "257, past 16 bits",
                               "--set-register",
                               "A=01",
                               "--set-register",
                               "X=01",
                               "--expect-register",
                               "A=01",
                               "--expect-register",
                               "X=02",
                               "square.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  result: boots; 2 tests pass\n"), std::string::npos) << run.out;
}

TEST_F(UnitTests, UsageErrors) {
  write_file(dir / "big.bin", Bytes(48 * 1024 + 1, 0));
  write_file(dir / "empty.bin", {});
  write_text(dir / "ok.tests", "test a\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--symbols", "routine.lbl", "--expect-memory", "product+x=00"},
       "--expect-memory: 'product+x' is not an address: +x needs a number (decimal, or "
       "hexadecimal after $ or 0x)"},
      {{"--symbols", "routine.lbl", "--expect-memory", "product+70000=00"},
       "--expect-memory: 'product+70000' is past $FFFF"},
      {{"--expect-memory", "FFFF+1=00"}, "--expect-memory: 'FFFF+1' is past $FFFF"},
      {{"--until-pc", "$0010-$20"}, "--until-pc: '$0010-$20' is below $0000"},
      {{"--symbols", "routine.lbl", "--until-pc", "nothing+2"},
       "--until-pc: no symbol 'nothing' in 'routine.lbl'"},
      {{"--expect-memory", "0=w:12345"},
       "--expect-memory needs ADDR=HEX: an address or a symbol, and bytes in hexadecimal (0C or "
       "0C0D0E) or a word (w:1234), either with /MASK after it"},
      {{"--expect-memory", "0=0C0D/0F"}, "--expect-memory: the mask 0F has 1 bytes, the value 2"},
      {{"--expect-memory", "0=w:12/w:FF"},
       "--expect-memory: the mask 'w:FF' is not a word in hexadecimal (FF00)"},
      {{"--expect-memory", "0=12/FG"},
       "--expect-memory: the mask 'FG' is not bytes in hexadecimal (0F)"},
      {{"--set-memory", "0200"},
       "--set-memory needs ADDR=HEX: an address or a symbol, and bytes in hexadecimal (0C or "
       "0C0D0E) or a word (w:1234)"},
      {{"--set-memory", "FFFF=w:0001"}, "--set-memory: $FFFF and 2 bytes run past $FFFF"},
      {{"--set-memory", "0=" + std::string(2 * (48 * 1024 + 1), '0')},
       "--set-memory: 49153 bytes are more than the largest RAM holds (48 KiB)"},
      {{"--set-register", "PC=nowhere"},
       "--set-register: PC: 'nowhere' is neither an address (hexadecimal digits, with an optional "
       "$ or 0x) nor a symbol (no --symbols file given)"},
      {{"--set-register", "X=123"}, "--set-register: X needs 1 or 2 hexadecimal digits"},
      {{"--load", "routine.bin"}, "--load needs FILE@ADDR: a file, '@' and an address or a symbol"},
      {{"--load", "none.bin@0300"}, "--load: can't read 'none.bin': No such file or directory"},
      {{"--load", "big.bin@0"}, "--load: 'big.bin' is larger than the largest RAM (48 KiB)"},
      {{"--load", "empty.bin@0"}, "--load: 'empty.bin' is empty"},
      {{"--load", "routine.bin@FFF0"}, "--load: $FFF0 and 75 bytes run past $FFFF"},
      {{"--until-pc", "20D:0"}, "--until-pc ADDR:N needs N from 1 to 1000000000"},
      {{"--until-pc", "20D", "--until-write", "0"},
       "--until-pc and --until-write both end the run: give one of them"},
      {{"--until-write", "0", "--until", "X"},
       "--until and --until-write both end the run: give one of them"},
      {{"--call", "0210", "--type", "A"},
       "--call runs the routine alone: not with the steps (--type, --type-file, --when, --wait)"},
      {{"--call", "0210", "--until", "A"}, "--call runs the routine alone: not with --until"},
      {{"--call", "0210", "--set-register", "PC=0"}, "--set-register PC: --call sets the PC"},
      {{"--expect-cycles", "5", "--run", "10"},
       "--expect-cycles needs --until-pc: the cycles are counted to there"},
      {{"--exit-code"}, "--exit-code needs --symbols: ld65's label file (-Ln) names cc65's _exit"},
      {{"--exit-code=1"}, "--exit-code takes no value"},
      {{"--symbols", "routine.lbl", "--exit-code"},
       "--exit-code: no symbol '_exit' in 'routine.lbl': is it a C program linked by cc65?"},
      {{"--trace-from", "0"}, "--trace-from needs --trace"},
      {{"--test", "a", "--test", "a"}, "--test: two tests are named \"a\""},
      {{"--test", ""}, "--test needs a name"},
      {{"--test", "a", "--until-pc", "0", "--test", "b", "--until-pc", "zz"},
       "test \"b\": --until-pc: 'zz' is neither an address"},
      {{"--test", "a", "--screen-png", "s.png"},
       "--screen-png is of one run's end: not with --test"},
      {{"--test", "a", "--save-disk", "s.65d"}, "--save-disk is of one run's end: not with --test"},
      {{"--no-boot", "--load", "routine.bin@0200", "routine.65d"},
       "--no-boot boots no disk: name no image"},
      // The inputs that a test reads are kept as every input is.
      {{"--load", "routine.bin@0200", "--trace", "routine.bin"},
       "--trace 'routine.bin' would replace --load 'routine.bin': they are the same file"},
      {{"--tests", "ok.tests", "--json", "ok.tests"},
       "--json 'ok.tests' would replace --tests 'ok.tests': they are the same file"},
      {{"--call", ""}, "--call needs an address or a symbol"},
      {{"--no-boot", "--until-pc", "0"},
       "--no-boot needs --load FILE@ADDR: the program starts at its address"},
      {{"--no-boot", "--load", "routine.bin@0200", "--drive-b", "routine.65d"},
       "--drive-b, --drive-c, --drive-d: --no-boot has no disk"},
      {{"--test", "a", "--drive-b", "routine.65d", "--save-disk-b", "b.65d"},
       "--save-disk-b is of one run's end: not with --test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> arguments = c.arguments;
    const bool no_boot = arguments.front() == "--no-boot";
    if (!no_boot) arguments.push_back("routine.65d");
    const RunResult run = check(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with("vellacor-check: " + c.message)) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
