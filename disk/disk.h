// vellacor-disk: the files on an OS65D disk image, listed, read, written and copied.
//
//   vellacor-disk dir IMAGE [--long]
//   vellacor-disk list IMAGE NAME [-o FILE] [--keywords FILE]
//   vellacor-disk get IMAGE NAME [FILE] [--memory]
//   vellacor-disk put IMAGE FILE NAME [--basic | --bytes | --load ADDR] [--keywords FILE] [-n]
//   vellacor-disk rm IMAGE NAME [-n]
//   vellacor-disk rename IMAGE NAME NEWNAME [-n]
//   vellacor-disk copy SRC NAME DST [NEWNAME] [-n]
//   vellacor-disk format IMAGE -5|-8 [-n LABEL] [--overwrite] [--dry-run]
//   vellacor-disk check IMAGE
//
// An image is a raw image of 40 tracks of 2304 bytes (5.25-inch) or 77 of 3840 (8-inch), or
// an HFE file (told by its signature); a changed image is written back in the form it was read
// in, and format writes HFE to a name ending in ".hfe". Options may stand anywhere after the
// command; "--" ends them. A long option's value is the next argument or joined by "=".
// -n (--dry-run) says what would change and writes nothing; for format -n is the label (as
// vellacor's) and only --dry-run is a dry run.
//
// The commands themselves work on bytes (disk/ops.h), so that the page's Files panel is the
// same code with the same messages. Every change is made in memory and written as a whole new
// image beside the old one, then
// moved over it (platform/platform.h): the old image or the new one, never a mix. Files that
// get and list write go the same way; without a file they go to standard output.
//
// Exit status: 0 when the command did what it says; 1 when check finds a fault; 2 for a usage
// error, a file that cannot be read or written, an image that is not a disk, or a command that
// cannot be done (no such file, a full disk or directory, a name OS65D cannot use, a line
// BASIC could not hold): the image is then untouched. Messages name the file and what is
// wrong, on standard error; what the commands print goes to standard output.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "disk/ops.h"
#include "os65d/os65d.h"
#include "platform/platform.h"

// Runs the tool on its arguments (the program's name left out); returns the exit status.
int run_disk(std::span<const NativeChar* const> arguments, std::FILE* out, std::FILE* err);

// The usage text.
extern const char disk_usage[];

struct DiskCommandLine {
  std::string command;
  std::vector<NativeString> operands;
  bool long_listing = false;  // dir --long
  bool memory = false;        // get --memory
  bool dry_run = false;       // -n, --dry-run
  bool overwrite = false;     // format --overwrite
  PutMode put_mode = PutMode::by_name;
  int load_address = -1;
  NativeString output;  // list -o
  bool has_output = false;
  NativeString keywords;  // --keywords
  bool has_keywords = false;
  int format_size = 0;  // format: 5 or 8
  std::string label;    // format -n
  bool has_label = false;
};

// Reads the command line; false with the usage error in `error`. `done` is set for --help
// and --version, whose text goes to `out`.
bool parse_disk_command_line(std::span<const NativeChar* const> arguments, DiskCommandLine& line,
                             std::string& error, bool& done, std::FILE* out);
