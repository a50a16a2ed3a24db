// The vellacor-disk binary as a user meets it: run in a temporary folder of the test's own, its
// standard output, standard error, exit status and files there to compare byte for byte.
// VELLACOR_DISK_EXE and VELLACOR_LAUNCHER run another build of it (the Windows one under wine).
// The genuine OS65D 3.2 disk is read from ../shared/testdata; the tests that need it skip,
// saying so, when it is absent.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/image_support.h"

inline const std::filesystem::path system_disk_path = testdata_path("os65d/os65d-3.2-c1p.65d");

#define NEED_SYSTEM_DISK()                              \
  if (!std::filesystem::exists(system_disk_path)) {     \
    GTEST_SKIP() << testdata_missing(system_disk_path); \
  }

inline Bytes bytes_of_text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

inline std::string text_of(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The tool is another build, run under a launcher (wine).
inline bool foreign() {
  const char* launcher = std::getenv("VELLACOR_LAUNCHER");
  return launcher != nullptr && *launcher != 0;
}

class VellacorDiskRun : public testing::Test {
 protected:
  RunResult disk(const std::vector<std::string>& arguments, RunOptions options = {}) {
    options.cwd = dir.path;
    if (const char* launcher = std::getenv("VELLACOR_LAUNCHER")) options.launcher = launcher;
    const char* named = std::getenv("VELLACOR_DISK_EXE");
    return run_program(named != nullptr && *named != 0 ? named : VELLACOR_DISK_BINARY, arguments,
                       options);
  }
  // A copy of the OS65D 3.2 disk, which may be written.
  void system_copy(const std::string& name) { write_file(dir / name, read_file(system_disk_path)); }
  void formatted(const std::string& name, const std::string& size) {
    const RunResult run = disk({"format", name, size});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  std::vector<std::string> listing() const { return folder_listing(dir.path); }
  Bytes file(const std::string& name) const { return read_file(dir / name); }
  TempDir dir;
};
