// Several tests in one run (--test NAME, --tests FILE): each test's plan (its steps, its run
// and its end, its inputs and its expectations), and the run of each from a snapshot of the
// machine as the boot left it, so that a table of cases costs one boot.
//
// A tests file holds tests as the command line gives them, a line an option:
//
//   # multiply: A times X, the product in A (low) and X (high)
//   call multiply
//
//   test 12 x 13
//   set-register A=0C
//   set-register X=0D
//   expect-register A=9C
//
//   test 255 x 255
//   set-register A=FF
//   set-register X=FF
//   expect-register A=01
//   expect-register X=FE
//
// Each line is an option's name, with or without its two dashes, and its value: the rest of the
// line, without the spaces and tabs around it (a text that begins or ends with a space writes it
// \x20). "test NAME" begins a test. Blank lines, and lines whose first character other than a
// space or a tab is '#', are skipped; a CR before the line feed is dropped. The lines are read as
// if they stood on the command line in place of --tests FILE: options before the first test are
// shared by every test, as the command line's are, and only the options that a test has its own
// of may be given (check/options.cpp lists them).
#include <memory>

#include "check/check.h"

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

bool read_tests_file(std::string_view text, const std::string& file,
                     std::vector<TestsFileLine>& lines, std::string& error) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  int number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    ++number;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::size_t name_end = 0;
    while (name_end < line.size() && !blank(line[name_end])) ++name_end;
    std::string name(line.substr(0, name_end));
    std::string_view value = line.substr(name_end);
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    if (name.starts_with("--")) name.erase(0, 2);
    if (name.empty() || name.starts_with('-')) {
      error = "'" + file + "' line " + std::to_string(number) + ": '" + std::string(line) +
              "' is not an option of a test";
      return false;
    }
    lines.push_back({number, "--" + name, name_end < line.size(), std::string(value)});
  }
  return true;
}

namespace {

// A test's part of the report, as a failure names it: "test \"12 x 13\": --expect-register ...".
std::string test_failure(const TestReport& test) {
  const BootReport& report = test.report;
  const std::string why = report.interrupted ? interruption_text(report) : report.script_failure;
  return "test " + quoted(test.name) + ": " + why;
}

}  // namespace

void run_started_program(Machine& machine, const ImageSummary& summary, const BootOptions& options,
                         BootReport& report) {
  if (options.tests.empty()) {
    run_program(machine, summary, options, report);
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
    run_program(machine, summary, test_options, run.report);
    report.cycles = run.report.cycles;
    const bool failed = !run.report.script_failure.empty() || run.report.interrupted;
    if (failed && report.script_failure.empty()) report.script_failure = test_failure(run);
    report.interrupted = run.report.interrupted;
    report.tests.push_back(std::move(run));
    if (options.progress != nullptr) options.progress(options.progress_context, report);
  }
}
