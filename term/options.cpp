// vellacor-run's command line (term/options.h): the usage text, the tool's own options and the
// shared ones, and the checks of them against each other.
#include "term/options.h"

namespace {

// Turns the program's arguments into a TermOptions for run_term. One pass from left to right
// applies each option as it is met and sets the images aside; the checks that need the whole line
// come after it: the number of images, drives given twice, files that clash, and saves for empty
// drives. The paths gathered on the way in file_arguments are what the check for clashing files
// works on, with file_options giving each one's role. A result of -1 means go on; 0 or more is the
// exit status with which the tool ends at once.
constexpr char usage_head[] =
    "Usage: vellacor-run [OPTION]... [--] IMAGE [IMAGE-B [IMAGE-C [IMAGE-D]]]\n"
    "Boots an OSI disk image (raw, or an HFE file) in an emulated OSI machine and\n"
    "runs it live in this terminal: its screen drawn here, your keys its keyboard's.\n"
    "The images after the first go into drives B, C and D.\n"
    "  --machine c1p|c2c4|serial|400  a C1P (Superboard II) with the 610 board, a\n"
    "                C2/C4 with the 505 board, a serial-console system (C2-OEM, C3)\n"
    "                whose console is this terminal, or an OSI 400 with its ASCII\n"
    "                keyboard (default: c1p for a 5.25-inch image, c2c4 for an\n"
    "                8-inch one)\n";

// Printed straight after machine_options_usage, so it begins with an option's own indent and needs
// no heading.
constexpr char usage_after_machine[] =
    "  --drive-b IMAGE, --drive-c IMAGE, --drive-d IMAGE  put a disk (raw, or an\n"
    "                HFE file, of drive A's size) in drive B, C or D\n"
    "  --serial-in FILE  send a file's bytes to the serial port from the program's\n"
    "                start\n"
    "  --serial-out FILE  write the bytes the program sent to the serial port, at\n"
    "                the end\n"
    "  --save-disk FILE  at the end (and at Ctrl-] s), save drive A's disk as the\n"
    "                machine left it: raw, or HFE for a .hfe name (the image's own\n"
    "                name replaces the image)\n"
    "  --save-disk-b FILE, --save-disk-c FILE, --save-disk-d FILE  the same for the\n"
    "                disk in drive B, C or D\n"
    "  --type KEYS   type KEYS once the program has started (\\r or \\n RETURN, \\e\n"
    "                ESC, \\\\ a backslash, \\xHH the byte HH)\n"
    "  --type-file FILE  type a file's text (at most 65536 bytes), each line end a\n"
    "                RETURN\n"
    "  --speed N|max  run the machine at N times its clock (0.1 to 100, default 1),\n"
    "                or as fast as this computer can; the boot runs flat out until\n"
    "                the program starts, whatever the speed\n"
    "  --whole-screen  show all of video RAM, not only the part a TV shows\n"
    "  --ascii       draw OSI's graphics characters as plain ASCII, not Unicode\n"
    "Keys: each key goes to the machine's keyboard as a person's key does, held\n"
    "until the program has read it; Backspace is RUBOUT. On the serial system every\n"
    "key goes to its console. Ctrl-] and then a key: q quit, r reset (the BREAK\n"
    "key), p pause, s save the disks now, t type a file, l SHIFT LOCK up or down.\n"
    "At quit a disk that the machine wrote is saved where --save-disk says, or\n"
    "where you answer; the images are changed only where a save names them.\n"
    "An option's value may also be joined to it with '=' (--ram=40); '--' ends the\n"
    "options. No output may be the same file as an input or as another output.\n"
    "  --help        print this text\n"
    "  --version     print the version\n"
    "Exit status: 0 after quitting, 1 when a disk or --serial-out could not be\n"
    "written, 2 usage error or unreadable file, 128 and the signal's number after\n"
    "SIGTERM, SIGHUP or SIGINT (the disks saved where --save-disk says).\n";

// A plain --help or --version is answered before this list is consulted. They are listed so that
// --help=x is told that it takes no value, not that the option is unknown.
constexpr const char* switches[] = {"--whole-screen", "--ascii", "--help", "--version"};

bool is_switch(const std::string& name) {
  for (const char* option : switches) {
    if (name == option) return true;
  }
  return false;
}

// The shared options that vellacor-run takes: all but --chargen, which draws a picture's glyphs
// (the terminal draws characters of its own).
bool takes_value(const std::string& name) {
  // An option refused here and by is_switch is reported as unknown, which is what --chargen gets.
  return name == "--speed" || (is_machine_option(name) && name != "--chargen");
}

// clang-format off
constexpr FileOption file_options[] = {
    {image_argument,  FileRole::input},
    {"--rom",         FileRole::input},
    {"--basic",       FileRole::input},
    {"--serial-in",   FileRole::input},
    {"--type-file",   FileRole::input},
    {"--drive-b",     FileRole::input},
    {"--drive-c",     FileRole::input},
    {"--drive-d",     FileRole::input},
    {"--serial-out",  FileRole::output},
    {"--save-disk",   FileRole::output, image_argument},
    {"--save-disk-b", FileRole::output, "--drive-b"},
    {"--save-disk-c", FileRole::output, "--drive-c"},
    {"--save-disk-d", FileRole::output, "--drive-d"},
};
// clang-format on

bool names_file(const std::string& option) {
  for (const FileOption& file : file_options) {
    if (option == file.option) return true;
  }
  return false;
}

// Returns the exit status 2, so that a caller can report and leave in one return statement.
int usage_error(std::FILE* err, const std::string& message) {
  std::fprintf(err, "vellacor-run: %s\nTry 'vellacor-run --help'.\n", message.c_str());
  return 2;
}

// Also the answer to a --speed value that can't be used, so the text has to fit a wrong value as
// well as an absent one.
std::string missing_value(const std::string& option) {
  if (option == "--speed") return "--speed needs a number from 0.1 to 100, or max";
  return machine_option_needs(option);
}

// `value` and `path` are the same argument, as text and in the system's own form; both are empty
// for a switch. Returns -1 to go on, or 2 once the error has been said.
int apply_option(const std::string& option, const std::string& value, const NativeString& path,
                 TermOptions& options, std::FILE* err) {
  if (option == "--whole-screen") {
    options.view.whole = true;
  } else if (option == "--ascii") {
    options.view.characters = CharacterSet::ascii;
  } else if (option == "--speed") {
    double speed = 0;
    if (value == "max") {
      // 0 stands for max: the status line shows "max" for a speed of 0 or less. The lower bound of
      // 0.1 below keeps a typed 0 from meaning the same.
      options.speed = 0;
    } else if (parse_decimal(value, 100, speed) && speed >= 0.1) {
      options.speed = speed;
    } else {
      return usage_error(err, missing_value(option));
    }
  } else {
    OptionFault fault;
    if (read_machine_option(option, value, path, {}, options.boot, options.files, fault) ==
        OptionRead::fault) {
      // A fault with usage text is a mistake in the command line and gets the hint about --help;
      // otherwise a file could not be read, and its name and the reason are said without the hint.
      // Both end with status 2.
      if (!fault.usage.empty()) return usage_error(err, fault.usage);
      std::fprintf(err, "vellacor-run: can't read '%s': %s\n", fault.file.c_str(),
                   fault.reason.c_str());
      return 2;
    }
  }
  return -1;
}

}  // namespace

// Options are applied as they are met, so an error to the left of --help wins: "--speed 0 --help"
// ends with status 2 and no usage text. After a refusal `options` may be partly filled.
int parse_term_command_line(std::span<const NativeChar* const> arguments, TermOptions& options,
                            std::FILE* out, std::FILE* err) {
  bool options_ended = false;
  std::vector<NativeString> images;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const NativeString native_argument(arguments[i]);
    const std::string argument = message_text(native_argument);
    // An empty argument and a lone "-" count as images, and so does everything after "--". Images
    // and options may be mixed in any order.
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      images.push_back(native_argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument == "--help") {
      std::fputs(usage_head, out);
      std::fputs(machine_options_usage, out);
      std::fputs(usage_after_machine, out);
      return 0;
    }
    if (argument == "--version") {
      std::fputs("vellacor-run " VELLACOR_VERSION "\n", out);
      return 0;
    }
    // Only a double dash is split at '=': --ram=40 gives the option --ram and the value 40.
    // Without '=', the npos makes substr take the whole argument.
    const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
    const std::string option = argument.substr(0, equals);
    if (!takes_value(option) && !is_switch(option)) {
      return usage_error(err, "unknown option '" + option + "'");
    }
    NativeString path;
    if (equals != std::string::npos) {
      if (!takes_value(option)) return usage_error(err, option + " takes no value");
      // The '=' is looked for again because `equals` is a position in the text form, which need
      // not match the native one. Only the first counts: --type=A=1 types A=1.
      path = native_argument.substr(native_argument.find(NativeChar('=')) + 1);
    } else if (takes_value(option)) {
      if (i + 1 >= arguments.size()) return usage_error(err, missing_value(option));
      // The next argument is taken whatever it looks like, so "--save-disk --ascii" names a file
      // called --ascii. Moving `i` on keeps it from being read again as an option or image.
      path = arguments[++i];
    }
    // Catches both "--speed=" and an empty argument after --speed. Switches are let through, as
    // their path is always empty.
    if (takes_value(option) && path.empty()) return usage_error(err, missing_value(option));
    const int status = apply_option(option, message_text(path), path, options, err);
    if (status >= 0) return status;
    // Values that are not files, such as those of --speed and --type, stay out of the comparison
    // of files.
    if (names_file(option)) options.file_arguments.push_back({option, path});
  }
  if (images.empty()) return usage_error(err, "no image named");
  // Also keeps the index d - 1 below within the drives after A. The message says four in words, so
  // it must change along with drive_count.
  if (images.size() > drive_count) {
    return usage_error(err, "at most four images: one for each of drives A, B, C and D");
  }
  options.image = images[0];
  // Recorded under image_argument, the name that --save-disk's row in file_options refers to, so
  // that drive A's save can be matched with its own image.
  options.file_arguments.push_back({image_argument, images[0]});
  for (std::size_t d = 1; d < images.size(); ++d) {
    std::optional<NativeString>& drive = options.files.drive_paths[d - 1];
    const std::string option = std::string("--drive-") + static_cast<char>('a' + d);
    // Can't be told inside the loop above, since --drive-b may come after the images. The second
    // image, d = 1, goes to drive_paths[0] and is compared with --drive-b.
    if (drive) {
      return usage_error(err, std::string("drive ") + drive_letter(static_cast<int>(d)) +
                                  " is given twice: as an image and with " + option);
    }
    drive = images[d];
    // An image for drive B is its --drive-b: --save-disk-b may replace it.
    options.file_arguments.push_back({option, images[d]});
  }
  std::string error;
  // Has to follow the recording of the images, or an output naming one of them would not be
  // noticed.
  if (!check_same_files(options.file_arguments, file_options, error)) {
    return usage_error(err, error);
  }
  if (!finish_machine_options(options.boot, error)) return usage_error(err, error);
  // Index 0 is drive B here; drive A needs no such check, as an image is required. The images have
  // filled drive_paths by now, so --save-disk-b is accepted with a second image as well as with
  // --drive-b.
  for (std::size_t d = 0; d < options.files.save_drive_paths.size(); ++d) {
    if (options.files.save_drive_paths[d] && !options.files.drive_paths[d]) {
      const char letter = static_cast<char>('b' + d);
      return usage_error(err, std::string("--save-disk-") + letter + " needs a disk in drive " +
                                  static_cast<char>('B' + d) + ": a second image, or --drive-" +
                                  letter);
    }
  }
  return -1;
}
