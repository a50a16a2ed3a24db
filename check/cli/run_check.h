// vellacor-check's whole front end: the command line read (check/cli/options.h), then each image
// read, described, booted and judged in turn, its report written as it is known, and the
// outputs written after it (check/cli/outputs.h).
#pragma once

#include <csignal>
#include <cstdio>
#include <span>

#include "platform/platform.h"

// The whole front end over its arguments (without the program's name); returns the status.
// When `interrupt` becomes non-zero (a signal's number, set by the entry's handler) the image
// being run has its report finished ("interrupted after N cycles") and the status is 128 and
// that number; the images after it are not checked.
int run_check(std::span<const NativeChar* const> arguments, std::FILE* out, std::FILE* err,
              const volatile std::sig_atomic_t* interrupt = nullptr);
