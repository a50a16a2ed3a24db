// The options of the run as a unit test sees it, for vellacor-check's command line
// (check/cli/options.cpp).
#pragma once

#include <string>

#include "check/cli/options.h"
#include "platform/platform.h"

// Reads the options of the run as a unit test sees it (check/run/unit_test.h): --symbols,
// --until-pc, --expect-memory, --expect-register, --expect-cycles, --trace, --trace-limit,
// --junit, --json. Returns false when `option` is none of
// them; else true, with `error` set for a usage error.
bool apply_runner_option(const std::string& option, const std::string& value,
                         const NativeString& path, CheckOptions& check, std::string& error);
// Once every option is read: the addresses resolved through the symbols, and the options
// checked against each other. False with the usage error.
bool finish_runner_options(CheckOptions& check, std::string& error);
