// The run as a unit test sees it (check/run/unit_test.h).
#include "check/run/unit_test.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "check/symbols.h"
#include "check/text.h"
#include "sim/cpu.h"

namespace {

// The text is cut at 255 characters, so this suits short patterns such as "%02X"; longer report
// lines are joined from std::string pieces. The values go through C varargs, so each must be a
// plain type that matches its conversion.
std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// Bytes as an option gives them: "0C0D", or "w:0D0C" for a word.
std::string memory_text(std::span<const std::uint8_t> bytes, bool word) {
  // A word lies in memory low byte first and is written high byte first: the bytes 0C 0D become
  // "w:0D0C". Any other length falls through to the plain form, even with `word` set.
  if (word && bytes.size() == 2) return format("w:%02X%02X", bytes[1], bytes[0]);
  std::string text;
  for (std::uint8_t byte : bytes) text += format("%02X", byte);
  return text;
}

// An address as the report names it: "$020D (result)" where a label is there.
std::string named(const SymbolTable* symbols, std::uint16_t address,
                  const std::string& given = {}) {
  // Without a symbol table the result is the bare hex address, whatever name the option gave.
  std::string name = symbols != nullptr ? address_name(*symbols, address) : std::string();
  // The symbol the option named wins over the label the address goes by.
  std::string plain = given.starts_with('.') ? given.substr(1) : given;
  // The given text counts as a name only if the table holds it, compared without its leading dot.
  // An option given as a number matches no symbol and keeps the label found by address.
  if (!plain.empty() && symbols != nullptr) {
    for (const Symbol& symbol : symbols->symbols) {
      if (symbol.name == plain) name = plain;
    }
  }
  return hex_address(address) + (name.empty() ? "" : " (" + name + ")");
}

// The 8-bit registers are widened to 16 bits, so one comparison serves them and PC. The 0 after
// the switch answers a value that is none of the enumerators.
uint16_t register_of(const Cpu& cpu, Register which) {
  switch (which) {
    case Register::a: return cpu.a;
    case Register::x: return cpu.x;
    case Register::y: return cpu.y;
    case Register::s: return cpu.s;
    case Register::p: return cpu.p;
    case Register::pc: return cpu.pc;
  }
  return 0;
}

// `text` is for the report's line, `failure` for the run's single reason. Each failed expectation
// gets its line, but script_failure keeps the first reason set, so an earlier failure is not
// hidden by those that follow from it.
void add_expectation(const BootOptions& options, BootReport& report, const std::string& kind,
                     const std::string& text, bool failed, const std::string& failure) {
  add_line(report.expect, {kind, kind + ": " + text, failed}, options, report);
  if (failed && report.script_failure.empty()) report.script_failure = "--" + kind + " " + failure;
}

}  // namespace

// The result points to a string literal, so callers may keep it without owning it.
const char* register_name(Register which) {
  switch (which) {
    case Register::a: return "A";
    case Register::x: return "X";
    case Register::y: return "Y";
    case Register::s: return "S";
    case Register::p: return "P";
    case Register::pc: return "PC";
  }
  return "";
}

// Wider than ends_as_unit_test: an expectation alone makes the run a unit test without giving it
// an end of its own.
bool runs_as_unit_test(const BootOptions& options) {
  const RunExpectations& run = options.run;
  return ends_as_unit_test(options) || !run.memory.empty() || !run.registers.empty() ||
         run.has_cycles;
}

// An option's presence is read from its given text, not from its address, so $0000 remains usable
// as a target.
bool ends_as_unit_test(const BootOptions& options) {
  const RunExpectations& run = options.run;
  return !run.until_pc_given.empty() || !run.until_write_given.empty() || run.exit_code ||
         !run.call_given.empty();
}

std::string until_pc_name(const BootOptions& options) {
  return named(options.run.symbols, options.run.until_pc, options.run.until_pc_given);
}

// The order matters where options are combined: with a call, --until-pc is the place the call is
// made and not the end, so the call is tested first. The last case takes --until-pc for granted,
// so ask ends_as_unit_test before calling this.
std::string unit_test_end(const BootOptions& options) {
  const RunExpectations& run = options.run;
  if (!run.call_given.empty()) return "call: " + named(run.symbols, run.call, run.call_given);
  if (!run.until_write_given.empty()) {
    return "until-write: " + named(run.symbols, run.until_write, run.until_write_given);
  }
  // "_exit" is passed as the given name, so it is shown when the table has that symbol, even if
  // another label shares the address.
  if (run.exit_code) return "exit-code: " + named(run.symbols, run.exit_address, "_exit");
  std::string end = "until-pc: " + until_pc_name(options);
  // The count is shown from 2 up, in the option's own form: "until-pc: $020D (done):3".
  if (run.until_pc_count > 1) {
    end += ':';
    end += std::to_string(run.until_pc_count);
  }
  return end;
}

// The first --load wins even when a --set-memory stands before it. With no load the first input's
// address is used, and with no inputs at all, 0.
std::uint16_t no_boot_start(const BootOptions& options) {
  for (const MemoryInput& input : options.run.memory_inputs) {
    if (input.option == "load") return input.address;
  }
  return options.run.memory_inputs.empty() ? 0 : options.run.memory_inputs.front().address;
}

// Two passes over the same list, picked by `loads` and `values`, so a caller can put in the files
// early and the rest later. Within a pass the order given holds, so a later input overwrites an
// earlier one. On failure it returns at once: inputs already copied stay in RAM, and no register
// is set.
bool apply_inputs(Machine& machine, const BootOptions& options, BootReport& report, bool loads,
                  bool values) {
  const RunExpectations& run = options.run;
  for (int pass = 0; pass < 2; ++pass) {
    // The files first, then the bytes, which win where both give an address.
    const bool files = pass == 0;
    if (files ? !loads : !values) continue;
    for (const MemoryInput& input : run.memory_inputs) {
      if ((input.option == "load") != files) continue;
      const std::string address = named(run.symbols, input.address, input.given);
      // The last address is inclusive: 4 bytes at $02FE end at $0301, so the check below looks at
      // page $02 and then page $03.
      const unsigned last = input.address + static_cast<unsigned>(input.bytes.size()) - 1;
      const std::string what = files
                                   ? "'" + input.file + "': " + std::to_string(input.bytes.size()) +
                                         " bytes at " + address + " to " + hex_address(last)
                                   : address + " = " + memory_text(input.bytes, input.word);
      // The whole range is checked before the copy, so an input that meets a page without RAM
      // leaves none of its bytes behind.
      for (unsigned a = input.address; a <= last; ++a) {
        if (machine.pages[a >> 8] != PageKind::ram) {
          const std::string text = input.option + ": " + what + ": " + hex_address(a) +
                                   " is not RAM on this machine (" +
                                   std::to_string(machine.ram_kib) + " KiB)";
          add_line(report.script, {input.option, text, true}, options, report);
          if (report.script_failure.empty()) report.script_failure = "--" + text;
          return false;
        }
      }
      // The bytes go straight into the RAM array rather than through the CPU, so no cycles pass.
      std::copy(input.bytes.begin(), input.bytes.end(), machine.memory.ram.begin() + input.address);
      add_line(report.script, {input.option, input.option + ": " + what}, options, report);
    }
  }
  if (!values) return true;
  Cpu& cpu = machine.cpu;
  // Registers go in the order given, so the last value for a register stands. With --call, a PC
  // set here becomes the address the routine returns to, since run_to_end reads the PC afterwards.
  for (const RegisterExpectation& input : run.set_registers) {
    const std::string name = register_name(input.which);
    switch (input.which) {
      case Register::a: cpu.a = static_cast<std::uint8_t>(input.value); break;
      case Register::x: cpu.x = static_cast<std::uint8_t>(input.value); break;
      case Register::y: cpu.y = static_cast<std::uint8_t>(input.value); break;
      case Register::s: cpu.s = static_cast<std::uint8_t>(input.value); break;
      // P's bit 5 is always set and B is no flag of the register.
      case Register::p: cpu.p = static_cast<std::uint8_t>((input.value & ~flag_b) | flag_u); break;
      case Register::pc: cpu.pc = input.value; break;
    }
    const std::string shown = input.which == Register::pc
                                  ? named(run.symbols, input.value, input.given)
                                  : hex_byte(input.value);
    add_line(report.script, {"set-register", "set-register: " + name + " = " + shown}, options,
             report);
  }
  return true;
}

namespace {

// Runs to cycle `end` with the fetch watch at `fetch` and the write watch at `write` (-1: none)
// (session/session.h); a fetch there ends the run when `take` says so.
template <typename Take>
RunEnd run_watched(Session& session, std::uint64_t end, std::int32_t fetch, std::int32_t write,
                   Take take, Watched& hit) {
  // The lambda captures nothing, so it converts to a plain function pointer; the caller's
  // predicate travels beside it as the context. `take` lives in this frame, so the pointer to it
  // must not be used after the call returns.
  return session_run_watched(
      session, end, fetch, write, [](void* context) { return (*static_cast<Take*>(context))(); },
      &take, hit);
}

// "1st", "2nd", "3rd", "4th", "11th", "21st".
std::string ordinal(std::uint64_t n) {
  // The last two digits are tested first, to catch the teens: 111 has 11 there and gives "111th",
  // while 121 has 21 there and 1 as its unit, giving "121st".
  const std::uint64_t tens = n % 100, units = n % 10;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                       : units == 1               ? "st"
                       : units == 2               ? "nd"
                       : units == 3               ? "rd"
                                                  : "th";
  return std::to_string(n) + suffix;
}

// The line of a run to an end that was not reached in time: "until-pc: $0300 not reached
// within 0.102 s", and as a failure "--until-pc $0300: not reached within 0.102 s" (with no
// target: "--exit-code: the program did not exit within ...").
void not_in_time(const BootOptions& options, BootReport& report, std::uint64_t cycles,
                 const std::string& kind, const std::string& target, const std::string& what) {
  // The limit in its own unit: --run's cycles, or --time-limit's seconds.
  const std::string why =
      what + (options.run_cycles > 0 ? " within " + std::to_string(cycles) + " cycles"
                                     : format(" within %g s", options.when_limit_seconds));
  const std::string at = target.empty() ? "" : " " + target;
  add_line(report.script, {kind, kind + ":" + at + " " + why, true}, options, report);
  if (report.script_failure.empty()) report.script_failure = "--" + kind + at + ": " + why;
}

}  // namespace

// Works in at most two stages: a run to --until-pc if given, then one to the call's return, the
// exit or the write. Without a call the first stage is the whole run. The returned RunEnd does not
// tell whether the end was reached; report.end_reached does, and check_run_expectations relies on
// it. One of the ends must have been given, or the last stage runs with no watch.
RunEnd run_to_end(Session& session, const BootOptions& options, BootReport& report,
                  std::uint64_t cycles) {
  Machine& machine = *session.machine;
  const RunExpectations& run = options.run;
  Cpu& cpu = machine.cpu;
  // One limit for both stages: of 100,000 cycles, an arrival at --until-pc after 30,000 leaves
  // 70,000 for the call.
  const std::uint64_t end = cpu.cycles + cycles;
  const bool call = !run.call_given.empty();
  // A signed 32-bit value holds every 16-bit address and still has -1 free for "no watch".
  const std::int32_t write = run.until_write_given.empty() ? -1 : run.until_write;
  std::uint64_t start = report.boot_cycles;  // where the cycles are counted from
  Watched hit = Watched::nothing;
  RunEnd ended = RunEnd::done;
  // Shared by the three stages that can end at a write. `start` is captured by reference, so the
  // count runs from the program's start, or from the call once that has been made.
  const auto write_reached = [&] {
    report.until_write_reached = true;
    report.writer = cpu.stop_address;
    report.written = cpu.write_watch_value;
    report.end_reached = true;
    report.end_cycles_counted = cpu.cycles - start;
    add_line(report.script,
             {"until-write",
              "until-write: " + named(run.symbols, run.until_write, run.until_write_given) +
                  " written after " + std::to_string(cpu.cycles - start) +
                  " cycles: " + hex_byte(report.written) + " by the instruction at " +
                  named(run.symbols, report.writer)},
             options, report);
  };
  // Recorded before the run, so the report has the target even if no write comes.
  if (write >= 0) report.until_write = write;
  if (!run.until_pc_given.empty()) {
    // To the Nth fetch at --until-pc: the run's end, or where the call is made.
    report.until_pc = run.until_pc;
    // The write watch stays off while a call is still to come; otherwise a write by the code
    // before it would end the run with the routine never called. The predicate counts arrivals:
    // for ADDR:3 it refuses the first two and takes the third.
    ended = run_watched(
        session, end, run.until_pc, call ? -1 : write,
        [&] { return ++report.until_pc_arrivals >= run.until_pc_count; }, hit);
    const std::string address = until_pc_name(options);
    if (hit == Watched::fetch) {
      report.until_pc_reached = true;
      report.until_pc_cycles = cpu.cycles - report.boot_cycles;
      // When a call follows, this arrival is a waypoint: end_reached stays unset, so
      // --expect-cycles will measure the routine and not the way to it.
      if (!call) {
        report.end_reached = true;
        report.end_cycles_counted = report.until_pc_cycles;
      }
      add_line(
          report.script,
          {"until-pc", "until-pc: " + address + " reached" +
                           (run.until_pc_count > 1 ? " the " + ordinal(run.until_pc_count) + " time"
                                                   : std::string()) +
                           " after " + std::to_string(report.until_pc_cycles) + " cycles"},
          options, report);
    } else if (hit == Watched::write) {
      write_reached();
    } else if (ended == RunEnd::done) {
      not_in_time(options, report, cycles, "until-pc", address,
                  run.until_pc_count > 1
                      ? "reached " + std::to_string(report.until_pc_arrivals) + " of " +
                            std::to_string(run.until_pc_count) + " times"
                      : "not reached");
    }
    // Only an arrival with a call to make goes on. A write, a timeout or a stop ends the run here,
    // and the call's inputs are then not applied.
    if (!call || hit != Watched::fetch) return ended;
  }
  if (call) {
    // The inputs, then a JSR made by the machine: the return address pushed as a JSR at the PC
    // pushes it, and its 6 cycles counted. The routine has returned when the PC comes back
    // there with the stack as it was.
    if (!apply_inputs(machine, options, report, false, true)) return RunEnd::done;
    // Taken after the inputs, which may have changed PC and S, and before the 6 cycles are added,
    // so that the JSR is part of the count.
    start = cpu.cycles;
    const std::uint16_t back = cpu.pc;
    const std::uint8_t stack = cpu.s;
    // RTS adds 1 to the address it pulls, so the one pushed is 1 less. With PC=$0204 and S=FD, $02
    // goes to $01FD and $03 to $01FC, leaving S=FB; RTS then returns to $0204 with S=FD.
    const auto pushed = static_cast<std::uint16_t>(back - 1);
    machine.memory.ram[0x0100 + cpu.s] = static_cast<std::uint8_t>(pushed >> 8);
    // The cast keeps S to 8 bits, so a push at S=00 wraps to FF and the stack stays in page $01,
    // as on the 6502.
    cpu.s = static_cast<std::uint8_t>(cpu.s - 1);
    machine.memory.ram[0x0100 + cpu.s] = static_cast<std::uint8_t>(pushed);
    cpu.s = static_cast<std::uint8_t>(cpu.s - 1);
    cpu.pc = run.call;
    cpu.cycles += 6;
    report.call = run.call;
    report.call_stack = cpu.s;
    // If the first stage used nearly all the time, the JSR's 6 cycles can pass `end`; the max
    // keeps the limit from lying in the past. Comparing S tells the return from other visits to
    // that address, such as the routine itself running code there with its return address still on
    // the stack.
    ended = run_watched(
        session, std::max(end, cpu.cycles), back, write, [&] { return cpu.s == stack; }, hit);
    const std::string routine = named(run.symbols, run.call, run.call_given);
    if (hit == Watched::fetch) {
      report.call_returned = true;
      report.end_reached = true;
      report.end_cycles_counted = cpu.cycles - start;
      add_line(report.script,
               {"call", "call: " + routine + " returned after " +
                            std::to_string(report.end_cycles_counted) + " cycles"},
               options, report);
    } else if (hit == Watched::write) {
      write_reached();
    } else if (ended == RunEnd::done) {
      not_in_time(options, report, cycles, "call", routine, "did not return");
    }
    return ended;
  }
  if (run.exit_code) {
    report.exit_code = true;
    // The predicate takes the first fetch at the exit address, and no write watch is set. `start`
    // is still the program's start here, because the call's branch has returned.
    ended = run_watched(
        session, end, run.exit_address, -1, [] { return true; }, hit);
    if (hit == Watched::fetch) {
      report.exited = true;
      // cc65 returns an int with its low byte in A and its high byte in X: A=00 X=01 is 256.
      report.exit_value = static_cast<std::uint16_t>(cpu.a | cpu.x << 8);
      report.end_reached = true;
      report.end_cycles_counted = cpu.cycles - start;
      const int value = static_cast<std::int16_t>(report.exit_value);
      // The status is added when it differs from the signed value: A=03 X=00 gives "3", while A=FF
      // X=FF gives "-1 (status 255)".
      const std::string status =
          value == cpu.a ? std::to_string(value)
                         : std::to_string(value) + " (status " + std::to_string(cpu.a) + ")";
      const std::string text = "exit-code: the program exited with " + status;
      // main's int is what the test says, all of it: 256 is a failure, though its low byte, the
      // status a shell would see, is 0.
      const bool failed = report.exit_value != 0;
      add_line(report.script,
               {"exit-code",
                text + " after " + std::to_string(report.end_cycles_counted) + " cycles", failed},
               options, report);
      if (failed && report.script_failure.empty()) report.script_failure = "--" + text;
    } else if (ended == RunEnd::done) {
      not_in_time(options, report, cycles, "exit-code", "", "the program did not exit");
    }
    return ended;
  }
  // With no fetch watch the predicate has nothing to decide; the write alone can end this run as
  // wanted.
  ended = run_watched(
      session, end, -1, write, [] { return true; }, hit);
  if (hit == Watched::write) {
    write_reached();
  } else if (ended == RunEnd::done) {
    not_in_time(options, report, cycles, "until-write",
                named(run.symbols, run.until_write, run.until_write_given), "not written");
  }
  return ended;
}

// Run this after run_to_end, as it uses the cycle count and end_reached left in the report. Every
// expectation adds one line, pass or fail, and a failure does not stop the rest from being
// checked.
void check_run_expectations(Machine& machine, const BootOptions& options, BootReport& report) {
  const RunExpectations& run = options.run;
  // A stop reason turns each memory and register expectation into a failure, even where the values
  // happen to match, so a crashed program cannot pass by chance.
  const bool running = report.stop.empty();
  const std::string& stopped = report.stop;
  for (const MemoryExpectation& expectation : run.memory) {
    const std::string address = named(run.symbols, expectation.address, expectation.given);
    std::vector<std::uint8_t> found;
    for (std::size_t i = 0; i < expectation.bytes.size(); ++i) {
      // The cast wraps the address, so a word expected at $FFFF has its second byte read from
      // $0000.
      found.push_back(machine_peek(machine, static_cast<std::uint16_t>(expectation.address + i)));
    }
    const bool word = expectation.word;
    std::string wanted = memory_text(expectation.bytes, word);
    if (!expectation.mask.empty()) {
      // The mask is written as the value is, without a second "w:".
      std::string mask = memory_text(expectation.mask, word);
      // Drops the mask's own "w:", so a word reads "w:0D0C/00FF".
      if (word) mask.erase(0, 2);
      wanted += "/";
      wanted += mask;
    }
    // Under a mask only its bits are compared.
    bool same = true;
    for (std::size_t i = 0; i < found.size(); ++i) {
      // A mask, when there is one, must be as long as the expected bytes, since both are indexed
      // together. The XOR leaves the bits that differ and the mask picks those that count: $8F
      // against $80 under $F0 leaves $0F & $F0 = 0, a match.
      const std::uint8_t mask = expectation.mask.empty() ? 0xFF : expectation.mask[i];
      same = same && ((found[i] ^ expectation.bytes[i]) & mask) == 0;
    }
    if (!running) {
      add_expectation(options, report, "expect-memory",
                      address + " = " + wanted + " not checked: the program stopped", true,
                      address + ": " + stopped);
    } else if (same) {
      add_expectation(options, report, "expect-memory", address + " = " + wanted, false, {});
    } else {
      const std::string text = address + " holds " + memory_text(found, word) + ", not " + wanted;
      add_expectation(options, report, "expect-memory", text, true, text);
    }
  }
  const Cpu& cpu = machine.cpu;
  for (const RegisterExpectation& expectation : run.registers) {
    const bool pc = expectation.which == Register::pc;
    const std::string name = register_name(expectation.which);
    const auto shown = [&](std::uint16_t value) {
      // The option's symbol goes with the expected address alone; a PC found elsewhere is named by
      // the label at its own address, if any.
      return pc ? named(run.symbols, value, value == expectation.value ? expectation.given : "")
                : hex_byte(value);
    };
    std::uint16_t value = register_of(cpu, expectation.which);
    std::uint16_t wanted = expectation.value;
    // P's bits 4 and 5 are not in the register: only PHP and BRK push them as 1.
    if (expectation.which == Register::p) {
      // Both sides lose the two bits, so $34 expected matches $24 found: each becomes $04.
      value &= 0xCF;
      wanted &= 0xCF;
    }
    if (!running) {
      add_expectation(options, report, "expect-register",
                      name + " = " + shown(expectation.value) + " not checked: the program stopped",
                      true, name + ": " + stopped);
    } else if (value == wanted) {
      // Shows the register as found, which for P may differ from the value asked for in bits 4 and
      // 5.
      add_expectation(options, report, "expect-register",
                      name + " = " + shown(register_of(cpu, expectation.which)), false, {});
    } else {
      const std::string text = name + " is " + shown(register_of(cpu, expectation.which)) +
                               ", not " + shown(expectation.value);
      add_expectation(options, report, "expect-register", text, true, text);
    }
  }
  if (run.has_cycles) {
    const std::string range =
        run.cycles_min == run.cycles_max
            ? std::to_string(run.cycles_min)
            : std::to_string(run.cycles_min) + "-" + std::to_string(run.cycles_max);
    // Without an end there is no count to judge, so the expectation fails and names the end that
    // was missed. The order of the cases follows unit_test_end: with a call, it is the call that
    // is named.
    if (!report.end_reached) {
      const std::string end = !run.call_given.empty()          ? "--call did not return"
                              : !run.until_write_given.empty() ? "--until-write not reached"
                              : run.exit_code                  ? "--exit-code: no exit"
                                                               : "--until-pc not reached";
      add_expectation(
          options, report, "expect-cycles", range + " not checked: " + end, true,
          range + ": " +
              (end == "--until-pc not reached" ? std::string("--until-pc was not reached") : end));
    } else {
      const std::uint64_t cycles = report.end_cycles_counted;
      // Both limits are inclusive: 100-200 accepts 100 and 200. An exact count is a range whose
      // two limits are equal.
      const bool within = cycles >= run.cycles_min && cycles <= run.cycles_max;
      const std::string text =
          std::to_string(cycles) + " cycles, " + (within ? "within " : "not within ") + range;
      add_expectation(options, report, "expect-cycles", text, !within, text);
    }
  }
}
