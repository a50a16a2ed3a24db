// The run as a unit test sees it: what goes into the machine first (--load, --set-memory,
// --set-register), the routine it calls (--call: a JSR made by the machine, the run ending at
// the return), its end at an instruction (--until-pc, the Nth arrival with ADDR:N), at a write
// (--until-write) or at a C program's exit (--exit-code, cc65's _exit), what memory, the
// registers and the cycle count must be there (--expect-memory, --expect-register,
// --expect-cycles), the trace of every instruction (--trace, --trace-from) and the last
// instructions of a failed run; and the options that ask for them.
//
// The inputs go in where the code under test begins: the files once the program has started;
// the bytes and the registers then too, or, with --call, just before the call, which is made
// at the program's start or, given --until-pc too, where the program first reaches that.
#include <cinttypes>
#include <cstdio>

#include "check/check.h"

namespace {

// Parses the options, drives the machine to the end they ask for and judges what it finds there.
// apply_runner_option stores the options as typed, and finish_runner_options resolves their
// addresses after the last one. run_to_end then runs the machine with its fetch and write watches
// set and notes in BootReport how the run ended. check_run_expectations reads that report, so it
// comes after run_to_end, and finish_run comes last, since a recorded failure decides whether it
// keeps the last instructions. The first failure stays in script_failure.
constexpr std::uint64_t max_trace_limit = 1'000'000'000;
// Compared with the number of bytes read, which may be one more than this: that extra byte is the
// sign of a file that is too large.
constexpr std::size_t max_symbols_file = 4 * 1024 * 1024;
// Far below what 64 bits hold, so the count of arrivals can't overflow on its way to N.
constexpr std::uint64_t max_arrivals = 1'000'000'000;
// The most bytes an input puts into RAM: the RAM of the largest machine.
constexpr std::size_t max_input_bytes = 48 * 1024;

// Text past 255 characters is cut off, not written beyond the buffer, so this is for short pieces;
// paths and symbol names are joined as strings instead. The arguments have to match the pattern's
// conversions, as for printf.
std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// Returns -1 for a character that is no hexadecimal digit; the callers look for that before they
// use the result in a shift.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes in hexadecimal, two digits each: "0C" or "0C0D0E".
bool hex_bytes(const std::string& text, std::vector<std::uint8_t>& bytes) {
  // Refusing an empty text matters to apply_inputs, which finds an input's last address as address
  // + size - 1.
  if (text.empty() || text.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_value(text[i]), low = hex_value(text[i + 1]);
    if (high < 0 || low < 0) return false;
    // Two digits make a byte, the high one first: "0D" is 0 << 4 | 13, or $0D.
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

// A value for memory: bytes in hexadecimal ("0C0D0E"), or a word as the number, stored low byte
// first ("w:1234", 1 to 4 digits).
bool memory_value(const std::string& text, std::vector<std::uint8_t>& bytes, bool& word) {
  // Reports the form to the caller, which prints the value back in the same form through
  // memory_text.
  word = text.starts_with("w:");
  if (!word) return hex_bytes(text, bytes);
  const std::string digits = text.substr(2);
  if (digits.empty() || digits.size() > 4) return false;
  unsigned value = 0;
  for (char c : digits) {
    if (hex_value(c) < 0) return false;
    value = value << 4 | static_cast<unsigned>(hex_value(c));
  }
  // The low byte goes first, as the 6502 stores a word: "w:0D0C" becomes 0C 0D, and "w:7" becomes
  // 07 00.
  bytes = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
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
  // With three digits the value could pass $FF and be cut when it is put into an 8-bit register,
  // so the length is limited before the digits are read.
  if (digits.empty() || digits.size() > 2) return false;
  value = 0;
  for (char c : digits) {
    if (hex_value(c) < 0) return false;
    value = static_cast<std::uint16_t>(value << 4 | hex_value(c));
  }
  return true;
}

bool decimal_number(const std::string& text, std::uint64_t& number) {
  // The largest text let through, nineteen nines, is less than 2^64, so the sum below stays exact
  // without a check at each digit.
  if (text.empty() || text.size() > 19) return false;
  number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// Bytes as an option gives them: "0C0D", or "w:0D0C" for a word.
std::string memory_text(std::span<const std::uint8_t> bytes, bool word) {
  // The reverse of memory_value: the bytes 34 12 print as "w:1234". The size test keeps bytes[1]
  // within the span.
  if (word && bytes.size() == 2) return format("w:%02X%02X", bytes[1], bytes[0]);
  std::string text;
  for (std::uint8_t byte : bytes) text += format("%02X", byte);
  return text;
}

// register_setting compares the user's text, raised to upper case, with these names, so they must
// stay in upper case themselves.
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
  // Works without a symbol table: the address is then shown as hexadecimal alone.
  std::string name = symbols != nullptr ? address_name(*symbols, address) : std::string();
  // The symbol the option named wins over the label the address goes by.
  std::string plain = given.starts_with('.') ? given.substr(1) : given;
  // Several labels may share an address, and the report should show the one the user wrote. A
  // leading dot is dropped first, so ".main" finds "main"; a numeric address normally matches no
  // symbol and leaves the name as it was.
  if (!plain.empty() && symbols != nullptr) {
    for (const Symbol& symbol : symbols->symbols) {
      if (symbol.name == plain) name = plain;
    }
  }
  return hex_address(address) + (name.empty() ? "" : " (" + name + ")");
}

// Flags as six letters, upper case where set: N V D I Z C.
std::string flag_letters(std::uint8_t p) {
  const char* letters = "NVDIZC";
  // The order must follow the letters above, since one index serves both.
  const std::uint8_t bits[] = {flag_n, flag_v, flag_d, flag_i, flag_z, flag_c};
  std::string text;
  for (int i = 0; i < 6; ++i) {
    // A clear flag is shown as its letter in lower case: with N, Z and C set the text is "NvdiZC".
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
  // The values are unsigned, so the difference is taken the other way round before the origin:
  // cycle 90 with the origin 100 prints as -10, not as a huge number.
  if (cycles >= origin) return format("%10" PRIu64, cycles - origin);
  char number[32];
  std::snprintf(number, sizeof number, "-%" PRIu64, origin - cycles);
  // The sign is joined to the digits first, so negative numbers fill the same ten columns as the
  // others.
  return format("%10s", number);
}

// The instruction at `pc` made of `bytes`: its bytes and its disassembly.
std::string instruction_text(std::uint16_t pc, const std::array<std::uint8_t, 3>& bytes) {
  // The opcode's addressing mode gives the length, so bytes that belong to the next instruction
  // are neither printed nor mistaken for an operand.
  const int length = instruction_length(opcode_info(bytes[0]).mode);
  std::string shown;
  for (int i = 0; i < length; ++i) shown += format(i == 0 ? "%02X" : " %02X", bytes[i]);
  // The fixed widths keep the columns in line; the eight for the bytes are what three of them
  // take, as in "4C 00 03".
  return format("$%04X  %-8s  %-11s", pc, shown.c_str(), disassemble(pc, bytes).c_str());
}

// The machine's tracer callback, given the TraceWriter that start_trace registered as its context.
// False means that the line limit is reached and nothing was written.
bool write_trace_line(void* context, const Machine& machine) {
  auto& writer = *static_cast<TraceWriter*>(context);
  if (writer.from >= 0) {
    // --trace-from: nothing until the first fetch there.
    if (machine.cpu.pc != writer.from) return true;
    // Disarms the wait for good: from here on instructions are written wherever they are, not just
    // at the starting address.
    writer.from = -1;
  }
  // Tested before the line is built, so a limit of 1 writes one line and the next call returns
  // false.
  if (writer.lines >= writer.limit) return false;
  const std::string line = trace_line(machine, writer.origin, writer.symbols);
  std::fputs(line.c_str(), writer.file);
  std::fputc('\n', writer.file);
  // Counts lines written, not instructions seen: those before --trace-from's address don't use up
  // the limit.
  ++writer.lines;
  return true;
}

// R=HEX for --set-register and --expect-register: A, X, Y, S or P and 1 or 2 hexadecimal
// digits, or PC and an address (resolved once the symbols are read).
bool register_setting(const std::string& value, const std::string& option,
                      RegisterExpectation& setting, std::string& error) {
  const std::size_t equals = value.find('=');
  std::string name = value.substr(0, equals);
  // ASCII letters are raised by arithmetic, 'x' - 'a' + 'A' being 'X', which doesn't depend on the
  // locale.
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  const Register all[] = {Register::a, Register::x, Register::y,
                          Register::s, Register::p, Register::pc};
  bool known = false;
  for (Register which : all) {
    if (name == register_name(which)) {
      setting.which = which;
      known = true;
    }
  }
  // Has to come before the value is cut out: with no '=' equals is npos, and equals + 1 would be
  // 0, taking the name for the value.
  if (equals == std::string::npos || !known) {
    error = option + " needs R=HEX, R one of A, X, Y, S, P and PC";
    return false;
  }
  setting.given = value.substr(equals + 1);
  // PC is let through unparsed, because it may name a symbol; finish_plan gives it its value.
  if (setting.which != Register::pc && !register_value(setting.given, setting.value)) {
    error = option + ": " + name + " needs 1 or 2 hexadecimal digits";
    return false;
  }
  return true;
}

// Widens the 8-bit registers to 16 bits, so that one comparison serves them and the PC.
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

// Records one expectation's outcome, passed or failed. `text` goes on the report's line and
// `failure` into the summary of the run.
void add_expectation(const BootOptions& options, BootReport& report, const std::string& kind,
                     const std::string& text, bool failed, const std::string& failure) {
  add_line(report.expect, {kind, kind + ": " + text, failed}, options, report);
  // The first failure of the run is kept, be it from a script step, an input or an expectation;
  // later ones still have their lines in the report.
  if (failed && report.script_failure.empty()) report.script_failure = "--" + kind + " " + failure;
}

}  // namespace

// Stores options and leaves to finish_runner_options whatever depends on another option. A true
// result can come with an error, and the value may have been stored all the same, so `error` has
// to be looked at before going on.
bool apply_runner_option(const std::string& option, const std::string& value,
                         const NativeString& path, CheckOptions& check, std::string& error) {
  RunExpectations& run = check.boot.run;
  if (option == "--symbols") {
    std::vector<std::uint8_t> bytes;
    std::string reason;
    // The interrupt is passed along so that a signal can cut a slow read short; that failure is
    // told from a real one just below.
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
      // The names gather in quotes, separated by commas, for find_exit's messages. Doing this
      // after read_symbols has succeeded keeps a rejected file out of the list.
      check.symbols.files += (check.symbols.files.empty() ? "'" : ", '") + value + "'";
    } else {
      error = "--symbols: " + reason;
    }
  } else if (option == "--until-pc") {
    // ADDR:N, the Nth arrival; a scope's "::" is part of the name.
    run.until_pc_given = value;
    run.until_pc_count = 1;
    const std::size_t colon = value.rfind(':');
    // The last colon begins a count when digits alone follow it and no colon stands before it:
    // "loop:12" is the twelfth arrival at "loop", while "math::add" is a name. The test of colon >
    // 0 also keeps the index colon - 1 in range.
    if (colon != std::string::npos && colon > 0 && value[colon - 1] != ':' &&
        value.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
      if (!decimal_number(value.substr(colon + 1), run.until_pc_count) || run.until_pc_count == 0 ||
          run.until_pc_count > max_arrivals) {
        error = "--until-pc ADDR:N needs N from 1 to 1000000000";
      }
      run.until_pc_given = value.substr(0, colon);
    }
  } else if (option == "--until-write") {
    run.until_write_given = value;
  } else if (option == "--exit-code") {
    run.exit_code = true;
  } else if (option == "--call") {
    run.call_given = value;
  } else if (option == "--set-memory") {
    const std::size_t equals = value.find('=');
    MemoryInput input{"set-memory", value.substr(0, equals), {}, 0, {}, false};
    // Checks the position of '=' before parsing, so a value is never taken from a text that has
    // none.
    if (equals == std::string::npos || equals == 0 ||
        !memory_value(value.substr(equals + 1), input.bytes, input.word)) {
      error =
          "--set-memory needs ADDR=HEX: an address or a symbol, and bytes in hexadecimal (0C or "
          "0C0D0E) or a word (w:1234)";
    } else if (input.bytes.size() > max_input_bytes) {
      error = "--set-memory: " + std::to_string(input.bytes.size()) +
              " bytes are more than the largest RAM holds (48 KiB)";
    }
    run.memory_inputs.push_back(input);
  } else if (option == "--load") {
    // FILE@ADDR: the address after the last '@', so that a file's name may hold one.
    const std::size_t at = path.rfind(NativeChar('@'));
    // The '@' has to have something on both sides. Later code can then count on a file name and an
    // address text that aren't empty.
    if (at == NativeString::npos || at == 0 || at + 1 == path.size()) {
      error = "--load needs FILE@ADDR: a file, '@' and an address or a symbol";
      return true;
    }
    const NativeString file = path.substr(0, at);
    MemoryInput input{"load", message_text(path.substr(at + 1)), message_text(file), 0, {}, false};
    std::string reason;
    // Reads at most one byte beyond the largest RAM, so a huge file given by mistake isn't taken
    // into memory whole.
    if (!read_file_bounded(file, max_input_bytes + 1, input.bytes, reason)) {
      error = "--load: can't read '" + input.file + "': " + reason;
    } else if (input.bytes.size() > max_input_bytes) {
      error = "--load: '" + input.file + "' is larger than the largest RAM (48 KiB)";
    } else if (input.bytes.empty()) {
      error = "--load: '" + input.file + "' is empty";
    }
    run.memory_inputs.push_back(input);
  } else if (option == "--set-register") {
    RegisterExpectation input;
    if (!register_setting(value, "--set-register", input, error)) return true;
    run.set_registers.push_back(input);
  } else if (option == "--expect-memory") {
    const std::size_t equals = value.find('=');
    MemoryExpectation expectation;
    expectation.given = value.substr(0, equals);
    const std::string wanted = equals == std::string::npos ? "" : value.substr(equals + 1);
    const std::size_t slash = wanted.find('/');
    if (equals == std::string::npos || equals == 0 ||
        !memory_value(wanted.substr(0, slash), expectation.bytes, expectation.word)) {
      error =
          "--expect-memory needs ADDR=HEX: an address or a symbol, and bytes in hexadecimal (0C "
          "or 0C0D0E) or a word (w:1234), either with /MASK after it";
    } else if (slash != std::string::npos) {
      // The mask is written as the value is: bytes, or a word's digits.
      const std::string mask = wanted.substr(slash + 1);
      bool word = false;
      // Adding the "w:" reads a word's mask in the same byte order as its value: "w:12F0/00FF"
      // compares the low byte F0 alone. A mask that brings a "w:" itself is refused, since next to
      // plain bytes it would be taken for a word.
      if (!memory_value((expectation.word ? "w:" : "") + mask, expectation.mask, word) ||
          mask.starts_with("w:")) {
        error = "--expect-memory: the mask '" + mask + "' is not " +
                (expectation.word ? "a word in hexadecimal (FF00)" : "bytes in hexadecimal (0F)");
      } else if (expectation.mask.size() != expectation.bytes.size()) {
        error = "--expect-memory: the mask " + mask + " has " +
                std::to_string(expectation.mask.size()) + " bytes, the value " +
                std::to_string(expectation.bytes.size());
      }
    }
    run.memory.push_back(expectation);
  } else if (option == "--expect-register") {
    RegisterExpectation expectation;
    if (!register_setting(value, "--expect-register", expectation, error)) return true;
    run.registers.push_back(expectation);
  } else if (option == "--expect-cycles") {
    const std::size_t dash = value.find('-');
    const std::string low = value.substr(0, dash);
    // Without a dash the low number is used for both ends, which asks for exactly that count.
    const std::string high = dash == std::string::npos ? low : value.substr(dash + 1);
    if (!decimal_number(low, run.cycles_min) || !decimal_number(high, run.cycles_max) ||
        run.cycles_min > run.cycles_max) {
      error = "--expect-cycles needs MIN-MAX (MIN at most MAX) or a number of cycles";
    }
    // Marks the range as given; zero cycles is a possible bound, so the numbers can't show it
    // themselves.
    run.has_cycles = true;
  } else if (option == "--trace") {
    check.trace_path = path;
  } else if (option == "--trace-limit") {
    if (!decimal_number(value, check.boot.trace_limit) || check.boot.trace_limit == 0 ||
        check.boot.trace_limit > max_trace_limit) {
      error = "--trace-limit needs a number of lines from 1 to 1000000000";
    }
    check.trace_limit_given = true;
  } else if (option == "--trace-from") {
    check.trace_from_given = value;
  } else if (option == "--no-boot") {
    check.boot.no_boot = true;
  } else if (option == "--save-disk") {
    check.save_disk_path = path;
    // Asks finish_run to hand the drives' media to the report when the run is over, where the disk
    // can be saved from.
    check.boot.keep_disk = true;
  } else if (option == "--save-disk-b" || option == "--save-disk-c" || option == "--save-disk-d") {
    // The option's last letter picks the slot: 'b' - 'b' is 0 and 'd' - 'b' is 2. The condition
    // above lets no other letter through, so the index stays in range.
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

namespace {

// An address that an option gives, resolved through the symbols; `where` begins the error.
bool resolve(const std::string& given, const SymbolTable& symbols, std::uint16_t& address,
             const std::string& where, std::string& error) {
  std::string reason;
  if (parse_address(given, symbols, address, reason)) return true;
  error = where + ": " + reason;
  return false;
}

// cc65's _exit, where --exit-code ends the run: in ld65's label file, which names every symbol
// the program links; its debug file names only those of modules built with debug information,
// which the C library's are not.
bool find_exit(const SymbolTable& symbols, std::uint16_t& address, std::string& error) {
  std::string reason;
  for (const Symbol& symbol : symbols.symbols) {
    // A search of its own comes first, because a missing _exit deserves advice that depends on the
    // files given: none at all, a debug file among them, or label files without it.
    if (symbol.name == "_exit") return parse_address("_exit", symbols, address, error);
  }
  if (symbols.files.empty()) {
    error = "--exit-code needs --symbols: ld65's label file (-Ln) names cc65's _exit";
  } else if (symbols.debug_files > 0) {
    error = "--exit-code: no symbol '_exit' in " + symbols.files +
            ": ld65's debug file names only the symbols of modules built with debug "
            "information, not the C library's; give its label file (ld65 -Ln) with --symbols";
  } else {
    error = "--exit-code: no symbol '_exit' in " + symbols.files +
            ": is it a C program linked by cc65?";
  }
  return false;
}

// One plan's addresses resolved and its options checked against each other.
bool finish_plan(RunExpectations& run, const TestPlan& plan, const CheckOptions& check,
                 const std::string& where, std::string& error) {
  const SymbolTable& symbols = check.symbols;
  // Points into `check` and doesn't own the table, so the CheckOptions must outlive the run and
  // its report lines, which look names up through it.
  run.symbols = &check.symbols;
  if (!run.until_pc_given.empty() &&
      !resolve(run.until_pc_given, symbols, run.until_pc, where + "--until-pc", error)) {
    return false;
  }
  if (!run.until_write_given.empty() &&
      !resolve(run.until_write_given, symbols, run.until_write, where + "--until-write", error)) {
    return false;
  }
  if (!run.call_given.empty() &&
      !resolve(run.call_given, symbols, run.call, where + "--call", error)) {
    return false;
  }
  if (run.exit_code && !find_exit(symbols, run.exit_address, error)) {
    error = where + error;
    return false;
  }
  for (MemoryInput& input : run.memory_inputs) {
    if (!resolve(input.given, symbols, input.address, where + "--" + input.option, error)) {
      return false;
    }
    // Allows an input to end exactly at $FFFF. apply_inputs relies on this limit: it uses the high
    // byte of each address as an index into the machine's pages.
    if (input.address + input.bytes.size() > 0x10000) {
      error = where + "--" + input.option + ": " + hex_address(input.address) + " and " +
              std::to_string(input.bytes.size()) + " bytes run past $FFFF";
      return false;
    }
  }
  for (MemoryExpectation& expectation : run.memory) {
    if (!resolve(expectation.given, symbols, expectation.address, where + "--expect-memory",
                 error)) {
      return false;
    }
    if (expectation.address + expectation.bytes.size() > 0x10000) {
      error = where + "--expect-memory: " + hex_address(expectation.address) + " and " +
              std::to_string(expectation.bytes.size()) + " bytes run past $FFFF";
      return false;
    }
  }
  for (const auto& [option, registers] : {std::pair{"--expect-register", &run.registers},
                                          std::pair{"--set-register", &run.set_registers}}) {
    for (RegisterExpectation& r : *registers) {
      // The other registers already hold their numbers, and their text isn't an address to look
      // up.
      if (r.which == Register::pc &&
          !resolve(r.given, symbols, r.value, where + option + ": PC", error)) {
        return false;
      }
    }
  }
  // The ends of the run: one at most, and --call's return is one; --until-pc is where the call
  // is made then.
  const bool call = !run.call_given.empty();
  // Two or more entries are a conflict, and the first two are named. With --call, --until-pc isn't
  // among them, as it marks where the call is made.
  std::vector<std::string> ends;
  if (plan.has_until) ends.push_back("--until");
  if (!run.until_pc_given.empty() && !call) ends.push_back("--until-pc");
  if (!run.until_write_given.empty()) ends.push_back("--until-write");
  if (run.exit_code) ends.push_back("--exit-code");
  if (ends.size() > 1) {
    error = where + ends[0] + " and " + ends[1] + " both end the run: give one of them";
    return false;
  }
  // The called routine runs by itself from the JSR to its return, so steps that type or wait, and
  // ends that belong to a whole program, have no place in it.
  if (call && (plan.has_until || run.exit_code || !plan.steps.empty())) {
    error = where + "--call runs the routine alone: not with " +
            (plan.has_until  ? "--until"
             : run.exit_code ? "--exit-code"
                             : "the steps (--type, --type-file, --when, --wait)");
    return false;
  }
  // run_to_end puts the registers in and then makes the JSR from wherever the PC is. A PC set by
  // option would become the return address, which isn't what the option says.
  for (const RegisterExpectation& r : run.set_registers) {
    if (call && r.which == Register::pc) {
      error = where + "--set-register PC: --call sets the PC";
      return false;
    }
  }
  if (run.has_cycles && run.until_pc_given.empty() && run.until_write_given.empty() &&
      !run.exit_code && !call) {
    error = where + "--expect-cycles needs --until-pc: the cycles are counted to there";
    return false;
  }
  // no_boot_start takes the program's start from the first --load, so there has to be one.
  if (check.boot.no_boot &&
      std::none_of(run.memory_inputs.begin(), run.memory_inputs.end(),
                   [](const MemoryInput& input) { return input.option == "load"; })) {
    error = where + "--no-boot needs --load FILE@ADDR: the program starts at its address";
    return false;
  }
  return true;
}

}  // namespace

bool finish_runner_options(CheckOptions& check, std::string& error) {
  BootOptions& boot = check.boot;
  index_labels(check.symbols);
  boot.run.symbols = &check.symbols;
  // With tests, each test's plan is checked whole (the options before the first --test are in
  // each of them), and the run's own is not used.
  if (boot.tests.empty()) {
    // The plan is there for reading, with its steps and --until; what is resolved is written to
    // boot.run.
    if (!finish_plan(boot.run, test_plan(boot), check, "", error)) return false;
  }
  for (NamedTest& test : boot.tests) {
    // The test's own run is filled in, so each test carries its addresses with it, and an error
    // begins with the test's name.
    if (!finish_plan(test.plan.run, test.plan, check, "test " + quoted(test.name) + ": ", error)) {
      return false;
    }
  }
  if (!check.trace_from_given.empty()) {
    std::uint16_t from = 0;
    if (!resolve(check.trace_from_given, check.symbols, from, "--trace-from", error)) return false;
    boot.trace_from = from;
  }
  if (check.trace_limit_given && !check.trace_path) {
    error = "--trace-limit needs --trace";
    return false;
  }
  if (!check.trace_from_given.empty() && !check.trace_path) {
    error = "--trace-from needs --trace";
    return false;
  }
  for (const auto& [option, path] :
       {std::pair{"--trace", &check.trace_path}, std::pair{"--save-disk", &check.save_disk_path},
        std::pair{"--save-disk-b", &check.save_drive_paths[0]},
        std::pair{"--save-disk-c", &check.save_drive_paths[1]},
        std::pair{"--save-disk-d", &check.save_drive_paths[2]}}) {
    // With several images the same path would have to serve for each of them, so the option is
    // refused instead.
    if (*path && check.images.size() > 1) {
      error = std::string(option) + " takes one image";
      return false;
    }
  }
  for (std::size_t d = 0; d < check.save_drive_paths.size(); ++d) {
    const char letter = static_cast<char>('b' + d);
    // The two arrays share their index, 0 for drive B to 2 for drive D, so a saved disk is checked
    // against the disk put into that same drive.
    if (check.save_drive_paths[d] && !check.drive_paths[d]) {
      error = std::string("--save-disk-") + letter + " needs a disk in drive " +
              static_cast<char>('B' + d) + ": --drive-" + letter;
      return false;
    }
  }
  // A picture and a saved disk are of one run's end.
  for (const auto& [option, given] :
       {std::pair{"--screen-png", check.png_path.has_value()},
        std::pair{"--screen-png-visible", check.visible_png_path.has_value()},
        std::pair{"--save-disk", check.save_disk_path.has_value()},
        std::pair{"--save-disk-b", check.save_drive_paths[0].has_value()},
        std::pair{"--save-disk-c", check.save_drive_paths[1].has_value()},
        std::pair{"--save-disk-d", check.save_drive_paths[2].has_value()}}) {
    if (given && !boot.tests.empty()) {
      error = std::string(option) + " is of one run's end: not with --test";
      return false;
    }
  }
  // --no-boot puts no disk in any drive.
  const bool other_drive = std::any_of(check.drive_paths.begin(), check.drive_paths.end(),
                                       [](const auto& path) { return path.has_value(); });
  // A --save-disk-b, -c or -d without its --drive option was refused above, and with it
  // other_drive is true, so those cases are covered here too.
  if (boot.no_boot && (check.save_disk_path || other_drive)) {
    error = std::string(check.save_disk_path ? "--save-disk" : "--drive-b, --drive-c, --drive-d") +
            ": --no-boot has no disk";
    return false;
  }
  return true;
}

// Wider than ends_as_unit_test: expectations on memory, registers or cycles count here even when
// the run has no end of its own.
bool runs_as_unit_test(const BootOptions& options) {
  const RunExpectations& run = options.run;
  return ends_as_unit_test(options) || !run.memory.empty() || !run.registers.empty() ||
         run.has_cycles;
}

// True when the run has a definite end other than time or a script. run_to_end and unit_test_end
// assume one of these four options, so they are to be called when this holds.
bool ends_as_unit_test(const BootOptions& options) {
  const RunExpectations& run = options.run;
  return !run.until_pc_given.empty() || !run.until_write_given.empty() || run.exit_code ||
         !run.call_given.empty();
}

std::string until_pc_name(const BootOptions& options) {
  return named(options.run.symbols, options.run.until_pc, options.run.until_pc_given);
}

// The order matters: --call may come with --until-pc or --until-write, and the call is then what
// the run is about. With none of the first three given, --until-pc is assumed without a check.
std::string unit_test_end(const BootOptions& options) {
  const RunExpectations& run = options.run;
  if (!run.call_given.empty()) return "call: " + named(run.symbols, run.call, run.call_given);
  if (!run.until_write_given.empty()) {
    return "until-write: " + named(run.symbols, run.until_write, run.until_write_given);
  }
  if (run.exit_code) return "exit-code: " + named(run.symbols, run.exit_address, "_exit");
  // The count is shown when it is above one, in the form the option takes: ":3" for the third
  // arrival.
  return "until-pc: " + until_pc_name(options) +
         (run.until_pc_count > 1 ? ":" + std::to_string(run.until_pc_count) : "");
}

// The first --load in the order of the options wins, so with several files the program's own has
// to come first. finish_plan has made sure that one is there for --no-boot.
std::uint16_t no_boot_start(const BootOptions& options) {
  for (const MemoryInput& input : options.run.memory_inputs) {
    if (input.option == "load") return input.address;
  }
  return options.run.memory_inputs.empty() ? 0 : options.run.memory_inputs.front().address;
}

// Puts the inputs into the machine in the parts the caller asks for: `loads` for the files,
// `values` for the bytes and registers. They are apart because with --call the values wait until
// just before the call. False means that an input doesn't fit this machine's RAM; the failure is
// in the report, and inputs handled before it stay in memory.
bool apply_inputs(Machine& machine, const BootOptions& options, BootReport& report, bool loads,
                  bool values) {
  const RunExpectations& run = options.run;
  for (int pass = 0; pass < 2; ++pass) {
    // The files first, then the bytes, which win where both give an address.
    const bool files = pass == 0;
    // Skips the pass that wasn't asked for: pass 0 belongs to `loads`, pass 1 to `values`.
    if (files ? !loads : !values) continue;
    for (const MemoryInput& input : run.memory_inputs) {
      if ((input.option == "load") != files) continue;
      const std::string address = named(run.symbols, input.address, input.given);
      // The last address, inclusive: three bytes at $0300 end at $0302. An input without bytes
      // would give an address before its first, which the option parsing rules out.
      const unsigned last = input.address + static_cast<unsigned>(input.bytes.size()) - 1;
      const std::string what = files
                                   ? "'" + input.file + "': " + std::to_string(input.bytes.size()) +
                                         " bytes at " + address + " to " + hex_address(last)
                                   : address + " = " + memory_text(input.bytes, input.word);
      for (unsigned a = input.address; a <= last; ++a) {
        // The whole range is tested before a byte is copied, so an input goes in complete or not
        // at all. The high byte of the address picks its 256-byte page.
        if (machine.pages[a >> 8] != PageKind::ram) {
          const std::string text = input.option + ": " + what + ": " + hex_address(a) +
                                   " is not RAM on this machine (" +
                                   std::to_string(machine.ram_kib) + " KiB)";
          add_line(report.script, {input.option, text, true}, options, report);
          if (report.script_failure.empty()) report.script_failure = "--" + text;
          return false;
        }
      }
      // RAM is indexed by the machine address itself, so input.address needs no translation.
      std::copy(input.bytes.begin(), input.bytes.end(), machine.memory.ram.begin() + input.address);
      add_line(report.script, {input.option, input.option + ": " + what}, options, report);
    }
  }
  // Registers belong to the values: a call for files alone must leave the CPU as it is.
  if (!values) return true;
  Cpu& cpu = machine.cpu;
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
    // Shows the value as given. For P that may differ from what the register now holds, because
    // two of its bits were forced above.
    const std::string shown = input.which == Register::pc
                                  ? named(run.symbols, input.value, input.given)
                                  : hex_byte(input.value);
    add_line(report.script, {"set-register", "set-register: " + name + " = " + shown}, options,
             report);
  }
  return true;
}

namespace {

// What ended a watched run.
enum class Watched { nothing, fetch, write };

// Runs to cycle `end`, a video frame at a time, with the fetch watch at `fetch` and the write
// watch at `write` (-1: none). A fetch there ends the run when `take` says so; else the core
// steps past it and runs on. A write there ends it.
template <typename Take>
RunEnd run_watched(Machine& machine, const BootOptions& options, std::uint64_t end,
                   std::int32_t fetch, std::int32_t write, Take take, Watched& hit) {
  Cpu& cpu = machine.cpu;
  // A sixtieth of a second of machine time. Between such slices the loop flushes the trace and
  // looks for an interrupt, so a long run still answers a signal.
  const std::uint64_t frame = machine.clock_hz / 60;
  hit = Watched::nothing;
  RunEnd ended = RunEnd::done;
  cpu.fetch_watch_address = fetch;
  cpu.write_watch_address = write;
  while (cpu.cycles < end) {
    // The slice is cut at `end`, so that the last one doesn't run a whole frame past the limit.
    CpuStop stop = machine_run(machine, std::min(end, cpu.cycles + frame));
    if (stop == CpuStop::fetch_watch) {
      if (take()) {
        hit = Watched::fetch;
        break;
      }
      // With the watch still set the core would stop at the same fetch again without moving on. It
      // is taken off for a run of one more cycle, enough to step the instruction, and then put
      // back.
      cpu.fetch_watch_address = -1;
      stop = machine_run(machine, cpu.cycles + 1);
      cpu.fetch_watch_address = fetch;
    }
    // Looks at `stop` after the step above as well, so a write made by the very instruction that
    // was stepped over still ends the run.
    if (stop == CpuStop::write_watch) {
      hit = Watched::write;
      break;
    }
    // Whatever is left is the machine stopping by itself, which the caller has to tell from the
    // limit being reached.
    if (stop != CpuStop::none) {
      ended = RunEnd::stopped;
      break;
    }
    // Brings the trace file up to date once per slice, so that it can be read while the run goes
    // on.
    if (options.trace != nullptr) std::fflush(options.trace);
    if (interrupted(options)) {
      ended = RunEnd::interrupted;
      break;
    }
  }
  // Both watches are cleared on each way out of the loop, so a later run of this machine doesn't
  // stop at an old address.
  cpu.fetch_watch_address = -1;
  cpu.write_watch_address = -1;
  return ended;
}

// "1st", "2nd", "3rd", "4th", "11th", "21st".
std::string ordinal(std::uint64_t n) {
  // The last two digits are looked at first, because 11 to 13 are exceptions: 21 gives "21st", but
  // 111 gives "111th".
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
  // An empty target leaves no gap, so --exit-code's line reads "exit-code: the program did not
  // exit within ...".
  const std::string at = target.empty() ? "" : " " + target;
  add_line(report.script, {kind, kind + ":" + at + " " + why, true}, options, report);
  if (report.script_failure.empty()) report.script_failure = "--" + kind + at + ": " + why;
}

}  // namespace

// Runs at most `cycles` more cycles, to the end that the options name, and puts the outcome in the
// report. The result tells a stopped or interrupted machine from the rest: `done` covers an end
// reached, one not reached in time and an input that didn't fit, and the report tells those apart.
RunEnd run_to_end(Machine& machine, const BootOptions& options, BootReport& report,
                  std::uint64_t cycles) {
  const RunExpectations& run = options.run;
  Cpu& cpu = machine.cpu;
  // A single limit for the whole run: with --until-pc and --call, the cycles spent on the way to
  // the call are taken from the time the routine has.
  const std::uint64_t end = cpu.cycles + cycles;
  const bool call = !run.call_given.empty();
  const std::int32_t write = run.until_write_given.empty() ? -1 : run.until_write;
  std::uint64_t start = report.boot_cycles;  // where the cycles are counted from
  Watched hit = Watched::nothing;
  RunEnd ended = RunEnd::done;
  // Shared by the three ways in which a write can end the run. `start` is captured by reference,
  // so for a call the cycles are counted from the call, although the lambda is made before that.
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
  // Noted before the run, so that the report knows the address even when the write never comes.
  if (write >= 0) report.until_write = write;
  if (!run.until_pc_given.empty()) {
    // To the Nth fetch at --until-pc: the run's end, or where the call is made.
    report.until_pc = run.until_pc;
    // While the run is on its way to a call, the write watch stays off: a write by the program
    // before the call isn't the one --until-write waits for. Each stop at the address adds one
    // arrival until there are run.until_pc_count of them.
    ended = run_watched(
        machine, options, end, run.until_pc, call ? -1 : write,
        [&] { return ++report.until_pc_arrivals >= run.until_pc_count; }, hit);
    const std::string address = until_pc_name(options);
    if (hit == Watched::fetch) {
      report.until_pc_reached = true;
      report.until_pc_cycles = cpu.cycles - report.boot_cycles;
      // With --call this point is where the call begins and not the end, so end_reached stays as
      // it is and the expected cycles aren't judged by it.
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
    // Goes on to the call when there is one and its place was reached. In the other cases the run
    // is over, and its outcome is already in the report.
    if (!call || hit != Watched::fetch) return ended;
  }
  if (call) {
    // The inputs, then a JSR made by the machine: the return address pushed as a JSR at the PC
    // pushes it, and its 6 cycles counted. The routine has returned when the PC comes back
    // there with the stack as it was.
    if (!apply_inputs(machine, options, report, false, true)) return RunEnd::done;
    // Taken before the JSR is made, so the six cycles added below are part of the routine's count.
    start = cpu.cycles;
    // Read after the inputs are in, together with the stack pointer: a --set-register S changes
    // where the return address goes, and `stack` has to be that new value for the return to be
    // recognised.
    const std::uint16_t back = cpu.pc;
    const std::uint8_t stack = cpu.s;
    // RTS adds one to the address it pulls, so the address pushed is one less: for $0300 it is
    // $02FF.
    const auto pushed = static_cast<std::uint16_t>(back - 1);
    // The high byte goes first and the low byte below it. With S at $FF, 02 goes to $01FF and FF
    // to $01FE, and S ends at $FD.
    machine.memory.ram[0x0100 + cpu.s] = static_cast<std::uint8_t>(pushed >> 8);
    // The cast makes S wrap from $00 to $FF, as the register does, so the stack stays within page
    // 1.
    cpu.s = static_cast<std::uint8_t>(cpu.s - 1);
    machine.memory.ram[0x0100 + cpu.s] = static_cast<std::uint8_t>(pushed);
    cpu.s = static_cast<std::uint8_t>(cpu.s - 1);
    cpu.pc = run.call;
    cpu.cycles += 6;
    report.call = run.call;
    // Watches the return address. A fetch there with S still lower, as when the routine itself
    // runs through that code, isn't the return and the run goes on. --until-write stays active
    // during the call.
    ended = run_watched(
        machine, options, std::max(end, cpu.cycles), back, write, [&] { return cpu.s == stack; },
        hit);
    const std::string routine = named(run.symbols, run.call, run.call_given);
    if (hit == Watched::fetch) {
      report.call_returned = true;
      report.end_reached = true;
      // From before the JSR to the fetch at the return address, so both the call and the routine's
      // RTS are included.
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
  // The write watch is off in this branch, as finish_plan refuses --until-write together with
  // --exit-code.
  if (run.exit_code) {
    report.exit_code = true;
    ended = run_watched(
        machine, options, end, run.exit_address, -1, [] { return true; }, hit);
    if (hit == Watched::fetch) {
      report.exited = true;
      // cc65 passes an int with its low byte in A and its high byte in X: A = $2C and X = $01 give
      // 300.
      report.exit_value = static_cast<std::uint16_t>(cpu.a | cpu.x << 8);
      report.end_reached = true;
      report.end_cycles_counted = cpu.cycles - start;
      // Read as a signed number, as a C int is: $FFFF becomes -1. It then differs from A, so the
      // text is "-1 (status 255)"; with X at 0 the two agree and one number is enough.
      const int value = static_cast<std::int16_t>(report.exit_value);
      const std::string status =
          value == cpu.a ? std::to_string(value)
                         : std::to_string(value) + " (status " + std::to_string(cpu.a) + ")";
      const std::string text = "exit-code: the program exited with " + status;
      add_line(
          report.script,
          {"exit-code", text + " after " + std::to_string(report.end_cycles_counted) + " cycles",
           cpu.a != 0},
          options, report);
      // A alone decides the failure, as it is the status. An exit value of 256 has 0 in A and
      // passes.
      if (cpu.a != 0 && report.script_failure.empty()) report.script_failure = "--" + text;
    } else if (ended == RunEnd::done) {
      not_in_time(options, report, cycles, "exit-code", "", "the program did not exit");
    }
    return ended;
  }
  // What remains is --until-write alone. Without it the watch would be -1 and the run would go on
  // to its limit, so callers have to make sure that an end was given.
  ended = run_watched(
      machine, options, end, -1, write, [] { return true; }, hit);
  if (hit == Watched::write) {
    write_reached();
  } else if (ended == RunEnd::done) {
    not_in_time(options, report, cycles, "until-write",
                named(run.symbols, run.until_write, run.until_write_given), "not written");
  }
  return ended;
}

// Judges the machine as the run left it, so it has to come after the run and before anything else
// moves the CPU. Each expectation gets its line, met or not, so that one run shows all that is
// wrong.
void check_run_expectations(Machine& machine, const BootOptions& options, BootReport& report) {
  const RunExpectations& run = options.run;
  // An empty stop text means that the machine was still going when the run ended. After a stop the
  // expectations fail unchecked, with the reason for the stop in their place.
  const bool running = report.stop.empty();
  const std::string& stopped = report.stop;
  for (const MemoryExpectation& expectation : run.memory) {
    const std::string address = named(run.symbols, expectation.address, expectation.given);
    std::vector<std::uint8_t> found;
    for (std::size_t i = 0; i < expectation.bytes.size(); ++i) {
      // The address can't wrap here: finish_plan refused a range that passes $FFFF.
      found.push_back(machine_peek(machine, static_cast<std::uint16_t>(expectation.address + i)));
    }
    const bool word = expectation.word;
    std::string wanted = memory_text(expectation.bytes, word);
    if (!expectation.mask.empty()) {
      // The mask is written as the value is, without a second "w:".
      std::string mask = memory_text(expectation.mask, word);
      // memory_text writes a word with its prefix, and the option's form has one prefix for value
      // and mask: "w:1234/FF00".
      if (word) mask.erase(0, 2);
      wanted += "/";
      wanted += mask;
    }
    // Under a mask only its bits are compared.
    bool same = true;
    for (std::size_t i = 0; i < found.size(); ++i) {
      // Without a mask $FF compares all eight bits.
      const std::uint8_t mask = expectation.mask.empty() ? 0xFF : expectation.mask[i];
      // XOR leaves the bits that differ, and the mask drops those that don't matter. $3C found for
      // $0C differs by $30: under the mask $0F that leaves 0 and matches, under $F0 it leaves $30
      // and fails.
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
      // The symbol the user wrote is used for the expected PC alone. Another address is named by
      // its own label, or the report would give the wrong place that name.
      return pc ? named(run.symbols, value, value == expectation.value ? expectation.given : "")
                : hex_byte(value);
    };
    std::uint16_t value = register_of(cpu, expectation.which);
    std::uint16_t wanted = expectation.value;
    // P's bits 4 and 5 are not in the register: only PHP and BRK push them as 1.
    if (expectation.which == Register::p) {
      // $CF clears bits 4 and 5 on both sides, so an expected $30 is met by a register that holds
      // $20. The report still shows the values unmasked.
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
    // With no end there is no count to compare, and that is a failure and not a pass. The texts
    // follow the same order as unit_test_end, with --call first.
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
      // Both bounds belong to the range: for 100-200, 100 and 200 pass and 201 fails.
      const bool within = cycles >= run.cycles_min && cycles <= run.cycles_max;
      const std::string text =
          std::to_string(cycles) + " cycles, " + (within ? "within " : "not within ") + range;
      add_expectation(options, report, "expect-cycles", text, !within, text);
    }
  }
}

// Takes from the machine what the report needs after it is gone. It comes after the expectations
// are checked, because a failure among them is a reason to keep the history.
void finish_run(Machine& machine, const BootOptions& options, BootReport& report) {
  const Cpu& cpu = machine.cpu;
  report.registers = cpu;
  report.end_cycles = cpu.cycles;
  // A failed run: the last instructions, with cycles from the program's start (or, for a boot
  // that did not get there, from reset).
  const bool ran = report.booted || !report.failure.empty();
  // Counts a boot that never started its program as well as a failed step, input or expectation.
  // Together with `ran` it keeps the history out of a report where nothing was run or nothing went
  // wrong.
  const bool failed = !report.booted || !report.script_failure.empty();
  if (ran && failed) {
    CpuHistoryEntry entries[cpu_history_length];
    const std::size_t count = cpu_history(cpu, entries);
    // Counts from the program's start when there was one. Instructions from before it then show
    // negative cycles.
    const std::uint64_t origin = report.booted ? report.boot_cycles : 0;
    for (std::size_t i = 0; i < count; ++i) {
      // The bytes as they ran, not as memory holds them now.
      std::string line = relative_cycles(entries[i].cycles, origin) + " " +
                         instruction_text(entries[i].pc, entries[i].bytes);
      // The label of the instruction's address, looked up when symbols were given; the line ends
      // without a name otherwise.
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
  // The media are handed over when a --save-disk option asked for one of them; otherwise the
  // report has no disk to carry.
  if (options.keep_disk) {
    report.disk = machine.drives[0].medium;
    for (std::size_t d = 0; d < report.other_disks.size(); ++d) {
      // The report keeps the first drive apart, so its other disks begin at the machine's drive 1.
      report.other_disks[d] = machine.drives[d + 1].medium;
    }
  }
}

void start_trace(Machine& machine, TraceWriter& writer) {
  // The machine holds a plain pointer to the writer, so the writer has to live for as long as the
  // machine runs with this tracer.
  machine.tracer = MachineTracer{write_trace_line, &writer};
}

// Describes the state before the instruction at the PC runs: its registers are those it starts
// with, and its effects show in the next line.
std::string trace_line(const Machine& machine, std::uint64_t origin, const SymbolTable* symbols) {
  const Cpu& cpu = machine.cpu;
  // An interrupt taken before the instruction at the PC.
  const bool nmi = cpu.nmi && !cpu.nmi_previous;
  const bool irq = cpu.irq && !(cpu.p & flag_i);
  std::string line = relative_cycles(cpu.cycles, origin) + " ";
  if (nmi || irq) {
    // No instruction runs at this step, so the column for the bytes is left blank but keeps its
    // width. An NMI is named when both are pending.
    line += format("$%04X  %-8s  %-11s", cpu.pc, "", nmi ? "(NMI)" : "(IRQ)");
  } else {
    const auto& ram = machine.memory.ram;
    // The casts wrap the address at 16 bits: for an instruction at $FFFF the next bytes come from
    // $0000 and $0001, and the index stays within 64 KiB.
    line += instruction_text(cpu.pc, {ram[cpu.pc], ram[static_cast<std::uint16_t>(cpu.pc + 1)],
                                      ram[static_cast<std::uint16_t>(cpu.pc + 2)]});
  }
  line += "  " + registers_text(cpu);
  const std::string name = symbols != nullptr ? address_name(*symbols, cpu.pc) : std::string();
  // The label comes last because its length varies; the columns before it keep their places.
  if (!name.empty()) line += "  " + name;
  return line;
}

// Gives an empty text when there is no history, which is how a run that passed arrives here from
// finish_run, so a caller can print the result without a test.
std::string describe_history(const BootReport& report) {
  if (report.history.empty()) return {};
  // Names the origin by the same test of `booted` that finish_run used to count the cycles; the
  // two have to stay in step, or the heading would be wrong.
  std::string text = format("  last %zu instructions (cycles from %s):\n", report.history.size(),
                            report.booted ? "the program's start" : "reset");
  for (const std::string& line : report.history) text += "  " + line + "\n";
  text += "  registers: " + registers_text(report.registers) +
          format(" PC=$%04X", report.registers.pc) + "\n";
  return text;
}
