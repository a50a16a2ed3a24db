// The vellacor-check entry: SIGINT, SIGTERM and SIGHUP (a Ctrl-C, a CI job's timeout, a closed
// terminal) set a flag that the boot and the run read each video frame, so that the report of
// the image being run is finished before the checker exits with 130, 143 or 129.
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
#ifdef SIGHUP
  // A checker started with SIGHUP ignored (nohup) keeps ignoring it.
  if (std::signal(SIGHUP, on_signal) == SIG_IGN) std::signal(SIGHUP, SIG_IGN);
#endif
  return run_check(std::span<const NativeChar* const>(argv + 1, static_cast<std::size_t>(argc - 1)),
                   stdout, stderr, &interrupt_signal);
}
