// The vellacor-check entry.
#include "check/check.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  return run_check(std::span<const NativeChar* const>(argv + 1, static_cast<std::size_t>(argc - 1)),
                   stdout, stderr);
}
