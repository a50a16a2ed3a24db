// The whole road of a C program: cc65 compiles it for the osic1p target, vellacor makes disk
// images of it, and vellacor-check boots them and finds its greeting on the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The full path of a program found on PATH, or empty.
std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

TEST(Cc65, HelloBootsFromImagesOfBothDiskSizes) {
  const std::string cl65 = find_on_path("cl65");
  if (cl65.empty()) GTEST_SKIP() << "cl65 (cc65) is not installed: apt-get install cc65";
  TempDir dir;
  const RunOptions here = in_folder(dir.path);
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/hello/hello.c", dir / "hello.c");
  const RunResult compiled =
      run_program(cl65, {"-t", "osic1p", "-O", "-o", "hello.bin", "hello.c"}, here);
  ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;

  for (const std::string size : {"-5", "-8"}) {
    const RunResult made = run_program(VELLACOR_BINARY, {size, "-o", "-l0200", "hello.bin"}, here);
    ASSERT_EQ(made.status, 0) << made.err;
    const RunResult checked =
        run_program(VELLACOR_CHECK_BINARY, {"--run", "2000000", "--screen", "hello.65d"}, here);
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_NE(checked.out.find("  result: boots\n"), std::string::npos) << checked.out;
    const std::size_t screen = checked.out.find("  screen:\n");
    ASSERT_NE(screen, std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("HELLO FROM CC65", screen), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("BOOTED BY VELLACOR", screen), std::string::npos) << checked.out;
  }
}

// The page's speed benchmark runs a committed binary of web/bench/busy.c: it is what cc65 makes
// of its source, and it runs without stopping.
TEST(Cc65, ThePagesBenchmarkLoopIsItsSource) {
  const std::string cl65 = find_on_path("cl65");
  if (cl65.empty()) GTEST_SKIP() << "cl65 (cc65) is not installed: apt-get install cc65";
  TempDir dir;
  const RunOptions here = in_folder(dir.path);
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "web/bench/busy.c", dir / "busy.c");
  const RunResult compiled =
      run_program(cl65, {"-t", "osic1p", "-O", "-o", "busy.bin", "busy.c"}, here);
  ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;
  EXPECT_EQ(read_file(dir / "busy.bin"),
            read_file(fs::path(VELLACOR_SOURCE_DIR) / "web/bench/busy.bin"));
  ASSERT_EQ(run_program(VELLACOR_BINARY, {"-l0200", "busy.bin"}, here).status, 0);
  const RunResult checked =
      run_program(VELLACOR_CHECK_BINARY, {"--run", "5000000", "--fail-on-stop", "busy.65d"}, here);
  EXPECT_EQ(checked.status, 0) << checked.out;
}

TEST(Cc65, PrebuiltHelloBoots) {
  TempDir dir;
  const RunOptions here = in_folder(dir.path);
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/hello/hello.bin", dir / "hello.bin");
  ASSERT_EQ(run_program(VELLACOR_BINARY, {"-l0200", "hello.bin"}, here).status, 0);
  const RunResult checked =
      run_program(VELLACOR_CHECK_BINARY, {"--run", "2000000", "--screen", "hello.65d"}, here);
  EXPECT_EQ(checked.status, 0);
  EXPECT_NE(checked.out.find("       HELLO FROM CC65          \n"), std::string::npos)
      << checked.out;
}

}  // namespace
