// The vellacor entry: hands the arguments to the command line and the run.
#include "cli/cli.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  use_binary_console();
  // A signal that ends the tool while it writes leaves no temporary file behind.
  remove_temporary_files_on_signals();
  const Console console{stdout, stderr};
  const std::span<const NativeChar* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
  const ParsedCommandLine parsed = parse_command_line(arguments, console);
  if (parsed.final_status) return *parsed.final_status;
  return run_build(parsed.settings, console);
}
