// vellacor-disk's command line: the command, its operands and options, and the usage text.
#include <cstring>

#include "disk/disk.h"

const char disk_usage[] =
    "Usage: vellacor-disk COMMAND IMAGE [ARGUMENT]... [OPTION]...\n"
    "Lists, reads, writes and copies the files on an OS65D disk image (raw, or an\n"
    "HFE file, written back as it was read).\n"
    "  dir IMAGE [--long]         the directory as OS65D's DIR lists it, then the\n"
    "                             free tracks; --long adds each file's kind, size\n"
    "                             and load range\n"
    "  list IMAGE NAME [-o FILE]  a BASIC file as OS65D's LIST prints it\n"
    "  get IMAGE NAME [FILE]      the file's bytes as its tracks hold them;\n"
    "                             --memory: a source or code file's bytes from its\n"
    "                             start to its end address\n"
    "  put IMAGE FILE NAME        into the file of that name when it fits, else\n"
    "                             on the first free run of tracks; a .bas file is\n"
    "                             tokenized as BASIC, any other put as bytes:\n"
    "      --basic                  tokenize FILE as a BASIC program's text\n"
    "      --bytes                  put FILE's bytes as a data file\n"
    "      --load ADDR              put FILE as machine code loaded at ADDR (hex)\n"
    "  rm IMAGE NAME              remove the file's entry\n"
    "  rename IMAGE NAME NEWNAME  rename the file\n"
    "  copy SRC NAME DST [NEWNAME]  copy a file to another image (or the same),\n"
    "                             5.25-inch or 8-inch\n"
    "  format IMAGE -5|-8 [-n LABEL]  make a blank OS65D data disk; --overwrite\n"
    "                             replaces an existing file\n"
    "  check IMAGE                check every track and directory entry: status 1\n"
    "                             when anything is wrong\n"
    "Options:\n"
    "  -n, --dry-run  say what would change, and write nothing (for format only\n"
    "                 --dry-run: its -n gives the label)\n"
    "  --keywords FILE  list and put with BASIC's keywords from FILE: a disk image\n"
    "                 whose system tracks hold them, or a text of one keyword a\n"
    "                 line from token $80 (default: the image's own, else OS65D 3.x)\n"
    "  --help         print this text\n"
    "  --version      print the version\n"
    "A NAME is one to six characters, the first a letter; lower case is taken as\n"
    "upper case. Exit status: 0 done, 1 check found a fault, 2 a usage or file\n"
    "error, or a command that cannot be done (the image is then untouched).\n";

namespace {

struct CommandShape {
  const char* name;
  int fewest;  // operands
  int most;
};
constexpr CommandShape commands[] = {
    {"dir", 1, 1},    {"list", 2, 2}, {"get", 2, 3},    {"put", 3, 3},   {"rm", 2, 2},
    {"rename", 3, 3}, {"copy", 3, 4}, {"format", 1, 1}, {"check", 1, 1},
};

bool allowed(const std::string& option, const std::string& command) {
  if (option == "--long") return command == "dir";
  if (option == "--memory") return command == "get";
  if (option == "-o") return command == "list";
  if (option == "--keywords") return command == "list" || command == "put";
  if (option == "--basic" || option == "--bytes" || option == "--load") return command == "put";
  if (option == "-5" || option == "-8" || option == "--overwrite") return command == "format";
  if (option == "--dry-run") {
    return command == "put" || command == "rm" || command == "rename" || command == "copy" ||
           command == "format";
  }
  if (option == "-n") {
    return command == "put" || command == "rm" || command == "rename" || command == "copy" ||
           command == "format";
  }
  return false;
}

}  // namespace

bool parse_disk_command_line(std::span<const NativeChar* const> arguments, DiskCommandLine& line,
                             std::string& error, bool& done, std::FILE* out) {
  done = false;
  std::size_t i = 0;
  if (!arguments.empty()) {
    const std::string first = message_text(arguments[0]);
    if (first == "--help" || first == "-h") {
      std::fputs(disk_usage, out);
      done = true;
      return true;
    }
    if (first == "--version") {
      std::fputs("vellacor-disk " VELLACOR_VERSION "\n", out);
      done = true;
      return true;
    }
  }
  if (arguments.empty()) {
    error = "no command: try 'vellacor-disk --help'";
    return false;
  }
  line.command = message_text(arguments[i++]);
  const CommandShape* shape = nullptr;
  for (const CommandShape& candidate : commands) {
    if (line.command == candidate.name) shape = &candidate;
  }
  if (shape == nullptr) {
    error = "unknown command '" + line.command +
            "': the commands are dir, list, get, put, rm, rename, copy, format and check";
    return false;
  }
  bool options_ended = false;
  for (; i < arguments.size(); ++i) {
    const NativeString argument = arguments[i];
    const std::string text = message_text(argument);
    if (options_ended || text.size() < 2 || text[0] != '-') {
      line.operands.push_back(argument);
      continue;
    }
    if (text == "--") {
      options_ended = true;
      continue;
    }
    if (text == "--help") {
      std::fputs(disk_usage, out);
      done = true;
      return true;
    }
    // A long option's value may be joined by '='.
    std::string option = text;
    bool joined = false;
    NativeString value;
    const std::size_t equals = text.find('=');
    if (text.rfind("--", 0) == 0 && equals != std::string::npos) {
      option = text.substr(0, equals);
      const NativeString whole = argument;
      value = whole.substr(whole.find(static_cast<NativeChar>('=')) + 1);
      joined = true;
    }
    if (!allowed(option, line.command)) {
      const bool known = option == "--long" || option == "--memory" || option == "-o" ||
                         option == "--keywords" || option == "--basic" || option == "--bytes" ||
                         option == "--load" || option == "-5" || option == "-8" ||
                         option == "--overwrite" || option == "--dry-run" || option == "-n";
      error = known ? "'" + option + "' is not an option of " + line.command
                    : "unknown option '" + text + "'";
      return false;
    }
    const bool takes_value = option == "-o" || option == "--keywords" || option == "--load" ||
                             (option == "-n" && line.command == "format");
    if (takes_value && !joined) {
      if (i + 1 >= arguments.size()) {
        error = "'" + option + "' needs a value";
        return false;
      }
      value = arguments[++i];
    } else if (!takes_value && joined) {
      error = "'" + option + "' takes no value";
      return false;
    }
    if (option == "--long") line.long_listing = true;
    if (option == "--memory") line.memory = true;
    if (option == "--dry-run" || (option == "-n" && line.command != "format")) {
      line.dry_run = true;
    }
    if (option == "--overwrite") line.overwrite = true;
    if (option == "-o") {
      line.output = value;
      line.has_output = true;
    }
    if (option == "--keywords") {
      line.keywords = value;
      line.has_keywords = true;
    }
    if (option == "-n" && line.command == "format") {
      line.label = message_text(value);
      line.has_label = true;
    }
    if (option == "-5" || option == "-8") {
      const int size = option == "-5" ? 5 : 8;
      if (line.format_size != 0 && line.format_size != size) {
        error = "give -5 or -8, not both";
        return false;
      }
      line.format_size = size;
    }
    if (option == "--basic" || option == "--bytes" || option == "--load") {
      const PutMode mode = option == "--basic"   ? PutMode::basic
                           : option == "--bytes" ? PutMode::bytes
                                                 : PutMode::load;
      if (line.put_mode != PutMode::by_name && line.put_mode != mode) {
        error = "give one of --basic, --bytes and --load";
        return false;
      }
      line.put_mode = mode;
      if (mode == PutMode::load && !parse_disk_address(message_text(value), line.load_address)) {
        error = "--load: '" + message_text(value) +
                "' is not an address (1 to 4 hexadecimal digits, such as 0200 or $0200)";
        return false;
      }
    }
  }
  const int count = static_cast<int>(line.operands.size());
  if (count < shape->fewest || count > shape->most) {
    static const char* const forms[] = {"dir IMAGE",
                                        "list IMAGE NAME",
                                        "get IMAGE NAME [FILE]",
                                        "put IMAGE FILE NAME",
                                        "rm IMAGE NAME",
                                        "rename IMAGE NAME NEWNAME",
                                        "copy SRC NAME DST [NEWNAME]",
                                        "format IMAGE -5|-8",
                                        "check IMAGE"};
    error = std::string(count < shape->fewest ? "too few" : "too many") +
            " arguments: vellacor-disk " + forms[shape - commands];
    return false;
  }
  if (line.command == "format" && line.format_size == 0) {
    error = "format: give -5 (a 5.25-inch disk) or -8 (an 8-inch one)";
    return false;
  }
  if (line.has_label && line.label.size() > static_cast<std::size_t>(6 * directory_entry_count)) {
    error = "-n: the label has " + std::to_string(line.label.size()) +
            " characters; at most 384 (64 entries of six) fit the directory";
    return false;
  }
  return true;
}
