// The tools as a user meets them: the built binaries run in a temporary folder of the test's
// own, their output, status and files there to compare.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

class ToolsRun : public testing::Test {
 protected:
  RunResult vellacor(const std::vector<std::string>& arguments) {
    return run_program(VELLACOR_BINARY, arguments, in_folder(dir.path));
  }
  RunResult check(const std::vector<std::string>& arguments, RunOptions options = {}) {
    options.cwd = dir.path;
    return run_program(VELLACOR_CHECK_BINARY, arguments, options);
  }
  TempDir dir;
};
