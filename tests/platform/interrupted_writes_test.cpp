// What a signal leaves behind when it ends a tool in the middle of a write (issue 36, point 6):
// the output's temporary file beside it is removed, the old file is kept whole, and the tool
// ends as the signal would have ended it. strace delivers the signal as the tool flushes the
// temporary file to the disk, the moment at which it is biggest (3 MiB for an 8-inch HFE file).
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Tool {
  const char* name;
  std::string program;
  std::vector<std::string> arguments;  // writes out.hfe over the old one
};

TEST(InterruptedWrites, LeaveNoTemporaryFileBehind) {
  if (strace_program().empty()) GTEST_SKIP() << "strace is not installed";
  if (vellacor_is_foreign()) GTEST_SKIP() << "signals are POSIX's";
  const Tool tools[] = {
      {"vellacor", VELLACOR_BINARY, {"-o", "-8", "-l0200", "prog.bin", "out.hfe"}},
      {"vellacor-disk", VELLACOR_DISK_BINARY, {"put", "out.hfe", "prog.bin", "PROG"}},
  };
  for (const Tool& tool : tools) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(tool.name) + " " + std::to_string(signal));
      TempDir dir;
      write_file(dir / "prog.bin", program_bytes(5000));
      ASSERT_EQ(run_program(VELLACOR_DISK_BINARY, {"format", "out.hfe", "-8"}, in_folder(dir.path))
                    .status,
                0);
      const Bytes before = read_file(dir / "out.hfe");
      const std::string inject = "fsync:signal=" + std::to_string(signal) + ":when=1";
      const RunResult run = run_program(
          strace_program(), traced(inject, tool.program, tool.arguments), in_folder(dir.path));
      EXPECT_EQ(run.status, -1) << "not ended by the signal: " << run.out << run.err;
      EXPECT_EQ(folder_listing(dir.path), (std::vector<std::string>{"out.hfe", "prog.bin"}));
      EXPECT_EQ(read_file(dir / "out.hfe"), before);
    }
  }
}

// A tool started with a signal ignored (nohup's SIGHUP) keeps ignoring it, and writes on.
TEST(InterruptedWrites, AnIgnoredSignalStaysIgnored) {
  if (strace_program().empty()) GTEST_SKIP() << "strace is not installed";
  if (vellacor_is_foreign()) GTEST_SKIP() << "signals are POSIX's";
  TempDir dir;
  write_file(dir / "prog.bin", program_bytes(5000));
  std::string command =
      "cd '" + dir.path.string() + "' && trap '' HUP && '" + strace_program() + "'";
  for (const std::string& word : traced("fsync:signal=SIGHUP:when=1", VELLACOR_BINARY,
                                        {"-8", "-l0200", "prog.bin", "out.hfe"})) {
    command += " '" + word + "'";
  }
  command += " >/dev/null";
  EXPECT_EQ(shell(command), 0);
  EXPECT_EQ(folder_listing(dir.path), (std::vector<std::string>{"out.hfe", "prog.bin"}));
}

}  // namespace
