// The program's run (check/run/program.h).
#include "check/run/program.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "check/run/notes.h"
#include "check/run/script.h"
#include "check/run/trace.h"
#include "check/run/unit_test.h"
#include "check/text.h"
#include "sim/cpu.h"
#include "sim/serial.h"
#include "sim/sim.h"

namespace {

// A test's part of the report, as a failure names it: "test \"12 x 13\": --expect-register ...".
std::string test_failure(const TestReport& test) {
  const BootReport& report = test.report;
  const std::string why = report.interrupted ? interruption_text(report) : report.script_failure;
  return "test " + quoted(test.name) + ": " + why;
}

// The trace reaches its file each frame, so that a run that is killed leaves what it traced.
void flush_trace(void* context) {
  std::fflush(static_cast<std::FILE*>(context));
}

}  // namespace

TestPlan test_plan(const BootOptions& options) {
  return {options.steps, options.run_cycles, options.has_until,
          options.until, options.expect,     options.run};
}

void use_test_plan(BootOptions& options, const TestPlan& plan) {
  options.steps = plan.steps;
  options.run_cycles = plan.run_cycles;
  options.has_until = plan.has_until;
  options.until = plan.until;
  options.expect = plan.expect;
  options.run = plan.run;
}

void run_program(Session& session, const ImageSummary& summary, const BootOptions& options,
                 BootReport& report) {
  Machine& machine = *session.machine;
  Cpu& cpu = machine.cpu;
  // The serial port's far end: what the program sends is kept from here, and --serial-in
  // goes in from here.
  machine_sync_serial(machine, cpu.cycles);
  report.serial_start = {machine.line.received.size(), machine.line.queued.size(),
                         machine.line.delivered};
  for (std::uint8_t byte : options.serial_in) machine_serial_send(machine, byte);
  TraceWriter trace{
      options.trace,     options.trace_limit, report.boot_cycles, options.run.symbols, 0,
      options.trace_from};
  if (options.trace != nullptr) {
    start_trace(machine, trace);
    session.each_frame = flush_trace;
    session.each_frame_context = options.trace;
  }
  // --no-boot: the program starts at its first file's address.
  if (options.no_boot) cpu.pc = no_boot_start(options);
  // A jump to the ROM's reset entry ends the program: a cc65 program whose main returns goes
  // there, and the ROM would clear the screen it left and boot again.
  cpu.watch_address = machine.memory.ram[0xFFFC] | machine.memory.ram[0xFFFD] << 8;
  if (apply_inputs(machine, options, report, true, options.run.call_given.empty())) {
    run_script(session, summary, options, report);
  }
  cpu.watch_address = -1;
  machine.tracer = MachineTracer{};
  session.each_frame = nullptr;
  report.trace_lines = trace.lines;
  finish_run(machine, options, report);
  report.screen = machine_screen(machine);
}

void run_started_program(Session& session, const ImageSummary& summary, const BootOptions& options,
                         BootReport& report) {
  Machine& machine = *session.machine;
  if (options.tests.empty()) {
    run_program(session, summary, options, report);
    return;
  }
  // The boot's own part of the report is done: the tests' parts follow it.
  finish_run(machine, options, report);
  report.screen = machine_screen(machine);
  auto snapshot = std::make_unique<Machine>();
  machine_copy(*snapshot, machine);
  BootOptions test_options = options;
  test_options.tests.clear();
  test_options.progress = nullptr;  // each test is reported whole, once it has run
  BootReport boot = report;
  for (const NamedTest& test : options.tests) {
    if (interrupted(options)) break;
    machine_copy(machine, *snapshot);
    use_test_plan(test_options, test.plan);
    // Each test's trace begins with its name.
    if (options.trace != nullptr)
      std::fprintf(options.trace, "test %s:\n", quoted(test.name).c_str());
    TestReport run{test.name, boot};
    run_program(session, summary, test_options, run.report);
    report.cycles = run.report.cycles;
    const bool failed = !run.report.script_failure.empty() || run.report.interrupted;
    if (failed && report.script_failure.empty()) report.script_failure = test_failure(run);
    report.interrupted = run.report.interrupted;
    report.tests.push_back(std::move(run));
    if (options.progress != nullptr) options.progress(options.progress_context, report);
  }
}
