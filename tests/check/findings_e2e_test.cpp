// Every failure vellacor-check finds is shown, as a user meets it in CI: a crash under --run is
// in the JSON and the JUnit results, a BRK that loops is named with the bytes that ran, empty
// values and switches given values are usage errors of one line, limits are said in their own
// units, long typed texts are quoted in a line, the JUnit file is well-formed XML with host
// times, and a disk of another layout is described for what its track 0 holds.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

class Findings : public testing::Test {
 protected:
  RunResult vellacor(const std::vector<std::string>& arguments) {
    return run_program(VELLACOR_BINARY, arguments, in_folder(dir.path));
  }
  RunResult check(const std::vector<std::string>& arguments, RunOptions options = {}) {
    options.cwd = dir.path;
    return run_program(VELLACOR_CHECK_BINARY, arguments, options);
  }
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
  std::string text_of(const std::string& name) {
    const Bytes bytes = read_file(dir / name);
    return std::string(bytes.begin(), bytes.end());
  }
  // Python's XML parser reads `file`; `script` prints what it finds to parsed.txt.
  std::string parsed_xml(const std::string& file, const std::string& script) {
    write_file(dir / "read.py", Bytes(script.begin(), script.end()));
    EXPECT_EQ(shell("cd '" + dir.path.string() + "' && python3 read.py " + file + " > parsed.txt"),
              0);
    return text_of("parsed.txt");
  }
  static bool have_python() { return std::system("command -v python3 >/dev/null") == 0; }
  TempDir dir;
};

const std::string try_help = "\nTry 'vellacor-check --help'.\n";

// Point 5: a program that crashes under --run alone is a note, and the note is in the JSON's
// notes and the JUnit testcase's system-out; --fail-on-stop makes it a failure.
TEST_F(Findings, ACrashUnderRunIsInTheResultsForCi) {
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

// Point 6: a BRK that loops through the IRQ vector into RAM that holds only zeros: the last
// instructions are the BRKs that ran (not what their pushes left there), the verdict names the
// first BRK and where it went, and --stop-on-brk stops at it.
TEST_F(Findings, ABrkLoopIsNamedWithTheBytesThatRan) {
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

// Points 7, 8 and 9: an empty value is a usage error before the first boot, as is a switch
// given a value; every usage error is one line and where to read the rest.
TEST_F(Findings, UsageErrorsAreOneLine) {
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

// Point 8: limits in their own units, and times under a millisecond with their digits.
TEST_F(Findings, LimitsAndTimesInTheirOwnUnits) {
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

// Point 10: a long typed text is quoted within a line, with its count.
TEST_F(Findings, LongTypedTextsAreQuotedWithinALine) {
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
  // Typed, it is quoted the same way, with the count and the time.
  greeting();
  write_file(dir / "some.txt", Bytes(60, 'B'));
  run = check({"--type-file", "some.txt", "greeting.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  type: \"" + std::string(46, 'B') + "\"... (60 keys, 6.000 s)\n"),
            std::string::npos)
      << run.out;
}

// Point 11: --time-limit does not cut the 10 s in which a ROM must start the drive, as the
// README now says.
TEST_F(Findings, TheDriveStartWaitIsItsOwn) {
  greeting();
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "tests/check/roms/monitor_never.bin",
                dir / "never.rom");
  const RunResult run = check({"--time-limit", "1", "--rom", "never.rom", "greeting.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("  boot failed after 10.000 s ("), std::string::npos) << run.out;
  const Bytes readme = read_file(fs::path(VELLACOR_SOURCE_DIR) / "README.md");
  const std::string text(readme.begin(), readme.end());
  EXPECT_EQ(text.find("(or within a shorter time limit)"), std::string::npos);
  EXPECT_NE(text.find("`--time-limit` does not shorten it"), std::string::npos);
}

// Point 12: an interrupted run lists the images it did not check as skipped; times are the
// host's (the machine's is a property); characters XML forbids are replaced.
TEST_F(Findings, JunitForCiIsWellFormedAndHonest) {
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

// Point 13: the summary of a disk not in Vellacor's layout says what its track 0 holds.
TEST_F(Findings, ADiskOfAnotherLayoutSaysWhatTrackZeroHolds) {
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
  const fs::path os65d = fs::path(VELLACOR_TESTDATA_DIR) / "os65d/os65d-3.2-c1p.65d";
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
