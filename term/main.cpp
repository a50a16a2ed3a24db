// The vellacor-run entry: the whole tool is run_term (term/live.h), which sets the signals'
// handlers itself, as the terminal's restoring needs them.
#include "term/live.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  return run_term(std::span<const NativeChar* const>(argv + 1, static_cast<std::size_t>(argc - 1)),
                  stdout, stderr);
}
