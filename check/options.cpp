// vellacor-check's command line: its options, their values and the usage text.
//
// Every option with a value takes it as the next argument (--ram 40) or joined by '='
// (--ram=40); "--" ends the options, so that an image may be named "-x.65d".
#include <cstring>

#include "check/check.h"

namespace {

// Turns the argument list into a filled CheckOptions or into the status that ends the run. The
// parser splits each argument into an option and its value, and apply_option validates the value
// and stores it, reading at once the files whose contents are options. Script steps are appended
// as they are met, which keeps the order of the command line. Rules that join several options wait
// until the last argument has been read, because options may come in any order. Throughout, -1
// means go on, while 0 and 2 are exit statuses.
constexpr char usage_text[] =
    "Usage: vellacor-check [OPTION]... [--] IMAGE...\n"
    "Boots each OSI disk image (raw, or an HFE file) in an emulated OSI machine,\n"
    "from reset through its ROM, and reports what it holds and whether it loads its\n"
    "program and starts it.\n"
    "  --machine c1p|c2c4|serial  a C1P (Superboard II) with the 610 board, a C2/C4\n"
    "                with the 505 board, or a serial-console system (C2-OEM, C3)\n"
    "                whose terminal is the screen (default: c1p for a 5.25-inch\n"
    "                image, c2c4 for an 8-inch one)\n"
    "  --ram KIB     RAM fitted from $0000, 1 to 48 KiB, at most 40 with --basic\n"
    "                (default: 32 on the C1P; 48 on the others, 40 with --basic)\n"
    "  --rom FILE    run this dump of the machine's ROM (256 to 4096 bytes, ending\n"
    "                at $FFFF) in place of the stand-in, pressing D until it starts\n"
    "                the drive (at most 10 s)\n"
    "  --basic FILE  fit this dump of the BASIC ROM (8192 bytes) at $A000-$BFFF\n"
    "  --clock HZ    the CPU's clock, 100000 to 10000000 (default: C1P 983040,\n"
    "                C2/C4 982500, serial 1000000)\n"
    "  --baud N      the serial port's rate, 50 to 50000 (default: 300; the serial\n"
    "                system's console 9600)\n"
    "  --serial-in FILE  send a file's bytes to the serial port from the program's\n"
    "                start\n"
    "  --serial-out FILE  write the bytes the program sends to the serial port\n"
    "Once the program has started, these steps run in the order given:\n"
    "  --type KEYS   type KEYS on the keyboard, or at the serial system's terminal\n"
    "                (\\r or \\n RETURN, \\e ESC, \\\\ a backslash, \\xHH the byte HH)\n"
    "  --type-file FILE  type a file's text, each line end a RETURN\n"
    "  --when TEXT   wait until the screen shows TEXT (at most 60 s)\n"
    "  --wait SECONDS  let machine time pass\n"
    "  --key-hold MS, --key-release MS  how long each key is held down and then let\n"
    "                go (default 50 and 50)\n"
    "Then:\n"
    "  --run CYCLES  run the program for CYCLES machine cycles, at most\n"
    "                1000000000000000000\n"
    "  --until TEXT  end the run as soon as the screen shows TEXT (without --run: at\n"
    "                most 60 s)\n"
    "  --expect TEXT  the screen must show TEXT when the run ends (repeatable)\n"
    "  --screen      print the screen at the end\n"
    "  --screen-png FILE  draw the screen at the end as a PNG picture\n"
    "An option's value may also be joined to it with '=' (--ram=40); '--' ends the\n"
    "options.\n"
    "  --help        print this text\n"
    "  --version     print the version\n"
    "Exit status: 0 every image boots and shows what it should, 1 one does not,\n"
    "2 usage error, unreadable or damaged file.\n";

// The options that take a value; every other option is a switch.
constexpr const char* options_with_values[] = {
    "--machine",   "--ram",         "--rom",  "--basic",     "--clock",  "--baud",
    "--serial-in", "--serial-out",  "--type", "--type-file", "--when",   "--wait",
    "--key-hold",  "--key-release", "--run",  "--until",     "--expect", "--screen-png",
};

// The table this searches must agree with the branches of apply_option. An option with a branch
// there but no entry here would be refused as unknown when joined by '=', and would reach its
// branch with an empty value when written apart.
bool takes_value(const std::string& name) {
  for (const char* option : options_with_values) {
    if (name == option) return true;
  }
  return false;
}

// The most cycles --run takes: about 32,000 years of machine time, and far from the end of the
// 64-bit cycle counter that the boot's own cycles are added to.
constexpr std::uint64_t max_run_cycles = 1'000'000'000'000'000'000;
// The messages and the usage text spell these limits out as digits, so a changed limit needs its
// texts changed too.
constexpr std::size_t max_type_file = 65536;
constexpr std::size_t max_serial_in = 1024 * 1024;
constexpr std::size_t max_basic_file = 4 * 1024 * 1024;  // the size of a larger one is not said
constexpr double max_seconds = 1'000'000;

// Accepts decimal digits only, with no sign or spaces. Nineteen digits reach at most
// 9999999999999999999, which is below 2^64, so the sum can't wrap before it is compared with
// `largest`. Leading zeros count towards the nineteen. On failure `number` keeps its old value.
bool parse_number(const std::string& text, std::uint64_t largest, std::uint64_t& number) {
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > largest) return false;
  number = value;
  return true;
}

// A number of seconds or milliseconds: digits with at most one decimal point, up to `largest`.
bool parse_decimal(const std::string& text, double largest, double& number) {
  if (text.empty() || text.size() > 20) return false;
  double value = 0;
  // Zero until the decimal point is met, then the weight of the last digit read. For "2.5" the
  // value becomes 2, the point sets the scale to 1, and the 5 lowers it to 0.1 and adds 0.5.
  double scale = 0;
  for (char c : text) {
    if (c == '.' && scale == 0) {
      scale = 1;
      continue;
    }
    // A second point also ends here, since the scale is no longer 0 and a point is not a digit.
    if (c < '0' || c > '9') return false;
    if (scale == 0) {
      value = value * 10 + (c - '0');
    } else {
      scale /= 10;
      value += (c - '0') * scale;
    }
  }
  // A lone point passes the loop with the value 0 and has to be refused here; ".5" and "5." are
  // both accepted.
  if (text == "." || value > largest) return false;
  number = value;
  return true;
}

// Printable characters appear in quotes, and the others, the space among them, as a hex escape.
// The cast to unsigned char keeps a byte such as $E9 at two digits where char is signed.
std::string shown_character(char c) {
  if (c > 0x20 && c < 0x7F) return std::string("'") + c + "'";
  char text[16];
  std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(c));
  return text;
}

// True when the keyboard has a key for `c`; else `fault` names it.
bool typeable(char c, std::string& fault) {
  Keystroke stroke;
  if (keystroke_for(c, stroke)) return true;
  fault = shown_character(c) + " cannot be typed on the OSI keyboard";
  return false;
}

// The characters an option names: `\r` and `\n` are RETURN, `\e` ESC, `\\` a backslash and
// `\xHH` the byte HH.
bool parse_keys(const std::string& text, std::string& keys, std::string& fault) {
  keys.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      // A backslash that ends the text gives '\0' here, which matches no escape and so falls
      // through to the fault.
      const char next = i + 1 < text.size() ? text[i + 1] : '\0';
      const auto hex = [](char h) -> int {
        if (h >= '0' && h <= '9') return h - '0';
        if (h >= 'a' && h <= 'f') return h - 'a' + 10;
        if (h >= 'A' && h <= 'F') return h - 'A' + 10;
        return -1;
      };
      if (next == 'r' || next == 'n') {
        c = '\r';
      } else if (next == 'e') {
        c = 0x1B;
      } else if (next == '\\') {
        c = '\\';
      } else if (next == 'x' && i + 3 < text.size() && hex(text[i + 2]) >= 0 &&
                 hex(text[i + 3]) >= 0) {
        // For \x41 this gives 4 * 16 + 1 = 65, the letter A. With fewer than two hex digits after
        // the x the branch is not taken, and the escape is reported as unknown.
        c = static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
        // Passes two of the three characters after the backslash; the increment that all escapes
        // share passes the third.
        i += 2;
      } else {
        fault = std::string("unknown escape '\\") + (next != '\0' ? std::string(1, next) : "") +
                "' (\\r, \\n, \\e, \\\\ and \\xHH are known)";
        return false;
      }
      ++i;
    } else if (c == '\n') {
      // A real line feed inside the argument counts as RETURN, just as the written escape does.
      c = '\r';
    }
    keys.push_back(c);
  }
  return true;
}

// A file's text as keys: each line end (CR, LF or CR LF) is one RETURN.
std::string file_keys(const std::vector<std::uint8_t>& bytes) {
  std::string keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = static_cast<char>(bytes[i]);
    // Skips the LF of a CR LF pair while `c` stays the CR, so "A", CR, LF, "B" becomes three keys.
    // A CR with no LF after it is kept as it is.
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    if (c == '\n') c = '\r';
    keys.push_back(c);
  }
  return keys;
}

// What is typed must have keys on the keyboard; the serial system's terminal sends any byte.
// Checked once every option is read, as --machine may come after --type. `origins` gives
// each typing step's index and the words its fault begins with.
struct TypedStep {
  // An index into the boot options' steps, which still names the same step after the vector has
  // grown.
  std::size_t step;
  std::string origin;  // "--type" or "--type-file: 'name.txt'"
};

// Returns the exit status 2, so that a caller can report and leave in one statement.
int usage_error(std::FILE* err, const std::string& message) {
  std::fprintf(err, "vellacor-check: %s\n", message.c_str());
  std::fputs(usage_text, err);
  return 2;
}

// Ends with the same status as a usage error but leaves out the usage text, since the command line
// itself was well formed.
int read_error(std::FILE* err, const std::string& name, const std::string& reason) {
  std::fprintf(err, "vellacor-check: can't read '%s': %s\n", name.c_str(), reason.c_str());
  return 2;
}

// What an option with no value says it needs.
std::string missing_value(const std::string& option) {
  // These texts also answer a bad value for --clock and --baud. The other options repeat their
  // wording in apply_option, so the two places have to be changed together.
  if (option == "--run") return "--run needs a number of cycles, at most 1000000000000000000";
  if (option == "--type") return "--type needs the keys to type";
  if (option == "--when" || option == "--until" || option == "--expect") {
    return option + " needs a text";
  }
  if (option == "--wait") return "--wait needs a number of seconds, at most 1000000";
  if (option == "--key-hold" || option == "--key-release") {
    return option + " needs a number of milliseconds from 1 to 10000";
  }
  if (option == "--machine") return "--machine needs c1p, c2c4 or serial";
  if (option == "--ram") return "--ram needs a size in KiB from 1 to 48";
  if (option == "--clock") return "--clock needs a frequency in Hz from 100000 to 10000000";
  if (option == "--baud") return "--baud needs a rate from 50 to 50000";
  // Whatever is not named above takes a file. A new option with another kind of value needs its
  // own line before this one.
  return option + " needs a file";
}

// One option and its value (`value` and `path` are the same text, as a message shows it and as
// the platform opens it). Returns the status that ends the run, or -1 to go on.
int apply_option(const std::string& option, const std::string& value, const NativeString& path,
                 CheckOptions& check, std::vector<TypedStep>& typed, std::FILE* err) {
  BootOptions& options = check.boot;
  if (option == "--screen") {
    check.screen = true;
  } else if (option == "--run") {
    // The cycle count is written only when the whole number is valid and within the limit.
    if (!parse_number(value, max_run_cycles, options.run_cycles)) {
      return usage_error(err, "--run needs a number of cycles, at most 1000000000000000000");
    }
  } else if (option == "--type" || option == "--type-file") {
    ScriptStep step;
    std::string fault;
    if (option == "--type") {
      if (!parse_keys(value, step.text, fault)) return usage_error(err, "--type: " + fault);
      // Taken before the step is appended below, so the present size is the index that the step
      // will get. With two steps already stored, this one is recorded as 2.
      typed.push_back({options.steps.size(), "--type"});
    } else {
      std::vector<std::uint8_t> bytes;
      std::string reason;
      // Asks for one byte more than is allowed, so that a file that is too long shows itself in
      // the size test below instead of passing as a shortened one.
      if (!read_file_bounded(path, max_type_file + 1, bytes, reason)) {
        return read_error(err, value, reason);
      }
      if (bytes.size() > max_type_file) {
        return usage_error(err, "--type-file: '" + value + "' is longer than 65536 bytes");
      }
      step.text = file_keys(bytes);
      typed.push_back({options.steps.size(), "--type-file: '" + value + "'"});
    }
    options.steps.push_back(step);
  } else if (option == "--when" || option == "--until" || option == "--expect") {
    // Reached with an empty text by a joined form such as --when= or by an empty argument; a
    // missing argument is caught before this function is called.
    if (value.empty()) return usage_error(err, option + " needs a text");
    if (option == "--when") {
      options.steps.push_back({ScriptStep::Kind::when, value, 0});
    } else if (option == "--until") {
      // A repeated --until replaces the earlier text, whereas each --when adds a step and each
      // --expect adds a text that must be shown.
      options.has_until = true;
      options.until = value;
    } else {
      options.expect.push_back(value);
    }
  } else if (option == "--wait") {
    double seconds = 0;
    if (!parse_decimal(value, max_seconds, seconds)) {
      return usage_error(err, "--wait needs a number of seconds, at most 1000000");
    }
    options.steps.push_back({ScriptStep::Kind::wait, {}, seconds});
  } else if (option == "--key-hold" || option == "--key-release") {
    double ms = 0;
    // The parser sets only the upper bound, so the lower one is tested here. Fractions are
    // accepted: 12.5 passes and 0.5 does not.
    if (!parse_decimal(value, 10'000, ms) || ms < 1) {
      return usage_error(err, option + " needs a number of milliseconds from 1 to 10000");
    }
    (option == "--key-hold" ? options.key_hold_ms : options.key_release_ms) = ms;
  } else if (option == "--screen-png") {
    if (!png_available()) {
      return usage_error(err, "--screen-png: this build of vellacor-check has no PNG writer");
    }
    check.png_path = path;
  } else if (option == "--machine") {
    if (value != "c1p" && value != "c2c4" && value != "serial") {
      return usage_error(err, "--machine needs c1p, c2c4 or serial");
    }
    // The test above has left only three names, so the last case can be nothing but serial.
    options.machine = value == "c1p"    ? MachineKind::c1p
                      : value == "c2c4" ? MachineKind::c2c4
                                        : MachineKind::serial;
    // Tells a machine that was asked for from the field's initial value; the checks after the
    // parsing loop rely on it.
    options.machine_given = true;
  } else if (option == "--ram") {
    std::uint64_t kib = 0;
    if (!parse_number(value, 48, kib) || kib == 0) {
      return usage_error(err, "--ram needs a size in KiB from 1 to 48");
    }
    options.ram_kib = static_cast<int>(kib);
  } else if (option == "--rom") {
    std::string reason;
    if (!read_file_bounded(path, rom_dump_largest + 1, options.rom, reason)) {
      return read_error(err, value, reason);
    }
    if (options.rom.size() < rom_dump_smallest || options.rom.size() > rom_dump_largest) {
      return usage_error(err, "--rom needs a ROM dump of 256 to 4096 bytes; '" + value + "' is " +
                                  (options.rom.size() > rom_dump_largest
                                       ? std::string("larger")
                                       : std::to_string(options.rom.size()) + " bytes"));
    }
  } else if (option == "--basic") {
    std::string reason;
    // Reads far beyond the 8192 bytes that are accepted, so that the message can give a wrong
    // file's real size up to 4 MiB.
    if (!read_file_bounded(path, max_basic_file + 1, options.basic, reason)) {
      return read_error(err, value, reason);
    }
    if (options.basic.size() != basic_rom_size) {
      return usage_error(err, "--basic needs a dump of the 8192 bytes at $A000-$BFFF; '" + value +
                                  "' is " +
                                  (options.basic.size() > max_basic_file
                                       ? std::string("larger than 4 MiB")
                                       : std::to_string(options.basic.size()) + " bytes"));
    }
  } else if (option == "--clock") {
    // A number below the minimum has already been stored when it is refused, which does not matter
    // because the error ends the run.
    if (!parse_number(value, 10'000'000, options.clock_hz) || options.clock_hz < 100'000) {
      return usage_error(err, missing_value(option));
    }
  } else if (option == "--baud") {
    std::uint64_t baud = 0;
    if (!parse_number(value, 50'000, baud) || baud < 50)
      return usage_error(err, missing_value(option));
    options.baud = static_cast<int>(baud);
  } else if (option == "--serial-in") {
    std::string reason;
    if (!read_file_bounded(path, max_serial_in + 1, options.serial_in, reason)) {
      return read_error(err, value, reason);
    }
    if (options.serial_in.size() > max_serial_in) {
      return usage_error(err, "--serial-in: '" + value + "' is longer than 1048576 bytes");
    }
  } else if (option == "--serial-out") {
    // Only the path is kept here; nothing is opened or written while the options are read.
    check.serial_out_path = path;
  } else {
    return usage_error(err, "unknown option '" + option + "'");
  }
  return -1;
}

}  // namespace

// Returns -1 with `check` filled in, or the status to exit with. Arguments act from left to right,
// so --help or --version succeeds only if nothing before it was wrong, and whatever follows it is
// not looked at.
int parse_check_command_line(std::span<const NativeChar* const> arguments, CheckOptions& check,
                             std::FILE* out, std::FILE* err) {
  bool options_ended = false;
  std::vector<TypedStep> typed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const NativeString native_argument(arguments[i]);
    const std::string argument = message_text(native_argument);
    // A lone "-" and an empty argument are shorter than two characters and count as image names,
    // as does everything after "--".
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      check.images.push_back(native_argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument == "--help") {
      std::fputs(usage_text, out);
      return 0;
    }
    if (argument == "--version") {
      std::fputs("vellacor-check " VELLACOR_VERSION "\n", out);
      return 0;
    }
    // --option=value: the value is what follows the first '='.
    const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
    // Without an '=' the position is npos, and substr then gives the whole argument.
    const std::string option = argument.substr(0, equals);
    std::string value;
    NativeString path;
    if (equals != std::string::npos) {
      if (!takes_value(option)) {
        if (option == "--screen") return usage_error(err, "--screen takes no value");
        return usage_error(err, "unknown option '" + option + "'");
      }
      // The path is cut from the native text and not from its message form, so the platform gets
      // the characters it supplied. Only the first '=' separates: --until=A=B waits for "A=B".
      path = native_argument.substr(native_argument.find(NativeChar('=')) + 1);
      value = message_text(path);
    } else if (takes_value(option)) {
      if (i + 1 >= arguments.size()) return usage_error(err, missing_value(option));
      // The next argument is taken whatever it looks like, so in "--expect --screen" the second
      // word is the text expected. The increment keeps the loop from reading it again as an
      // option.
      path = arguments[++i];
      value = message_text(path);
    }
    const int status = apply_option(option, value, path, check, typed, err);
    if (status >= 0) return status;
  }
  const BootOptions& options = check.boot;
  // The choice counts only when --machine was given; otherwise the typed text is held to the OSI
  // keyboard.
  const bool serial = options.machine_given && options.machine == MachineKind::serial;
  // Goes through the recorded typing steps and not all steps, because a --when step also holds a
  // text, and that one is never typed.
  for (const TypedStep& step : typed) {
    std::string fault;
    for (char c : options.steps[step.step].text) {
      if (!serial && !typeable(c, fault)) return usage_error(err, step.origin + ": " + fault);
    }
  }
  if (!options.basic.empty() && serial) {
    return usage_error(err, "--basic: the serial-console system has no BASIC ROM socket");
  }
  // Tested after the loop because --ram may come before or after --basic.
  if (!options.basic.empty() && options.ram_kib > ram_kib_with_basic) {
    return usage_error(err,
                       "--ram is at most 40 KiB with --basic: the BASIC ROM is at $A000-$BFFF");
  }
  // --help and --version have returned by now, so they need no image.
  if (check.images.empty()) return usage_error(err, "no image named");
  // There is one path for the picture, so it can serve only one image; the serial output below is
  // limited in the same way.
  if (check.png_path && check.images.size() > 1) {
    return usage_error(err, "--screen-png takes one image");
  }
  if (check.serial_out_path && check.images.size() > 1) {
    return usage_error(err, "--serial-out takes one image");
  }
  return -1;
}
