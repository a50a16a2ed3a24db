// The script that runs once the program has started (check/run/script.h): keys typed on the
// matrix, the ASCII keyboard or at the serial-console system's terminal, texts awaited on the
// screen, time let pass, the run after them and the expectations at its end.
#include "check/run/script.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "check/run/notes.h"
#include "check/run/stop.h"
#include "check/run/unit_test.h"
#include "check/text.h"
#include "sim/cpu.h"
#include "sim/sim.h"

namespace {

std::string machine_time(const Machine& machine, std::uint64_t cycles) {
  return seconds_text(machine_seconds(machine, cycles));
}

// How much of a text to type the report quotes: a line's worth, and the rest by its count.
constexpr std::size_t quoted_keys_limit = 48;

// The keys of a --type or --type-file as the report quotes them: whole where they fit a line,
// else as many as fit and "..." (the count of them is said beside).
std::string quoted_keys(const std::string& keys) {
  const std::string whole = quoted(keys);
  if (whole.size() <= quoted_keys_limit) return whole;
  std::size_t shown = 0;
  while (shown < keys.size() && quoted(keys.substr(0, shown + 1)).size() <= quoted_keys_limit) {
    ++shown;
  }
  return quoted(keys.substr(0, shown)) + "...";
}
bool keys_cut(const std::string& keys) {
  return quoted(keys).size() > quoted_keys_limit;
}
std::string key_count(std::size_t keys) {
  return std::to_string(keys) + (keys == 1 ? " key" : " keys");
}

// A step as its line of the report names it, and as its option does in a failure.
std::string step_line(const ScriptStep& step) {
  switch (step.kind) {
    case ScriptStep::Kind::type: return "type: " + quoted_keys(step.text);
    case ScriptStep::Kind::when: return "when: " + quoted(step.text);
    case ScriptStep::Kind::wait: break;
  }
  return "wait: " + seconds_text(step.seconds);
}
// The line of a step that was not reached: a cut text with its count.
std::string step_line_with_count(const ScriptStep& step) {
  const bool cut = step.kind == ScriptStep::Kind::type && keys_cut(step.text);
  return step_line(step) + (cut ? " (" + key_count(step.text.size()) + ")" : std::string());
}
std::string step_option(const ScriptStep& step) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", step.seconds);
  switch (step.kind) {
    case ScriptStep::Kind::type:
      return "--type " + quoted_keys(step.text) +
             (keys_cut(step.text) ? " (" + key_count(step.text.size()) + ")" : std::string());
    case ScriptStep::Kind::when: return "--when " + quoted(step.text);
    case ScriptStep::Kind::wait: break;
  }
  return std::string("--wait ") + seconds;
}
const char* step_kind(const ScriptStep& step) {
  switch (step.kind) {
    case ScriptStep::Kind::type: return "type";
    case ScriptStep::Kind::when: return "when";
    case ScriptStep::Kind::wait: break;
  }
  return "wait";
}

}  // namespace

// The steps, the run after them, and the expectations. Once the program stops (or a --when is
// not met) the rest of the script is not reached: each step, the --until and the --run say so
// and fail the image, and each --expect is not checked. The interrupt flag ends it all where
// it is, with report.interrupted set.
void run_script(Session& session, const ImageSummary& summary, const BootOptions& options,
                BootReport& report) {
  Machine& machine = *session.machine;
  Cpu& cpu = machine.cpu;
  const std::uint64_t program_start = cpu.cycles;
  // The program's own BRKs, from its start.
  cpu.first_brk = CpuBrk{};
  cpu.stop_on_brk = options.stop_on_brk;
  const std::uint64_t when_limit = seconds_to_cycles(machine, options.when_limit_seconds);
  char limit_text[32];
  std::snprintf(limit_text, sizeof limit_text, "%g s", options.when_limit_seconds);
  const auto fail = [&](const std::string& failure) {
    if (report.script_failure.empty()) report.script_failure = failure;
  };
  std::string not_reached;  // once set: why the rest of the script is not reached
  const auto stopped = [&] {
    report.run_note = stop_reason(machine, summary);
    report.stop = "the program stopped after " + std::to_string(cpu.cycles - program_start) +
                  " cycles: " + report.run_note;
    not_reached = report.stop;
  };
  const auto finish = [&](RunEnd ran) {
    report.cycles = cpu.cycles;
    report.interrupted = ran == RunEnd::interrupted;
    return report.interrupted;
  };

  for (const ScriptStep& step : options.steps) {
    const std::string line = step_line(step);
    if (!not_reached.empty()) {
      add_line(report.script,
               {step_kind(step), step_line_with_count(step) + " not reached: " + not_reached, true},
               options, report);
      continue;
    }
    const std::uint64_t start = cpu.cycles;
    RunEnd ran = RunEnd::done;
    if (step.kind == ScriptStep::Kind::type) {
      std::size_t unread = 0;
      ran = session_type(session, step.text, unread);
      if (ran == RunEnd::done && unread < step.text.size()) {
        const std::string key = "key " + std::to_string(unread + 1) + " of " +
                                std::to_string(step.text.size()) + " (" +
                                quoted(step.text.substr(unread, 1)) + ")";
        // Only the keys before it were typed: the program read them.
        add_line(report.script,
                 {"type",
                  line + " not read: the program did not read the keyboard for " + key +
                      " within " + limit_text + " (" + std::to_string(unread) + " read)",
                  true},
                 options, report);
        fail(step_option(step) + ": the program did not read the keyboard for " + key + " within " +
             limit_text);
        not_reached = "a step before it failed";
      } else if (ran == RunEnd::done) {
        add_line(report.script,
                 {"type", line + " (" + key_count(step.text.size()) + ", " +
                              machine_time(machine, cpu.cycles - start) + ")"},
                 options, report);
      }
    } else if (step.kind == ScriptStep::Kind::when) {
      bool shown = false;
      ran = session_run_until_shown(session, step.text, when_limit, shown);
      if (shown) {
        add_line(report.script,
                 {"when", line + " shown after " + machine_time(machine, cpu.cycles - start)},
                 options, report);
      } else if (ran == RunEnd::done) {
        add_line(report.script, {"when", line + " not shown within " + limit_text, true}, options,
                 report);
        fail(step_option(step) + ": the screen did not show it within " + limit_text);
        not_reached = "a step before it failed";
      }
    } else {
      ran = session_run(session, seconds_to_cycles(machine, step.seconds));
      if (ran == RunEnd::done) {
        add_line(report.script, {"wait", "wait: " + machine_time(machine, cpu.cycles - start)},
                 options, report);
      }
    }
    if (finish(ran)) return;
    if (ran == RunEnd::stopped) {
      stopped();
      add_line(report.script,
               {step_kind(step), step_line_with_count(step) + " not reached: " + not_reached, true},
               options, report);
      fail(step_option(step) + ": " + report.stop);
    }
  }

  // The run: --until, --run, or both.
  const bool run_reached = not_reached.empty();
  const std::uint64_t run_start = cpu.cycles;
  bool until_shown = false;
  RunEnd ran = RunEnd::done;
  if (options.has_until) {
    const std::string line = "until: " + quoted(options.until);
    if (!run_reached) {
      add_line(report.script, {"until", line + " not reached: " + not_reached, true}, options,
               report);
    } else {
      // Without --run, --until waits as long as a --when would.
      ran = session_run_until_shown(session, options.until,
                                    options.run_cycles > 0 ? options.run_cycles : when_limit,
                                    until_shown);
      if (finish(ran)) return;
      if (until_shown) {
        add_line(report.script,
                 {"until", line + " shown after " + machine_time(machine, cpu.cycles - run_start)},
                 options, report);
      } else if (ran == RunEnd::stopped) {
        stopped();
        add_line(report.script, {"until", line + " not reached: " + not_reached, true}, options,
                 report);
        fail("--until " + quoted(options.until) + ": " + report.stop);
      } else {
        // A text never shown is no failure by itself: the run simply lasted its time.
        add_line(report.script,
                 {"until", line + " not shown" +
                               (options.run_cycles > 0 ? std::string()
                                                       : " within " + std::string(limit_text))},
                 options, report);
      }
    }
  } else if (ends_as_unit_test(options)) {
    // --until-pc, --until-write, --exit-code or --call: "until-pc: $020D (done)".
    const std::string line = unit_test_end(options);
    const std::string kind = line.substr(0, line.find(':'));
    if (!run_reached) {
      add_line(report.script, {kind, line + " not reached: " + not_reached, true}, options, report);
    } else {
      // Without --run, the run to the end waits as long as --until would.
      ran = run_to_end(session, options, report,
                       options.run_cycles > 0 ? options.run_cycles : when_limit);
      if (finish(ran)) return;
      if (ran == RunEnd::stopped && kind == "call" && report.call >= 0) {
        // The call was made, and the routine never came back: where the stack stands beside
        // the return address that the call pushed tells whether a return took another one.
        stopped();
        char stack[96];
        std::snprintf(stack, sizeof stack,
                      " (S is $%02X; the call pushed its return address at $%04X-$%04X)", cpu.s,
                      0x0101u + report.call_stack, 0x0102u + report.call_stack);
        add_line(report.script,
                 {kind, line + " made, but it did not return: " + not_reached + stack, true},
                 options, report);
        fail("--" + kind + " " + line.substr(kind.size() + 2) + " did not return: " + report.stop +
             stack);
      } else if (ran == RunEnd::stopped) {
        stopped();
        add_line(report.script, {kind, line + " not reached: " + not_reached, true}, options,
                 report);
        fail("--" + kind + " " + line.substr(kind.size() + 2) + ": " + report.stop);
      }
    }
  } else if (options.run_cycles > 0 && run_reached) {
    ran = session_run(session, options.run_cycles);
    if (finish(ran)) return;
    if (ran == RunEnd::stopped) stopped();
  }
  report.run_cycles = cpu.cycles - run_start;
  finish(RunEnd::done);

  // --run's line says how many cycles ran, and why that differs from those asked for.
  if (options.run_cycles > 0) {
    const std::string asked = std::to_string(options.run_cycles);
    const std::string ran_text = std::to_string(report.run_cycles);
    std::string line = "run: ";
    if (!run_reached) {
      line += "not reached" + (report.stop.empty() ? ": " + not_reached : std::string());
    } else if (ran == RunEnd::stopped) {
      line += ran_text + " of " + asked + " cycles";
    } else if (until_shown) {
      line += ran_text + " of " + asked + " cycles, ended by --until";
    } else if (report.end_reached) {
      line += ran_text + " of " + asked + " cycles, ended by --" +
              unit_test_end(options).substr(0, unit_test_end(options).find(':'));
    } else if (report.run_cycles == options.run_cycles) {
      line += asked + " cycles";
    } else {
      // The last instruction began before the count was reached and ends past it.
      line += ran_text + " cycles: " + asked + ", and " +
              std::to_string(report.run_cycles - options.run_cycles) +
              " more to end the last instruction";
    }
    add_line(report.run, {"run", line, !run_reached}, options, report);
    if (!report.stop.empty()) {
      // A program that stops before its cycles are run fails what was asked of it (a step,
      // --until or --expect); with nothing asked but the run, it is a note, unless
      // --fail-on-stop makes every stop a failure.
      const bool asked_more = !options.steps.empty() || options.has_until ||
                              !options.expect.empty() || runs_as_unit_test(options) ||
                              options.fail_on_stop;
      const std::string finding = "--run " + asked + ": " + report.stop;
      add_line(report.run,
               {"run", std::string(asked_more ? "problem: " : "note: ") + finding, asked_more},
               options, report);
      (asked_more ? report.problems : report.notes).push_back(finding);
      if (asked_more) fail(finding);
    }
  }

  // A BRK that the program ran, and where its vector took it: a program that ran into memory
  // that holds only zeros loops through BRK after BRK, and nothing else would say so.
  if (cpu.first_brk.vectored) {
    report.brk = describe_brk(cpu.first_brk);
    report.notes.push_back(report.brk);
    add_line(report.run, {"brk", "note: " + report.brk}, options, report);
  }

  note_serial(machine, options, report);
  note_drives(machine, options, report);

  bool noted_start = false;
  for (const std::string& text : options.expect) {
    const std::string line = "expect: " + quoted(text);
    if (!report.stop.empty()) {
      add_line(report.expect, {"expect", line + " not checked: the program stopped", true}, options,
               report);
      fail("--expect " + quoted(text) + " not checked: " + report.stop);
      continue;
    }
    const bool shown = screen_shows(machine_screen(machine), text);
    add_line(report.expect, {"expect", line + (shown ? " shown" : " not shown"), !shown}, options,
             report);
    if (!shown) fail("the screen does not show " + quoted(text));
    // With nothing to run first, the screen is the one the program started with.
    const bool at_start = options.run_cycles == 0 && !options.has_until && options.steps.empty() &&
                          !ends_as_unit_test(options);
    if (!shown && at_start && !noted_start) {
      noted_start = true;
      const std::string note =
          "--expect looked at the screen as the program started, before it ran: give --run "
          "CYCLES or --until TEXT to let it run first";
      report.notes.push_back(note);
      add_line(report.expect, {"expect", "note: " + note}, options, report);
    }
  }
  check_run_expectations(machine, options, report);
}
