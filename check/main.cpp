// The vellacor-check entry.
#include "check/check.h"

int main(int argc, char** argv) {
  return run_check(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)),
                   stdout, stderr);
}
