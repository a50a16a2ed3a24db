// The run as a unit test sees it: what goes into the machine first (--load, --set-memory,
// --set-register), the routine it calls (--call: a JSR made by the machine, the run ending at
// the return), its end at an instruction (--until-pc, the Nth arrival with ADDR:N), at a write
// (--until-write) or at a C program's exit (--exit-code, cc65's _exit), and what memory, the
// registers and the cycle count must be there (--expect-memory, --expect-register,
// --expect-cycles).
//
// The inputs go in where the code under test begins: the files once the program has started;
// the bytes and the registers then too, or, with --call, just before the call, which is made
// at the program's start or, given --until-pc too, where the program first reaches that.
#pragma once

#include <cstdint>
#include <string>

#include "check/run/run.h"
#include "session/session.h"
#include "sim/sim.h"

// True when the run is checked as a unit test: --until-pc or an --expect-memory,
// --expect-register or --expect-cycles.
bool runs_as_unit_test(const BootOptions& options);
// True when the run ends as a unit test's does (--until-pc, --until-write, --exit-code or
// --call), and the line that names that end ("call: $0210 (multiply)").
bool ends_as_unit_test(const BootOptions& options);
std::string unit_test_end(const BootOptions& options);
// --until-pc's address as the report names it: "$020D (done)".
std::string until_pc_name(const BootOptions& options);
// --no-boot: where the program starts, the address of the run's first --load.
std::uint16_t no_boot_start(const BootOptions& options);
// The inputs of the run: the --load files when `loads`, and the --set-memory bytes and
// --set-register values when `values`, in the order given, each with a line in the report.
// False, with a line that fails the run, when bytes would go where the machine has no RAM.
bool apply_inputs(Machine& machine, const BootOptions& options, BootReport& report, bool loads,
                  bool values);
// The run to that end after the steps, at most `cycles`: with --call, first to --until-pc if
// given, then the inputs and the call, to its return. The report gets its lines when the end
// is reached or the time is up; a stop or an interrupt is left to the caller.
RunEnd run_to_end(Session& session, const BootOptions& options, BootReport& report,
                  std::uint64_t cycles);
// The report's lines for --expect-memory, --expect-register and --expect-cycles; a program
// that stopped (report.stop) leaves them not checked.
void check_run_expectations(Machine& machine, const BootOptions& options, BootReport& report);
