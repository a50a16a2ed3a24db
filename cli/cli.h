// The vellacor command line: options, usage text, and the run that turns one program file
// into one disk image.
//
//   vellacor [-5|-8] [-o] -lxxxx [-exxxx] [-n"LABEL"] infile [outfile]
//
// Options are read up to the first argument that does not begin with "-": that argument is
// the input file, the next one (whatever its form) the output file, and the rest is ignored.
// Addresses are up to four hexadecimal digits joined to their letter (-l0300); -s is another
// name for -l and -v is accepted and ignored. The label is cut into lines of six characters
// for the OS65D directory, at most 64 lines.
//
// Exit status: 0 when the image was written, or when only options (a load address among
// them) were given and the usage text was printed; -1 (255 to a POSIX shell) when the input
// file cannot be opened; 1 for every other error. Every message ends in "\r\n"; errors go to
// standard error, the usage text to standard output.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "image/image.h"
#include "platform/platform.h"

// The command line: the image's settings (-5, -8, -l, -e, -n) and the files.
struct BuildSettings {
  ImageSettings image;
  bool overwrite = false;
  NativeString input_path;
  std::optional<NativeString> output_path;
};

// Where the run's messages go: the usage text to `out`, errors to `err`.
struct Console {
  std::FILE* out;
  std::FILE* err;
};

// Either settings to run with, or the status that ends the run here.
struct ParsedCommandLine {
  BuildSettings settings;
  std::optional<int> final_status;
};

// `arguments` excludes the program's own name.
ParsedCommandLine parse_command_line(std::span<const NativeChar* const> arguments,
                                     const Console& console);
void print_usage(std::FILE* out);
int parse_hex_address(const NativeChar* text);
int hex_digit_value(NativeChar c);

// Opens and checks the files, builds the image and writes it; returns the exit status.
int run_build(const BuildSettings& settings, const Console& console);

// prog.bin -> prog.65d, prog -> prog.65d, game.bas2 -> game.bas2.65d.
NativeString derive_output_name(const NativeString& input_path);
// An output name ending in ".hfe", in any case, asks for an HFE file; any other the raw image.
bool names_hfe_file(const NativeString& path);

// Paths are copied into buffers of this many characters, terminator included.
inline constexpr std::size_t path_buffer_length = 8192;
