// vellacor-check as a unit-test runner, as a user meets it: symbols from ld65's two files,
// --until-pc, the memory, register and cycle expectations, the trace, the last instructions of
// a failed run, --save-disk with a program that writes a sector, and the JUnit and JSON files
// read back with real parsers. The worked example (examples/routine) is committed built; the
// tests that build programs with ca65 and ld65 skip when cc65 is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"
#include "tests/support/tools_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path source_dir(VELLACOR_SOURCE_DIR);

bool have_cc65() {
  return std::system("command -v ca65 >/dev/null && command -v ld65 >/dev/null") == 0;
}

std::string text_of(const fs::path& path) {
  const Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

class Runner : public ToolsRun {
 protected:
  void SetUp() override {
    for (const char* name : {"routine.s", "routine.bin", "routine.dbg", "routine.lbl", "raw.cfg"}) {
      fs::copy_file(source_dir / "examples/routine" / name, dir / name);
    }
    ASSERT_EQ(vellacor({"-l0200", "routine.bin", "routine.65d"}).status, 0);
  }
  // Assembles and links `source` (in the folder) at $0200 with ld65's debug and label files.
  void assemble(const std::string& stem) {
    const std::string in = (dir / stem).string();
    const std::string command = "cd '" + dir.path.string() + "' && ca65 -g " + stem +
                                ".s && ld65 -C raw.cfg -o " + stem + ".bin --dbgfile " + stem +
                                ".dbg -Ln " + stem + ".lbl " + stem + ".o";
    ASSERT_EQ(std::system(command.c_str()), 0) << in;
  }
  // The report from its first line about the run on.
  static std::string from_run(const std::string& out) {
    const std::size_t at = out.find("  until-pc: ");
    return at == std::string::npos ? out : out.substr(at);
  }
};

const std::vector<std::string> example_test{
    "--until-pc",      "done",    "--expect-memory", "product=9C00", "--expect-register", "A=9C",
    "--expect-cycles", "300-330", "routine.65d"};

std::vector<std::string> with(std::vector<std::string> front,
                              const std::vector<std::string>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

TEST_F(Runner, TheWorkedExamplePassesBySymbolFromBothFiles) {
  for (const std::string symbols : {"routine.dbg", "routine.lbl"}) {
    SCOPED_TRACE(symbols);
    const RunResult run = check(with({"--symbols", symbols}, example_test));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(from_run(run.out),
              "  until-pc: $020D (done) reached after 313 cycles\n"
              "  expect-memory: $024B (product) = 9C00\n"
              "  expect-register: A = $9C\n"
              "  expect-cycles: 313 cycles, within 300-330\n"
              "  result: boots\n");
  }
  // The same addresses in hexadecimal, each way.
  const RunResult hex =
      check({"--until-pc", "$020D", "--expect-memory", "0x024B=9C00", "--expect-register", "pc=20d",
             "--expect-cycles", "313", "routine.65d"});
  EXPECT_EQ(hex.status, 0) << hex.out;
  EXPECT_NE(hex.out.find("  until-pc: $020D reached after 313 cycles\n"), std::string::npos);
  EXPECT_NE(hex.out.find("  expect-register: PC = $020D\n"), std::string::npos);
}

// The committed example is what ca65 and ld65 make of its source, and their files from a
// fresh build name the same addresses.
TEST_F(Runner, TheExampleIsWhatCc65MakesOfItsSource) {
  if (!have_cc65()) GTEST_SKIP() << "ca65 and ld65 are not installed (apt-get install cc65)";
  const Bytes committed = read_file(dir / "routine.bin");
  const std::string labels = text_of(dir / "routine.lbl");
  assemble("routine");
  EXPECT_EQ(read_file(dir / "routine.bin"), committed);
  EXPECT_EQ(text_of(dir / "routine.lbl"), labels);
  const RunResult run = check(with({"--symbols", "routine.dbg"}, example_test));
  EXPECT_EQ(run.status, 0) << run.out;
}

TEST_F(Runner, FailingExpectationsNameWhatTheyFound) {
  const RunResult run = check({"--symbols", "routine.dbg", "--until-pc", "done", "--expect-memory",
                               "product=9C01", "--expect-memory", "$0250=9C", "--expect-register",
                               "X=1", "--expect-register", "PC=start", "--expect-register", "P=$26",
                               "--expect-cycles", "100-300", "routine.65d"});
  EXPECT_EQ(run.status, 1);
  const std::string report = from_run(run.out);
  EXPECT_TRUE(report.starts_with(
      "  until-pc: $020D (done) reached after 313 cycles\n"
      "  expect-memory: $024B (product) holds 9C00, not 9C01\n"
      "  expect-memory: $0250 (sum) = 9C\n"
      "  expect-register: X is $00, not $01\n"
      "  expect-register: PC is $020D (done), not $0200 (start)\n"
      "  expect-register: P = $26\n"
      "  expect-cycles: 313 cycles, not within 100-300\n"
      "  result: boots, but fails: --expect-memory $024B (product) holds 9C00, not 9C01\n"
      "  screen:\n"))
      << report;
  // The last 16 instructions before the end, from the program's start, with their labels.
  EXPECT_NE(report.find("  last 16 instructions (cycles from the program's start):\n"
                        "         246 $0226  90 13     BCC $023B\n"
                        "         249 $023B  0E 4E 02  ASL $024E    next\n"),
            std::string::npos)
      << report;
  EXPECT_TRUE(
      report.ends_with("         309 $020A  8E 4C 02  STX $024C\n"
                       "  registers: A=9C X=00 Y=00 S=28 P=26 nvdIZc PC=$020D\n"))
      << report;
}

TEST_F(Runner, UntilPcNotReachedFailsTheImage) {
  // $0300 is past the program: it is never fetched.
  RunResult run =
      check({"--until-pc", "$0300", "--run", "100000", "--expect-register", "A=9C", "routine.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("  until-pc: $0300 not reached within 100000 cycles\n"
                         "  run: 100000 cycles\n"
                         "  expect-register: A = $9C\n"
                         "  result: boots, but fails: --until-pc $0300: not reached within "
                         "100000 cycles\n"),
            std::string::npos)
      << run.out;
  // A program that stops first.
  Bytes program = read_file(dir / "routine.bin");
  program[0x0D] = 0x02;  // done: an undocumented opcode
  write_file(dir / "stops.bin", program);
  ASSERT_EQ(vellacor({"-l0200", "stops.bin", "stops.65d"}).status, 0);
  run = check({"--until-pc", "$0300", "--expect-cycles", "1-2", "stops.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("  until-pc: $0300 not reached: the program stopped after 313 cycles: "
                         "undocumented opcode $02 at $020D\n"
                         "  expect-cycles: 1-2 not checked: --until-pc not reached\n"),
            std::string::npos)
      << run.out;
}

TEST_F(Runner, TheTraceFollowsTheProgram) {
  RunResult run = check(
      {"--symbols", "routine.lbl", "--until-pc", "done", "--trace", "trace.txt", "routine.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  trace: 77 lines\n"), std::string::npos) << run.out;
  const std::string trace = text_of(dir / "trace.txt");
  // The registers before each instruction; A, X, S and P as the loader leaves them.
  EXPECT_TRUE(trace.starts_with(
      "         0 $0200  A9 0C     LDA #$0C     A=4C X=FF Y=00 S=28 P=A5 NvdIzC  start\n"
      "         2 $0202  A2 0D     LDX #$0D     A=0C X=FF Y=00 S=28 P=25 nvdIzC\n"
      "         4 $0204  20 10 02  JSR $0210    A=0C X=0D Y=00 S=28 P=25 nvdIzC\n"
      "        10 $0210  8D 4D 02  STA $024D    A=0C X=0D Y=00 S=26 P=25 nvdIzC  multiply\n"))
      << trace;
  EXPECT_TRUE(
      trace.ends_with("       309 $020A  8E 4C 02  STX $024C    A=9C X=00 Y=00 S=28 P=26 nvdIZc\n"))
      << trace;
  // At most --trace-limit lines.
  run = check({"--until-pc", "20D", "--trace", "short.txt", "--trace-limit", "2", "routine.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  trace: 2 lines (the --trace-limit)\n"), std::string::npos) << run.out;
  EXPECT_EQ(text_of(dir / "short.txt"),
            "         0 $0200  A9 0C     LDA #$0C     A=4C X=FF Y=00 S=28 P=A5 NvdIzC\n"
            "         2 $0202  A2 0D     LDX #$0D     A=0C X=FF Y=00 S=28 P=25 nvdIzC\n");
}

// A traced run is the same run: its report is the one without the trace, but for that line.
TEST_F(Runner, TracingChangesNothing) {
  const RunResult plain = check({"--run", "50000", "--expect-register", "A=9C", "routine.65d"});
  const RunResult traced =
      check({"--run", "50000", "--expect-register", "A=9C", "--trace", "t.txt", "routine.65d"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(traced.out, plain.out + "  trace: 16640 lines\n");
}

TEST_F(Runner, UsageErrors) {
  write_file(dir / "bad.dbg", Bytes{'v', 'e', 'r', 's',  'i', 'o', 'n', '\t', 'm', 'a', 'j', 'o',
                                    'r', '=', '2', '\n', 's', 'y', 'm', '\t', 'i', 'd', '=', '0',
                                    ',', 'n', 'a', 'm',  'e', '=', '"', 'x',  '"', '\n'});
  write_file(dir / "bad.lbl", Bytes{'a',  'l', ' ', '0', '2', '0', '0', ' ', '.', 's',
                                    '\n', 'a', 'l', ' ', 'z', 'z', ' ', '.', 't', '\n'});
  write_file(dir / "other.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  write_file(dir / "two.lbl", Bytes{'a', 'l', ' ', '0', '2', '0', '0', ' ', '.', 'x', '\n',
                                    'a', 'l', ' ', '0', '3', '0', '0', ' ', '.', 'x', '\n'});
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--symbols", "bad.dbg"}, "--symbols: 'bad.dbg' line 2: the symbol 'x' has no value"},
      {{"--symbols", "bad.lbl"},
       "--symbols: 'bad.lbl' line 2: not a line of ld65's label file (al ADDRESS .name)"},
      {{"--symbols", "other.txt"},
       "--symbols: 'other.txt' line 1: neither ld65's debug file (--dbgfile: \"version\" first) "
       "nor its label file (-Ln: \"al ADDRESS .name\" lines)"},
      {{"--symbols", "routine.lbl", "--until-pc", "finished"},
       "--until-pc: no symbol 'finished' in 'routine.lbl'"},
      {{"--until-pc", "finished"},
       "--until-pc: 'finished' is neither an address (hexadecimal digits, with an optional $ or "
       "0x) nor a symbol (no --symbols file given)"},
      {{"--until-pc", "$12345"},
       "--until-pc: '$12345' is past $FFFF: an address is 1 to 4 hexadecimal digits"},
      {{"--until-pc", "$12G45"},
       "--until-pc: '$12G45' is not an address: 1 to 4 hexadecimal digits after $"},
      {{"--symbols", "two.lbl", "--expect-memory", "x=00"},
       "--expect-memory: the symbol 'x' is ambiguous: 'two.lbl' line 1 gives $0200, 'two.lbl' "
       "line 2 $0300"},
      {{"--expect-memory", "0200=0"},
       "--expect-memory needs ADDR=HEX: an address or a symbol, and bytes in hexadecimal (0C "
       "or 0C0D0E) or a word (w:1234), either with /MASK after it"},
      {{"--expect-memory", "FFFF=0102"}, "--expect-memory: $FFFF and 2 bytes run past $FFFF"},
      {{"--expect-register", "Q=1"},
       "--expect-register needs R=HEX, R one of A, X, Y, S, P and PC"},
      {{"--expect-register", "A=100"}, "--expect-register: A needs 1 or 2 hexadecimal digits"},
      {{"--expect-cycles", "20-10", "--until-pc", "0"},
       "--expect-cycles needs MIN-MAX (MIN at most MAX) or a number of cycles"},
      {{"--expect-cycles", "10"},
       "--expect-cycles needs --until-pc: the cycles are counted to "
       "there"},
      {{"--until", "X", "--until-pc", "0"},
       "--until and --until-pc both end the run: give one of them"},
      {{"--trace-limit", "5"}, "--trace-limit needs --trace"},
      {{"--trace", "t.txt", "--trace-limit", "0"},
       "--trace-limit needs a number of lines from 1 to 1000000000"},
      {{"--save-disk", "s.65d", "routine.65d"}, "--save-disk takes one image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult run = check(with(c.arguments, {"routine.65d"}));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vellacor-check: " + c.message + "\nTry 'vellacor-check --help'.\n");
    EXPECT_EQ(run.out, "");
  }
}

// Symbols files that would cost too much are refused with the line where they do: a name
// longer than any taken, names whose full forms come to more than 16 MiB (64 nested scopes of
// 30,000-character names would need some 80 GB); and a debug file cut within a line (its last
// value cut with it) is a damaged file, not a symbol of the value it was cut to.
TEST_F(Runner, SymbolFilesThatCostTooMuchOrAreCut) {
  const auto debug_file = [](std::size_t name_length, std::size_t size) {
    std::string text = "version\tmajor=2,minor=0\n";
    for (int i = 0; i < 64; ++i) {
      text += "scope\tid=" + std::to_string(i) + ",name=\"" +
              std::string(name_length, static_cast<char>('a' + i % 26)) + "\"" +
              (i > 0 ? ",parent=" + std::to_string(i - 1) : std::string()) + "\n";
    }
    for (int id = 0; text.size() < size; ++id) {
      text += "sym\tid=" + std::to_string(id) + ",name=\"s\",val=0x1,scope=63,type=lab\n";
    }
    return Bytes(text.begin(), text.end());
  };
  const std::size_t most = 4 * 1024 * 1024 - 100;
  write_file(dir / "huge.dbg", debug_file(30000, most));
  write_file(dir / "deep.dbg", debug_file(256, most));
  const std::string cut = "version\tmajor=2,minor=0\nsym\tid=0,name=\"result\",val=0x2";
  write_file(dir / "cut.dbg", Bytes(cut.begin(), cut.end()));
  struct Case {
    std::string file;
    std::string message;
  };
  // Each of deep.dbg's symbols costs its own name (1) and its full name, 64 scopes of 256 and
  // "::" before its own (16,513): the 1016th, on line 1 + 64 + 1016, passes 16 MiB.
  const Case cases[] = {
      {"huge.dbg", "'huge.dbg' line 2: a name of 30000 characters, more than the 256 taken"},
      {"deep.dbg", "'deep.dbg' line 1081: the symbols' names come to more than 16 MiB"},
      {"cut.dbg",
       "'cut.dbg' line 2: the file ends within this line, which has no line end: it is cut "
       "short"},
  };
  RunOptions bounded = in_folder(dir.path);
  if (!address_sanitized) bounded.memory_limit = 1l << 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const RunResult run =
        run_program(VELLACOR_CHECK_BINARY,
                    {"--symbols", c.file, "--until-pc", "result", "routine.65d"}, bounded);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "vellacor-check: --symbols: " + c.message + "\nTry 'vellacor-check --help'.\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(Runner, SaveDiskKeepsWhatTheProgramWrote) {
  if (!have_cc65()) GTEST_SKIP() << "ca65 and ld65 are not installed (apt-get install cc65)";
  fs::copy_file(source_dir / "tests/check/programs/writer.s", dir / "writer.s");
  assemble("writer");
  ASSERT_EQ(vellacor({"-l0200", "writer.bin", "writer.65d"}).status, 0);
  const std::vector<std::string> until{"--symbols", "writer.dbg", "--until-pc",
                                       "done",      "--run",      "2000000"};
  const std::string blank = "found=0000000000000000";
  const std::string written = "found=760156454C4C4147";
  // The first run finds the zeros of a raw track and writes its bytes over them ...
  RunResult run =
      check(with(until, {"--expect-memory", blank, "--save-disk", "saved.65d", "writer.65d"}));
  ASSERT_EQ(run.status, 0) << run.out;
  const Bytes before = read_file(dir / "writer.65d");
  const Bytes after = read_file(dir / "saved.65d");
  ASSERT_EQ(after.size(), before.size());
  // ... on track 5, which now begins with them; every other track is as it came.
  const Bytes track5(after.begin() + 5 * 2304, after.begin() + 5 * 2304 + 8);
  EXPECT_EQ(track5, (Bytes{0x76, 0x01, 'V', 'E', 'L', 'L', 'A', 0x47}));
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i / 2304 != 5 && before[i] != after[i]) FAIL() << "byte " << i << " changed";
  }
  // Checked again, raw and as an HFE file, the program finds what it wrote.
  run = check(with(until, {"--expect-memory", written, "--save-disk", "saved.hfe", "saved.65d"}));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(read_file(dir / "saved.hfe").size(), 1'004'544u);
  run = check(with(until, {"--expect-memory", written, "--save-disk", "again.hfe", "saved.hfe"}));
  EXPECT_EQ(run.status, 0) << run.out;
  run = check(with(until, {"--expect-memory", written, "--save-disk", "back.65d", "again.hfe"}));
  EXPECT_EQ(run.status, 0) << run.out;
  // Back to a raw image: the tracks as they were, track 5 with the bytes written the second
  // time (2.5 ms after the index) before those written the first (after the lead-in).
  const Bytes back = read_file(dir / "back.65d");
  ASSERT_EQ(back.size(), after.size());
  const Bytes twice(back.begin() + 5 * 2304, back.begin() + 5 * 2304 + 16);
  EXPECT_EQ(twice, (Bytes{0x76, 0x01, 'V', 'E', 'L', 'L', 'A', 0x47, 0x76, 0x01, 'V', 'E', 'L', 'L',
                          'A', 0x47}));
  for (std::size_t i = 0; i < back.size(); ++i) {
    if (i / 2304 != 5 && back[i] != after[i]) FAIL() << "byte " << i << " changed";
  }
}

TEST_F(Runner, ADiskNothingWroteSavesAsItCame) {
  ASSERT_EQ(vellacor({"-l0200", "routine.bin", "routine.hfe"}).status, 0);
  struct Case {
    const char* input;
    const char* output;
    const char* same_as;  // the file the saved disk must equal
  };
  for (const Case& c :
       {Case{"routine.65d", "a.65d", "routine.65d"}, Case{"routine.hfe", "b.hfe", "routine.hfe"},
        Case{"routine.65d", "c.HFE", "routine.hfe"},  // as vellacor writes it
        Case{"routine.hfe", "d.65d", "routine.65d"}}) {
    SCOPED_TRACE(c.output);
    const RunResult run = check({"--until-pc", "$020D", "--save-disk", c.output, c.input});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(read_file(dir / c.output), read_file(dir / c.same_as));
  }
}

TEST_F(Runner, OutputsThatCannotBeWrittenFailBeforeTheRun) {
  fs::create_directory(dir / "folder");
  for (const std::string option : {"--save-disk", "--json", "--junit", "--trace"}) {
    SCOPED_TRACE(option);
    const RunResult run = check({option, "folder", "routine.65d"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vellacor-check: can't write 'folder': Is a directory\n");
    EXPECT_EQ(run.out, "");
    const RunResult missing = check({option, "no/such/file", "routine.65d"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err,
              "vellacor-check: can't write 'no/such/file': No such file or directory\n");
  }
}

// A file that cannot be written whole (here past RLIMIT_FSIZE) is an error, and leaves no
// part of itself under its name.
TEST_F(Runner, AnOutputThatCannotBeWrittenWholeIsAnError) {
  RunOptions limited = in_folder(dir.path);
  limited.file_size_limit = 20'000;
  for (const std::string option : {"--save-disk", "--json"}) {
    SCOPED_TRACE(option);
    std::vector<std::string> arguments{option, "out", "--until-pc", "20D", "routine.65d"};
    if (option == "--json") {
      // Enough images for a report past the limit.
      for (int i = 0; i < 6; ++i) arguments.push_back("routine.65d");
    }
    const RunResult run = run_program(VELLACOR_CHECK_BINARY, arguments, limited);
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_EQ(run.err, "vellacor-check: can't write 'out': File too large\n");
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_EQ(folder_listing(dir.path).size(), 6u) << "a temporary file is left";
  }
}

TEST_F(Runner, JsonHoldsTheWholeReport) {
  fs::copy_file(source_dir / "examples/greeting/greeting.bin", dir / "greeting.bin");
  ASSERT_EQ(vellacor({"-l0200", "greeting.bin", "greet&<\"\xff.65d"}).status, 0);
  write_file(dir / "short.65d", Bytes(100, 0));
  const RunResult run =
      check({"--symbols", "routine.dbg", "--json", "r.json", "--expect-register", "A=9C",
             "--until-pc", "done", "routine.65d", "greet&<\"\xff.65d", "short.65d", "none.65d"});
  EXPECT_EQ(run.status, 2);
  const nlohmann::json report = nlohmann::json::parse(text_of(dir / "r.json"));
  EXPECT_EQ(report["vellacor_check"], "1.0");
  EXPECT_EQ(report["passed"], false);
  ASSERT_EQ(report["images"].size(), 4u);
  const nlohmann::json& routine = report["images"][0];
  EXPECT_EQ(routine["name"], "routine.65d");
  EXPECT_EQ(routine["error"], nullptr);
  EXPECT_EQ(routine["passed"], true);
  EXPECT_EQ(routine["verdict"], "passes");
  EXPECT_EQ(routine["disk"]["format"], "5.25-inch");
  EXPECT_EQ(routine["boot_header"]["exec_address"], 0x0200);
  EXPECT_EQ(routine["tracks"][0]["bytes_loaded"], 253);
  EXPECT_EQ(routine["boot"]["machine"], "C1P");
  EXPECT_EQ(routine["boot"]["booted"], true);
  EXPECT_EQ(routine["run"]["until_pc"]["address"], 0x020D);
  EXPECT_EQ(routine["run"]["until_pc"]["reached"], true);
  EXPECT_EQ(routine["run"]["until_pc"]["cycles"], 313);
  EXPECT_EQ(routine["registers"]["a"], 0x9C);
  EXPECT_EQ(routine["registers"]["pc"], 0x020D);
  EXPECT_EQ(routine["steps"][0]["option"], "until-pc");
  EXPECT_EQ(routine["expectations"][0]["text"], "expect-register: A = $9C");
  EXPECT_EQ(routine["expectations"][0]["failed"], false);
  EXPECT_EQ(routine["screen"]["columns"], 32);
  EXPECT_EQ(routine["report"].get<std::string>().substr(0, 12), "routine.65d:");
  // The greeting's JMP to itself is at $020D too, but A is not $9C there: it fails, with its
  // screen and its last instructions; its name is not UTF-8 and comes back with U+FFFD.
  const nlohmann::json& greeting = report["images"][1];
  EXPECT_EQ(greeting["name"], "greet&<\"\xEF\xBF\xBD.65d");
  EXPECT_EQ(greeting["verdict"], "fails");
  EXPECT_EQ(greeting["failure"], "--expect-register A is $00, not $9C");
  EXPECT_EQ(greeting["last_instructions"].size(), 16u);
  EXPECT_EQ(greeting["screen"]["text"][4], "    HELLO FROM VELLACOR         ");
  EXPECT_EQ(report["images"][2]["verdict"], "does not boot");
  EXPECT_EQ(report["images"][2]["disk"]["image"], false);
  EXPECT_EQ(report["images"][2]["boot"], nullptr);
  EXPECT_EQ(report["images"][3]["verdict"], "error");
  EXPECT_TRUE(
      report["images"][3]["error"].get<std::string>().starts_with("can't read 'none.65d': "));
}

TEST_F(Runner, JunitIsXmlThatCiReads) {
  if (std::system("command -v python3 >/dev/null") != 0) {
    GTEST_SKIP() << "python3 is not installed: the XML is not parsed";
  }
  fs::copy_file(source_dir / "examples/greeting/greeting.bin", dir / "greeting.bin");
  ASSERT_EQ(vellacor({"-l0200", "greeting.bin", "a&b<c>\".65d"}).status, 0);
  const RunResult run =
      check({"--junit", "r.xml", "--until-pc", "$020D", "--expect-memory", "$024B=9C00",
             "--expect-memory", "$024B=FFFF", "routine.65d", "a&b<c>\".65d", "none.65d"});
  EXPECT_EQ(run.status, 2);
  // Python's XML parser reads it back: a testsuite, a testcase an image.
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "suite = ET.parse(sys.argv[1]).getroot()\n"
      "print(suite.tag, suite.get('tests'), suite.get('failures'), suite.get('errors'))\n"
      "for case in suite:\n"
      "    print('case', case.get('name'))\n"
      "    for part in case:\n"
      "        print(' ', part.tag, part.get('type'), part.get('message'))\n"
      "        if part.tag == 'system-out' and part.text:\n"
      "            print(' ', repr(part.text.splitlines()[4]))\n";
  write_file(dir / "read.py", Bytes(script.begin(), script.end()));
  ASSERT_EQ(shell("cd '" + dir.path.string() + "' && python3 read.py r.xml > parsed.txt"), 0);
  EXPECT_EQ(text_of(dir / "parsed.txt"),
            "testsuite 3 2 1\n"
            "case routine.65d\n"
            "  properties None None\n"
            "  failure expect-memory expect-memory: $024B holds 9C00, not FFFF\n"
            "  system-out None None\n"
            "case a&b<c>\".65d\n"
            "  properties None None\n"
            "  failure expect-memory expect-memory: $024B holds 0000, not 9C00\n"
            "  failure expect-memory expect-memory: $024B holds 0000, not FFFF\n"
            "  system-out None None\n"
            "  '    HELLO FROM VELLACOR         '\n"
            "case none.65d\n"
            "  error file can't read 'none.65d': No such file or directory\n");
}

}  // namespace
