// The options that vellacor-check and vellacor-run share, spelt the same and read by the same
// code: the machine (--machine, --ram, --rom, --basic, --clock, --baud, --chargen), its disks
// (--drive-b, --drive-c, --drive-d, --save-disk, --save-disk-b, --save-disk-c, --save-disk-d),
// its serial port (--serial-in, --serial-out) and the keys typed once the program starts
// (--type, --type-file), with the numbers and texts that every option of the two tools takes.
//
// Numbers are decimal digits, seconds and milliseconds with an optional fraction; "1e3",
// "0x10", "+5" and "1,000" are not numbers. The keys of --type take escapes: \r and \n are
// RETURN ($0D), \e ESC, \\ a backslash, \xHH the byte HH, and a line feed in the text is RETURN
// too; --type-file's text has each line end (CR, LF or CR LF) as one RETURN.
//
// The reading writes no message: a fault comes back as the text of a usage error (without the
// tool's name, which the tool puts before it) or as a file that cannot be read and why, so
// that each tool names itself and keeps its own way of ending.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check/run/run.h"
#include "platform/platform.h"
#include "sim/sim.h"

// The files that the shared options name beside what goes into the machine (BootOptions).
struct MachineFiles {
  std::vector<std::uint8_t> chargen;            // --chargen: a character ROM, or empty
  std::optional<NativeString> serial_out_path;  // --serial-out
  // Drives B, C and D (index 0 for B): the disk each holds (--drive-b, --drive-c, --drive-d)
  // and where it is saved (--save-disk-b, --save-disk-c, --save-disk-d).
  std::array<std::optional<NativeString>, drive_count - 1> drive_paths;
  std::optional<NativeString> save_disk_path;  // --save-disk: drive A's disk
  std::array<std::optional<NativeString>, drive_count - 1> save_drive_paths;
};

// What reading an option came to.
enum class OptionRead {
  other,  // not one of the shared options
  read,   // read into the records
  fault,  // a usage error or a file that cannot be read (OptionFault)
};
struct OptionFault {
  std::string usage;   // a usage error's text; empty for a file that cannot be read
  std::string file;    // the file, as the command line names it
  std::string reason;  // why it cannot be read, in the system's words ("interrupted" too)
};

// The usage lines of --ram, --rom, --basic, --clock and --baud, which vellacor-check and
// vellacor-run print alike.
extern const char machine_options_usage[];

// Reads one shared option and its value (`value` and `path` are the same text, as a message
// shows it and as the platform opens it) into `boot` and `files`: the machine's choice,
// --serial-in's bytes, keep_disk for a --save-disk, and a typing step at the end of
// boot.steps whose origin is `where` and the option ("--type", "--type-file: 'a.txt'"). Files
// are read at once, a wait on a FIFO given up when boot.interrupt is set.
OptionRead read_machine_option(const std::string& option, const std::string& value,
                               const NativeString& path, const std::string& where,
                               BootOptions& boot, MachineFiles& files, OptionFault& fault);
// True for the shared options (each takes a value).
bool is_machine_option(const std::string& option);
// What a shared option says when its value is missing ("--ram needs a size in KiB from 1 to
// 48"); empty for any other option.
std::string machine_option_needs(const std::string& option);
// Once every option is read (--machine may come after --type): each typed key has a key on the
// machine's keyboard (the serial system's terminal sends any byte), in the steps and in each
// test's, and --basic and --ram suit the machine. False with the usage error.
bool finish_machine_options(const BootOptions& boot, std::string& error);

// A number of decimal digits up to `largest`.
bool parse_number(const std::string& text, std::uint64_t largest, std::uint64_t& number);
// A number of seconds or milliseconds: digits with at most one decimal point, up to `largest`.
bool parse_decimal(const std::string& text, double largest, double& number);
// The bytes that an option's text names, with the escapes above; `fault` names an unknown one.
bool parse_escapes(const std::string& text, std::string& bytes, std::string& fault);
// The most bytes --type-file (and vellacor-run's typing of a file) takes.
inline constexpr std::size_t max_type_file = 65536;

// A file that a command line names, and the option that names it ("IMAGE" for an image).
struct FileArgument {
  std::string option;
  NativeString path;
};
// How a tool's option that names a file is checked against the others: an input, or an
// output, which may replace the one input that `may_be` names (--save-disk the image).
enum class FileRole { input, output };
struct FileOption {
  const char* option;
  FileRole role;
  const char* may_be = nullptr;
};
inline constexpr char image_argument[] = "IMAGE";
// No output may be the same file as an input or another output (two names of one file, a link,
// another path, would lose one of them), but as `table` allows: false with the usage error that
// names both. Every file of `files` has its option in the table.
bool check_same_files(std::span<const FileArgument> files, std::span<const FileOption> table,
                      std::string& error);
