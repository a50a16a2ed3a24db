// vellacor-check: boots disk images in an emulated OSI machine to prove that they load their
// program and start it.
//
//   vellacor-check [--machine c1p|c2c4|serial] [--ram KIB] [--rom FILE] [--basic FILE]
//                  [--clock HZ] [--baud N] [--serial-in FILE] [--serial-out FILE] [STEP]...
//                  [--run CYCLES] [--until TEXT] [--expect TEXT]... [--screen]
//                  [--screen-png FILE] IMAGE...
//
// For each image it reports what the image says (disk size, boot header, loader target, the
// header of each track from track 1 to the terminating track, the range the program covers,
// the directory entries and the label), then boots it from reset through the machine's ROM
// (the stand-in of sim/rom.h, or the dump given, which the checker gives D until it starts the
// drive, within 10 seconds): the ROM must reach track 0's code, and for an
// image in Vellacor's layout the loader must then arrive at the execution address after its
// last track, with memory holding every program track's bytes at its address. --run goes on
// running the started program for CYCLES cycles (at most 10^18); --screen then prints the
// screen in the machine's format. Before that, the steps (--type, --type-file, --when, --wait)
// run in command-line order, typing on the emulated keyboard (on the serial-console system, at
// its terminal) and waiting for the screen; --until ends the run when the screen shows its
// text, and each --expect text must be on the screen at the end, or the image fails. From the
// program's start --serial-in's bytes go to the serial port, and what the program sends there
// is written to --serial-out's file.
//
// The report says what it finds in two kinds: a problem stops the boot or spoils what it loads,
// and makes the image fail; a note is an observation that does neither (an execution address
// outside what the program tracks load, for one: a program may start in a ROM).
//
// Exit status: 0 when every image boots, 1 when one does not (or has a problem), 2 for a usage
// error, an image that cannot be read or a damaged HFE file. At most 4 MiB and one byte is read
// of any file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/image.h"
#include "platform/platform.h"
#include "sim/sim.h"

// ----------------------------------------------------------------------------------------------
// What an image says, read without running it.

struct TrackView {
  int number = 0;
  bool header_ok = false;   // "CW" <track number in BCD> "X"
  bool has_sector = false;  // the loader's search finds $76 $01 on the track
  int sector_offset = 0;    // where the $76 is
  int pages_per_sector = 0;
  int pages_used = 0;
  std::uint16_t address = 0;
  long bytes_loaded = 0;   // pages_used * 256 - 3 on a program track
  bool ends_load = false;  // pages used 0, or 14 and more
  bool fits = true;        // the loaded bytes lie on the track before the index hole
};

struct DirectoryEntryView {
  std::string name;
  int first_track;
  int last_track;
};

struct ImageSummary {
  bool size_ok = false;
  bool from_hfe = false;  // read from an HFE file
  DiskFormat format = DiskFormat::five_inch;
  int tracks = 0;
  int track_length = 0;
  std::uint16_t boot_address = 0;
  int boot_pages = 0;
  bool vellacor_layout = false;        // track 0 holds Vellacor's loader, track 1 a track header
  std::uint16_t exec_address = 0;      // the loader's jump target
  std::vector<TrackView> tracks_read;  // from track 1 to where the loader stops
  int terminating_track = -1;
  int program_tracks = 0;
  long bytes_loaded = 0;
  bool directory_found = false;
  std::vector<DirectoryEntryView> directory;
  std::string label;
  std::vector<std::string> problems;  // each one stops the boot or spoils what it loads
  std::vector<std::string> notes;     // observations that do neither
};

// Reads the image for the machine that its size boots by default; the overload beside
// BootOptions reads it for the machine that the options make (its RAM).
ImageSummary inspect_image(std::span<const std::uint8_t> image);

// HFE files (image/image.h), told apart by their signature. `disk_from_hfe` gives the disk
// that the drive turns and the raw image of the bytes its tracks' frames carry (in order,
// gaps left out, zero after the last), or false with the reason the file is damaged.
bool is_hfe_file(std::span<const std::uint8_t> file);
bool disk_from_hfe(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& raw,
                   DiskMedium& medium, std::string& reason);

// ----------------------------------------------------------------------------------------------
// The boot.

// A step of the script that runs once the program has started (or, for a disk of another
// layout, once the boot has reached track 0's code), in command-line order.
struct ScriptStep {
  enum class Kind { type, when, wait };
  Kind kind = Kind::type;
  std::string text;    // the characters to type (CR for RETURN), or the text to wait for
  double seconds = 0;  // --wait
};

struct BootOptions {
  std::uint64_t run_cycles = 0;    // run the started program this long
  double time_limit_seconds = 60;  // of machine time, from reset to the program's start
  MachineKind machine = MachineKind::c1p;
  bool machine_given = false;  // false: the C1P for a 5.25-inch disk, the C2/C4 for 8-inch
  int ram_kib = 0;  // 0: the machine's own (C1P 32 KiB; C2/C4 and serial 48; 40 with BASIC)
  std::vector<std::uint8_t> rom;        // a dump of the machine's ROM; empty: the stand-in
  std::vector<std::uint8_t> basic;      // the BASIC ROM for $A000-$BFFF; empty: the socket is empty
  std::uint64_t clock_hz = 0;           // the CPU's clock; 0: the machine's
  int baud = 0;                         // the serial port's rate; 0: the machine's
  std::vector<std::uint8_t> serial_in;  // sent to the serial port from the program's start
  // The ROM must start the drive (load the head or step it) within this, from reset; until
  // then D is pressed and let go by turns (sent to the console on the serial system).
  double drive_start_limit_seconds = 10;
  std::vector<ScriptStep> steps;
  double key_hold_ms = 50;  // each key is held this long, then released this long
  double key_release_ms = 50;
  double when_limit_seconds = 60;  // a --when waits at most this long
  bool has_until = false;          // the run after the steps ends when the screen shows it
  std::string until;
  std::vector<std::string> expect;  // texts the screen must show when the run ends
};

// The machine that boots an image of `format` with these options.
MachineConfig boot_machine(const BootOptions& options, DiskFormat format);
ImageSummary inspect_image(std::span<const std::uint8_t> image, const BootOptions& options);

// A line of the report about a step, the run's end (--until) or an expectation.
struct ScriptLine {
  std::string kind;     // the option it reports on, without its dashes: "type", "when", ...
  std::string text;     // the line as the report prints it
  bool failed = false;  // it failed the image
};

struct BootReport {
  std::string machine;  // "C1P", "C2/C4" or "serial-console system"
  bool standin_rom = true;
  bool basic_rom = false;
  std::uint64_t clock_hz = 1'000'000;
  bool clock_given = false;  // --clock set it
  int ram_kib = 48;
  bool reached_track0 = false;  // the boot ROM jumped to track 0's code
  std::uint16_t track0_address = 0;
  std::uint64_t track0_cycles = 0;  // from reset
  bool booted = false;              // the started program runs (Vellacor's layout: as loaded)
  std::string failure;
  bool failure_shows_screen = false;  // the screen shows why (the ROM's prompt, say)
  std::uint64_t boot_cycles = 0;      // from reset to the execution address
  int tracks_read = 0;
  std::uint64_t run_cycles = 0;    // cycles the started program ran
  std::string run_note;            // why the program stopped before its time, if it did
  std::vector<ScriptLine> script;  // a line for each step done, and for --until
  std::vector<ScriptLine> expect;  // a line for each --expect
  std::string script_failure;      // the first step or expectation that failed
  Screen screen;                   // the screen at the end, in the machine's format
  // The serial port, from the program's start: the bytes it sent, and how many of
  // --serial-in's went in whole.
  std::vector<std::uint8_t> serial_out;
  std::size_t serial_in_size = 0;
  std::uint64_t serial_in_delivered = 0;
  bool serial_reported = false;  // the report has a line on the serial port
};
// Boots `image`; the drive turns `medium` where one is given (an HFE file's), else the
// image's raw tracks.
BootReport boot_image(std::span<const std::uint8_t> image, const ImageSummary& summary,
                      const BootOptions& options, const DiskMedium* medium = nullptr);

// Shared by the boot (check/boot.cpp) and the script that runs after it (check/script.cpp).
std::uint64_t seconds_to_cycles(const Machine& machine, double seconds);
// Why the core stopped, in the report's words.
std::string stop_reason(const Machine& machine, const ImageSummary& summary);
// The steps, the run after them and the expectations, on the machine whose program has started.
void run_script(Machine& machine, const ImageSummary& summary, const BootOptions& options,
                BootReport& report);
// A text as the report quotes it: in double quotes, with \r, \\, \" and \xHH escapes.
std::string quoted(const std::string& text);

// "$1F" and "$0200": how the report writes bytes and addresses.
std::string hex_byte(unsigned value);
std::string hex_address(unsigned value);

// The text that vellacor-check prints about one image.
std::string describe_image(const std::string& name, const ImageSummary& summary);
std::string describe_boot(const ImageSummary& summary, const BootReport& report);
std::vector<std::string> screen_lines(const BootReport& report);
// The screen as a picture (check/screen_png.cpp): greyscale pixels, width x height.
std::vector<std::uint8_t> screen_picture(const BootReport& report, int& width, int& height);
// Writes the picture as a PNG file; false with the reason when it cannot, or when the build
// has no PNG library (png_available()).
bool png_available();
bool write_screen_png(const NativeString& path, const BootReport& report, std::string& reason);
// The verdict: the emulated boot started the program with memory as the tracks say, and
// nothing in the image stops or spoils the boot on the machine.
bool boots(const ImageSummary& summary, const BootReport& report);
// The image boots and the script's steps and expectations were all met.
bool passes(const ImageSummary& summary, const BootReport& report);

// ----------------------------------------------------------------------------------------------
// The front end.

// The command line, read (check/options.cpp).
struct CheckOptions {
  BootOptions boot;
  bool screen = false;                          // --screen: print the screen at the end
  std::optional<NativeString> png_path;         // --screen-png
  std::optional<NativeString> serial_out_path;  // --serial-out
  std::vector<NativeString> images;
};
// Reads the arguments (without the program's name) into `check`. Returns -1 to go on, or the
// status that ends the run (0 after --help or --version, 2 after a usage error, which it
// reports on `err` with the usage text).
int parse_check_command_line(std::span<const NativeChar* const> arguments, CheckOptions& check,
                             std::FILE* out, std::FILE* err);

// The whole front end over its arguments (without the program's name); returns the status.
int run_check(std::span<const NativeChar* const> arguments, std::FILE* out, std::FILE* err);
