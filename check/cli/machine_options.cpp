// The options that vellacor-check and vellacor-run share (check/cli/machine_options.h): their
// values read, the files they name read whole, and the checks of them against each other.
#include "check/cli/machine_options.h"

#include <cstdio>
#include <cstring>

#include "check/inspect/machine.h"
#include "session/session.h"
#include "sim/rom.h"

namespace {

// Callers read one byte past this limit, so a file of exactly 1048576 bytes passes and one of
// 1048577 or more shows itself by its size without being read to its end.
constexpr std::size_t max_serial_in = 1024 * 1024;
constexpr std::size_t max_basic_file = 4 * 1024 * 1024;  // the size of a larger one is not said
// A character ROM dump of another size is named by its size, up to the tools' 4 MiB.
constexpr std::size_t max_chargen_read = 4 * 1024 * 1024 + 1;

// clang-format off
constexpr const char* shared_options[] = {
    "--machine", "--ram", "--rom", "--basic", "--clock", "--baud", "--chargen",
    "--serial-in", "--serial-out", "--drive-b", "--drive-c", "--drive-d",
    "--save-disk", "--save-disk-b", "--save-disk-c", "--save-disk-d",
    "--type", "--type-file",
};
// clang-format on

OptionRead usage(OptionFault& fault, const std::string& message) {
  // Replacing the whole record clears any file and reason left from before, so the tool can tell
  // this fault by its empty `file`.
  fault = OptionFault{message, {}, {}};
  return OptionRead::fault;
}

// The counterpart of usage(): the usage text stays empty, and the tool words the message itself
// from the file and the reason.
OptionRead unreadable(OptionFault& fault, const std::string& file, const std::string& reason) {
  fault = OptionFault{{}, file, reason};
  return OptionRead::fault;
}

// A file that a shared option reads whole, at most `limit` bytes of it.
bool read_option_file(const NativeString& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                      const std::string& value, const BootOptions& boot, OptionFault& fault) {
  std::string reason;
  // `path` opens the file while `value` only names it in the fault. On false the fault is already
  // filled in, so a caller just returns OptionRead::fault.
  if (read_file_bounded(path, limit, bytes, reason, boot.interrupt)) return true;
  unreadable(fault, value, reason);
  return false;
}

// A file named by a file argument in a message: "--trace 'v.65d'", or "the image 'v.65d'".
std::string named_file(const FileArgument& file) {
  // An image is not given by an option that a user types, so its placeholder is worded as "the
  // image" instead of being printed.
  std::string text = file.option == image_argument ? std::string("the image") : file.option;
  text += " '";
  text += message_text(file.path);
  text += '\'';
  return text;
}

// The result points into the caller's table, so it lasts only as long as that table. A name with
// no entry gives nullptr, which check_same_files does not test for: it relies on every option
// being listed.
const FileOption* file_option(std::span<const FileOption> table, const std::string& name) {
  for (const FileOption& option : table) {
    if (name == option.option) return &option;
  }
  return nullptr;
}

}  // namespace

// The names here, the branches of read_machine_option and the messages of machine_option_needs
// must stay in step. An option added to only one of them would be recognised but not read, or the
// other way round.
bool is_machine_option(const std::string& option) {
  for (const char* name : shared_options) {
    if (option == name) return true;
  }
  return false;
}

std::string machine_option_needs(const std::string& option) {
  if (option == "--type") return "--type needs the keys to type";
  if (option == "--machine") return "--machine needs c1p, c2c4, serial or 400";
  if (option == "--ram") return "--ram needs a size in KiB from 1 to 48";
  if (option == "--clock") return "--clock needs a frequency in Hz from 100000 to 10000000";
  if (option == "--baud") return "--baud needs a rate from 50 to 50000";
  // This comes after the options whose value is not a file, since is_machine_option is true for
  // those as well.
  if (is_machine_option(option)) return option + " needs a file";
  return {};
}

bool parse_number(const std::string& text, std::uint64_t largest, std::uint64_t& number) {
  // Nineteen digits make at most 9999999999999999999, which is below 2^64, so the sum below cannot
  // overflow. Leading zeros count towards the length.
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // `number` is written only on success, so a refused text leaves the caller's value as it was.
  if (value > largest) return false;
  number = value;
  return true;
}

// `scale` is 0 before the point and then the weight of the last digit read. "1.25" goes 1, then 1
// + 2 * 0.1 = 1.2, then 1.2 + 5 * 0.01 = 1.25. A second point finds `scale` set, falls through to
// the digit test and is refused.
bool parse_decimal(const std::string& text, double largest, double& number) {
  if (text.empty() || text.size() > 20) return false;
  double value = 0;
  double scale = 0;
  for (char c : text) {
    if (c == '.' && scale == 0) {
      scale = 1;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (scale == 0) {
      value = value * 10 + (c - '0');
    } else {
      scale /= 10;
      value += (c - '0') * scale;
    }
  }
  // "5." and ".5" both pass; a lone point has no digit at all and has to be refused here.
  if (text == "." || value > largest) return false;
  number = value;
  return true;
}

bool parse_escapes(const std::string& text, std::string& bytes, std::string& fault) {
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      // A backslash at the end of the text has nothing after it; the '\0' matches no escape, so it
      // ends as an unknown one.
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
        // Both digits must be there: "\x41" gives 4 * 16 + 1 = 65, the letter A, while "\x4" at
        // the end of the text is reported as an unknown escape.
        c = '\\';
      } else if (next == 'x' && i + 3 < text.size() && hex(text[i + 2]) >= 0 &&
                 hex(text[i + 3]) >= 0) {
        c = static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
        // Skips the two hex digits; the ++i below skips the letter after the backslash, and the
        // loop's own step the last character.
        i += 2;
      } else {
        fault = std::string("unknown escape '\\") + (next != '\0' ? std::string(1, next) : "") +
                "' (\\r, \\n, \\e, \\\\ and \\xHH are known)";
        return false;
      }
      // Only a line feed that stands in the text itself becomes RETURN below. One written as \x0A
      // comes through this branch and stays $0A.
      ++i;
    } else if (c == '\n') {
      c = '\r';
    }
    bytes.push_back(c);
  }
  return true;
}

OptionRead read_machine_option(const std::string& option, const std::string& value,
                               const NativeString& path, const std::string& where,
                               BootOptions& boot, MachineFiles& files, OptionFault& fault) {
  MachineChoice& machine = boot.machine;
  if (option == "--type" || option == "--type-file") {
    ScriptStep step;
    if (option == "--type") {
      std::string error;
      if (!parse_escapes(value, step.text, error)) return usage(fault, "--type: " + error);
      step.origin = where + "--type";
    } else {
      std::vector<std::uint8_t> bytes;
      // The extra byte tells a file that is too long from one of exactly 65536 bytes.
      if (!read_option_file(path, max_type_file + 1, bytes, value, boot, fault)) {
        return OptionRead::fault;
      }
      if (bytes.size() > max_type_file) {
        return usage(fault, "--type-file: '" + value + "' is longer than 65536 bytes");
      }
      step.text = keys_from_text(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      step.origin = where + "--type-file: '" + value + "'";
    }
    // Steps keep the order of the options on the command line. Their keys are not checked yet,
    // because the keyboard depends on a --machine that may still follow.
    boot.steps.push_back(step);
  } else if (option == "--chargen") {
    if (!read_option_file(path, max_chargen_read, files.chargen, value, boot, fault)) {
      return OptionRead::fault;
    }
    // An empty text means that the size suits the option; otherwise it is the usage error to show.
    const std::string size_fault = machine_file_fault(option, value, files.chargen.size());
    if (!size_fault.empty()) return usage(fault, size_fault);
  } else if (option == "--machine") {
    if (value != "c1p" && value != "c2c4" && value != "serial" && value != "400") {
      return usage(fault, "--machine needs c1p, c2c4, serial or 400");
    }
    // The test above has left only four values, so the last arm stands for "400". A new machine
    // name needs both places changed.
    machine.kind = value == "c1p"      ? MachineKind::c1p
                   : value == "c2c4"   ? MachineKind::c2c4
                   : value == "serial" ? MachineKind::serial
                                       : MachineKind::osi400;
    // Lets finish_machine_options tell a machine that was asked for from the default kind.
    machine.kind_given = true;
  } else if (option == "--ram") {
    std::uint64_t kib = 0;
    // parse_number checks only the upper bound, so zero is refused separately; --clock and --baud
    // test their lower bounds in the same way.
    if (!parse_number(value, 48, kib) || kib == 0) {
      return usage(fault, "--ram needs a size in KiB from 1 to 48");
    }
    machine.ram_kib = static_cast<int>(kib);
  } else if (option == "--rom") {
    if (!read_option_file(path, rom_dump_largest + 1, machine.rom, value, boot, fault)) {
      return OptionRead::fault;
    }
    const std::string size_fault = machine_file_fault(option, value, machine.rom.size());
    if (!size_fault.empty()) return usage(fault, size_fault);
  } else if (option == "--basic") {
    if (!read_option_file(path, max_basic_file + 1, machine.basic, value, boot, fault)) {
      return OptionRead::fault;
    }
    const std::string size_fault = machine_file_fault(option, value, machine.basic.size());
    if (!size_fault.empty()) return usage(fault, size_fault);
  } else if (option == "--clock") {
    if (!parse_number(value, 10'000'000, machine.clock_hz) || machine.clock_hz < 100'000) {
      return usage(fault, machine_option_needs(option));
    }
  } else if (option == "--baud") {
    std::uint64_t baud = 0;
    if (!parse_number(value, 50'000, baud) || baud < 50) {
      return usage(fault, machine_option_needs(option));
    }
    machine.baud = static_cast<int>(baud);
  } else if (option == "--serial-in") {
    if (!read_option_file(path, max_serial_in + 1, boot.serial_in, value, boot, fault)) {
      return OptionRead::fault;
    }
    if (boot.serial_in.size() > max_serial_in) {
      return usage(fault, "--serial-in: '" + value + "' is longer than 1048576 bytes");
    }
  } else if (option == "--serial-out") {
    // Only the path is kept here; the output is not opened while options are being read.
    files.serial_out_path = path;
    boot.serial_out = true;
  } else if (option == "--drive-b" || option == "--drive-c" || option == "--drive-d") {
    // The last letter gives the index: "--drive-c" is 'c' - 'b' = 1. The comparison above admits
    // only b, c and d, which keeps it within 0 to 2. A repeated option replaces the earlier path.
    files.drive_paths[static_cast<std::size_t>(option.back() - 'b')] = path;
  } else if (option == "--save-disk") {
    files.save_disk_path = path;
    boot.keep_disk = true;
  } else if (option == "--save-disk-b" || option == "--save-disk-c" || option == "--save-disk-d") {
    files.save_drive_paths[static_cast<std::size_t>(option.back() - 'b')] = path;
    boot.keep_disk = true;
  } else {
    // Neither `boot` nor `files` has been touched, so the tool can go on to try the option as one
    // of its own.
    return OptionRead::other;
  }
  return OptionRead::read;
}

bool finish_machine_options(const BootOptions& boot, std::string& error) {
  const MachineChoice& machine = boot.machine;
  const bool serial = machine.kind_given && machine.kind == MachineKind::serial;
  const bool osi400 = machine.kind_given && machine.kind == MachineKind::osi400;
  // Every machine but the 400, including one left to the default, has its keys checked against the
  // C1P's keyboard.
  const MachineKind keyboard = osi400 ? MachineKind::osi400 : MachineKind::c1p;
  // Pointers save copying the steps; they stay good because `boot` is not changed during the
  // check.
  std::vector<const std::vector<ScriptStep>*> plans{&boot.steps};
  for (const NamedTest& test : boot.tests) plans.push_back(&test.plan.steps);
  for (const std::vector<ScriptStep>* steps : plans) {
    for (const ScriptStep& step : *steps) {
      if (step.kind != ScriptStep::Kind::type || serial) continue;
      std::string fault;
      for (char c : step.text) {
        // The first key that cannot be typed ends the check, and the step's origin tells the user
        // which option or test it came from.
        if (!key_typeable(c, keyboard, fault)) {
          error = step.origin + ": " + fault;
          return false;
        }
      }
    }
  }
  error = machine_choice_fault(machine);
  if (!error.empty()) return false;
  return true;
}

bool check_same_files(std::span<const FileArgument> files, std::span<const FileOption> table,
                      std::string& error) {
  std::vector<FileIdentity> identities;
  // Each file is identified once, ahead of the comparisons; identities[i] belongs to files[i].
  for (const FileArgument& file : files) identities.push_back(file_identity(file.path));
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Starting at i + 1 takes each pair once and never compares a file with itself: three files
    // give the pairs 0-1, 0-2 and 1-2.
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      const FileOption* one = file_option(table, files[i].option);
      const FileOption* two = file_option(table, files[j].option);
      // Two inputs may share a file, since reading it twice loses nothing.
      if (one->role == FileRole::input && two->role == FileRole::input) continue;
      if (!same_file(identities[i], identities[j])) continue;
      const auto may_be = [](const FileOption* output, const FileOption* input) {
        return output->may_be != nullptr && std::strcmp(output->may_be, input->option) == 0;
      };
      // Asked both ways round, because the output may stand before or after its input in `files`.
      if (may_be(one, two) || may_be(two, one)) continue;
      if (one->role == FileRole::output && two->role == FileRole::output) {
        error = named_file(files[i]) + " and " + named_file(files[j]) +
                " are the same file: each output needs a file of its own";
      } else {
        // Exactly one of the two is an output by now, so the message can name it first whatever
        // their order on the command line.
        const FileArgument& output = one->role == FileRole::output ? files[i] : files[j];
        const FileArgument& input = one->role == FileRole::output ? files[j] : files[i];
        error =
            named_file(output) + " would replace " + named_file(input) + ": they are the same file";
      }
      return false;
    }
  }
  return true;
}

// The ranges printed here are written out again in read_machine_option and machine_option_needs,
// so a changed limit has to be changed in all of them.
const char machine_options_usage[] =
    "  --ram KIB     RAM fitted from $0000, 1 to 48 KiB, at most 40 with --basic\n"
    "                (default: 32 on the C1P; 48 on the others, 40 with --basic)\n"
    "  --rom FILE    run this dump of the machine's ROM (256 to 4096 bytes, ending\n"
    "                at $FFFF) in place of the stand-in, pressing D until it starts\n"
    "                the drive (at most 10 s)\n"
    "  --basic FILE  fit this dump of the BASIC ROM (8192 bytes) at $A000-$BFFF\n"
    "  --clock HZ    the CPU's clock, 100000 to 10000000 (default: C1P 983040,\n"
    "                C2/C4 982500, serial and 400 1000000)\n"
    "  --baud N      the serial port's rate, 50 to 50000 (default: 300; the serial\n"
    "                system's console 9600)\n";
