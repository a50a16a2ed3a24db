// The run as a unit test sees it: its end at an instruction (--until-pc), what memory, the
// registers and the cycle count must be there (--expect-memory, --expect-register,
// --expect-cycles), the trace of every instruction (--trace) and the last instructions of a
// failed run; and the options that ask for them.
#include <cinttypes>
#include <cstdio>

#include "check/check.h"

namespace {

constexpr std::uint64_t max_trace_limit = 1'000'000'000;
constexpr std::size_t max_symbols_file = 4 * 1024 * 1024;

std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes in hexadecimal, two digits each: "0C" or "0C0D0E".
bool hex_bytes(const std::string& text, std::vector<std::uint8_t>& bytes) {
  if (text.empty() || text.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_value(text[i]), low = hex_value(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

// A register's value: 1 or 2 hexadecimal digits, with an optional $ or 0x.
bool register_value(const std::string& text, std::uint16_t& value) {
  std::string digits = text;
  if (digits.starts_with('$')) {
    digits.erase(0, 1);
  } else if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.erase(0, 2);
  }
  if (digits.empty() || digits.size() > 2) return false;
  value = 0;
  for (char c : digits) {
    if (hex_value(c) < 0) return false;
    value = static_cast<std::uint16_t>(value << 4 | hex_value(c));
  }
  return true;
}

bool decimal_number(const std::string& text, std::uint64_t& number) {
  if (text.empty() || text.size() > 19) return false;
  number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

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

// An address as the report names it: "$020D (result)" where a label is there.
std::string named(const SymbolTable* symbols, std::uint16_t address,
                  const std::string& given = {}) {
  std::string name = symbols != nullptr ? address_name(*symbols, address) : std::string();
  // The symbol the option named wins over the label the address goes by.
  std::string plain = given.starts_with('.') ? given.substr(1) : given;
  if (!plain.empty() && symbols != nullptr) {
    for (const Symbol& symbol : symbols->symbols) {
      if (symbol.name == plain) name = plain;
    }
  }
  return hex_address(address) + (name.empty() ? "" : " (" + name + ")");
}

std::string hex_string(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) text += format("%02X", byte);
  return text;
}

// Flags as six letters, upper case where set: N V D I Z C.
std::string flag_letters(std::uint8_t p) {
  const char* letters = "NVDIZC";
  const std::uint8_t bits[] = {flag_n, flag_v, flag_d, flag_i, flag_z, flag_c};
  std::string text;
  for (int i = 0; i < 6; ++i) {
    text += (p & bits[i]) ? letters[i] : static_cast<char>(letters[i] - 'A' + 'a');
  }
  return text;
}

std::string registers_text(const Cpu& cpu) {
  return format("A=%02X X=%02X Y=%02X S=%02X P=%02X ", cpu.a, cpu.x, cpu.y, cpu.s, cpu.p) +
         flag_letters(cpu.p);
}

// Cycles from an origin, negative before it.
std::string relative_cycles(std::uint64_t cycles, std::uint64_t origin) {
  if (cycles >= origin) return format("%10" PRIu64, cycles - origin);
  char number[32];
  std::snprintf(number, sizeof number, "-%" PRIu64, origin - cycles);
  return format("%10s", number);
}

// The instruction at `pc` made of `bytes`: its bytes and its disassembly.
std::string instruction_text(std::uint16_t pc, const std::array<std::uint8_t, 3>& bytes) {
  const int length = instruction_length(opcode_info(bytes[0]).mode);
  std::string shown;
  for (int i = 0; i < length; ++i) shown += format(i == 0 ? "%02X" : " %02X", bytes[i]);
  return format("$%04X  %-8s  %-11s", pc, shown.c_str(), disassemble(pc, bytes).c_str());
}

bool write_trace_line(void* context, const Machine& machine) {
  auto& writer = *static_cast<TraceWriter*>(context);
  if (writer.lines >= writer.limit) return false;
  const std::string line = trace_line(machine, writer.origin, writer.symbols);
  std::fputs(line.c_str(), writer.file);
  std::fputc('\n', writer.file);
  ++writer.lines;
  return true;
}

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

void add_expectation(const BootOptions& options, BootReport& report, const std::string& kind,
                     const std::string& text, bool failed, const std::string& failure) {
  add_line(report.expect, {kind, kind + ": " + text, failed}, options, report);
  if (failed && report.script_failure.empty()) report.script_failure = "--" + kind + " " + failure;
}

}  // namespace

bool apply_runner_option(const std::string& option, const std::string& value,
                         const NativeString& path, CheckOptions& check, std::string& error) {
  RunExpectations& run = check.boot.run;
  if (option == "--symbols") {
    std::vector<std::uint8_t> bytes;
    std::string reason;
    if (!read_file_bounded(path, max_symbols_file + 1, bytes, reason, check.boot.interrupt)) {
      // An interrupt that cut the read short ends the run as an interrupt does, not as an
      // error.
      if (interrupted(check.boot)) {
        if (check.interrupted_read.empty()) check.interrupted_read = value;
      } else {
        error = "--symbols: can't read '" + value + "': " + reason;
      }
    } else if (bytes.size() > max_symbols_file) {
      error = "--symbols: '" + value + "' is larger than 4 MiB";
    } else if (read_symbols(
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                   value, check.symbols, reason)) {
      check.symbols.files += (check.symbols.files.empty() ? "'" : ", '") + value + "'";
    } else {
      error = "--symbols: " + reason;
    }
  } else if (option == "--until-pc") {
    run.until_pc_given = value;
  } else if (option == "--expect-memory") {
    const std::size_t equals = value.find('=');
    MemoryExpectation expectation;
    if (equals == std::string::npos || equals == 0 ||
        !hex_bytes(value.substr(equals + 1), expectation.bytes)) {
      error =
          "--expect-memory needs ADDR=HEX: an address or a symbol, and bytes in "
          "hexadecimal (0C or 0C0D0E)";
    }
    expectation.given = value.substr(0, equals);
    run.memory.push_back(expectation);
  } else if (option == "--expect-register") {
    const std::size_t equals = value.find('=');
    RegisterExpectation expectation;
    std::string name = value.substr(0, equals);
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const Register all[] = {Register::a, Register::x, Register::y,
                            Register::s, Register::p, Register::pc};
    bool known = false;
    for (Register which : all) {
      if (name == register_name(which)) {
        expectation.which = which;
        known = true;
      }
    }
    if (equals == std::string::npos || !known) {
      error = "--expect-register needs R=HEX, R one of A, X, Y, S, P and PC";
      return true;
    }
    expectation.given = value.substr(equals + 1);
    if (expectation.which != Register::pc &&
        !register_value(expectation.given, expectation.value)) {
      error = "--expect-register: " + name + " needs 1 or 2 hexadecimal digits";
    }
    run.registers.push_back(expectation);
  } else if (option == "--expect-cycles") {
    const std::size_t dash = value.find('-');
    const std::string low = value.substr(0, dash);
    const std::string high = dash == std::string::npos ? low : value.substr(dash + 1);
    if (!decimal_number(low, run.cycles_min) || !decimal_number(high, run.cycles_max) ||
        run.cycles_min > run.cycles_max) {
      error = "--expect-cycles needs MIN-MAX (MIN at most MAX) or a number of cycles";
    }
    run.has_cycles = true;
  } else if (option == "--trace") {
    check.trace_path = path;
  } else if (option == "--trace-limit") {
    if (!decimal_number(value, check.boot.trace_limit) || check.boot.trace_limit == 0 ||
        check.boot.trace_limit > max_trace_limit) {
      error = "--trace-limit needs a number of lines from 1 to 1000000000";
    }
    check.trace_limit_given = true;
  } else if (option == "--save-disk") {
    check.save_disk_path = path;
    check.boot.keep_disk = true;
  } else if (option == "--save-disk-b" || option == "--save-disk-c" || option == "--save-disk-d") {
    check.save_drive_paths[static_cast<std::size_t>(option.back() - 'b')] = path;
    check.boot.keep_disk = true;
  } else if (option == "--junit") {
    check.junit_path = path;
  } else if (option == "--json") {
    check.json_path = path;
  } else {
    return false;
  }
  return true;
}

bool finish_runner_options(CheckOptions& check, std::string& error) {
  RunExpectations& run = check.boot.run;
  index_labels(check.symbols);
  run.symbols = &check.symbols;
  std::string reason;
  if (!run.until_pc_given.empty() &&
      !parse_address(run.until_pc_given, check.symbols, run.until_pc, reason)) {
    error = "--until-pc: " + reason;
    return false;
  }
  for (MemoryExpectation& expectation : run.memory) {
    if (!parse_address(expectation.given, check.symbols, expectation.address, reason)) {
      error = "--expect-memory: " + reason;
      return false;
    }
    if (expectation.address + expectation.bytes.size() > 0x10000) {
      error = "--expect-memory: " + hex_address(expectation.address) + " and " +
              std::to_string(expectation.bytes.size()) + " bytes run past $FFFF";
      return false;
    }
  }
  for (RegisterExpectation& expectation : run.registers) {
    if (expectation.which == Register::pc &&
        !parse_address(expectation.given, check.symbols, expectation.value, reason)) {
      error = "--expect-register: PC: " + reason;
      return false;
    }
  }
  if (run.has_cycles && run.until_pc_given.empty()) {
    error = "--expect-cycles needs --until-pc: the cycles are counted to there";
    return false;
  }
  if (!run.until_pc_given.empty() && check.boot.has_until) {
    error = "--until and --until-pc both end the run: give one of them";
    return false;
  }
  if (check.trace_limit_given && !check.trace_path) {
    error = "--trace-limit needs --trace";
    return false;
  }
  for (const auto& [option, path] :
       {std::pair{"--trace", &check.trace_path}, std::pair{"--save-disk", &check.save_disk_path},
        std::pair{"--save-disk-b", &check.save_drive_paths[0]},
        std::pair{"--save-disk-c", &check.save_drive_paths[1]},
        std::pair{"--save-disk-d", &check.save_drive_paths[2]}}) {
    if (*path && check.images.size() > 1) {
      error = std::string(option) + " takes one image";
      return false;
    }
  }
  for (std::size_t d = 0; d < check.save_drive_paths.size(); ++d) {
    const char letter = static_cast<char>('b' + d);
    if (check.save_drive_paths[d] && !check.drive_paths[d]) {
      error = std::string("--save-disk-") + letter + " needs a disk in drive " +
              static_cast<char>('B' + d) + ": --drive-" + letter;
      return false;
    }
  }
  return true;
}

bool runs_as_unit_test(const BootOptions& options) {
  const RunExpectations& run = options.run;
  return !run.until_pc_given.empty() || !run.memory.empty() || !run.registers.empty() ||
         run.has_cycles;
}

std::string until_pc_name(const BootOptions& options) {
  return named(options.run.symbols, options.run.until_pc, options.run.until_pc_given);
}

RunEnd run_until_pc(Machine& machine, const BootOptions& options, BootReport& report,
                    std::uint64_t cycles) {
  Cpu& cpu = machine.cpu;
  const std::uint64_t frame = machine.clock_hz / 60;
  const std::uint64_t end = cpu.cycles + cycles;
  cpu.fetch_watch_address = options.run.until_pc;
  report.until_pc = options.run.until_pc;
  RunEnd ended = RunEnd::done;
  while (cpu.cycles < end) {
    const CpuStop stop = machine_run(machine, std::min(end, cpu.cycles + frame));
    if (stop == CpuStop::fetch_watch) {
      report.until_pc_reached = true;
      report.until_pc_cycles = cpu.cycles - report.boot_cycles;
      break;
    }
    if (stop != CpuStop::none) {
      ended = RunEnd::stopped;
      break;
    }
    if (options.trace != nullptr) std::fflush(options.trace);
    if (interrupted(options)) {
      ended = RunEnd::interrupted;
      break;
    }
  }
  cpu.fetch_watch_address = -1;
  const std::string address = until_pc_name(options);
  if (report.until_pc_reached) {
    add_line(report.script,
             {"until-pc", "until-pc: " + address + " reached after " +
                              std::to_string(report.until_pc_cycles) + " cycles"},
             options, report);
  } else if (ended == RunEnd::done) {
    // The limit in its own unit: --run's cycles, or --time-limit's seconds.
    const std::string why = options.run_cycles > 0
                                ? "not reached within " + std::to_string(cycles) + " cycles"
                                : format("not reached within %g s", options.when_limit_seconds);
    add_line(report.script, {"until-pc", "until-pc: " + address + " " + why, true}, options,
             report);
    if (report.script_failure.empty()) report.script_failure = "--until-pc " + address + ": " + why;
  }
  return ended;
}

void check_run_expectations(Machine& machine, const BootOptions& options, BootReport& report) {
  const RunExpectations& run = options.run;
  const bool running = report.stop.empty();
  const std::string& stopped = report.stop;
  for (const MemoryExpectation& expectation : run.memory) {
    const std::string address = named(run.symbols, expectation.address, expectation.given);
    std::vector<std::uint8_t> found;
    for (std::size_t i = 0; i < expectation.bytes.size(); ++i) {
      found.push_back(machine_peek(machine, static_cast<std::uint16_t>(expectation.address + i)));
    }
    const std::string wanted = hex_string(expectation.bytes);
    if (!running) {
      add_expectation(options, report, "expect-memory",
                      address + " = " + wanted + " not checked: the program stopped", true,
                      address + ": " + stopped);
    } else if (found == expectation.bytes) {
      add_expectation(options, report, "expect-memory", address + " = " + wanted, false, {});
    } else {
      const std::string text = address + " holds " + hex_string(found) + ", not " + wanted;
      add_expectation(options, report, "expect-memory", text, true, text);
    }
  }
  const Cpu& cpu = machine.cpu;
  for (const RegisterExpectation& expectation : run.registers) {
    const bool pc = expectation.which == Register::pc;
    const std::string name = register_name(expectation.which);
    const auto shown = [&](std::uint16_t value) {
      return pc ? named(run.symbols, value, value == expectation.value ? expectation.given : "")
                : hex_byte(value);
    };
    std::uint16_t value = register_of(cpu, expectation.which);
    std::uint16_t wanted = expectation.value;
    // P's bits 4 and 5 are not in the register: only PHP and BRK push them as 1.
    if (expectation.which == Register::p) {
      value &= 0xCF;
      wanted &= 0xCF;
    }
    if (!running) {
      add_expectation(options, report, "expect-register",
                      name + " = " + shown(expectation.value) + " not checked: the program stopped",
                      true, name + ": " + stopped);
    } else if (value == wanted) {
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
    if (!report.until_pc_reached) {
      add_expectation(options, report, "expect-cycles",
                      range + " not checked: --until-pc not reached", true,
                      range + ": --until-pc was not reached");
    } else {
      const std::uint64_t cycles = report.until_pc_cycles;
      const bool within = cycles >= run.cycles_min && cycles <= run.cycles_max;
      const std::string text =
          std::to_string(cycles) + " cycles, " + (within ? "within " : "not within ") + range;
      add_expectation(options, report, "expect-cycles", text, !within, text);
    }
  }
}

void finish_run(Machine& machine, const BootOptions& options, BootReport& report) {
  const Cpu& cpu = machine.cpu;
  report.registers = cpu;
  report.end_cycles = cpu.cycles;
  // A failed run: the last instructions, with cycles from the program's start (or, for a boot
  // that did not get there, from reset).
  const bool ran = report.booted || !report.failure.empty();
  const bool failed = !report.booted || !report.script_failure.empty();
  if (ran && failed) {
    CpuHistoryEntry entries[cpu_history_length];
    const std::size_t count = cpu_history(cpu, entries);
    const std::uint64_t origin = report.booted ? report.boot_cycles : 0;
    for (std::size_t i = 0; i < count; ++i) {
      // The bytes as they ran, not as memory holds them now.
      std::string line = relative_cycles(entries[i].cycles, origin) + " " +
                         instruction_text(entries[i].pc, entries[i].bytes);
      const std::string name = options.run.symbols != nullptr
                                   ? address_name(*options.run.symbols, entries[i].pc)
                                   : std::string();
      if (!name.empty()) line += "  " + name;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      report.history.push_back(line);
    }
  }
  // A boot that did not start its program ran no script to note its drives.
  note_drives(machine, options, report);
  if (options.keep_disk) {
    report.disk = machine.drives[0].medium;
    for (std::size_t d = 0; d < report.other_disks.size(); ++d) {
      report.other_disks[d] = machine.drives[d + 1].medium;
    }
  }
}

void start_trace(Machine& machine, TraceWriter& writer) {
  machine.tracer = MachineTracer{write_trace_line, &writer};
}

std::string trace_line(const Machine& machine, std::uint64_t origin, const SymbolTable* symbols) {
  const Cpu& cpu = machine.cpu;
  // An interrupt taken before the instruction at the PC.
  const bool nmi = cpu.nmi && !cpu.nmi_previous;
  const bool irq = cpu.irq && !(cpu.p & flag_i);
  std::string line = relative_cycles(cpu.cycles, origin) + " ";
  if (nmi || irq) {
    line += format("$%04X  %-8s  %-11s", cpu.pc, "", nmi ? "(NMI)" : "(IRQ)");
  } else {
    const auto& ram = machine.memory.ram;
    line += instruction_text(cpu.pc, {ram[cpu.pc], ram[static_cast<std::uint16_t>(cpu.pc + 1)],
                                      ram[static_cast<std::uint16_t>(cpu.pc + 2)]});
  }
  line += "  " + registers_text(cpu);
  const std::string name = symbols != nullptr ? address_name(*symbols, cpu.pc) : std::string();
  if (!name.empty()) line += "  " + name;
  return line;
}

std::string describe_history(const BootReport& report) {
  if (report.history.empty()) return {};
  std::string text = format("  last %zu instructions (cycles from %s):\n", report.history.size(),
                            report.booted ? "the program's start" : "reset");
  for (const std::string& line : report.history) text += "  " + line + "\n";
  text += "  registers: " + registers_text(report.registers) +
          format(" PC=$%04X", report.registers.pc) + "\n";
  return text;
}
