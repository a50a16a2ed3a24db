// vellacor-check's command line: the options read into one record, and the checks of the
// files they name against each other. vellacor-check boots disk images in an emulated OSI
// machine to prove that they load their program and start it.
//
//   vellacor-check [--machine c1p|c2c4|serial|400] [--ram KIB] [--rom FILE] [--basic FILE]
//                  [--clock HZ] [--baud N] [--serial-in FILE] [--serial-out FILE]
//                  [--drive-b IMAGE] [--drive-c IMAGE] [--drive-d IMAGE] [STEP]...
//                  [--run CYCLES] [--until TEXT] [--expect TEXT]... [--time-limit SECONDS]
//                  [--screen] [--screen-png FILE] [--screen-png-visible FILE]
//                  [--chargen FILE] IMAGE...
//
// For each image it reports what the image says (disk size, boot header, loader target, the
// header of each track from track 1 to the terminating track, each range the program tracks
// load, the directory entries and the label), then boots it from reset through the machine's
// ROM (the stand-in of sim/rom.h, or the dump given, which the checker gives D until it starts
// the drive, within 10 seconds): the ROM must reach track 0's code, and for an image in
// Vellacor's layout the loader must then arrive at the execution address after its last
// track, with memory holding every program track's bytes at its address. --run goes on
// running the started program for CYCLES cycles (at most 10^18); --screen then prints the
// screen in the machine's format, whatever the result; --screen-png draws all of video RAM and
// --screen-png-visible the part a TV shows (with the character ROM that --chargen gives).
// Before that, the steps (--type, --type-file, --when, --wait) run in command-line order,
// typing on the emulated keyboard (on the serial-console system, at its terminal) and waiting
// for the screen (a --when at most --time-limit, 60 s by default); --until ends the run when
// the screen shows its text, and each --expect text must be on the screen at the end, or the
// image fails. A text is matched within one line, against the bytes the screen holds. Once
// the program stops, every step, --until and --run it did not reach fails the image, and every
// --expect is not checked; with --run alone, an early stop is a note (a problem with
// --fail-on-stop), and --stop-on-brk makes a BRK a stop. From the program's start
// --serial-in's bytes go to the serial port, and what the program sends there is written to
// --serial-out's file. --drive-b, --drive-c and --drive-d put a disk of drive A's size in the
// other drives for each image's run, and the report says what each drive's head wrote.
//
// The report says what it finds in two kinds: a problem stops the boot or spoils what it loads,
// and makes the image fail; a note is an observation that does neither (an execution address
// outside what the program tracks load, for one: a program may start in a ROM). It is written
// as it is known, and an interrupt (the flag that run_check is given) finishes the report of
// the image being run.
//
// As a unit test (check/run/unit_test.h, check/run/program.h) the run takes inputs (memory,
// registers, files), may call a routine, ends at an instruction, a write or a C program's exit,
// and checks memory, registers and cycles there; --test runs several such tests, each from a
// snapshot of the machine as the boot left it; --no-boot runs a loaded program without a disk.
//
// Exit status: 0 when every image boots, 1 when one does not (or has a problem), 2 for a usage
// error, an image that cannot be read, a picture that cannot be written, a damaged HFE file or
// a disk that its drive cannot take (not a disk, or of the other size than drive A's); with
// --exit-code, the C program's status where its exit is all that failed; 128 and the signal's
// number when interrupted. At most 4 MiB and one byte is read of any file.
//
// Files: each input is read whole before any output is written; no output may be the same file
// as an input or another output (but --save-disk the image, and --save-disk-b, -c and -d the
// disk of their drive, which they replace). Outputs are
// written as platform/platform.h says: a file whole or not at all, a device or FIFO opened
// only when its bytes are ready (the trace's as the program runs, every other once, when the
// run has ended), standard output after the report.
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check/cli/machine_options.h"
#include "check/run/run.h"
#include "check/symbols.h"
#include "platform/platform.h"

// The command line, read (check/cli/options.cpp).
struct CheckOptions {
  BootOptions boot;
  bool screen = false;                           // --screen: print the screen at the end
  std::optional<NativeString> png_path;          // --screen-png
  std::optional<NativeString> visible_png_path;  // --screen-png-visible
  std::vector<NativeString> images;
  SymbolTable symbols;                     // --symbols
  std::optional<NativeString> trace_path;  // --trace ("-": standard output)
  bool trace_limit_given = false;          // --trace-limit
  std::string trace_from_given;            // --trace-from
  // --chargen, --serial-out, the disks of drives B, C and D and where the disks are saved
  // after the run (--save-disk, --save-disk-b, --save-disk-c, --save-disk-d).
  MachineFiles machine_files;
  std::optional<NativeString> junit_path;  // --junit
  std::optional<NativeString> json_path;   // --json
  std::vector<FileArgument> files;         // every file named, in order: the same-file check
  std::string interrupted_read;            // a file whose read an interrupt cut short
};
// No output may be the same file as an input or another output (but --save-disk the image):
// false with the usage error that names both.
bool check_same_files(const CheckOptions& check, std::string& error);
// Reads the arguments (without the program's name) into `check`. Returns -1 to go on, or the
// status that ends the run (0 after --help or --version, 2 after a usage error, which it
// reports on `err` in one line). A read of a file that the interrupt flag (check.boot.interrupt)
// cuts short is no error: it is named in check.interrupted_read, and the rest is read without
// the files.
int parse_check_command_line(std::span<const NativeChar* const> arguments, CheckOptions& check,
                             std::FILE* out, std::FILE* err);
