// The bash completions that the Debian package installs (packaging/bash-completion/): sourced
// in bash as bash-completion sources them, and asked for completions as bash asks, with the
// words of the command line in COMP_WORDS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "disk/disk.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The scripts come from the source tree, so the tests exercise them as they stand there and need
// no installed package.
const fs::path completions = fs::path(VELLACOR_SOURCE_DIR) / "packaging/bash-completion";

// What the completion of `command` offers for the last of `words` (the command's name first),
// one word a line, run in `folder`.
std::string offered(const std::string& command, const std::string& function,
                    const std::vector<std::string>& words, const fs::path& folder) {
  // Single quotes keep an empty word as a word of its own: {"vellacor-check", "--machine", ""}
  // becomes 'vellacor-check' '--machine' '' and COMP_CWORD is 2, the empty word being completed. A
  // word must therefore hold no single quote itself.
  std::string array;
  for (const std::string& word : words) array += " '" + word + "'";
  // Exit status 3 means the script could not be sourced, 4 that it registered no completion for
  // the command. The function is then called directly and its answer read from COMPREPLY. The
  // count is tested first because printf with no arguments would still print one blank line, which
  // would look like an offer of an empty word.
  const std::string script = "source '" + (completions / command).string() + "' || exit 3\n" +
                             "complete -p " + command + " >/dev/null || exit 4\n" + "COMP_WORDS=(" +
                             array + ")\n" + "COMP_CWORD=" + std::to_string(words.size() - 1) +
                             "\n" + function + "\n" +
                             "((${#COMPREPLY[@]} == 0)) || printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  // The folder matters because file names are completed relative to it.
  const RunResult run = run_program("/bin/bash", {"--norc", "-c", script}, in_folder(folder));
  EXPECT_EQ(run.status, 0) << run.err;
  // The script's status is that of its last line, so an error inside the completion function can
  // leave it 0; the message on stderr still fails the test here.
  EXPECT_EQ(run.err, "");
  return run.out;
}

// Gives each test a folder with two empty files that differ only in their extension, so that "hel"
// matches both while "hello.6" or "hello.b" picks one. The helpers put the command's name first,
// since COMP_WORDS[0] must hold it, and the last word passed is the one being completed.
class BashCompletion : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test's body from running.
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "needs bash";
    write_file(dir / "hello.65d", {});
    write_file(dir / "hello.bin", {});
  }
  std::string check(const std::vector<std::string>& words) {
    std::vector<std::string> all{"vellacor-check"};
    all.insert(all.end(), words.begin(), words.end());
    return offered("vellacor-check", "_vellacor_check", all, dir.path);
  }
  std::string vellacor(const std::vector<std::string>& words) {
    std::vector<std::string> all{"vellacor"};
    all.insert(all.end(), words.begin(), words.end());
    return offered("vellacor", "_vellacor", all, dir.path);
  }
  TempDir dir;
};

TEST_F(BashCompletion, VellacorCheckOptionsAndValues) {
  EXPECT_EQ(check({"--mach"}), "--machine\n");
  EXPECT_EQ(check({"--ty"}), "--type\n--type-file\n");
  EXPECT_EQ(check({"--machine", ""}), "c1p\nc2c4\nserial\n400\n");
  EXPECT_EQ(check({"--machine", "c2"}), "c2c4\n");
  // --machine=c: bash breaks the word at the '='.
  EXPECT_EQ(check({"--machine", "=", ""}), "c1p\nc2c4\nserial\n400\n");
  EXPECT_EQ(check({"--machine", "=", "c1"}), "c1p\n");
  // Here the word arrives unbroken, so the offer must repeat "--machine=" in front of the value;
  // in the broken form above the value stands alone.
  EXPECT_EQ(check({"--machine=c1"}), "--machine=c1p\n");
  EXPECT_EQ(check({"--rom", "hello.b"}), "hello.bin\n");
  EXPECT_EQ(check({"--run", ""}), "") << "a number: nothing to offer";
  EXPECT_EQ(check({"--screen", "hel"}), "hello.65d\nhello.bin\n");
  EXPECT_EQ(check({"--", "--ma"}), "") << "after --, images";
}

// Every long option that --help names is offered, and nothing else.
TEST_F(BashCompletion, VellacorCheckOffersEveryOptionOfItsHelp) {
  const RunResult help = run_program(VELLACOR_CHECK_BINARY, {"--help"}, in_folder(dir.path));
  const std::vector<std::string> options = long_options_in(help.out);
  std::set<std::string> named(options.begin(), options.end());
  // The completion also offers the bare "--" that ends the options, so it is added to the expected
  // set.
  named.insert("--");
  // Guards against a help text that failed to print or parse, which would leave little to compare.
  ASSERT_GT(named.size(), 15u);
  std::set<std::string> completed;
  const std::string all = check({"--"});
  std::size_t start = 0;
  // Each offer ends in a newline, so "--a\n--b\n" gives "--a" from 0 to 3, then "--b" from 4 to 7,
  // and the search from 8 ends the loop. The set drops order and duplicates.
  for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    completed.insert(all.substr(start, end - start));
  }
  // check({"--"}) completes the word "--" itself, which every option begins with.
  EXPECT_EQ(completed, named);
}

TEST_F(BashCompletion, VellacorLetters) {
  EXPECT_EQ(vellacor({"-"}), "-5\n-8\n-o\n-l\n-e\n-n\n-s\n-v\n");
  // The address is attached to -l, so the next word is already the input file.
  EXPECT_EQ(vellacor({"-l0200", "hello.b"}), "hello.bin\n");
  // Options end at the input file: after it, the output file.
  EXPECT_EQ(vellacor({"-l0200", "hello.bin", "-"}), "");
  EXPECT_EQ(vellacor({"-l0200", "hello.bin", "hello.6"}), "hello.65d\n");
}

}  // namespace

namespace {

std::string disk_offered(const std::vector<std::string>& words, const fs::path& folder) {
  std::vector<std::string> all{"vellacor-disk"};
  all.insert(all.end(), words.begin(), words.end());
  return offered("vellacor-disk", "_vellacor_disk", all, folder);
}

TEST_F(BashCompletion, VellacorDiskCommandsOptionsAndFiles) {
  EXPECT_EQ(disk_offered({"re"}, dir.path), "rename\n");
  EXPECT_EQ(disk_offered({"c"}, dir.path), "copy\ncreate\nconvert\ncheck\n");
  EXPECT_EQ(disk_offered({"dir", "hello.6"}, dir.path), "hello.65d\n");
  EXPECT_EQ(disk_offered({"put", "hello.65d", "--"}, dir.path),
            "--basic\n--assembler\n--bytes\n--load\n--each\n--keywords\n--os\n--upper\n--system\n"
            "--dry-run\n--help\n"
            "--\n");
  EXPECT_EQ(disk_offered({"cr"}, dir.path), "create\n");
  // A single "-" brings the short options too, where "--" above brings only long ones. The images
  // named need not exist for the options to be offered.
  EXPECT_EQ(disk_offered({"convert", "x.65d", "y.hfe", "-"}, dir.path),
            "-5\n-8\n--overwrite\n-n\n--dry-run\n--help\n--\n");
  // 3.3 is itself a complete value and also the start of 3.3.8, so both are offered.
  EXPECT_EQ(disk_offered({"list", "x.65d", "X", "--os", "3.3"}, dir.path), "3.3\n3.3.8\n");
  EXPECT_EQ(disk_offered({"format", "x.65d", "-"}, dir.path),
            "-5\n-8\n-n\n--overwrite\n--dry-run\n--help\n--\n");
  EXPECT_EQ(disk_offered({"format", "x.65d", "-n", ""}, dir.path), "");
  EXPECT_EQ(disk_offered({"list", "hello.65d", "X", "-o", "hello.b"}, dir.path), "hello.bin\n");
}

// Every option that a command's part of the usage text names is completed somewhere.
TEST_F(BashCompletion, VellacorDiskOffersEveryOptionOfItsHelp) {
  std::set<std::string> named;
  for (const std::string& option : long_options_in(disk_usage)) named.insert(option);
  std::set<std::string> completed;
  // The offers of these commands are pooled, and the pool is what gets compared with the usage
  // text. An option that belongs only to a command not listed here would be missing, so such a
  // command must be added.
  for (const char* command : {"dir", "list", "get", "put", "rm", "format", "convert", "dump"}) {
    const std::string all = disk_offered({command, "x", "--"}, dir.path);
    std::size_t start = 0;
    for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
      completed.insert(all.substr(start, end - start));
    }
  }
  // None of the commands above offers --version, so it is added by hand.
  completed.insert("--version");
  // The usage text's options do not include the bare "--", so it is taken out here, where the
  // other two tools' tests add it to the expected set.
  completed.erase("--");
  EXPECT_EQ(completed, named);
}

}  // namespace

namespace {

std::string run_offered(const std::vector<std::string>& words, const fs::path& folder) {
  std::vector<std::string> all{"vellacor-run"};
  all.insert(all.end(), words.begin(), words.end());
  return offered("vellacor-run", "_vellacor_run", all, folder);
}

TEST_F(BashCompletion, VellacorRunOptionsAndValues) {
  EXPECT_EQ(run_offered({"--sp"}, dir.path), "--speed\n");
  EXPECT_EQ(run_offered({"--speed", ""}, dir.path), "1\n2\nmax\n");
  EXPECT_EQ(run_offered({"--machine=c2"}, dir.path), "--machine=c2c4\n");
  EXPECT_EQ(run_offered({"--save-disk", "hello.6"}, dir.path), "hello.65d\n");
  // The option takes a value with no fixed choices, so even the files in the folder must not be
  // offered.
  EXPECT_EQ(run_offered({"--ram", ""}, dir.path), "");
  EXPECT_EQ(run_offered({"hello.65d", "hel"}, dir.path), "hello.65d\nhello.bin\n")
      << "the images of drives B, C and D";
}

// Every long option that --help names is offered, and nothing else.
TEST_F(BashCompletion, VellacorRunOffersEveryOptionOfItsHelp) {
  const RunResult help = run_program(VELLACOR_RUN_BINARY, {"--help"}, in_folder(dir.path));
  const std::vector<std::string> options = long_options_in(help.out);
  std::set<std::string> named(options.begin(), options.end());
  named.insert("--");
  ASSERT_GT(named.size(), 15u);
  std::set<std::string> completed;
  // Asking for "--" leaves the short options out, which matches the long ones collected from the
  // help.
  const std::string all = run_offered({"--"}, dir.path);
  std::size_t start = 0;
  for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    completed.insert(all.substr(start, end - start));
  }
  EXPECT_EQ(completed, named);
}

}  // namespace
