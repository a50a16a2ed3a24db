// The run of vellacor-check: an image booted in the emulated machine, from reset through the
// machine's ROM, and the program it starts run as the command line plans it: the steps, the
// run and its end, the inputs and the expectations of a unit test, several tests from one
// snapshot of the machine. What it finds is a BootReport, which the report part prints.
//
// The boot (check/run/boot.cpp) goes in two steps. First the ROM's disk boot: the machine
// starts at its reset vector and runs until the ROM jumps to track 0's code (the C1P's D
// command jumps through $00FD to the address the boot header names, the 505's, the serial
// system's and the 400's to $2200). A ROM that waits for the boot command gets D however it
// shows its prompt: from reset D is held down for --key-hold (50 ms) and let go for
// --key-release (50 ms), by turns, until the ROM starts the drive (its lines first load the
// head or step it); on the serial-console system D is sent to the console at the start of each
// such period, and on the OSI 400 pressed on the ASCII keyboard then (a strobe of its own
// length). The stand-in ROMs of the C1P and the C2/C4 boot at once and see no D; the 400's, as
// the serial system's, waits for it. A ROM that has not started the drive 10 seconds after
// reset will not: the boot fails with the screen it shows. For an image in Vellacor's layout
// the loader then runs until it lifts the head (port B $80) and jumps to the execution address,
// and memory must hold every program track's bytes at its address.
//
// Then the script (check/run/script.cpp), through the machine's session (session/session.h):
// the steps in command-line order (--type, --type-file, --when, --wait: keys typed as a person
// types them, on the matrix, the ASCII keyboard or at the serial-console system's terminal,
// texts awaited on the screen, time let pass), the run after them (--run, --until, or the end
// of a unit test: --until-pc, --until-write, --exit-code, --call's return) and the expectations
// at its end (--expect and the unit test's memory, registers and cycles, check/run/unit_test.h).
// Once the program stops (or a --when is not met), every step, --until and --run it did not
// reach fails the image, and every --expect is not checked; with --run alone, an early stop is
// a note (a problem with --fail-on-stop), and --stop-on-brk makes a BRK a stop. From the
// program's start --serial-in's bytes go to the serial port, and what the program sends there
// is kept. With tests (--test), each runs from a copy of the machine as the boot left it.
//
// The report is known in parts as the run goes (the boot's outcome, then each line of the
// script): BootOptions::progress is called with each, so that a front end can print it as it
// is known; an interrupt (BootOptions::interrupt) ends the run at the next video frame with
// the report as far as it got.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "check/inspect/inspect.h"
#include "check/symbols.h"
#include "session/session.h"
#include "sim/sim.h"

// A step of the script that runs once the program has started (or, for a disk of another
// layout, once the boot has reached track 0's code), in command-line order.
struct ScriptStep {
  enum class Kind { type, when, wait };
  Kind kind = Kind::type;
  std::string text;         // the characters to type (CR for RETURN), or the text to wait for
  double seconds = 0;       // --wait
  std::string origin = {};  // a typing step's option, as a fault names it: "--type-file: 'a.txt'"
};

// The run as a unit test sees it (check/run/unit_test.h): what goes into the machine before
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
  // The machine: its model (or the one the disk's size boots), RAM, ROMs, clock, serial rate.
  MachineChoice machine;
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

  // Set (by a signal handler) to end the boot and the run at the next video frame, with the
  // report finished as far as it got; null: never.
  const volatile std::sig_atomic_t* interrupt = nullptr;
  // Called once the boot's outcome is known and again after each line of the script's report,
  // so that the front end can write the report as it is known; null: not called.
  void (*progress)(void* context, const BootReport& report) = nullptr;
  void* progress_context = nullptr;
};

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
  // The write gate was still open when the run ended: the write to this track (the head's) was
  // cut off there, as pulling the plug would cut it; -1: no write was under way.
  int cut_track = -1;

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
  // The run's end (check/run/unit_test.h).
  std::int32_t until_pc = -1;  // --until-pc's address, once the run to it began
  bool until_pc_reached = false;
  std::uint64_t until_pc_cycles = 0;    // from the program's start to the fetch at --until-pc
  std::uint64_t until_pc_arrivals = 0;  // the fetches there that the run came to
  std::int32_t call = -1;               // --call's address, once the call was made
  bool call_returned = false;
  std::uint8_t call_stack = 0;  // the stack pointer as the call left it, its return address pushed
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
// Boots `image` in a new machine of `session`, as far as the program's start: the ROM's boot to
// track 0's code and, for an image in Vellacor's layout, the loader's part to the execution
// address. True when the program has started (the session's machine is then where it starts);
// else the report says why not (or that the interrupt came). The drive turns `medium` where one
// is given (an HFE file's), else the image's raw tracks. A front end that lets a person use the
// machine from there boots it so.
bool boot_to_program(Session& session, std::span<const std::uint8_t> image,
                     const ImageSummary& summary, const BootOptions& options,
                     const DiskMedium* medium, BootReport& report);
// Boots `image` and runs the started program as the options plan it (its steps, its run, its
// tests); the drive turns `medium` where one is given (an HFE file's), else the image's raw
// tracks.
BootReport boot_image(std::span<const std::uint8_t> image, const ImageSummary& summary,
                      const BootOptions& options, const DiskMedium* medium = nullptr);

// --no-boot: no disk; the machine's ROM runs from reset until it starts the drive (given D as
// a boot gives it), and each test then starts the program that its first --load gives, at that
// file's address.
BootReport start_without_boot(const BootOptions& options);

// The part of the options that a test has its own of, and the options with a test's in place.
TestPlan test_plan(const BootOptions& options);
void use_test_plan(BootOptions& options, const TestPlan& plan);

// True when the interrupt flag is set.
bool interrupted(const BootOptions& options);
// "interrupted after N cycles (X s of machine time)", for a run that the interrupt flag ended.
std::string interruption_text(const BootReport& report);
// Adds a line to one part of the report and tells the front end (BootOptions::progress).
void add_line(std::vector<ScriptLine>& lines, ScriptLine line, const BootOptions& options,
              const BootReport& report);
// A register as the options and the report name it: "A", "X", "Y", "S", "P", "PC".
const char* register_name(Register which);
