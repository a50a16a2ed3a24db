// The README and the manual pages against the tools they describe: every option is named, the
// quick start installs what the tools need, and the figures and rules they state are what the
// tools do.
#include <gtest/gtest.h>

#include "bench/largest_program.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string source_file(const std::string& name) {
  const Bytes bytes = read_file(fs::path(VELLACOR_SOURCE_DIR) / name);
  return std::string(bytes.begin(), bytes.end());
}

// The long options that vellacor-check's --help names.
std::vector<std::string> check_options() {
  TempDir dir;
  return long_options_in(run_program(VELLACOR_CHECK_BINARY, {"--help"}, in_folder(dir.path)).out);
}

TEST(Documentation, EveryVellacorDiskOptionIsInItsManualPageAndTheReadme) {
  const std::string readme = source_file("README.md");
  const std::string manual = source_file("man/vellacor-disk.1");
  TempDir dir;
  const std::vector<std::string> options =
      long_options_in(run_program(VELLACOR_DISK_BINARY, {"--help"}, in_folder(dir.path)).out);
  ASSERT_GE(options.size(), 10u);
  for (const std::string& option : options) {
    EXPECT_NE(readme.find("`" + option), std::string::npos) << option << " is not in the README";
    std::string in_manual;
    for (char c : option) in_manual += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(in_manual), std::string::npos) << option << " is not in the manual page";
  }
}

TEST(Documentation, EveryLongOptionIsInTheManualPageAndTheReadme) {
  const std::string readme = source_file("README.md");
  const std::string manual = source_file("man/vellacor-check.1");
  const std::vector<std::string> options = check_options();
  ASSERT_GT(options.size(), 15u);
  for (const std::string& option : options) {
    EXPECT_NE(readme.find("`" + option), std::string::npos) << option << " is not in the README";
    // The manual page's source writes each '-' of an option as "\-".
    std::string in_manual;
    for (char c : option) in_manual += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(in_manual), std::string::npos) << option << " is not in the manual page";
  }
}

// Every option of vellacor-run's --help is in its manual page and in its guide.
TEST(Documentation, EveryVellacorRunOptionIsInItsManualPageAndItsGuide) {
  const std::string guide = source_file("docs/terminal.md");
  const std::string manual = source_file("man/vellacor-run.1");
  TempDir dir;
  const std::vector<std::string> options =
      long_options_in(run_program(VELLACOR_RUN_BINARY, {"--help"}, in_folder(dir.path)).out);
  ASSERT_GE(options.size(), 15u);
  for (const std::string& option : options) {
    EXPECT_NE(guide.find("`" + option), std::string::npos) << option << " is not in the guide";
    std::string in_manual;
    for (char c : option) in_manual += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(in_manual), std::string::npos) << option << " is not in the manual page";
  }
  // The README's tour leads to the guide.
  EXPECT_NE(source_file("README.md").find("(docs/terminal.md)"), std::string::npos);
}

// The quick start's first command builds both tools with what --screen-png needs.
TEST(Documentation, QuickStartInstallsWhatThePictureNeeds) {
  const std::string readme = source_file("README.md");
  const std::size_t quick_start = readme.find("## Quick start");
  ASSERT_NE(quick_start, std::string::npos);
  const std::size_t install = readme.find("apt-get install", quick_start);
  ASSERT_NE(install, std::string::npos);
  const std::string command = readme.substr(install, readme.find('\n', install) - install);
  for (const char* package : {"cmake", "g++", "make", "libpng-dev"}) {
    EXPECT_NE(command.find(std::string(" ") + package + " "), std::string::npos)
        << package << " is not installed by: " << command;
  }
}

// The README's table of the largest program that boots is what the checker boots.
TEST(Documentation, LargestBootingProgramIsWhatTheCheckerBoots) {
  const std::string readme = source_file("README.md");
  for (const MachineRow& machine_row : machine_rows) {
    const BootOptions options = row_options(machine_row);
    const LargestProgram five = largest_booting_program(DiskFormat::five_inch, options);
    const LargestProgram eight = largest_booting_program(DiskFormat::eight_inch, options);
    // The edges: the figure boots, one byte more does not.
    EXPECT_TRUE(program_boots(DiskFormat::five_inch, 0x0200, five.bytes, options));
    EXPECT_FALSE(program_boots(DiskFormat::five_inch, 0x0200, five.bytes + 1, options));
    EXPECT_TRUE(program_boots(DiskFormat::eight_inch, 0x0200, eight.bytes, options));
    EXPECT_FALSE(program_boots(DiskFormat::eight_inch, 0x0200, eight.bytes + 1, options));
    const std::string row = table_row(five, eight);
    EXPECT_NE(readme.find("\n" + row + "\n"), std::string::npos)
        << "the README should give the row: " << row;
  }
}

// The README says what vellacor does with a device named as the output: it exists, as a
// file does, so it needs -o (VellacorRun.DevicesNeedOverwriteAsFilesDo runs it).
TEST(Documentation, DevicesNeedOverwriteAsTheReadmeSays) {
  const std::string readme = source_file("README.md");
  const std::size_t devices = readme.find("Devices and FIFOs (`/dev/stdout`)");
  ASSERT_NE(devices, std::string::npos);
  const std::string paragraph = readme.substr(devices, readme.find("\n\n", devices) - devices);
  EXPECT_NE(paragraph.find("only with\n`-o`"), std::string::npos) << paragraph;
  EXPECT_NE(paragraph.find("without `-o` the run ends with the message\nthat the target exists"),
            std::string::npos)
      << paragraph;
}

}  // namespace

namespace {

// The README's worked session of vellacor-disk: each "$ " command run in a fresh folder (with
// squares.bas as the session describes it), its output what the README shows after it.
TEST(Documentation, TheVellacorDiskSessionIsWhatTheToolPrints) {
  const std::string readme = source_file("README.md");
  const std::size_t start = readme.find("    $ vellacor-disk format data.65d");
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = readme.find("\n\n(", start);
  TempDir dir;
  const std::string text =
      "10 PRINT \"SQUARES\"\n20 FOR I=1 TO 4:PRINT I*I;:NEXT\n30 IF I=5 THEN PRINT \"DONE\"\n";
  write_file(dir / "squares.bas", Bytes(text.begin(), text.end()));
  const std::string tool = fs::path(VELLACOR_DISK_BINARY).parent_path().string();
  std::string command, expected;
  int commands = 0;
  const auto run_one = [&] {
    if (command.empty()) return;
    const RunResult run = run_program(
        "/bin/sh", {"-c", "PATH='" + tool + "':$PATH; " + command + " 2>&1"}, in_folder(dir.path));
    std::string out;
    for (char c : run.out) {
      if (c != '\r') out += c;
    }
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_EQ(out, expected) << command;
    ++commands;
  };
  std::size_t at = start;
  while (at < end) {
    std::size_t line_end = readme.find('\n', at);
    if (line_end > end) line_end = end;
    const std::string raw = readme.substr(at, line_end - at);
    const std::string line = raw.size() >= 4 ? raw.substr(4) : "";  // the block's indent
    at = line_end + 1;
    if (line.rfind("$ ", 0) == 0) {
      run_one();
      command = line.substr(2);
      expected.clear();
    } else {
      expected += line + "\n";
    }
  }
  run_one();
  EXPECT_EQ(commands, 8);
}

}  // namespace
