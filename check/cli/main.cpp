// The vellacor-check entry: SIGINT and SIGTERM (a CI job's timeout, a Ctrl-C) set a flag that
// the boot and the run read each video frame, so that the report of the image being run is
// finished before the checker exits with 130 or 143.
#include <csignal>
#include <cstdio>
#include <span>

#include "check/cli/run_check.h"
#include "platform/platform.h"

namespace {

volatile std::sig_atomic_t interrupt_signal = 0;

void on_signal(int number) {
  interrupt_signal = number;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  return run_check(std::span<const NativeChar* const>(argv + 1, static_cast<std::size_t>(argc - 1)),
                   stdout, stderr, &interrupt_signal);
}
