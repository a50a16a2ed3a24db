// Reading the command line into BuildSettings, and the usage text.
#include "cli/checks.h"
#include "cli/cli.h"

namespace {

// Folds A-Z alone, whatever the locale, and leaves every other character, wide ones included, as
// it is.
NativeChar fold_case(NativeChar c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// Whole-string comparison of an option text with a one-letter lower-case name, folding A-Z.
bool is_option(const NativeChar* text, char name) {
  // An empty text stops at the first comparison, so text[1] is read only after a matched letter;
  // "-5x" fails on the second.
  return fold_case(text[0]) == name && text[1] == 0;
}

// An address is up to four hexadecimal digits; any other text is still read by the rules
// (the digits that begin it, at most four; 0 for none), and a warning names what it became.
void warn_unless_hex(const NativeChar* argument, const char* what, int value, std::FILE* err) {
  // Skips the dash and the letter, so "-l0300" is checked as "0300"; the callers have made sure
  // that a character follows the letter.
  if (is_plain_address(argument + 2)) return;
  std::fputs(address_warning(message_text(argument), what, value).c_str(), err);
}

}  // namespace

int hex_digit_value(NativeChar c) {
  return hex_value(c);
}

int parse_hex_address(const NativeChar* text) {
  return read_hex_address(text);
}

void print_usage(std::FILE* out) {
  static constexpr const char* lines[] = {
      ("Usage: Vellacor -[leo58] infile [outfile]\r\n"
       "       Create OSI booting disk image from infile\r\n"),
      "       Infile is expected to be 6502 OSI executable\r\n",
      "       -5 create 5.25\" disk image\r\n",
      "       -8 create 8\" disk image\r\n",
      "       -lxxxx specify load (target) address in hex for included file\r\n",
      "       -exxxx specify execution address in hex for included file\r\n",
      "       -n\"DiskName\" 6 chars per line disk label for OS65D Dir\r\n",
      "       -o overwrite existing output file\r\n",
      " (ver 1.0)\r\n",
  };
  for (const char* line : lines) std::fputs(line, out);
}

ParsedCommandLine parse_command_line(std::span<const NativeChar* const> arguments,
                                     const Console& console) {
  ParsedCommandLine parsed;
  BuildSettings& settings = parsed.settings;
  if (arguments.empty()) {
    std::fputs(load_address_required, console.err);
    parsed.final_status = 1;
    return parsed;
  }
  bool input_named = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const NativeChar* argument = arguments[i];
    // An empty argument has its terminator here, not a dash, so it is taken as the input file; a
    // lone "-" goes on as an option without a letter and ends as unknown.
    if (argument[0] != '-') {
      settings.input_path = argument;
      if (i + 1 < arguments.size()) settings.output_path = NativeString(arguments[i + 1]);
      input_named = true;
      break;
    }
    const NativeChar* option = argument + 1;
    const NativeChar letter = option[0];
    // The last format given wins: after "-5 -8" the eight-inch one stands.
    if (is_option(option, '5')) {
      settings.image.format = DiskFormat::five_inch;
    } else if (is_option(option, '8')) {
      settings.image.format = DiskFormat::eight_inch;
    } else if (is_option(option, 'o')) {
      settings.overwrite = true;
    } else if (is_option(option, 'v')) {
      // accepted for compatibility; it changes nothing
    } else if ((letter == 'l' || letter == 'L' || letter == 's' || letter == 'S') &&
               option[1] != 0) {
      // Reading stops at the first character that is not a digit: "-l0x200" gives 0 and a warning,
      // and the run goes on with address 0. A bare "-l" does not get here and is reported as
      // unknown.
      settings.image.load_address = parse_hex_address(option + 1);
      warn_unless_hex(argument, "load", settings.image.load_address, console.err);
    } else if ((letter == 'e' || letter == 'E') && option[1] != 0) {
      settings.image.exec_address = parse_hex_address(option + 1);
      warn_unless_hex(argument, "execution", settings.image.exec_address, console.err);
    } else if (letter == 'n' || letter == 'N') {
      std::size_t given = 0;
      // A bare "-n" is accepted: the label is empty, `given` is 0 and the warning is an empty
      // string that prints nothing.
      settings.image.label = read_label_text(option + 1, given);
      std::fputs(label_warning(given).c_str(), console.err);
    } else {
      std::fputs(" Unknown argument:", console.err);
      write_native(console.err, argument);
      std::fputs("\r\n", console.err);
      print_usage(console.out);
      parsed.final_status = 1;
      return parsed;
    }
  }
  // Parsed addresses run from 0 to $FFFF, so a negative value means that no option gave one;
  // "-l0000" passes.
  if (settings.image.load_address < 0) {
    std::fputs(load_address_required, console.err);
    parsed.final_status = 1;
    return parsed;
  }
  // Done after the loop so that -e and -l may come in either order; "-l0300" alone sets both
  // addresses to $0300.
  if (settings.image.exec_address < 0) settings.image.exec_address = settings.image.load_address;
  if (!input_named) {
    print_usage(console.out);
    parsed.final_status = 0;
  }
  return parsed;
}
