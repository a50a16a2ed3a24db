// vellacor-run's command line: the options read into one record. vellacor-run boots an OSI
// disk image in an emulated machine and runs it live in the terminal, for a person at its
// keyboard.
//
//   vellacor-run [--machine c1p|c2c4|serial|400] [--ram KIB] [--rom FILE] [--basic FILE]
//                [--clock HZ] [--baud N] [--drive-b IMAGE] [--drive-c IMAGE] [--drive-d IMAGE]
//                [--serial-in FILE] [--serial-out FILE] [--save-disk FILE]
//                [--save-disk-b FILE] [--save-disk-c FILE] [--save-disk-d FILE]
//                [--type KEYS] [--type-file FILE] [--speed N|max] [--whole-screen] [--ascii]
//                IMAGE [IMAGE-B [IMAGE-C [IMAGE-D]]]
//
// The machine's options are vellacor-check's, read by the same code (check/cli/
// machine_options.h); the images after the first go into drives B, C and D, as --drive-b,
// --drive-c and --drive-d put them. Every option with a value takes it as the next argument or
// joined by '='; "--" ends the options.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "check/cli/machine_options.h"
#include "check/run/run.h"
#include "platform/platform.h"
#include "term/display.h"

struct TermOptions {
  BootOptions boot;    // the machine, the other drives' disks, --serial-in, --type's steps
  MachineFiles files;  // the disks' files, where they are saved, --serial-out
  NativeString image;  // drive A's
  double speed = 1;    // --speed: times the machine's clock; 0: max
  ScreenView view;     // --whole-screen, --ascii
  std::vector<FileArgument> file_arguments;  // every file named, in order: the same-file check
};

// Reads the arguments (without the program's name) into `options`. Returns -1 to go on, or the
// status that ends the run: 0 after --help or --version, 2 after a usage error or a file that
// cannot be read, reported on `err` in one line.
int parse_term_command_line(std::span<const NativeChar* const> arguments, TermOptions& options,
                            std::FILE* out, std::FILE* err);
