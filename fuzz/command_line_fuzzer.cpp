// Argument lists of any bytes (split at NUL) through the command line and the output name.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "fuzz/arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the null device is opened once and shared by every input the process runs.
  static std::FILE* sink = std::fopen("/dev/null", "w");
  // Bytes pass unchanged, "/" included; empty input still gives one empty argument.
  const std::vector<std::string> arguments = arguments_of(data, size, [](char c) { return c; });
  // These point into the strings of `arguments`, which must stay unmodified while they are used.
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  const ParsedCommandLine parsed = parse_command_line(pointers, Console{sink, sink});
  // A final status leaves no settings to check; otherwise both addresses must fit 16 bits.
  if (!parsed.final_status) {
    const BuildSettings& settings = parsed.settings;
    if (settings.image.load_address < 0 || settings.image.load_address > 0xFFFF ||
        settings.image.exec_address < 0 || settings.image.exec_address > 0xFFFF ||
        settings.image.label.size() > max_label_length) {
      __builtin_trap();
    }
    const NativeString name = derive_output_name(settings.input_path);
    // A length strictly below the buffer's leaves room for a terminating NUL.
    if (name.size() >= path_buffer_length || name.size() < 4) __builtin_trap();
  }
  return 0;
}
