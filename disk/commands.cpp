// vellacor-disk's run: the command line read, then the command on its images.
#include "disk/tool.h"

// Parses the arguments, then looks the command word up in a table and returns the status its
// runner gives. A word that equals no row's name ends in the same kind of usage message as a bad
// option.
int run_disk(std::span<const NativeChar* const> arguments, std::FILE* in, std::FILE* out,
             std::FILE* err) {
  const Streams streams{in, out, err, out};
  DiskCommandLine line;
  std::string error;
  bool done = false;
  if (!parse_disk_command_line(arguments, line, error, done, out)) return fail(streams, error);
  // The text for --help or --version has been printed by now, so no command word is looked up.
  if (done) return status_ok;
  struct Command {
    const char* name;
    int (*run)(const DiskCommandLine&, const Streams&);
  };
  static constexpr Command commands[] = {
      {"dir", run_dir},
      {"list", run_list},
      {"get", run_get},
      {"put", run_put},
      {"rm", run_rm},
      {"rename", run_rename},
      {"copy", run_copy},
      {"create", run_create},
      {"label", run_label},
      {"dump", run_dump},
      {"format", run_format},
      {"convert", run_convert},
      {"check", run_check_command},
  };
  for (const Command& command : commands) {
    if (line.command == command.name) return command.run(line, streams);
  }
  return fail(streams, "unknown command '" + line.command + "'");
}
