// vellacor-check's command line: its options, their values and the usage text.
//
// Every option with a value takes it as the next argument (--ram 40) or joined by '='
// (--ram=40); "--" ends the options, so that an image may be named "-x.65d". Numbers are
// decimal digits, seconds and milliseconds with an optional fraction; the texts of --type,
// --when, --until and --expect take the same escapes.
#include "check/cli/options.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "check/cli/machine_options.h"
#include "check/cli/outputs.h"
#include "check/cli/runner_options.h"
#include "check/cli/tests_file.h"
#include "check/text.h"
#include "screen/screen.h"
#include "session/session.h"
#include "sim/ascii_keyboard.h"
#include "sim/keyboard.h"
#include "sim/rom.h"

namespace {

// The usage text, in parts: around the lines of the machine's options that vellacor-run shares
// (machine_options_usage), and around the line of --screen-png, which says whether this build
// can draw.
constexpr char usage_head[] =
    "Usage: vellacor-check [OPTION]... [--] IMAGE...\n"
    "  or:  vellacor-check --no-boot --load FILE@ADDR [OPTION]...\n"
    "Boots each OSI disk image (raw, or an HFE file) in an emulated OSI machine,\n"
    "from reset through its ROM, and reports what it holds and whether it loads its\n"
    "program and starts it.\n"
    "  --machine c1p|c2c4|serial|400  a C1P (Superboard II) with the 610 board, a\n"
    "                C2/C4 with the 505 board, a serial-console system (C2-OEM, C3)\n"
    "                whose terminal is the screen, or an OSI 400 with its ASCII\n"
    "                keyboard (default: c1p for a 5.25-inch image, c2c4 for an\n"
    "                8-inch one)\n";

constexpr char usage_after_machine[] =
    "  --serial-in FILE  send a file's bytes to the serial port from the program's\n"
    "                start\n"
    "  --serial-out FILE  write the bytes the program sends to the serial port\n"
    "  --drive-b IMAGE, --drive-c IMAGE, --drive-d IMAGE  put a disk (raw, or an\n"
    "                HFE file, of drive A's size) in drive B, C or D\n"
    "Once the program has started, these steps run in the order given:\n"
    "  --type KEYS   type KEYS on the keyboard, or at the serial system's terminal\n"
    "                (\\r or \\n RETURN, \\e ESC, \\\\ a backslash, \\xHH the byte HH),\n"
    "                each key once the program looks at the keyboard (a key it\n"
    "                does not read within 60 s, --time-limit, fails the step)\n"
    "  --type-file FILE  type a file's text (at most 65536 bytes), each line end a\n"
    "                RETURN\n"
    "  --when TEXT   wait until the screen shows TEXT (at most 60 s: --time-limit)\n"
    "  --wait SECONDS  let machine time pass (at most 1000000 s)\n"
    "  --key-hold MS, --key-release MS  how long each key stays down once the\n"
    "                program has read it, and up once the program has looked again\n"
    "                before the next (1 to 10000 ms, default 50 and 50)\n"
    "Then:\n"
    "  --run CYCLES  run the program for CYCLES machine cycles, at most\n"
    "                1000000000000000000\n"
    "  --until TEXT  end the run as soon as the screen shows TEXT (without --run:\n"
    "                at most 60 s: --time-limit)\n"
    "  --expect TEXT  the screen must show TEXT when the run ends (repeatable)\n"
    "  --time-limit SECONDS  how long --when and --until wait (default 60; the\n"
    "                boot keeps its own 60 s, and a ROM its 10 s to start the drive)\n"
    "  --stop-on-brk  stop the program at a BRK, as at an undocumented opcode\n"
    "  --fail-on-stop  a program that stops before --run's cycles fails the image\n"
    "                (without it, with --run alone, the stop is a note)\n"
    "A step, --until or --expect not reached (the program stopped) fails the image.\n"
    "TEXT takes the escapes of KEYS and is looked for within one line of the\n"
    "screen, byte for byte as video RAM holds it (\\xBB for a graphics character).\n"
    "  --screen      print the screen at the end, whatever the result\n";
constexpr char usage_png[] =
    "  --screen-png FILE  draw the screen at the end as a PNG picture: all of video\n"
    "                RAM, each dot two pixels square, in colour when a C2/C4 has\n"
    "                turned colour on\n"
    "  --screen-png-visible FILE  the same for the part of the screen a TV shows,\n"
    "                in the display's 4:3 shape\n";
constexpr char usage_no_png[] =
    "  --screen-png FILE, --screen-png-visible FILE  draw the screen as a PNG\n"
    "                picture (not in this build, which has no PNG writer: build it\n"
    "                with libpng-dev installed)\n";
constexpr char usage_tail[] =
    "  --chargen FILE  draw the pictures with this dump of the machine's character\n"
    "                ROM (2048 bytes) in place of Vellacor's own character set\n"
    "As a unit test (ADDR: a symbol, or hexadecimal digits with an optional $ or 0x,\n"
    "either with +N or -N after it):\n"
    "  --symbols FILE  ld65's debug information file or label file (-Ln)\n"
    "  --load FILE@ADDR  put a file into RAM at ADDR once the boot is done\n"
    "  --set-memory ADDR=HEX  put bytes (0C or 0C0D0E) or a word (w:1234, stored\n"
    "                low byte first) into RAM before the code under test runs\n"
    "  --set-register R=HEX  start the code under test with R (A, X, Y, S, P or PC)\n"
    "                holding HEX\n"
    "  --call ADDR   call the routine at ADDR as a JSR does, once the program has\n"
    "                started (or reached --until-pc), and end the run when it\n"
    "                returns; the cycles are counted from the call\n"
    "  --until-pc ADDR[:N]  end the run at the first (or Nth) fetch of an\n"
    "                instruction at ADDR (without --run: at most 60 s:\n"
    "                --time-limit); not reached, the image fails\n"
    "  --until-write ADDR  end the run after the first write to ADDR\n"
    "  --exit-code   end the run at cc65's _exit (from the label file) and exit\n"
    "                with the C program's status: 0 passes\n"
    "  --expect-memory ADDR=HEX  the bytes at ADDR are HEX (0C or 0C0D0E, or a\n"
    "                word w:1234) at the end; HEX/MASK compares MASK's bits only\n"
    "  --expect-register R=HEX  R (A, X, Y, S, P or PC) holds HEX at the end\n"
    "  --expect-cycles MIN-MAX  the cycles from the program's start (or the call)\n"
    "                to the run's end (or one number)\n"
    "  --test NAME   begin a test: the steps, the run and the options above that\n"
    "                follow are its own, and it starts from the machine as the\n"
    "                boot left it (those before the first --test are every test's)\n"
    "  --tests FILE  read tests from FILE: \"test NAME\" lines, and a test's\n"
    "                options a line, without their dashes (set-register A=0C)\n"
    "  --no-boot     boot no disk: the ROM runs from reset until it starts the\n"
    "                drive, then the first --load file runs from its address\n"
    "  --trace FILE  a line for each instruction the program runs, as it runs\n"
    "                ('-': to standard output, after the report)\n"
    "  --trace-from ADDR  begin the trace at the first fetch of an instruction\n"
    "                at ADDR\n"
    "  --trace-limit N  at most N lines of trace (default 100000)\n"
    "  --save-disk FILE  the disk as the run leaves it: raw, or HFE for a .hfe name\n"
    "                (the image's own name replaces the image)\n"
    "  --save-disk-b FILE, --save-disk-c FILE, --save-disk-d FILE  the same for the\n"
    "                disk in drive B, C or D\n"
    "  --junit FILE  the results as JUnit XML: a testcase an image, or a test\n"
    "  --json FILE   the whole report as JSON\n"
    "Numbers are decimal digits; SECONDS and MS may have a fraction (0.5). 1e3,\n"
    "0x10, +5 and 1,000 are not numbers here.\n"
    "An option's value may also be joined to it with '=' (--ram=40); '--' ends the\n"
    "options. No output may be the same file as an input or as another output.\n"
    "  --help        print this text\n"
    "  --version     print the version\n"
    "Exit status: 0 every image boots and shows what it should, 1 one does not,\n"
    "2 usage error, unreadable or damaged file; with --exit-code, the C program's\n"
    "status where that is all that failed; 130, 143 or 129 when interrupted\n"
    "(SIGINT, SIGTERM, SIGHUP), after the report of the image being run, with\n"
    "no disk saved.\n";

void print_usage(std::FILE* stream) {
  std::fputs(usage_head, stream);
  std::fputs(machine_options_usage, stream);
  std::fputs(usage_after_machine, stream);
  std::fputs(png_available() ? usage_png : usage_no_png, stream);
  std::fputs(usage_tail, stream);
}

// The options that take no value.
constexpr const char* switches[] = {"--screen",  "--stop-on-brk", "--fail-on-stop", "--exit-code",
                                    "--no-boot", "--help",        "--version"};

bool is_switch(const std::string& name) {
  for (const char* option : switches) {
    if (name == option) return true;
  }
  return false;
}

// Every option that names a file, read or written. Before anything is written, each output is
// checked against every input and every other output: two names of one file (the same name, a
// link, another path) would lose one of them. `may_be` names the one input an output may
// replace: the image that --save-disk is given (or the disk of --save-disk-b's drive), which
// it replaces with what the run wrote. A new option that names a file joins the table with
// one line.
// clang-format off
constexpr FileOption file_options[] = {
    {image_argument,         FileRole::input},
    {"--rom",                FileRole::input},
    {"--basic",              FileRole::input},
    {"--chargen",            FileRole::input},
    {"--serial-in",          FileRole::input},
    {"--type-file",          FileRole::input},
    {"--symbols",            FileRole::input},
    {"--load",               FileRole::input},
    {"--tests",              FileRole::input},
    {"--drive-b",            FileRole::input},
    {"--drive-c",            FileRole::input},
    {"--drive-d",            FileRole::input},
    {"--serial-out",         FileRole::output},
    {"--screen-png",         FileRole::output},
    {"--screen-png-visible", FileRole::output},
    {"--trace",              FileRole::output},
    {"--save-disk",          FileRole::output, image_argument},
    {"--save-disk-b",        FileRole::output, "--drive-b"},
    {"--save-disk-c",        FileRole::output, "--drive-c"},
    {"--save-disk-d",        FileRole::output, "--drive-d"},
    {"--junit",              FileRole::output},
    {"--json",               FileRole::output},
};
// clang-format on

const FileOption* file_option(const std::string& name) {
  for (const FileOption& option : file_options) {
    if (name == option.option) return &option;
  }
  return nullptr;
}

// The options that take a value; every other option is a switch.
// clang-format off
constexpr const char* options_with_values[] = {
    "--machine",
    "--ram",
    "--rom",
    "--basic",
    "--clock",
    "--baud",
    "--serial-in",
    "--serial-out",
    "--drive-b",
    "--drive-c",
    "--drive-d",
    "--type",
    "--type-file",
    "--when",
    "--wait",
    "--key-hold",
    "--key-release",
    "--run",
    "--until",
    "--expect",
    "--time-limit",
    "--screen-png",
    "--screen-png-visible",
    "--chargen",
    // The run as a unit test sees it (check/cli/runner_options.h).
    "--symbols",
    "--until-pc",
    "--expect-memory",
    "--expect-register",
    "--expect-cycles",
    "--trace",
    "--trace-limit",
    "--save-disk",
    "--save-disk-b",
    "--save-disk-c",
    "--save-disk-d",
    "--junit",
    "--json",
    "--set-memory",
    "--set-register",
    "--load",
    "--call",
    "--until-write",
    "--trace-from",
    "--test",
    "--tests",
};
// The options that each test has its own of (TestPlan); a tests file holds only these.
constexpr const char* test_options[] = {
    "--type",
    "--type-file",
    "--when",
    "--wait",
    "--run",
    "--until",
    "--expect",
    "--until-pc",
    "--until-write",
    "--exit-code",
    "--call",
    "--set-memory",
    "--set-register",
    "--load",
    "--expect-memory",
    "--expect-register",
    "--expect-cycles",
};
// clang-format on

bool takes_value(const std::string& name) {
  for (const char* option : options_with_values) {
    if (name == option) return true;
  }
  return false;
}

// The most cycles --run takes: about 32,000 years of machine time, and far from the end of the
// 64-bit cycle counter that the boot's own cycles are added to.
constexpr std::uint64_t max_run_cycles = 1'000'000'000'000'000'000;
constexpr std::size_t max_tests_file = 4 * 1024 * 1024;
constexpr double max_seconds = 1'000'000;

// What an option says it needs when its value is missing or cannot be taken.
constexpr char needs_cycles[] =
    "--run needs a number of cycles in decimal digits, at most 1000000000000000000";
constexpr char needs_wait[] = "--wait needs a number of seconds (2 or 0.5), at most 1000000";
constexpr char needs_time_limit[] =
    "--time-limit needs a number of seconds (2 or 0.5), more than 0 and at most 1000000";
std::string needs_milliseconds(const std::string& option) {
  return option + " needs a number of milliseconds (50 or 12.5) from 1 to 10000";
}

// A usage error is its one line and where to read the rest: the whole usage text would push
// the line off a CI log's first screen.
int usage_error(std::FILE* err, const std::string& message) {
  std::fprintf(err, "vellacor-check: %s\nTry 'vellacor-check --help'.\n", message.c_str());
  return 2;
}

// A file that cannot be read ends the run, but one whose read an interrupt cut short leaves
// the rest of the command line to be read (without waiting on another file), so that the run
// ends as an interrupted run does, with its results written.
int read_error(std::FILE* err, const std::string& name, const std::string& reason,
               CheckOptions& check, const std::string& where = {}) {
  if (interrupted(check.boot)) {
    if (check.interrupted_read.empty()) check.interrupted_read = name;
    return -1;
  }
  std::fprintf(err, "vellacor-check: %scan't read '%s': %s\n", where.c_str(), name.c_str(),
               reason.c_str());
  return 2;
}

// What an option with no value says it needs.
std::string missing_value(const std::string& option) {
  if (option == "--run") return needs_cycles;
  if (const std::string needs = machine_option_needs(option); !needs.empty()) return needs;
  if (option == "--when" || option == "--until" || option == "--expect") {
    return option + " needs a text";
  }
  if (option == "--wait") return needs_wait;
  if (option == "--time-limit") return needs_time_limit;
  if (option == "--key-hold" || option == "--key-release") return needs_milliseconds(option);
  if (option == "--until-pc" || option == "--until-write" || option == "--call" ||
      option == "--trace-from") {
    return option + " needs an address or a symbol";
  }
  if (option == "--set-memory") return "--set-memory needs ADDR=HEX";
  if (option == "--set-register") return "--set-register needs R=HEX";
  if (option == "--load") return "--load needs FILE@ADDR";
  if (option == "--test") return "--test needs a name";
  if (option == "--expect-memory") return "--expect-memory needs ADDR=HEX";
  if (option == "--expect-register") return "--expect-register needs R=HEX";
  if (option == "--expect-cycles") return "--expect-cycles needs MIN-MAX or a number of cycles";
  if (option == "--trace-limit")
    return "--trace-limit needs a number of lines from 1 to 1000000000";
  return option + " needs a file";
}

// One option and its value (`value` and `path` are the same text, as a message shows it and as
// the platform opens it). Returns the status that ends the run, or -1 to go on.
int apply_option(const std::string& option, const std::string& value, const NativeString& path,
                 CheckOptions& check, const std::string& where, std::FILE* err) {
  BootOptions& options = check.boot;
  const auto fail = [&](const std::string& message) { return usage_error(err, where + message); };
  // The options that vellacor-run shares.
  OptionFault fault;
  const OptionRead read =
      read_machine_option(option, value, path, where, options, check.machine_files, fault);
  if (read == OptionRead::fault) {
    if (!fault.usage.empty()) return fail(fault.usage);
    return read_error(err, fault.file, fault.reason, check, where);
  }
  if (read == OptionRead::read) return -1;
  if (option == "--screen") {
    check.screen = true;
  } else if (option == "--stop-on-brk") {
    options.stop_on_brk = true;
  } else if (option == "--fail-on-stop") {
    options.fail_on_stop = true;
  } else if (option == "--run") {
    if (!parse_number(value, max_run_cycles, options.run_cycles)) {
      return fail(needs_cycles);
    }
  } else if (option == "--when" || option == "--until" || option == "--expect") {
    if (value.empty()) return fail(option + " needs a text");
    // The bytes looked for on the screen: any byte, a graphics character's too.
    std::string text, fault;
    if (!parse_escapes(value, text, fault)) return fail(option + ": " + fault);
    if (option == "--when") {
      options.steps.push_back({ScriptStep::Kind::when, text, 0, {}});
    } else if (option == "--until") {
      options.has_until = true;
      options.until = text;
    } else {
      options.expect.push_back(text);
    }
  } else if (option == "--wait") {
    double seconds = 0;
    if (!parse_decimal(value, max_seconds, seconds)) return fail(needs_wait);
    options.steps.push_back({ScriptStep::Kind::wait, {}, seconds, {}});
  } else if (option == "--time-limit") {
    double seconds = 0;
    if (!parse_decimal(value, max_seconds, seconds) || seconds <= 0) {
      return fail(needs_time_limit);
    }
    options.when_limit_seconds = seconds;
  } else if (option == "--key-hold" || option == "--key-release") {
    double ms = 0;
    if (!parse_decimal(value, 10'000, ms) || ms < 1) {
      return fail(needs_milliseconds(option));
    }
    (option == "--key-hold" ? options.key_hold_ms : options.key_release_ms) = ms;
  } else if (option == "--screen-png" || option == "--screen-png-visible") {
    if (!png_available()) {
      return fail(option + ": this build of vellacor-check has no PNG writer");
    }
    (option == "--screen-png" ? check.png_path : check.visible_png_path) = path;
  } else {
    std::string error;
    if (!apply_runner_option(option, value, path, check, error)) {
      return usage_error(err, "unknown option '" + option + "'");
    }
    if (!error.empty()) return fail(error);
  }
  return -1;
}

// The file that an option's value names, for the check of outputs against inputs: --load's is
// what comes before the address.
NativeString named_path(const std::string& option, const NativeString& path) {
  if (option != "--load") return path;
  const std::size_t at = path.rfind(NativeChar('@'));
  return at == NativeString::npos ? path : path.substr(0, at);
}

// The tests being read: the options before the first --test are the plan that each test starts
// from; a test's own options follow its --test (check/cli/tests_file.h).
struct TestsRead {
  bool open = false;  // a test is being read: check.boot's plan is its own
  TestPlan common;
  std::string name;
};

// The test being read, if any, is complete.
void close_test(CheckOptions& check, TestsRead& tests) {
  if (!tests.open) return;
  check.boot.tests.push_back({tests.name, test_plan(check.boot)});
  use_test_plan(check.boot, tests.common);
  tests.open = false;
}

// --test NAME (or a tests file's "test NAME"): the test being read ends and NAME's begins.
std::string open_test(CheckOptions& check, TestsRead& tests, const std::string& name) {
  if (name.empty()) return "--test needs a name";
  close_test(check, tests);
  if (check.boot.tests.empty()) tests.common = test_plan(check.boot);
  for (const NamedTest& test : check.boot.tests) {
    if (test.name == name) return "--test: two tests are named " + quoted(name);
  }
  tests.open = true;
  tests.name = name;
  return {};
}

bool is_test_option(const std::string& option) {
  for (const char* name : test_options) {
    if (option == name) return true;
  }
  return false;
}

// --tests FILE: its lines, read as the options they name, at the place of --tests.
int read_tests(const NativeString& path, CheckOptions& check, TestsRead& tests, std::FILE* err) {
  const std::string file = message_text(path);
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (!read_file_bounded(path, max_tests_file + 1, bytes, reason, check.boot.interrupt)) {
    return read_error(err, file, reason, check, "--tests: ");
  }
  if (bytes.size() > max_tests_file) {
    return usage_error(err, "--tests: '" + file + "' is larger than 4 MiB");
  }
  std::vector<TestsFileLine> lines;
  std::string error;
  if (!read_tests_file(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       file, lines, error)) {
    return usage_error(err, "--tests: " + error);
  }
  for (const TestsFileLine& line : lines) {
    const std::string where = "--tests: '" + file + "' line " + std::to_string(line.number) + ": ";
    if (line.option == "--test") {
      const std::string fault = open_test(check, tests, line.value);
      if (!fault.empty()) return usage_error(err, where + fault);
      continue;
    }
    if (!is_test_option(line.option)) {
      return usage_error(err, where + "'" + line.option.substr(2) + "' is not an option of a test");
    }
    if (takes_value(line.option) != line.has_value) {
      return usage_error(err, where + (line.has_value ? line.option + " takes no value"
                                                      : missing_value(line.option)));
    }
    const NativeString value = native_from_utf8(line.value);
    const int status = apply_option(line.option, line.value, value, check, where, err);
    if (status >= 0) return status;
    if (file_option(line.option) != nullptr) {
      check.files.push_back({line.option, named_path(line.option, value)});
    }
  }
  return -1;
}

}  // namespace

bool check_same_files(const CheckOptions& check, std::string& error) {
  return check_same_files(check.files, file_options, error);
}

int parse_check_command_line(std::span<const NativeChar* const> arguments, CheckOptions& check,
                             std::FILE* out, std::FILE* err) {
  bool options_ended = false;
  TestsRead tests;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const NativeString native_argument(arguments[i]);
    const std::string argument = message_text(native_argument);
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      check.images.push_back(native_argument);
      check.files.push_back({image_argument, native_argument});
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument == "--help") {
      print_usage(out);
      return 0;
    }
    if (argument == "--version") {
      std::fputs("vellacor-check " VELLACOR_VERSION "\n", out);
      return 0;
    }
    // --option=value: the value is what follows the first '='.
    const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
    const std::string option = argument.substr(0, equals);
    std::string value;
    NativeString path;
    if (equals != std::string::npos) {
      if (!takes_value(option)) {
        if (is_switch(option)) return usage_error(err, option + " takes no value");
        return usage_error(err, "unknown option '" + option + "'");
      }
      path = native_argument.substr(native_argument.find(NativeChar('=')) + 1);
      value = message_text(path);
    } else if (takes_value(option)) {
      if (i + 1 >= arguments.size()) return usage_error(err, missing_value(option));
      path = arguments[++i];
      value = message_text(path);
    }
    // No option takes an empty value: "--json=" names no file, and "--until-pc ''" no address.
    if (takes_value(option) && path.empty()) return usage_error(err, missing_value(option));
    int status = -1;
    if (option == "--test") {
      const std::string fault = open_test(check, tests, value);
      if (!fault.empty()) return usage_error(err, fault);
    } else if (option == "--tests") {
      status = read_tests(path, check, tests, err);
    } else {
      status = apply_option(option, value, path, check, {}, err);
    }
    if (status >= 0) return status;
    if (file_option(option) != nullptr) {
      check.files.push_back({option, named_path(option, path)});
    }
  }
  close_test(check, tests);
  if (check.boot.no_boot && !check.images.empty()) {
    return usage_error(err, "--no-boot boots no disk: name no image");
  }
  if (check.images.empty() && !check.boot.no_boot) return usage_error(err, "no image named");
  std::string error;
  // Checked whatever else happened: the results of an interrupted run are written too.
  if (!check_same_files(check, error)) return usage_error(err, error);
  // A read cut short by an interrupt leaves what it would have read unknown: the run ends
  // without the checks that need it.
  if (!check.interrupted_read.empty()) return -1;
  if (!finish_machine_options(check.boot, error)) return usage_error(err, error);
  if (check.png_path && check.images.size() > 1) {
    return usage_error(err, "--screen-png takes one image");
  }
  if (check.visible_png_path && check.images.size() > 1) {
    return usage_error(err, "--screen-png-visible takes one image");
  }
  if (!finish_runner_options(check, error)) return usage_error(err, error);
  if (check.machine_files.serial_out_path && check.images.size() > 1) {
    return usage_error(err, "--serial-out takes one image");
  }
  return -1;
}
