// Argument lists of any bytes (split at NUL) through vellacor-check's whole option parser, its
// reads of the files that options name and the same-file check among them. The files lie in a
// sandbox folder made at the start, the working folder from then on: each '/' of an argument
// becomes '_', so that no name leaves it. The folder holds a file for each kind of input (a
// ROM, a BASIC ROM, a character ROM, symbols, text to type, serial bytes, an image) and a link
// to the image, so that the parser meets both the files it reads and two names of one file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "check/cli/options.h"
#include "check/run/run.h"
#include "fuzz/arguments.h"

namespace {

std::filesystem::path sandbox;

void write_sandbox_file(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void remove_sandbox() {
  std::error_code ignored;
  std::filesystem::remove_all(sandbox, ignored);
}

// The outputs among the file options: none may be named as an input, but --save-disk may
// name the image, and --save-disk-b (-c, -d) its drive's disk.
bool is_output(const std::string& option) {
  for (const char* output :
       {"--serial-out", "--screen-png", "--screen-png-visible", "--trace", "--save-disk",
        "--save-disk-b", "--save-disk-c", "--save-disk-d", "--junit", "--json"}) {
    if (option == output) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string folder = (std::filesystem::temp_directory_path() / "vellacor-fuzz-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) std::abort();
  sandbox = folder;
  std::atexit(remove_sandbox);
  if (chdir(folder.c_str()) != 0) std::abort();
  std::string rom(1024, '\xEA');
  rom[0x3FC] = 0x00;  // the reset vector: $FC00
  rom[0x3FD] = '\xFC';
  write_sandbox_file("rom", rom);
  write_sandbox_file("basic", std::string(8192, '\x60'));
  write_sandbox_file("chargen", std::string(2048, '\x18'));
  write_sandbox_file("s.dbg",
                     "version\tmajor=2,minor=0\n"
                     "scope\tid=0,name=\"\"\n"
                     "scope\tid=1,name=\"add\",parent=0\n"
                     "sym\tid=0,name=\"done\",scope=0,val=0x20D,type=lab\n"
                     "sym\tid=1,name=\"inner\",scope=1,val=0x210,type=lab\n");
  write_sandbox_file("s.lbl", "al 00020D .done\nal 00024B .product\n");
  write_sandbox_file("keys.txt", "RUN\r\nLIST\n");
  write_sandbox_file("in.txt", std::string(100, 'x'));
  write_sandbox_file("v.65d", std::string(92160, '\0'));
  std::filesystem::create_symlink("v.65d", "link.65d");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  // No name leaves the sandbox.
  const std::vector<std::string> arguments =
      arguments_of(data, size, [](char c) { return c == '/' ? '_' : c; });
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  CheckOptions check;
  const int status = parse_check_command_line(pointers, check, sink, sink);
  if (status != -1 && status != 0 && status != 2) __builtin_trap();
  if (status != -1) return 0;
  // Settings to run with: an image, no output on an input or on another output.
  if (check.images.empty()) __builtin_trap();
  std::string error;
  if (!check_same_files(check, error)) __builtin_trap();
  for (std::size_t i = 0; i < check.files.size(); ++i) {
    for (std::size_t j = i + 1; j < check.files.size(); ++j) {
      const FileArgument& one = check.files[i];
      const FileArgument& two = check.files[j];
      if (one.path != two.path || (!is_output(one.option) && !is_output(two.option))) continue;
      // --save-disk's own image, and --save-disk-b's drive B's disk (-c's C's, -d's D's).
      const auto saves = [](const std::string& output, const std::string& input) {
        return (output == "--save-disk" && input == "IMAGE") ||
               (output.starts_with("--save-disk-") && input.starts_with("--drive-") &&
                output.back() == input.back());
      };
      const bool saved_image = saves(one.option, two.option) || saves(two.option, one.option);
      // A name that is no file (it could not be looked at), or no file that holds bytes (a
      // folder, which no output can be written to), is not compared.
      const FileIdentity identity = file_identity(one.path);
      if (!saved_image && identity.known && !identity.stream) __builtin_trap();
    }
  }
  const BootOptions& boot = check.boot;
  if (check.trace_limit_given && !check.trace_path) __builtin_trap();
  if (boot.machine.ram_kib < 0 || boot.machine.ram_kib > 48) __builtin_trap();
  if (boot.when_limit_seconds <= 0 || boot.key_hold_ms < 1 || boot.key_release_ms < 1) {
    __builtin_trap();
  }
  return 0;
}
