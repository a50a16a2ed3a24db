// The vellacor-disk entry: hands the arguments to the command line and the command.
#include "disk/disk.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  use_binary_console();
  // A signal that ends the tool while it writes leaves no temporary file behind.
  remove_temporary_files_on_signals();
  return run_disk(std::span<const NativeChar* const>(argv + 1, static_cast<std::size_t>(argc - 1)),
                  stdin, stdout, stderr);
}
