// vellacor-disk's command line: the command, its operands and options, and the usage text.
#include <cstring>

#include "disk/disk.h"

// Printed as it stands by --help, whether it comes first or after a command. Nothing ties the text
// to the tables below: a new command or option has to be added here, in commands or known and
// allowed, and for a command also in the unknown-command message.
const char disk_usage[] =
    "Usage: vellacor-disk COMMAND IMAGE [ARGUMENT]... [OPTION]...\n"
    "Lists, reads, writes and copies the files on an OS65D disk image (raw, or an\n"
    "HFE file, written back as it was read).\n"
    "  dir IMAGE [--long|--json]  the directory as OS65D's DIR lists it, then the\n"
    "                             free tracks; --long adds each file's kind, size\n"
    "                             and load range; --json all of it for scripts\n"
    "  list IMAGE NAME [-o FILE]  a BASIC file as OS65D's LIST prints it, an\n"
    "                             assembler source as its editor prints it, a\n"
    "                             data file as text\n"
    "  get IMAGE NAME [FILE]      the file's bytes as its tracks hold them;\n"
    "                             --memory: a source or code file's bytes from its\n"
    "                             start to its end address\n"
    "  get IMAGE NAME... FOLDER   several files (or a pattern) into FOLDER, each\n"
    "                             named as the directory names it, with its kind\n"
    "  put IMAGE FILE NAME        into the file of that name when it fits, else\n"
    "                             on the first free run of tracks; a .bas file is\n"
    "                             tokenized as BASIC, a .asm file is assembler\n"
    "                             source, any other put as bytes:\n"
    "      --basic                  tokenize FILE as a BASIC program's text\n"
    "      --assembler              FILE is assembler source text\n"
    "      --bytes                  put FILE's bytes as a data file\n"
    "      --load ADDR              put FILE as machine code loaded at ADDR (hex)\n"
    "      --each                   put each FILE under its own name\n"
    "      --upper                  BASIC text in capitals outside its strings (OS65D's\n"
    "                               BASIC reads only capital keywords)\n"
    "  rm IMAGE NAME...           remove the files' entries\n"
    "  rename IMAGE NAME NEWNAME  rename the file\n"
    "  copy SRC NAME DST [NEWNAME]  copy a file to another image (or the same),\n"
    "                             5.25-inch or 8-inch; several NAMEs (or a\n"
    "                             pattern) copy each under its own name\n"
    "  create IMAGE NAME TRACKS   an empty data file, as OS65D's CREATE makes it\n"
    "  label IMAGE TEXT           the disk's label ('' removes it)\n"
    "  dump IMAGE TRACK [-o FILE] a track as OS65D's DIR NN shows it, and its bytes\n"
    "  format IMAGE -5|-8 [-n LABEL]  make a blank OS65D data disk; --overwrite\n"
    "                             replaces an existing file\n"
    "  convert IMAGE OUT -5|-8    the disk made anew for the other size, every\n"
    "                             file but the system moved; --overwrite as above\n"
    "  check IMAGE                check every track and directory entry: status 1\n"
    "                             when anything is wrong\n"
    "Options:\n"
    "  -n, --dry-run  say what would change, and write nothing (for format only\n"
    "                 --dry-run: its -n gives the label)\n"
    "  --keywords FILE  list and put with BASIC's keywords from FILE: a disk image\n"
    "                 whose system tracks hold them, or a text of one keyword a\n"
    "                 line from token $80 (default: the image's own, else OS65D 3.x)\n"
    "  --os VERSION   list and put with the keywords of OS65D 3.1, 3.2, 3.3 or 3.3.8\n"
    "  --overwrite    get, list -o and dump -o replace an existing FILE (never the\n"
    "                 image)\n"
    "  --system       put and copy may give the system's own file (from track 0) a\n"
    "                 new file, on new tracks; the system's tracks stay as they are\n"
    "  --help         print this text\n"
    "  --version      print the version\n"
    "A NAME is one to six characters, the first a letter; lower case is taken as\n"
    "upper case. A file on the disk may also be named as the directory holds it\n"
    "(quoted, blanks and all), by its entry (#0 to #63), or by a pattern of * and\n"
    "?. '-' stands for standard input or output wherever a file or image goes.\n"
    "A command that changes an image waits up to 5 s for another changing it.\n"
    "Exit status: 0 done, 1 check found a fault, 2 a usage or file error, or a\n"
    "command that cannot be done (the image is then untouched).\n";

namespace {

// Stands for no upper limit in the shapes below; it stays an int so that it compares directly with
// the operand count.
constexpr int any_number = 1000000;

// How many operands a command takes. The image counts as one, the command's own name and the
// options do not: "list d.65d HELLO -o out.txt" has two. The form is what the too few and too many
// messages show.
struct CommandShape {
  const char* name;
  int fewest;  // operands
  int most;
  const char* form;
};
// Names are matched exactly, so "DIR" is an unknown command. The counts given for put hold without
// --each; parse_disk_command_line replaces them when --each is given.
constexpr CommandShape commands[] = {
    {"dir", 1, 1, "dir IMAGE"},
    {"list", 2, 2, "list IMAGE NAME"},
    {"get", 2, any_number, "get IMAGE NAME [FILE], or get IMAGE NAME... FOLDER"},
    {"put", 3, 3, "put IMAGE FILE NAME, or put --each IMAGE FILE..."},
    {"rm", 2, any_number, "rm IMAGE NAME..."},
    {"rename", 3, 3, "rename IMAGE NAME NEWNAME"},
    {"copy", 3, any_number, "copy SRC NAME DST [NEWNAME], or copy SRC NAME... DST"},
    {"create", 3, 3, "create IMAGE NAME TRACKS"},
    {"label", 2, 2, "label IMAGE TEXT"},
    {"dump", 2, 2, "dump IMAGE TRACK"},
    {"format", 1, 1, "format IMAGE -5|-8"},
    {"convert", 2, 2, "convert IMAGE OUT -5|-8"},
    {"check", 1, 1, "check IMAGE"},
};

bool one_of(const std::string& command, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (command == name) return true;
  }
  return false;
}

// Whether `option` is one of vellacor-disk's, and whether `command` takes it.
bool known(const std::string& option) {
  // Serves only to choose the message after allowed has refused an option: "rm --long" is told
  // that the option is not one of rm's, "rm --lnog" that it is unknown. An option allowed but left
  // out here would still work, but would be called unknown wherever another command refuses it.
  return one_of(option, {"--long", "--json", "--memory", "-o", "--keywords", "--os", "--basic",
                         "--bytes", "--load", "--assembler", "--each", "-5", "-8", "--overwrite",
                         "--dry-run", "-n", "--system", "--upper"});
}

// Decides by itself whether an option is accepted. It is given the option without its "=value"
// part, and an option not named here falls through to false for every command.
bool allowed(const std::string& option, const std::string& command) {
  if (option == "--long" || option == "--json") return command == "dir";
  if (option == "--memory") return command == "get";
  if (option == "-o") return one_of(command, {"list", "dump"});
  if (option == "--keywords" || option == "--os") return one_of(command, {"list", "put"});
  if (one_of(option, {"--basic", "--bytes", "--load", "--assembler", "--each"})) {
    return command == "put";
  }
  if (option == "-5" || option == "-8") return one_of(command, {"format", "convert"});
  if (option == "--overwrite") return one_of(command, {"format", "convert", "get", "list", "dump"});
  if (option == "--system") return one_of(command, {"put", "copy"});
  if (option == "--upper") return command == "put";
  // format is in this list for both spellings, but its -n carries the label; the parser tells the
  // two meanings apart by the command.
  if (option == "--dry-run" || option == "-n") {
    return one_of(command, {"put", "rm", "rename", "copy", "create", "label", "format", "convert"});
  }
  return false;
}

}  // namespace

// Returns true with `done` set when help or the version was printed, and `line` is then not a
// command to carry out; false comes with `error` filled. One pass gathers operands and options in
// any order after the command, and the checks on combinations follow it. Fields of `line` are only
// set or appended to, not cleared first, so the caller has to pass a fresh one.
bool parse_disk_command_line(std::span<const NativeChar* const> arguments, DiskCommandLine& line,
                             std::string& error, bool& done, std::FILE* out) {
  done = false;
  std::size_t i = 0;
  if (!arguments.empty()) {
    const std::string first = message_text(arguments[0]);
    // "-h" is help only here, as the first argument; after a command it is refused as an unknown
    // option.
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
            "': the commands are dir, list, get, put, rm, rename, copy, create, label, dump, "
            "format, convert and check";
    return false;
  }
  bool options_ended = false;
  for (; i < arguments.size(); ++i) {
    // Operands and file names are kept in the native form they came in; `text` is the converted
    // copy, used for matching options and for messages.
    const NativeString argument = arguments[i];
    const std::string text = message_text(argument);
    // "-" alone is standard input or output, an operand.
    if (options_ended || text.size() < 2 || text[0] != '-') {
      // An empty argument lands here too because it is shorter than two characters, which lets
      // "label IMAGE ''" pass its empty text on.
      line.operands.push_back(argument);
      continue;
    }
    if (text == "--") {
      // From here on each argument is an operand, so a file whose name begins with "-" can be
      // given.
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
    // Only the "--" options split at "=", and at the first one: "--keywords=a=b.txt" gives the
    // value "a=b.txt". "-o=x" stays whole and is refused as unknown.
    if (text.rfind("--", 0) == 0 && equals != std::string::npos) {
      option = text.substr(0, equals);
      const NativeString whole = argument;
      // Cut from the native argument, not from `text`, so that a file name keeps its native form;
      // the "=" is therefore looked up again there.
      value = whole.substr(whole.find(static_cast<NativeChar>('=')) + 1);
      joined = true;
    }
    if (!allowed(option, line.command)) {
      error = known(option) ? "'" + option + "' is not an option of " + line.command
                            : "unknown option '" + text + "'";
      return false;
    }
    // Taking a value depends on the command for -n alone: with format it needs the label,
    // elsewhere it is a plain switch for a dry run.
    const bool takes_value = option == "-o" || option == "--keywords" || option == "--os" ||
                             option == "--load" || (option == "-n" && line.command == "format");
    if (takes_value && !joined) {
      if (i + 1 >= arguments.size()) {
        error = "'" + option + "' needs a value";
        return false;
      }
      // Steps past the value so that the loop does not see it again. It is taken whatever it looks
      // like: "-o -" names standard output, and "format d.65d -n -5" makes "-5" the label, leaves
      // format_size at 0 and is refused at the end for want of a size.
      value = arguments[++i];
    } else if (!takes_value && joined) {
      error = "'" + option + "' takes no value";
      return false;
    }
    if (option == "--long") line.long_listing = true;
    if (option == "--json") line.json = true;
    if (option == "--memory") line.memory = true;
    if (option == "--each") line.each = true;
    if (option == "--dry-run" || (option == "-n" && line.command != "format")) {
      line.dry_run = true;
    }
    if (option == "--overwrite") line.overwrite = true;
    if (option == "--system") line.system = true;
    if (option == "--upper") line.upper = true;
    if (option == "-o") {
      line.output = value;
      // The flag, not an empty string, tells that the option was given; repeating the option keeps
      // the last value.
      line.has_output = true;
    }
    if (option == "--keywords") {
      line.keywords = value;
      line.has_keywords = true;
    }
    if (option == "--os") {
      line.os_version = message_text(value);
      line.has_os = true;
      // The table is filled only to test the version and is then dropped; what goes on is the
      // version's text. A wrong version thus ends the command while its line is still being read.
      KeywordTable table;
      if (!builtin_keywords_for(line.os_version, table)) {
        error = "--os: '" + line.os_version +
                "' is not a version whose keywords are known "
                "(3.1, 3.2, 3.3 or 3.3.8)";
        return false;
      }
    }
    if (option == "-n" && line.command == "format") {
      line.label = message_text(value);
      line.has_label = true;
    }
    if (option == "-5" || option == "-8") {
      const int size = option == "-5" ? 5 : 8;
      // 0 means no size given yet, so the same size twice is accepted and only two different ones
      // clash.
      if (line.format_size != 0 && line.format_size != size) {
        error = "give -5 or -8, not both";
        return false;
      }
      line.format_size = size;
    }
    if (one_of(option, {"--basic", "--bytes", "--load", "--assembler"})) {
      const PutMode mode = option == "--basic"       ? PutMode::basic
                           : option == "--bytes"     ? PutMode::bytes
                           : option == "--assembler" ? PutMode::assembler
                                                     : PutMode::load;
      // by_name means none of the four was given. Repeating one is accepted, and a second --load
      // replaces the first address.
      if (line.put_mode != PutMode::by_name && line.put_mode != mode) {
        error = "give one of --basic, --assembler, --bytes and --load";
        return false;
      }
      line.put_mode = mode;
      // On failure disk_load_address has already written the whole message into `error`.
      if (mode == PutMode::load &&
          !disk_load_address(message_text(value), line.load_address, error)) {
        return false;
      }
    }
  }
  // Counted only after the loop, since --each may follow the operands. With it two are enough, the
  // image and one file: "put d.65d a.bas --each" passes, while the same without --each is too few.
  const int count = static_cast<int>(line.operands.size());
  const int fewest = line.each ? 2 : shape->fewest;
  const int most = line.each ? any_number : shape->most;
  if (count < fewest || count > most) {
    error = std::string(count < fewest ? "too few" : "too many") + " arguments: vellacor-disk " +
            shape->form;
    return false;
  }
  if (line.has_keywords && line.has_os) {
    error = "give --keywords or --os, not both";
    return false;
  }
  if (line.long_listing && line.json) {
    error = "give --long or --json, not both";
    return false;
  }
  // There is no default size: 0 is still what the loop left when neither option came.
  if ((line.command == "format" || line.command == "convert") && line.format_size == 0) {
    error = line.command + ": give -5 (a 5.25-inch disk) or -8 (an 8-inch one)";
    return false;
  }
  // Six characters fit in each directory entry, so 6 * 64 = 384 pass and 385 are refused. The
  // message spells out 384 and 64 and has to follow directory_entry_count. Only format's -n sets
  // has_label; the label command's text is an operand and is not measured here.
  if (line.has_label && line.label.size() > static_cast<std::size_t>(6 * directory_entry_count)) {
    error = "-n: the label has " + std::to_string(line.label.size()) +
            " characters; at most 384 (64 entries of six) fit the directory";
    return false;
  }
  return true;
}
