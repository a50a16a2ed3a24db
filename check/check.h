// vellacor-check: boots disk images in an emulated OSI machine to prove that they load their
// program and start it.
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
// As a unit test (check/expectations.cpp, check/tests.cpp) the run takes inputs (memory,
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
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
  bool vellacor_layout = false;    // track 0 holds Vellacor's loader, track 1 a track header
  std::uint16_t exec_address = 0;  // the loader's jump target
  std::string track0;  // for a disk of another layout: what track 0 holds, as the report says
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

// A run of addresses, first to last inclusive.
struct AddressRange {
  unsigned first;
  unsigned last;
};
// What a program track stores: one range, or two where it wraps past $FFFF onto $0000.
std::vector<AddressRange> track_ranges(const TrackView& view);
// What the program tracks store, in address order, touching and overlapping ranges joined:
// each range one that the loader fills. Empty when they store nothing.
std::vector<AddressRange> loaded_ranges(const ImageSummary& summary);

// HFE files (image/image.h), told apart by their signature. `disk_from_hfe` gives the disk
// that the drive turns (each track whole, at the speed of the longest: check/hfe.cpp) and the
// raw image of the bytes that the ACIA takes from each track after the index pulse (in order,
// gaps left out, zero after the last), with notes on tracks longer or shorter than one
// revolution, or false with the reason the file is damaged.
bool is_hfe_file(std::span<const std::uint8_t> file);
bool disk_from_hfe(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& raw,
                   DiskMedium& medium, std::string& reason);
bool disk_from_hfe(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& raw,
                   DiskMedium& medium, std::vector<std::string>& notes, std::string& reason);
// The drive that turns `medium`: the disk size's, with the medium's revolution (an HFE file's
// disk may turn slower than a real drive's).
DriveGeometry drive_for(DiskFormat format, const DiskMedium* medium);

// ----------------------------------------------------------------------------------------------
// Symbols from ld65's debug file (--dbgfile) or label file (-Ln), for options that take an
// address and for the report (check/symbols.cpp documents both formats).

struct Symbol {
  std::string name;
  std::uint32_t value = 0;
  bool label = false;  // a label (not a constant): it may name an instruction's address
  std::string file;
  int line = 0;
};
struct SymbolTable {
  std::vector<Symbol> symbols;
  std::map<std::uint16_t, std::string> labels;  // the name each labelled address goes by
  std::string files;                            // the files read, quoted, for messages
  std::size_t name_bytes = 0;                   // of the names kept, which are bounded
  int debug_files = 0;                          // of them, ld65's debug files
};
// Adds the symbols of `text`, ld65's debug file or label file as its first line shows, read
// from `file`; false with an error that names the line where it is damaged.
bool read_symbols(std::string_view text, const std::string& file, SymbolTable& table,
                  std::string& error);
// Chooses the name of each labelled address, once every file is read.
void index_labels(SymbolTable& table);
// The label at `address`, or "".
std::string address_name(const SymbolTable& table, std::uint16_t address);
// An address as an option gives it: "$020D" or "0x020D" (1 to 4 hexadecimal digits), a symbol
// (a name the files define, with or without VICE's leading '.'), or bare hexadecimal digits
// that are not a symbol's name; any of them with "+N" or "-N" after it (N decimal, or
// hexadecimal after $ or 0x: "product+1"), within $0000-$FFFF. False with the error.
bool parse_address(const std::string& text, const SymbolTable& table, std::uint16_t& address,
                   std::string& error);

// ----------------------------------------------------------------------------------------------
// The boot.

// A step of the script that runs once the program has started (or, for a disk of another
// layout, once the boot has reached track 0's code), in command-line order.
struct ScriptStep {
  enum class Kind { type, when, wait };
  Kind kind = Kind::type;
  std::string text;         // the characters to type (CR for RETURN), or the text to wait for
  double seconds = 0;       // --wait
  std::string origin = {};  // a typing step's option, as a fault names it: "--type-file: 'a.txt'"
};

// The run as a unit test sees it (check/expectations.cpp): what goes into the machine before
// the code under test runs (--set-memory, --load, --set-register), the routine it calls
// (--call), where the run ends (--until-pc, --until-write, --exit-code, the call's return), and
// what memory, the registers and the cycles to there must be.
struct MemoryExpectation {
  std::string given;  // ADDR as the option gives it
  std::uint16_t address = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> mask;  // as many bytes, the bits compared; empty: all of them
  bool word = false;               // given as a word (w:1234): the report shows it so
};
enum class Register { a, x, y, s, p, pc };
struct RegisterExpectation {
  Register which = Register::a;
  std::string given;  // the value as the option gives it (for PC an address or a symbol)
  std::uint16_t value = 0;
};
// Bytes put into RAM: --set-memory's, or a --load file's.
struct MemoryInput {
  std::string option;  // "set-memory" or "load"
  std::string given;   // ADDR as the option gives it
  std::string file;    // --load's file, as its messages name it
  std::uint16_t address = 0;
  std::vector<std::uint8_t> bytes;
  bool word = false;
};
struct RunExpectations {
  std::string until_pc_given;  // empty: no --until-pc
  std::uint16_t until_pc = 0;
  std::uint64_t until_pc_count = 1;  // --until-pc ADDR:N ends at the Nth fetch there
  std::string until_write_given;     // empty: no --until-write
  std::uint16_t until_write = 0;
  bool exit_code = false;  // --exit-code: the run ends at cc65's _exit, at exit_address
  std::uint16_t exit_address = 0;
  std::string call_given;  // empty: no --call
  std::uint16_t call = 0;
  std::vector<MemoryInput> memory_inputs;          // in the order given
  std::vector<RegisterExpectation> set_registers;  // --set-register, in the order given
  std::vector<MemoryExpectation> memory;
  std::vector<RegisterExpectation> registers;
  bool has_cycles = false;
  std::uint64_t cycles_min = 0, cycles_max = 0;
  const SymbolTable* symbols = nullptr;  // names for the report and the trace
};

// The options that each test has its own of (--test NAME): the steps, the run and its end,
// the inputs and the expectations. Without --test they are the run's.
struct TestPlan {
  std::vector<ScriptStep> steps;
  std::uint64_t run_cycles = 0;
  bool has_until = false;
  std::string until;
  std::vector<std::string> expect;
  RunExpectations run;
};
struct NamedTest {
  std::string name;
  TestPlan plan;
};
inline constexpr std::uint64_t default_trace_limit = 100'000;
struct BootReport;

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
  bool serial_out = false;              // --serial-out: the report says what was sent
  // The ROM must start the drive (load the head or step it) within this, from reset; until
  // then D is pressed and let go by turns (sent to the console on the serial system).
  double drive_start_limit_seconds = 10;
  std::vector<ScriptStep> steps;
  double key_hold_ms = 50;  // each key is held this long, then released this long
  double key_release_ms = 50;
  double when_limit_seconds = 60;  // a --when (and --until without --run) waits at most this long
  bool has_until = false;          // the run after the steps ends when the screen shows it
  std::string until;
  std::vector<std::string> expect;  // texts the screen must show when the run ends
  RunExpectations run;              // --until-pc and what must hold at the run's end
  // --test: each test runs from the machine as the boot left it, with its own plan in place
  // of the one above; none: the plan above is the run's.
  std::vector<NamedTest> tests;
  // --no-boot: no disk is booted; the machine's ROM runs from reset until it starts the drive,
  // and then the program that the test's first --load gives starts at that file's address.
  bool no_boot = false;
  std::FILE* trace = nullptr;  // --trace: a line for each instruction of the program
  std::uint64_t trace_limit = default_trace_limit;
  std::int32_t trace_from = -1;  // --trace-from: the trace begins at the first fetch there
  bool keep_disk = false;        // --save-disk: the report keeps the disks as the run leaves them
  // The disks in drives B, C and D (--drive-b, --drive-c, --drive-d), as their drives turn
  // them, each of drive A's size; a medium of no tracks: the drive is empty.
  std::array<DiskMedium, drive_count - 1> other_disks;
  bool stop_on_brk = false;   // --stop-on-brk: a BRK stops the program as an undocumented opcode
  bool fail_on_stop = false;  // --fail-on-stop: a stop before --run's cycles fails the image
  bool skip_waits = true;     // the machine skips its waiting loops (sim/sim.h); false: for tests

  // Set (by a signal handler) to end the boot and the run at the next video frame, with the
  // report finished as far as it got; null: never.
  const volatile std::sig_atomic_t* interrupt = nullptr;
  // Called once the boot's outcome is known and again after each line of the script's report,
  // so that the front end can write the report as it is known; null: not called.
  void (*progress)(void* context, const BootReport& report) = nullptr;
  void* progress_context = nullptr;
};

// The machine that boots an image of `format` with these options.
MachineConfig boot_machine(const BootOptions& options, DiskFormat format);
ImageSummary inspect_image(std::span<const std::uint8_t> image, const BootOptions& options);
// The raw image of an HFE file's disk (disk_from_hfe): every byte of it is on the disk, which
// the drive turns as `medium` holds it; `hfe_notes` go to the summary's notes first.
ImageSummary inspect_image(std::span<const std::uint8_t> image, const BootOptions& options,
                           const DiskMedium& medium, const std::vector<std::string>& hfe_notes);

// A line of the report about a step, the run's end (--until) or an expectation.
struct ScriptLine {
  std::string kind;     // the option it reports on, without its dashes: "type", "when", ...
  std::string text;     // the line as the report prints it
  bool failed = false;  // it failed the image

  friend bool operator==(const ScriptLine&, const ScriptLine&) = default;
};

// Where the serial line stood when the program started: the bytes it had received, those
// queued for it and those it had delivered.
struct SerialMark {
  std::size_t received = 0;
  std::size_t queued = 0;
  std::uint64_t delivered = 0;

  friend bool operator==(const SerialMark&, const SerialMark&) = default;
};

// What a drive's head wrote in the run: the tracks it wrote on, in order, and the frames that the
// ACIA sent it.
struct DriveWrites {
  bool has_disk = false;
  std::vector<int> tracks;
  std::uint64_t bytes = 0;

  friend bool operator==(const DriveWrites&, const DriveWrites&) = default;
};
// "1 track written: 29 (2057 bytes)", "3 tracks written: 13-14, 20 (6171 bytes)" or "nothing
// written".
std::string writes_text(const DriveWrites& writes);

struct TestReport;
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
  std::uint64_t run_cycles = 0;    // cycles the started program ran after the steps
  std::string run_note;            // why the program stopped before its time, if it did
  std::string stop;                // "the program stopped after N cycles: " and run_note
  std::vector<ScriptLine> script;  // a line for each step and for --until, reached or not
  std::vector<ScriptLine> run;     // --run's line, and the problem or note of an early stop
  std::vector<ScriptLine> expect;  // a line for each --expect
  std::string script_failure;      // the first step or expectation that failed
  bool interrupted = false;        // the interrupt flag ended the boot or the run
  std::uint64_t cycles = 0;        // from reset to the end of everything run
  Screen screen;                   // the screen at the end, in the machine's format
  // The run's end (check/expectations.cpp).
  std::int32_t until_pc = -1;  // --until-pc's address, once the run to it began
  bool until_pc_reached = false;
  std::uint64_t until_pc_cycles = 0;    // from the program's start to the fetch at --until-pc
  std::uint64_t until_pc_arrivals = 0;  // the fetches there that the run came to
  std::int32_t call = -1;               // --call's address, once the call was made
  bool call_returned = false;
  std::int32_t until_write = -1;  // --until-write's address, once the run to it began
  bool until_write_reached = false;
  std::uint16_t writer = 0;  // the instruction that wrote it
  std::uint8_t written = 0;  // and the byte it wrote
  bool exit_code = false;    // --exit-code, once the run to cc65's _exit began
  bool exited = false;
  std::uint16_t exit_value = 0;  // exit()'s int, A low and X high: the status is A
  // The cycles that --expect-cycles checks, from the start of the code under test (the
  // program's start, or the call) to the run's end (--until-pc, --until-write, the exit, the
  // call's return), once that end is reached.
  bool end_reached = false;
  std::uint64_t end_cycles_counted = 0;
  std::uint64_t end_cycles = 0;  // from reset to the end of the run
  Cpu registers;                 // the CPU when the run ended
  std::uint64_t trace_lines = 0;
  std::vector<std::string> history;  // on a failed run: its last instructions, oldest first
  // The run's notes and problems (each also a line of `run`): an early stop, the first BRK.
  std::vector<std::string> notes;
  std::vector<std::string> problems;
  // The first BRK the program ran and where it went ("BRK at $0204, then the IRQ vector's
  // $01C0, where RAM holds only zeros"), or "".
  std::string brk;
  DiskMedium disk;  // with keep_disk: the disk as the run leaves it
  std::array<DiskMedium, drive_count - 1> other_disks;  // and those of drives B, C and D
  std::array<DriveWrites, drive_count> writes;          // what each drive's head wrote
  // The serial port, from the program's start: the bytes it sent, and how many of
  // --serial-in's went in whole.
  std::vector<std::uint8_t> serial_out;
  std::size_t serial_in_size = 0;
  std::uint64_t serial_in_delivered = 0;
  SerialMark serial_start;  // where the serial line stood when the program started
  bool no_boot = false;     // --no-boot: the program was loaded, not booted
  // --test: each test's report, in order, as far as the run got.
  std::vector<TestReport> tests;

  friend bool operator==(const BootReport&, const BootReport&) = default;
};
// A test's run: from the machine as the boot left it, the report of its steps, run and
// expectations (the boot's own fields as the boot gave them).
struct TestReport {
  std::string name;
  BootReport report;

  friend bool operator==(const TestReport&, const TestReport&) = default;
};
// Boots `image`; the drive turns `medium` where one is given (an HFE file's), else the
// image's raw tracks.
BootReport boot_image(std::span<const std::uint8_t> image, const ImageSummary& summary,
                      const BootOptions& options, const DiskMedium* medium = nullptr);

// --no-boot: no disk; the machine's ROM runs from reset until it starts the drive (given D as
// a boot gives it), and each test then starts the program that its first --load gives, at that
// file's address.
BootReport start_without_boot(const BootOptions& options);

// Once the program has started (check/tests.cpp): its run as the options plan it, or, with
// --test, each test's run from a snapshot of the machine as it is now, in report.tests.
void run_started_program(Machine& machine, const ImageSummary& summary, const BootOptions& options,
                         BootReport& report);
// One plan's run from the program's start (check/boot.cpp): the serial port's far end from
// here, the trace, the inputs (unless --call makes them later), the script and its
// expectations, and what the report keeps of the machine at the end.
void run_program(Machine& machine, const ImageSummary& summary, const BootOptions& options,
                 BootReport& report);
// The part of the options that a test has its own of, and the options with a test's in place.
TestPlan test_plan(const BootOptions& options);
void use_test_plan(BootOptions& options, const TestPlan& plan);
// A line of a tests file (--tests): the option ("--set-register") and its value, if it has one.
struct TestsFileLine {
  int number = 0;
  std::string option;
  bool has_value = false;
  std::string value;
};
// The lines of a tests file as check/tests.cpp documents them; false with the error that names
// the line.
bool read_tests_file(std::string_view text, const std::string& file,
                     std::vector<TestsFileLine>& lines, std::string& error);

// Shared by the boot (check/boot.cpp) and the script that runs after it (check/script.cpp).
std::uint64_t seconds_to_cycles(const Machine& machine, double seconds);
// Why the core stopped, in the report's words.
std::string stop_reason(const Machine& machine, const ImageSummary& summary);
// The steps, the run after them and the expectations, on the machine whose program has started.
void run_script(Machine& machine, const ImageSummary& summary, const BootOptions& options,
                BootReport& report);
// How a run of the machine ended: its time was up (or what it waited for came), the core
// stopped, or the interrupt flag was set.
enum class RunEnd { done, stopped, interrupted };
bool interrupted(const BootOptions& options);
// Adds a line to one part of the report and tells the front end (BootOptions::progress).
void add_line(std::vector<ScriptLine>& lines, ScriptLine line, const BootOptions& options,
              const BootReport& report);
// True when the run is checked as a unit test: --until-pc or an --expect-memory,
// --expect-register or --expect-cycles.
bool runs_as_unit_test(const BootOptions& options);
// --until-pc's address as the report names it: "$020D (done)".
std::string until_pc_name(const BootOptions& options);
// At the end of the run: what the program sent to the serial port and how much of --serial-in
// went in, with a line in the run's part of the report when either has bytes or --serial-out
// was given.
void note_serial(Machine& machine, const BootOptions& options, BootReport& report);
// The inputs of the run (check/expectations.cpp): the --load files when `loads`, and the
// --set-memory bytes and --set-register values when `values`, in the order given, each with a
// line in the report. False, with a line that fails the run, when bytes would go where the
// machine has no RAM.
bool apply_inputs(Machine& machine, const BootOptions& options, BootReport& report, bool loads,
                  bool values);
// --no-boot: where the program starts, the address of the run's first --load.
std::uint16_t no_boot_start(const BootOptions& options);
// True when the run ends as a unit test's does (--until-pc, --until-write, --exit-code or
// --call), and the line that names that end ("call: $0210 (multiply)").
bool ends_as_unit_test(const BootOptions& options);
std::string unit_test_end(const BootOptions& options);
// The run to that end after the steps, at most `cycles`: with --call, first to --until-pc if
// given, then the inputs and the call, to its return. The report gets its lines when the end
// is reached or the time is up; a stop or an interrupt is left to the caller.
RunEnd run_to_end(Machine& machine, const BootOptions& options, BootReport& report,
                  std::uint64_t cycles);
// At the end of the run: what each drive's head wrote (report.writes), with a line in the run's
// part of the report for each drive that was written, and for each that was not when more
// than drive A holds a disk. Once: a later call changes nothing.
void note_drives(Machine& machine, const BootOptions& options, BootReport& report);
// The report's lines for --expect-memory, --expect-register and --expect-cycles; a program
// that stopped (report.stop) leaves them not checked.
void check_run_expectations(Machine& machine, const BootOptions& options, BootReport& report);
// What the report keeps of the machine when the run has ended: the registers, the history of
// a failed run, the disk.
void finish_run(Machine& machine, const BootOptions& options, BootReport& report);
// --trace: writes a line for each instruction before it runs, from the program's start at
// `origin` (cycles from reset), at most `limit` lines, as the machine's tracer.
struct TraceWriter {
  std::FILE* file = nullptr;
  std::uint64_t limit = 0;
  std::uint64_t origin = 0;
  const SymbolTable* symbols = nullptr;
  std::uint64_t lines = 0;
  std::int32_t from = -1;  // --trace-from: nothing is written before the first fetch there
};
void start_trace(Machine& machine, TraceWriter& writer);
// A line of the trace: cycles from `origin`, address, bytes, instruction, registers, flags and
// the label at the address.
std::string trace_line(const Machine& machine, std::uint64_t origin, const SymbolTable* symbols);
// The history of a failed run, as the report prints it after the screen ("" if none).
std::string describe_history(const BootReport& report);
// A text as the report quotes it: in double quotes, with \r, \\, \" and \xHH escapes.
std::string quoted(const std::string& text);

// "$1F" and "$0200": how the report writes bytes and addresses.
std::string hex_byte(unsigned value);
std::string hex_address(unsigned value);

// The text that vellacor-check prints about one image.
std::string describe_image(const std::string& name, const ImageSummary& summary);
std::string describe_boot(const ImageSummary& summary, const BootReport& report);
// describe_boot in the parts that are known in turn: the boot's and the load's lines (known
// once the boot is done), then each ScriptLine as the script adds it (script, run, expect, in
// that order), then the result.
std::string describe_boot_start(const ImageSummary& summary, const BootReport& report);
std::string describe_boot_end(const ImageSummary& summary, const BootReport& report);
// --no-boot's first lines: how the ROM's start went.
std::string describe_start_without_boot(const BootReport& report);
// A test's part of the report: its line, and for a test that failed its steps, run and
// expectations, its screen and its last instructions; its screen when `screen` too.
std::string describe_test(const TestReport& test, bool screen);
// The status that a run ends with for an image that does not pass: the C program's own exit
// status where that is all that failed (--exit-code), else 1.
int failing_status(const ImageSummary& summary, const BootReport& report);
std::vector<std::string> screen_lines(const BootReport& report);

// A character ROM as the 600 and 540 boards read it: 8 bytes a code, top row first, bit 7 the
// leftmost dot. character_set() is Vellacor's own (check/charset.cpp): a glyph for each of the
// 256 codes, drawn after what is known of OSI's.
constexpr std::size_t character_rom_bytes = 2048;
std::span<const std::uint8_t, character_rom_bytes> character_set();

// The screen as a picture (check/screen_png.cpp): each cell's glyph, lit dots white on black;
// while the C2/C4's colour is on, each cell in its colour RAM's colour (bits 1-3: yellow, red,
// green, olive, blue, purple, sky blue, none: white), with its bit 0 the colour as the cell's
// background and the glyph's dots black.
struct PictureOptions {
  bool visible = false;  // the part a TV shows, in its 4:3 shape; else all of video RAM
  std::span<const std::uint8_t> chargen;  // a character ROM; empty: character_set()
};
struct Picture {
  int width = 0;
  int height = 0;
  bool rgb = false;  // three bytes a pixel (red, green, blue) while colour is on; else one grey
  std::vector<std::uint8_t> pixels;  // rows top first
};
Picture screen_picture(const Screen& screen, const PictureOptions& options);
// Writes the picture as a PNG file; false with the reason when it cannot, or when the build
// has no PNG library (png_available()).
bool png_available();
bool write_screen_png(const NativeString& path, const Screen& screen, const PictureOptions& options,
                      std::string& reason, const volatile std::sig_atomic_t* interrupt = nullptr);
// The verdict: the emulated boot started the program with memory as the tracks say, and
// nothing in the image stops or spoils the boot on the machine.
bool boots(const ImageSummary& summary, const BootReport& report);
// The image boots and the script's steps and expectations were all met (an interrupted run
// met nothing it did not get to).
bool passes(const ImageSummary& summary, const BootReport& report);
// "interrupted after N cycles (X s of machine time)", for a run that the interrupt flag ended.
std::string interruption_text(const BootReport& report);
// The first BRK of the core's record, as the report names it ("" when there was none).
std::string describe_brk(const CpuBrk& brk);
// Seconds of machine time as the report writes them: "0.435 s", and a time under a millisecond
// with its first three digits ("0.0000712 s").
std::string seconds_text(double seconds);
// The failure that the verdict gives: the first step or expectation that failed, and the BRK
// the program ran into, if it did.
std::string failure_with_brk(const BootReport& report);

// ----------------------------------------------------------------------------------------------
// The front end.

// A file that the command line names, and the option that names it ("IMAGE" for an image).
struct FileArgument {
  std::string option;
  NativeString path;
};

// The command line, read (check/options.cpp).
struct CheckOptions {
  BootOptions boot;
  bool screen = false;                           // --screen: print the screen at the end
  std::optional<NativeString> png_path;          // --screen-png
  std::optional<NativeString> visible_png_path;  // --screen-png-visible
  std::vector<std::uint8_t> chargen;             // --chargen: a character ROM, or empty
  std::optional<NativeString> serial_out_path;   // --serial-out
  std::vector<NativeString> images;
  SymbolTable symbols;                         // --symbols
  std::optional<NativeString> trace_path;      // --trace ("-": standard output)
  bool trace_limit_given = false;              // --trace-limit
  std::string trace_from_given;                // --trace-from
  std::optional<NativeString> save_disk_path;  // --save-disk
  // Drives B, C and D (index 0 for B): the disk each holds (--drive-b, --drive-c, --drive-d)
  // and where it is saved after the run (--save-disk-b, --save-disk-c, --save-disk-d).
  std::array<std::optional<NativeString>, drive_count - 1> drive_paths;
  std::array<std::optional<NativeString>, drive_count - 1> save_drive_paths;
  std::optional<NativeString> junit_path;  // --junit
  std::optional<NativeString> json_path;   // --json
  std::vector<FileArgument> files;         // every file named, in order: the same-file check
  std::string interrupted_read;            // a file whose read an interrupt cut short
};
// No output may be the same file as an input or another output (but --save-disk the image):
// false with the usage error that names both.
bool check_same_files(const CheckOptions& check, std::string& error);
// Reads the options of the run as a unit test sees it (check/expectations.cpp): --symbols,
// --until-pc, --expect-memory, --expect-register, --expect-cycles, --trace, --trace-limit,
// --save-disk, --save-disk-b, -c and -d, --junit, --json. Returns false when `option` is none of
// them; else true, with `error` set for a usage error.
bool apply_runner_option(const std::string& option, const std::string& value,
                         const NativeString& path, CheckOptions& check, std::string& error);
// Once every option is read: the addresses resolved through the symbols, and the options
// checked against each other. False with the usage error.
bool finish_runner_options(CheckOptions& check, std::string& error);

// The files a run writes beside its report (check/ci_report.cpp): the disk as the run left it,
// and the results for CI.
struct ImageResult {
  std::string name;
  std::string error;  // the image could not be read, or is a damaged HFE file
  ImageSummary summary;
  BootReport report;
  std::string text;  // the report as printed
  // The images in drives B, C and D, as named (empty: no disk there).
  std::array<std::string, drive_count - 1> other_drives;
  std::string interrupted_before;    // an interrupt ended the run before its boot: where
  bool skipped = false;              // not checked: an image before it was interrupted
  double host_seconds = 0;           // the time its check took on the host
  std::vector<double> test_seconds;  // with --test, each test's time on the host
};
// A disk as its file gives it: the file's bytes, its raw tracks (the file itself when it is raw)
// and what they say, and for an HFE file the medium that the drive turns.
struct DiskFile {
  std::vector<std::uint8_t> file;
  bool hfe = false;
  std::vector<std::uint8_t> raw;
  DiskMedium medium;                   // an HFE file's; a raw image's is made from its tracks
  std::vector<std::string> hfe_notes;  // an HFE file's tracks longer or shorter than a revolution
  ImageSummary summary;
};
// Reads the disk at `path` (at most 4 MiB and one byte); false with the error: "can't read
// 'NAME': ..." or "'NAME' is a damaged HFE file: ...". Its summary is left to the caller.
// A read that waits on a FIFO gives up when `*interrupt` is set, with the reason "interrupted".
bool read_disk_file(const NativeString& path, DiskFile& disk, std::string& error,
                    const volatile std::sig_atomic_t* interrupt = nullptr);
// The medium that the disk gives its drive.
DiskMedium disk_medium(const DiskFile& disk);
// The report's line about the disk in another drive than A: "  drive B: b.65d, 5.25-inch disk".
std::string describe_other_drive(int drive, const std::string& name, const ImageSummary& summary);
// The disk after the run: as it came where nothing changed it, else from the drive's medium:
// as a raw image, each track the run changed as the bytes of the frames it holds now; as an HFE
// file, the drive's bits of each such track (of every track, from an HFE file), exactly as the
// head left them, and the other tracks as vellacor lays them out. `input` is the file as read,
// `raw` its raw tracks, `original` the medium it gave the drive.
std::vector<std::uint8_t> saved_disk(std::span<const std::uint8_t> input, bool input_hfe,
                                     std::span<const std::uint8_t> raw, const DiskMedium& original,
                                     const DiskMedium& final_disk, const ImageSummary& summary,
                                     bool output_hfe);
// True for a name that ends in ".hfe", in any case.
bool hfe_name(const NativeString& path);
std::string json_report(const std::vector<ImageResult>& results);
std::string junit_report(const std::vector<ImageResult>& results);
// Writes `bytes` to `path` as its kind says (platform/platform.h: a file whole or not at all,
// a stream as it is, the console after the report); false with the reason.
bool write_whole_file(const NativeString& path, std::string_view bytes, std::string& reason,
                      const volatile std::sig_atomic_t* interrupt = nullptr);
// The outputs of a run over the images, as run_check writes them: each error is reported on
// `err`, and false returned for it (status 2).
struct RunOutputs {
  OutputFile trace;                      // --trace, from the image's read to the end of its run
  std::FILE* standard_output = nullptr;  // where the report goes
  // A trace to standard output (`--trace -`) or to the console under a name (/dev/stdout): it
  // goes to a temporary file, copied to this stream after the report, as every output to the
  // console is.
  std::FILE* trace_console = nullptr;
  std::vector<ImageResult> results;  // with --junit or --json
};
// Before the first image: makes sure that each output can be written, so that a wrong path
// fails at once and not after the run. Nothing is opened: a file's old contents stay until the
// run has written it whole, and a FIFO's reader sees no end.
bool check_run_outputs(const CheckOptions& check, std::FILE* err);
// Once the image has been read: opens the trace.
bool open_trace(CheckOptions& check, RunOutputs& outputs, std::FILE* err);
// The report's lines about the outputs of an image's run (the trace's length).
std::string describe_run_outputs(const CheckOptions& check, const BootReport& report);
// After each image: --save-disk from drive A's disk (`disk`), and --save-disk-b, -c and -d from
// the other drives' (`others`, B to D).
bool finish_image_outputs(const CheckOptions& check, RunOutputs& outputs, const DiskFile& disk,
                          std::span<const DiskFile> others, const BootReport& report,
                          std::FILE* err);
// After the image's run: the trace put in place.
bool finish_trace(const CheckOptions& check, RunOutputs& outputs, std::FILE* err);
// After the last: --junit and --json written.
bool finish_run_outputs(const CheckOptions& check, RunOutputs& outputs, std::FILE* err);
// Reads the arguments (without the program's name) into `check`. Returns -1 to go on, or the
// status that ends the run (0 after --help or --version, 2 after a usage error, which it
// reports on `err` in one line). A read of a file that the interrupt flag (check.boot.interrupt)
// cuts short is no error: it is named in check.interrupted_read, and the rest is read without
// the files.
int parse_check_command_line(std::span<const NativeChar* const> arguments, CheckOptions& check,
                             std::FILE* out, std::FILE* err);

// The whole front end over its arguments (without the program's name); returns the status.
// When `interrupt` becomes non-zero (a signal's number, set by the entry's handler) the image
// being run has its report finished ("interrupted after N cycles") and the status is 128 and
// that number; the images after it are not checked.
int run_check(std::span<const NativeChar* const> arguments, std::FILE* out, std::FILE* err,
              const volatile std::sig_atomic_t* interrupt = nullptr);
