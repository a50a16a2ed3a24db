// The script that runs once the program has started: the steps in command-line order (keys
// typed on the matrix, or at the serial-console system's terminal, texts awaited on the
// screen, time let pass), the run after them and the expectations at its end.
#include <cstdio>

#include "check/check.h"

namespace {

std::string seconds_text(const Machine& machine, std::uint64_t cycles) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", machine_seconds(machine, cycles));
  return text;
}

// Runs `cycles` more, a video frame at a time, ending early when `done` says so after a
// frame; false when the core stopped.
template <typename Done>
bool run_frames(Machine& machine, std::uint64_t cycles, Done done) {
  Cpu& cpu = machine.cpu;
  const std::uint64_t frame = machine.clock_hz / 60;
  const std::uint64_t end = cpu.cycles + cycles;
  while (cpu.cycles < end) {
    if (machine_run(machine, std::min(end, cpu.cycles + frame)) != CpuStop::none) {
      return false;
    }
    if (done()) break;
  }
  return true;
}

// Types each character: its key and modifiers held, then all let go, before the next. At the
// serial-console system's terminal each character goes to the console as its key goes down.
bool type_keys(Machine& machine, const std::string& keys, const BootOptions& options) {
  const auto never = [] { return false; };
  for (char c : keys) {
    if (machine.model->kind == MachineKind::serial) {
      machine_serial_send(machine, static_cast<std::uint8_t>(c));
      if (!run_frames(
              machine,
              seconds_to_cycles(machine, (options.key_hold_ms + options.key_release_ms) / 1000),
              never)) {
        return false;
      }
      continue;
    }
    Keystroke stroke;
    keystroke_for(c, stroke);
    keyboard_press(machine.keyboard, stroke);
    const bool held =
        run_frames(machine, seconds_to_cycles(machine, options.key_hold_ms / 1000), never);
    keyboard_release_all(machine.keyboard);
    if (!held ||
        !run_frames(machine, seconds_to_cycles(machine, options.key_release_ms / 1000), never)) {
      return false;
    }
  }
  return true;
}

// Runs until the screen shows `text`, at most `cycles`; false when the core stopped.
bool run_until_shown(Machine& machine, const std::string& text, std::uint64_t cycles, bool& shown) {
  shown = screen_shows(machine_screen(machine), text);
  if (shown) return true;
  return run_frames(machine, cycles, [&] {
    shown = screen_shows(machine_screen(machine), text);
    return shown;
  });
}

}  // namespace

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The steps, the run after them, and the expectations.
void run_script(Machine& machine, const ImageSummary& summary, const BootOptions& options,
                BootReport& report) {
  Cpu& cpu = machine.cpu;
  const std::uint64_t when_limit = seconds_to_cycles(machine, options.when_limit_seconds);
  char limit_text[32];
  std::snprintf(limit_text, sizeof limit_text, "%g s", options.when_limit_seconds);
  bool running = true;
  for (const ScriptStep& step : options.steps) {
    const std::uint64_t start = cpu.cycles;
    if (step.kind == ScriptStep::Kind::type) {
      running = type_keys(machine, step.text, options);
      report.script.push_back({"type", "type: " + quoted(step.text) + " (" +
                                           std::to_string(step.text.size()) +
                                           (step.text.size() == 1 ? " key, " : " keys, ") +
                                           seconds_text(machine, cpu.cycles - start) + ")"});
    } else if (step.kind == ScriptStep::Kind::when) {
      bool shown = false;
      running = run_until_shown(machine, step.text, when_limit, shown);
      if (shown) {
        report.script.push_back({"when", "when: " + quoted(step.text) + " shown after " +
                                             seconds_text(machine, cpu.cycles - start)});
      } else if (running) {
        report.script.push_back(
            {"when", "when: " + quoted(step.text) + " not shown within " + limit_text, true});
        report.script_failure =
            "--when " + quoted(step.text) + ": the screen did not show it within " + limit_text;
        break;
      }
    } else {
      running = run_frames(machine, seconds_to_cycles(machine, step.seconds), [] { return false; });
      report.script.push_back({"wait", "wait: " + seconds_text(machine, cpu.cycles - start)});
    }
    if (!running) break;
  }

  const std::uint64_t run_start = cpu.cycles;
  if (running && report.script_failure.empty()) {
    if (options.has_until) {
      // Without --run, --until waits as long as a --when would.
      bool shown = false;
      running = run_until_shown(machine, options.until,
                                options.run_cycles > 0 ? options.run_cycles : when_limit, shown);
      report.script.push_back(
          {"until", "until: " + quoted(options.until) +
                        (shown ? " shown after " + seconds_text(machine, cpu.cycles - run_start)
                               : std::string(" not shown"))});
    } else {
      running = run_frames(machine, options.run_cycles, [] { return false; });
    }
  }
  report.run_cycles = cpu.cycles - run_start;
  if (!running) report.run_note = stop_reason(machine, summary);

  for (const std::string& text : options.expect) {
    const bool shown = running && screen_shows(machine_screen(machine), text);
    report.expect.push_back(
        {"expect", "expect: " + quoted(text) + (shown ? " shown" : " not shown"), !shown});
    if (!shown && report.script_failure.empty()) {
      report.script_failure =
          running ? "the screen does not show " + quoted(text)
                  : "the program stopped before the end of the run: " + report.run_note;
    }
  }
}
