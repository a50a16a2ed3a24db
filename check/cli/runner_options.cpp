// The options of the run as a unit test sees it (check/cli/runner_options.h): their values
// read, their addresses resolved through the symbols, and the options checked against each
// other.
#include "check/cli/runner_options.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "check/run/run.h"
#include "check/symbols.h"
#include "check/text.h"

namespace {

// Takes the run's options in two stages. apply_runner_option is handed one option at a time and
// stores it in boot.run or CheckOptions, checking numbers and hexadecimal at once but keeping
// addresses as text. finish_runner_options, run after the last option, resolves those texts
// through the symbol table and refuses options that contradict each other; it has to wait because
// --symbols may follow an option that names a symbol. finish_plan does this work for the run
// itself, or for each test when tests were given. Errors travel back as text in `error`.
constexpr std::uint64_t max_trace_limit = 1'000'000'000;
// The file is read with a limit one byte above this, so that a file of exactly 4 MiB passes and a
// larger one can be told from it.
constexpr std::size_t max_symbols_file = 4 * 1024 * 1024;
// The upper bound of N in --until-pc ADDR:N. The error text spells the number out, so the two have
// to change together.
constexpr std::uint64_t max_arrivals = 1'000'000'000;
// The most bytes an input puts into RAM: the RAM of the largest machine.
constexpr std::size_t max_input_bytes = 48 * 1024;

// Gives 0 to 15 for a digit in either case and -1 for another character, so callers test for a
// negative result before shifting it into a value.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes in hexadecimal, two digits each: "0C" or "0C0D0E".
bool hex_bytes(const std::string& text, std::vector<std::uint8_t>& bytes) {
  // An empty text is refused, so parsed bytes number at least one; an odd count, as in "0C0", has
  // no second digit for its last byte.
  if (text.empty() || text.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_value(text[i]), low = hex_value(text[i + 1]);
    if (high < 0 || low < 0) return false;
    // For "9C" high is 9 and low is 12, and 9 << 4 | 12 is $9C.
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

// A value for memory: bytes in hexadecimal ("0C0D0E"), or a word as the number, stored low byte
// first ("w:1234", 1 to 4 digits).
bool memory_value(const std::string& text, std::vector<std::uint8_t>& bytes, bool& word) {
  // The prefix alone chooses the form. `word` is set before the parsing, so it tells which form
  // was tried even when the result is false.
  word = text.starts_with("w:");
  if (!word) return hex_bytes(text, bytes);
  const std::string digits = text.substr(2);
  if (digits.empty() || digits.size() > 4) return false;
  unsigned value = 0;
  for (char c : digits) {
    if (hex_value(c) < 0) return false;
    value = value << 4 | static_cast<unsigned>(hex_value(c));
  }
  // "w:1234" gives the value $1234 and the bytes 34 12; "w:5" gives 05 00, so a word fills two
  // bytes however few digits it was written with.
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
  // Two digits at most keep the value within $FF, which the 8-bit registers hold; a bare "$" or
  // "0x" leaves no digit and is refused.
  if (digits.empty() || digits.size() > 2) return false;
  value = 0;
  for (char c : digits) {
    if (hex_value(c) < 0) return false;
    value = static_cast<std::uint16_t>(value << 4 | hex_value(c));
  }
  return true;
}

// Takes digits alone: a sign, a space or an empty text fails, and `number` may then hold the part
// read so far.
bool decimal_number(const std::string& text, std::uint64_t& number) {
  // Nineteen digits reach 9999999999999999999 at most, which is below 2^64 (about 1.8 * 10^19), so
  // the multiplication below can't overflow. Leading zeros count towards the nineteen.
  if (text.empty() || text.size() > 19) return false;
  number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// R=HEX for --set-register and --expect-register: A, X, Y, S or P and 1 or 2 hexadecimal
// digits, or PC and an address (resolved once the symbols are read).
bool register_setting(const std::string& value, const std::string& option,
                      RegisterExpectation& setting, std::string& error) {
  // Without a '=' this is npos and the whole text becomes the name; the check below returns before
  // equals + 1 could wrap round to 0.
  const std::size_t equals = value.find('=');
  std::string name = value.substr(0, equals);
  // The name is raised to upper case because register_name's texts are compared exactly: "pc=main"
  // and "PC=main" mean the same.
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
  if (equals == std::string::npos || !known) {
    error = option + " needs R=HEX, R one of A, X, Y, S, P and PC";
    return false;
  }
  // The text is kept for PC, whose value finish_plan fills in from the symbols. For the other
  // registers the value is final here: "A=0C" leaves 12.
  setting.given = value.substr(equals + 1);
  if (setting.which != Register::pc && !register_value(setting.given, setting.value)) {
    error = option + ": " + name + " needs 1 or 2 hexadecimal digits";
    return false;
  }
  return true;
}

}  // namespace

// True means that the option was recognised, not that its value was good. Some branches store the
// value beside its error (a --set-memory input without bytes, for one), so nothing in `check` may
// be run once `error` is set.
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
        // The first file whose read was interrupted keeps its place here; a later one doesn't
        // replace it.
        if (check.interrupted_read.empty()) check.interrupted_read = value;
      } else {
        error = "--symbols: can't read '" + value + "': " + reason;
      }
    } else if (bytes.size() > max_symbols_file) {
      error = "--symbols: '" + value + "' is larger than 4 MiB";
    } else if (read_symbols(
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                   value, check.symbols, reason)) {
      // Builds the quoted list that find_exit prints, as in 'a.lbl', 'b.lbl'. A file is added
      // after it was read successfully, so an empty list means that no symbols are there.
      check.symbols.files += (check.symbols.files.empty() ? "'" : ", '") + value + "'";
    } else {
      error = "--symbols: " + reason;
    }
  } else if (option == "--until-pc") {
    // ADDR:N, the Nth arrival; a scope's "::" is part of the name.
    run.until_pc_given = value;
    // One arrival is the meaning of a plain ADDR. It is set again for each --until-pc, so a count
    // from an earlier one doesn't stay.
    run.until_pc_count = 1;
    const std::size_t colon = value.rfind(':');
    // "main:3" splits into "main" and 3. "lib::main" stays whole because the character before its
    // last colon is a colon too, and "main:x" because x is no digit. "main:" gets through with no
    // digits and is then refused as a count.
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
    // A '=' in first place means that the address is missing, which is caught here and not left
    // for the symbols to fail on.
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
    // Refuses a missing '@', an empty file name and an empty address. It returns at once, since
    // there is no file to read and no input worth storing.
    if (at == NativeString::npos || at == 0 || at + 1 == path.size()) {
      error = "--load needs FILE@ADDR: a file, '@' and an address or a symbol";
      return true;
    }
    const NativeString file = path.substr(0, at);
    MemoryInput input{"load", message_text(path.substr(at + 1)), message_text(file), 0, {}, false};
    std::string reason;
    // One byte more than the limit is asked for, so that a file of 48 KiB exactly is told from one
    // that is too large.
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
    // The setting is dropped when it doesn't parse, but the option was still recognised: hence
    // true, with `error` already filled in.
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
      // A word's mask gets the "w:" that its value had, so both are parsed alike: "w:1234/FF00"
      // has the value bytes 34 12 and the mask bytes 00 FF. A mask with a "w:" of its own is
      // refused, as beside plain bytes it would otherwise be read as a word.
      if (!memory_value((expectation.word ? "w:" : "") + mask, expectation.mask, word) ||
          mask.starts_with("w:")) {
        error = "--expect-memory: the mask '" + mask + "' is not " +
                (expectation.word ? "a word in hexadecimal (FF00)" : "bytes in hexadecimal (0F)");
      } else if (expectation.mask.size() != expectation.bytes.size()) {
        error = "--expect-memory: the mask " + mask + " has " +
                std::to_string(expectation.mask.size()) + " bytes, the value " +
                std::to_string(expectation.bytes.size());
      } else if (std::all_of(expectation.mask.begin(), expectation.mask.end(),
                             [](std::uint8_t bits) { return bits == 0; })) {
        // Such an expectation would pass whatever memory holds.
        error = "--expect-memory: the mask " + mask +
                " compares no bit (leave the mask out to compare every bit)";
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
    // A single number is a range of one: "150" gives 150 to 150, while "100-200" gives 100 to 200
    // and "200-100" is refused.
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
    // The limit's value can't show whether the user gave it, and finish_runner_options needs to
    // know that to insist on --trace.
    check.trace_limit_given = true;
  } else if (option == "--trace-from") {
    check.trace_from_given = value;
  } else if (option == "--no-boot") {
    check.boot.no_boot = true;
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
    // The table is searched by name first so that a missing _exit gets one of the messages below,
    // which tell what to do about it, instead of parse_address's general one.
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
  // A plain pointer into `check`, so that CheckOptions has to stay alive and in place for as long
  // as the run uses the names.
  run.symbols = &check.symbols;
  // An empty text stands for an option that wasn't given; until_pc itself can't tell, as each of
  // its 16-bit values is an address.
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
    // The sum is wider than 16 bits and doesn't wrap. One byte at $FFFF gives 0x10000 and passes;
    // three at $FFFE give 0x10001 and are refused.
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
  // Both lists go through one loop because they need the same step: PC's text becomes an address
  // here, while the other registers had their values from register_setting.
  for (const auto& [option, registers] : {std::pair{"--expect-register", &run.registers},
                                          std::pair{"--set-register", &run.set_registers}}) {
    for (RegisterExpectation& r : *registers) {
      if (r.which == Register::pc &&
          !resolve(r.given, symbols, r.value, where + option + ": PC", error)) {
        return false;
      }
    }
  }
  // The ends of the run: one at most, and --call's return is one; --until-pc is where the call
  // is made then.
  const bool call = !run.call_given.empty();
  // Collected in a fixed order, so the error names the same two options however the command line
  // orders them.
  std::vector<std::string> ends;
  if (plan.has_until) ends.push_back("--until");
  if (!run.until_pc_given.empty() && !call) ends.push_back("--until-pc");
  if (!run.until_write_given.empty()) ends.push_back("--until-write");
  if (run.exit_code) ends.push_back("--exit-code");
  if (ends.size() > 1) {
    error = where + ends[0] + " and " + ends[1] + " both end the run: give one of them";
    return false;
  }
  // --until-write isn't refused beside --call: a write there may end the routine before it
  // returns.
  if (call && (plan.has_until || run.exit_code || !plan.steps.empty())) {
    error = where + "--call runs the routine alone: not with " +
            (plan.has_until  ? "--until"
             : run.exit_code ? "--exit-code"
                             : "the steps (--type, --type-file, --when, --wait)");
    return false;
  }
  // The machine's own JSR takes the PC as its return address, so a PC set before it would move
  // where the routine returns to and not where it starts.
  for (const RegisterExpectation& r : run.set_registers) {
    if (call && r.which == Register::pc) {
      error = where + "--set-register PC: --call sets the PC";
      return false;
    }
  }
  // A cycle count needs a point where counting stops, and one of these four options has to provide
  // it.
  if (run.has_cycles && run.until_pc_given.empty() && run.until_write_given.empty() &&
      !run.exit_code && !call) {
    error = where + "--expect-cycles needs --until-pc: the cycles are counted to there";
    return false;
  }
  // Without a boot the start address is taken from a --load; a --set-memory doesn't count as a
  // program.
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
    // The run is passed apart from its plan so that the resolved addresses land in boot.run
    // itself, which is what the machine is later run with.
    if (!finish_plan(boot.run, test_plan(boot), check, "", error)) return false;
  }
  for (NamedTest& test : boot.tests) {
    // Here the run belongs to the plan beside it, and the test's name begins the error so that the
    // user can tell which test is meant.
    if (!finish_plan(test.plan.run, test.plan, check, "test " + quoted(test.name) + ": ", error)) {
      return false;
    }
  }
  if (!check.trace_from_given.empty()) {
    std::uint16_t from = 0;
    if (!resolve(check.trace_from_given, check.symbols, from, "--trace-from", error)) return false;
    // Set after the address has resolved, so a name that isn't found leaves the trace's start
    // untouched.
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
       {std::pair{"--trace", &check.trace_path},
        std::pair{"--save-disk", &check.machine_files.save_disk_path},
        std::pair{"--save-disk-b", &check.machine_files.save_drive_paths[0]},
        std::pair{"--save-disk-c", &check.machine_files.save_drive_paths[1]},
        std::pair{"--save-disk-d", &check.machine_files.save_drive_paths[2]}}) {
    // Each of these options has a single path, which can hold the outcome of one image.
    if (*path && check.images.size() > 1) {
      error = std::string(option) + " takes one image";
      return false;
    }
  }
  // Index 0 is drive B: for d = 1 the letters are 'c' and 'C', and the error names --save-disk-c
  // and --drive-c.
  for (std::size_t d = 0; d < check.machine_files.save_drive_paths.size(); ++d) {
    const char letter = static_cast<char>('b' + d);
    if (check.machine_files.save_drive_paths[d] && !check.machine_files.drive_paths[d]) {
      error = std::string("--save-disk-") + letter + " needs a disk in drive " +
              static_cast<char>('B' + d) + ": --drive-" + letter;
      return false;
    }
  }
  // A picture and a saved disk are of one run's end.
  for (const auto& [option, given] :
       {std::pair{"--screen-png", check.png_path.has_value()},
        std::pair{"--screen-png-visible", check.visible_png_path.has_value()},
        std::pair{"--save-disk", check.machine_files.save_disk_path.has_value()},
        std::pair{"--save-disk-b", check.machine_files.save_drive_paths[0].has_value()},
        std::pair{"--save-disk-c", check.machine_files.save_drive_paths[1].has_value()},
        std::pair{"--save-disk-d", check.machine_files.save_drive_paths[2].has_value()}}) {
    if (given && !boot.tests.empty()) {
      error = std::string(option) + " is of one run's end: not with --test";
      return false;
    }
  }
  // --no-boot puts no disk in any drive.
  const bool other_drive =
      std::any_of(check.machine_files.drive_paths.begin(), check.machine_files.drive_paths.end(),
                  [](const auto& path) { return path.has_value(); });
  // --save-disk-b, -c and -d need no check of their own here: the loop above has made sure that
  // their --drive option is given too, and that one is refused.
  if (boot.no_boot && (check.machine_files.save_disk_path || other_drive)) {
    error = std::string(check.machine_files.save_disk_path ? "--save-disk"
                                                           : "--drive-b, --drive-c, --drive-d") +
            ": --no-boot has no disk";
    return false;
  }
  return true;
}
