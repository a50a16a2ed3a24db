// vellacor-run's front end (term/live.h).
#include "term/live.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "check/cli/disk_files.h"
#include "check/cli/machine_options.h"
#include "check/inspect/inspect.h"
#include "check/run/run.h"
#include "check/text.h"
#include "platform/terminal.h"
#include "session/session.h"
#include "term/display.h"
#include "term/keys.h"
#include "term/options.h"
#include "term/pace.h"

namespace {

volatile std::sig_atomic_t quit_signal = 0;
volatile std::sig_atomic_t resized = 0;

// The alternate screen and a hidden cursor while the tool runs; the terminal's own after.
constexpr char enter_text[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char leave_text[] = "\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l";

// How long a message of the tool stays on the status line (a BRK's or a stop's stays until the
// reset).
constexpr double message_seconds = 6;

// What the status line says of a BRK that a crash ran: where it was, and where it went. Short,
// to fit the status line beside the rest.
std::string brk_text(const CpuBrk& brk) {
  std::string text = "BRK at " + hex_address(brk.address);
  text += brk.zeros ? " in zeroed RAM" : ", its vector into zeroed RAM";
  return text + ": Ctrl-] r resets";
}

// What the status line says of a stop of the core.
std::string stop_text(const Cpu& cpu) {
  std::string why;
  switch (cpu.stop) {
    case CpuStop::undocumented_opcode:
      why = "opcode " + hex_byte(cpu.stop_opcode) + " at " + hex_address(cpu.stop_address);
      break;
    case CpuStop::no_execute: why = "code run at " + hex_address(cpu.stop_address); break;
    default: why = "at " + hex_address(cpu.pc); break;
  }
  return "stopped: " + why + ": Ctrl-] r resets";
}

// A question of the tool on the status line, and the answer being typed.
struct Question {
  enum class Kind { none, type_file, save_as, replace };
  Kind kind = Kind::none;
  int drive = 0;         // save_as and replace: the drive whose disk is saved
  std::string answer;    // as typed
  NativeString path;     // replace: the file that would be replaced
  bool at_quit = false;  // the question is one of those asked at quit
  std::string reason;    // save_as asked again: why the last answer saved nothing
};

struct Live {
  TermOptions* options = nullptr;
  Session session;
  std::array<DiskFile, drive_count> disks;  // as read; a drive without: no tracks
  std::array<std::string, drive_count> names;
  // Where each drive's disk is saved (--save-disk or an answer), and the disk as it was last
  // saved or read: a disk that differs from it is written and not saved.
  std::array<std::optional<NativeString>, drive_count> save_paths;
  std::array<DiskMedium, drive_count> saved;
  Pacer pacer;
  KeyReader keys;
  Frame shown;
  bool paused = false;
  bool stopped = false;    // the core stopped: only a reset goes on
  bool shift_lock = true;  // down, as the machine starts
  bool command_next = false;
  std::string message;
  bool message_stays = false;
  HostClock::time_point message_time;
  Question question;
  std::vector<int> quit_drives;  // at quit: the drives still to ask about
  bool quitting = false;
  bool done = false;
  std::size_t serial_start = 0;  // the bytes the serial port had sent when the program started
  int status = 0;
  std::vector<std::string> reports;  // said on standard output once the terminal is back
  std::vector<std::string> errors;   // and on standard error
  // The speed shown: measured over the last second or so.
  HostClock::time_point speed_mark;
  std::uint64_t speed_cycles = 0;
  double measured_speed = 0;
};

bool is_serial(const Live& live) {
  return live.session.machine->model->kind == MachineKind::serial;
}

void say(Live& live, const std::string& text, bool stays = false) {
  live.message = text;
  live.message_stays = stays;
  live.message_time = HostClock::now();
}

bool unsaved(const Live& live, int drive) {
  return drive_has_disk(live.session.machine->drives[static_cast<std::size_t>(drive)]) &&
         session_disk_written(live.session, drive) &&
         session_disk(live.session, drive) != live.saved[static_cast<std::size_t>(drive)];
}

// Saves drive `drive`'s disk to `path` as the checker saves its disks: whole or not at all.
bool save_drive(Live& live, int drive, const NativeString& path) {
  const DiskFile& disk = live.disks[static_cast<std::size_t>(drive)];
  const DiskMedium& now = session_disk(live.session, drive);
  const std::vector<std::uint8_t> bytes = saved_disk(
      disk.file, disk.hfe, disk.raw, disk_medium(disk), now, disk.summary, hfe_name(path));
  std::string reason;
  const std::string name = message_text(path);
  const std::string which = std::string("drive ") + drive_letter(drive) + "'s disk";
  if (!write_whole_file(path,
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        reason)) {
    say(live, "can't save " + which + " to '" + name + "': " + reason);
    live.errors.push_back("vellacor-run: can't save " + which + " to '" + name + "': " + reason);
    live.status = 1;
    return false;
  }
  live.saved[static_cast<std::size_t>(drive)] = now;
  say(live, "saved " + which + " to '" + name + "'");
  live.reports.push_back("vellacor-run: saved " + which + " to '" + name + "'");
  return true;
}

void ask(Live& live, Question::Kind kind, int drive, bool at_quit) {
  live.question = Question{kind, drive, {}, {}, at_quit, {}};
}

// The next drive to ask about at quit, or the end.
void next_quit_question(Live& live) {
  if (live.quit_drives.empty()) {
    live.done = true;
    return;
  }
  const int drive = live.quit_drives.front();
  live.quit_drives.erase(live.quit_drives.begin());
  ask(live, Question::Kind::save_as, drive, true);
}

// Saves every disk that has somewhere to go; with `ask_rest`, asks where each written disk
// that has nowhere goes.
void save_disks(Live& live, bool ask_rest) {
  std::vector<int> rest;
  for (int d = 0; d < drive_count; ++d) {
    if (!drive_has_disk(live.session.machine->drives[static_cast<std::size_t>(d)])) continue;
    if (live.save_paths[static_cast<std::size_t>(d)]) {
      save_drive(live, d, *live.save_paths[static_cast<std::size_t>(d)]);
    } else if (unsaved(live, d)) {
      rest.push_back(d);
    }
  }
  if (!ask_rest) return;
  live.quit_drives = rest;
  if (!rest.empty()) {
    const int drive = live.quit_drives.front();
    live.quit_drives.erase(live.quit_drives.begin());
    ask(live, Question::Kind::save_as, drive, false);
  } else {
    say(live,
        live.message.starts_with("saved") ? live.message : "nothing to save: no disk was written");
  }
}

void begin_quit(Live& live) {
  live.quitting = true;
  live.paused = true;
  std::vector<int> ask_drives;
  for (int d = 0; d < drive_count; ++d) {
    if (!live.save_paths[static_cast<std::size_t>(d)] && unsaved(live, d)) ask_drives.push_back(d);
  }
  live.quit_drives = ask_drives;
  next_quit_question(live);
}

void type_file(Live& live, const std::string& name) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  const NativeString path = native_from_utf8(name);
  if (!read_file_bounded(path, max_type_file + 1, bytes, reason)) {
    say(live, "can't read '" + name + "': " + reason);
    return;
  }
  if (bytes.size() > max_type_file) {
    say(live, "'" + name + "' is longer than 65536 bytes");
    return;
  }
  std::string keys =
      keys_from_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const MachineKind kind = live.session.machine->model->kind;
  std::size_t dropped = 0;
  if (kind != MachineKind::serial) {
    std::string typeable_keys, fault;
    for (char c : keys) {
      if (key_typeable(c, kind == MachineKind::osi400 ? MachineKind::osi400 : MachineKind::c1p,
                       fault)) {
        typeable_keys.push_back(c);
      } else {
        ++dropped;
      }
    }
    keys = typeable_keys;
  }
  session_type_start(live.session, keys);
  say(live, "typing '" + name + "'" +
                (dropped > 0 ? " (" + std::to_string(dropped) + " characters have no key)" : ""));
}

// An answer to the question on the status line.
void answer(Live& live) {
  Question question = live.question;
  live.question = Question{};
  switch (question.kind) {
    case Question::Kind::none: return;
    case Question::Kind::type_file:
      if (!question.answer.empty()) type_file(live, question.answer);
      return;
    case Question::Kind::save_as: {
      if (question.answer.empty()) {
        live.errors.push_back(std::string("vellacor-run: drive ") + drive_letter(question.drive) +
                              "'s disk was written and is not saved");
        break;
      }
      const NativeString path = native_from_utf8(question.answer);
      const FileIdentity own = file_identity(
          question.drive == 0
              ? live.options->image
              : *live.options->files.drive_paths[static_cast<std::size_t>(question.drive - 1)]);
      if (path_kind(path) == PathKind::directory) {
        say(live, "'" + question.answer + "' is a folder");
        live.question = Question{Question::Kind::save_as, question.drive, {}, {},
                                 question.at_quit,        live.message};
        return;
      }
      if (path_kind(path) != PathKind::missing && !same_file(own, file_identity(path)) &&
          output_kind(path) == OutputKind::file) {
        live.question =
            Question{Question::Kind::replace, question.drive, {}, path, question.at_quit, {}};
        return;
      }
      if (!save_drive(live, question.drive, path)) {
        live.question = Question{Question::Kind::save_as, question.drive, {}, {},
                                 question.at_quit,        live.message};
        return;
      }
      live.save_paths[static_cast<std::size_t>(question.drive)] = path;
      break;
    }
    case Question::Kind::replace:
      if (question.answer == "y" || question.answer == "Y" || question.answer == "yes") {
        if (!save_drive(live, question.drive, question.path)) {
          live.question = Question{Question::Kind::save_as, question.drive, {}, {},
                                   question.at_quit,        live.message};
          return;
        }
        live.save_paths[static_cast<std::size_t>(question.drive)] = question.path;
      } else {
        live.question =
            Question{Question::Kind::save_as, question.drive, {}, {}, question.at_quit, {}};
        return;
      }
      break;
  }
  // The next drive to ask about.
  if (!live.quit_drives.empty()) {
    const int drive = live.quit_drives.front();
    live.quit_drives.erase(live.quit_drives.begin());
    ask(live, Question::Kind::save_as, drive, question.at_quit);
  } else if (question.at_quit) {
    live.done = true;
  }
}

// A key for the machine: its keyboard's (SHIFT LOCK down makes letters capitals, as the
// machine's own SHIFT LOCK does), or the serial console's.
void machine_key(Live& live, char c) {
  if (is_serial(live)) {
    const std::uint8_t byte = static_cast<std::uint8_t>(c);
    session_serial_send(live.session, std::span<const std::uint8_t>(&byte, 1));
    return;
  }
  if (live.shift_lock && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const MachineKind kind = live.session.machine->model->kind;
  std::string fault;
  if (!key_typeable(c, kind == MachineKind::osi400 ? MachineKind::osi400 : MachineKind::c1p,
                    fault)) {
    say(live, fault);
    return;
  }
  session_type_start(live.session, std::string(1, c));
}

void command(Live& live, Command which) {
  switch (which) {
    case Command::none: return;
    case Command::quit: begin_quit(live); return;
    case Command::reset:
      session_reset(live.session);
      live.stopped = false;
      live.message.clear();
      pace_start(live.pacer, live.session.machine->cpu.cycles, HostClock::now());
      say(live, "reset");
      return;
    case Command::pause:
      live.paused = !live.paused;
      if (!live.paused) pace_start(live.pacer, live.session.machine->cpu.cycles, HostClock::now());
      return;
    case Command::save: save_disks(live, true); return;
    case Command::type_file: ask(live, Question::Kind::type_file, 0, false); return;
    case Command::shift_lock:
      live.shift_lock = !live.shift_lock;
      say(live, live.shift_lock ? "SHIFT LOCK down: letters are capitals"
                                : "SHIFT LOCK up: letters as typed");
      return;
  }
}

void take_input(Live& live, std::string_view bytes) {
  while (!bytes.empty()) {
    if (live.question.kind != Question::Kind::none) {
      LineEnd end = LineEnd::editing;
      const std::size_t used = edit_line(live.question.answer, bytes, end);
      bytes.remove_prefix(used);
      if (end == LineEnd::done) {
        answer(live);
      } else if (end == LineEnd::given_up) {
        // Given up: a question at quit keeps the disk unsaved, as an empty answer does.
        live.question.answer.clear();
        if (live.question.kind == Question::Kind::replace) {
          live.question.kind = Question::Kind::save_as;
        } else {
          answer(live);
        }
      }
      continue;
    }
    if (live.quitting) return;
    const std::vector<KeyEvent> events = read_keys(live.keys, bytes, is_serial(live));
    bytes = {};
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].command != Command::none) {
        command(live, events[i].command);
        if (live.question.kind != Question::Kind::none || live.quitting) {
          // The keys after a question's command are its answer: read as the answer, not as keys.
          std::string rest;
          for (std::size_t j = i + 1; j < events.size(); ++j) {
            if (events[j].command == Command::none) rest.push_back(events[j].key);
          }
          if (!rest.empty()) take_input(live, rest);
          return;
        }
      } else if (!live.stopped) {
        machine_key(live, events[i].key);
      }
    }
  }
}

// The status line.
std::string status_line(Live& live, std::size_t columns) {
  const bool unicode = live.options->view.characters == CharacterSet::unicode;
  const Question& question = live.question;
  switch (question.kind) {
    case Question::Kind::type_file: return "Type the file: " + question.answer + "_";
    case Question::Kind::save_as:
      // Asked again, the question says why the last answer saved nothing (the reason names the
      // drive); a reason too long for the line loses its start, so that the system's own words
      // and the answer being typed stay in sight.
      if (!question.reason.empty()) {
        const std::string prompt = "; save it as (Enter: not saved): " + question.answer + "_";
        std::string reason = question.reason;
        if (reason.size() + prompt.size() > columns && columns > prompt.size() + 3) {
          reason = "..." + reason.substr(reason.size() - (columns - prompt.size() - 3));
        }
        return reason + prompt;
      }
      return std::string("Drive ") + drive_letter(question.drive) +
             "'s disk was written: save it as (Enter: not saved): " + question.answer + "_";
    case Question::Kind::replace: {
      std::string text = "'";
      text += message_text(question.path);
      text += "' exists: replace it? (y/n) ";
      text += question.answer;
      text += "_";
      return text;
    }
    case Question::Kind::none: break;
  }
  if (live.keys.command_next) {
    return "Ctrl-] then: q quit  r reset  p pause  s save disks  t type a file  l shift lock";
  }
  std::string text = live.session.machine->model->name;
  if (live.paused) {
    text += "  paused";
  } else if (live.stopped) {
    text += "  stopped";
  } else {
    char speed[32];
    std::snprintf(speed, sizeof speed, "  %s%.2fx", live.pacer.speed <= 0 ? "max " : "",
                  live.measured_speed);
    text += speed;
  }
  std::string written;
  for (int d = 0; d < drive_count; ++d) {
    const DriveStatus drive = session_drive_status(live.session, d);
    if (!drive.has_disk) continue;
    text += "  ";
    text += drive_letter(d);
    text += drive.light ? (unicode ? "●" : "*") : (unicode ? "○" : "-");
    text += std::to_string(drive.track);
    if (unsaved(live, d)) written += drive_letter(d);
  }
  if (!written.empty()) text += "  written " + written;
  if (live.shift_lock && !is_serial(live)) text += "  SHIFT LOCK";
  if (!live.message.empty() &&
      (live.message_stays ||
       std::chrono::duration<double>(HostClock::now() - live.message_time).count() <
           message_seconds)) {
    text += "  " + live.message;
  } else {
    live.message.clear();
    text += "  Ctrl-] for commands";
  }
  return text;
}

void draw(Live& live) {
  TerminalSize size;
  if (!terminal_size(size)) size = {80, 24};
  const Frame wanted = compose_frame(session_screen(live.session), live.options->view,
                                     status_line(live, static_cast<std::size_t>(size.columns)),
                                     size.columns, size.lines);
  terminal_write(frame_update(live.shown, wanted));
}

// Runs the machine up to the host's time (or a frame of it flat out at --speed max), and notes a
// crash, a stop and the speed.
void run_machine(Live& live) {
  if (live.paused || live.stopped) return;
  Session& session = live.session;
  const HostClock::time_point now = HostClock::now();
  const RunEnd end = pace_run(live.pacer, session, now);
  // A crash: the BRK that it ran into zeroed RAM says more than the stop that may follow.
  CpuBrk brk;
  const bool crashed = live.message_stays && live.message.starts_with("BRK");
  if (session_take_brk(session, brk) && (brk.zeros || brk.vector_zeros) && !crashed) {
    say(live, brk_text(brk), true);
  }
  if (end == RunEnd::stopped) {
    live.stopped = true;
    if (!(live.message_stays && live.message.starts_with("BRK"))) {
      say(live, stop_text(session.machine->cpu), true);
    }
  }
  // The speed over the last second.
  const double since = std::chrono::duration<double>(now - live.speed_mark).count();
  if (since >= 1) {
    const std::uint64_t cycles = session.machine->cpu.cycles;
    live.measured_speed = static_cast<double>(cycles - live.speed_cycles) /
                          static_cast<double>(session.machine->clock_hz) / since;
    live.speed_mark = now;
    live.speed_cycles = cycles;
  }
}

// Reads one disk file into `disk`; false with the error said on `err`.
bool read_disk(const NativeString& path, const std::string& drive, DiskFile& disk, std::FILE* err) {
  std::string error;
  if (!read_disk_file(path, disk, error)) {
    std::fprintf(err, "vellacor-run: %s%s\n", drive.c_str(), error.c_str());
    return false;
  }
  disk.summary = disk.hfe ? inspect_image(disk.raw, MachineChoice{}, disk.medium, disk.hfe_notes)
                          : inspect_image(disk.raw);
  disk.summary.from_hfe = disk.hfe;
  if (!disk.summary.size_ok) {
    std::fprintf(err,
                 "vellacor-run: %s'%s' is not a disk image: 92160 bytes (5.25-inch) or 295680 "
                 "bytes (8-inch) expected, or an HFE file\n",
                 drive.c_str(), message_text(path).c_str());
    return false;
  }
  return true;
}

std::string format_name(DiskFormat format) {
  return format == DiskFormat::five_inch ? "a 5.25-inch" : "an 8-inch";
}

// The end: what was sent to the serial port written, the terminal back, the reports said.
int finish(Live& live, std::FILE* out, std::FILE* err) {
  if (live.options->files.serial_out_path) {
    const std::vector<std::uint8_t> sent = session_serial_received(live.session);
    const std::size_t from = std::min(live.serial_start, sent.size());
    std::string reason;
    const NativeString& path = *live.options->files.serial_out_path;
    if (!write_whole_file(
            path,
            std::string_view(reinterpret_cast<const char*>(sent.data()) + from, sent.size() - from),
            reason)) {
      live.errors.push_back("vellacor-run: can't write '" + message_text(path) + "': " + reason);
      live.status = 1;
    }
  }
  terminal_restore();
  for (const std::string& line : live.reports) std::fprintf(out, "%s\n", line.c_str());
  for (const std::string& line : live.errors) std::fprintf(err, "%s\n", line.c_str());
  std::fflush(out);
  return live.status;
}

}  // namespace

int run_term(std::span<const NativeChar* const> arguments, std::FILE* out, std::FILE* err) {
  TermOptions options;
  options.boot.interrupt = &quit_signal;
  terminal_watch_signals(&quit_signal, &resized);
  const int parsed = parse_term_command_line(arguments, options, out, err);
  if (parsed >= 0) return parsed;
  // A colour needs a terminal that has them, and a person who wants them (NO_COLOR).
  const char* term = std::getenv("TERM");
  const char* no_colour = std::getenv("NO_COLOR");
  if ((no_colour != nullptr && *no_colour != '\0') ||
      (term != nullptr && std::string(term) == "dumb")) {
    options.view.colour = false;
  }

  Live live;
  live.options = &options;
  if (!read_disk(options.image, "", live.disks[0], err)) return 2;
  live.names[0] = message_text(options.image);
  const ImageSummary summary = live.disks[0].hfe
                                   ? inspect_image(live.disks[0].raw, options.boot.machine,
                                                   live.disks[0].medium, live.disks[0].hfe_notes)
                                   : inspect_image(live.disks[0].raw, options.boot.machine);
  live.disks[0].summary = summary;
  live.disks[0].summary.from_hfe = live.disks[0].hfe;
  live.save_paths[0] = options.files.save_disk_path;
  for (int d = 1; d < drive_count; ++d) {
    const std::optional<NativeString>& path =
        options.files.drive_paths[static_cast<std::size_t>(d - 1)];
    if (!path) continue;
    DiskFile& disk = live.disks[static_cast<std::size_t>(d)];
    const std::string drive = std::string("drive ") + drive_letter(d) + ": ";
    if (!read_disk(*path, drive, disk, err)) return 2;
    live.names[static_cast<std::size_t>(d)] = message_text(*path);
    if (disk.summary.format != summary.format) {
      std::fprintf(err,
                   "vellacor-run: drive %c's '%s' is %s disk, and '%s' in drive A %s one: the "
                   "drives take disks of one size\n",
                   drive_letter(d), live.names[static_cast<std::size_t>(d)].c_str(),
                   format_name(disk.summary.format).c_str(), live.names[0].c_str(),
                   format_name(summary.format).c_str());
      return 2;
    }
    options.boot.other_disks[static_cast<std::size_t>(d - 1)] = disk_medium(disk);
    live.save_paths[static_cast<std::size_t>(d)] =
        options.files.save_drive_paths[static_cast<std::size_t>(d - 1)];
  }

  if (!terminal_interactive()) {
    std::fputs(
        "vellacor-run: standard input and output must be a terminal: the machine runs live in "
        "it (vellacor-check runs one from a script)\n",
        err);
    return 2;
  }
  std::string reason;
  if (!terminal_raw(enter_text, leave_text, reason)) {
    std::fprintf(err, "vellacor-run: can't take the terminal: %s\n", reason.c_str());
    return 2;
  }
  // The boot, flat out, as vellacor-check boots the image.
  BootReport report;
  const bool started = boot_to_program(live.session, live.disks[0].raw, summary, options.boot,
                                       live.disks[0].hfe ? &live.disks[0].medium : nullptr, report);
  if (report.interrupted || quit_signal != 0) {
    terminal_restore();
    return 128 + static_cast<int>(quit_signal);
  }
  for (int d = 0; d < drive_count; ++d) {
    live.saved[static_cast<std::size_t>(d)] = session_disk(live.session, d);
  }
  if (!started) say(live, "the boot did not reach the program: " + report.failure, true);
  // Once the program has started: --serial-in, and --type's keys typed as a person types.
  live.serial_start = session_serial_received(live.session).size();
  session_serial_send(live.session, options.boot.serial_in);
  for (const ScriptStep& step : options.boot.steps) session_type_start(live.session, step.text);
  live.session.interrupt = &quit_signal;
  live.pacer.speed = options.speed;
  live.pacer.clock_hz = live.session.machine->clock_hz;
  pace_start(live.pacer, live.session.machine->cpu.cycles, HostClock::now());
  live.speed_mark = HostClock::now();
  live.speed_cycles = live.session.machine->cpu.cycles;
  live.measured_speed = options.speed;

  while (!live.done) {
    if (quit_signal != 0) {
      // A signal asks nothing: the disks go where the options say.
      save_disks(live, false);
      for (int d = 0; d < drive_count; ++d) {
        if (!live.save_paths[static_cast<std::size_t>(d)] && unsaved(live, d)) {
          live.errors.push_back(std::string("vellacor-run: drive ") + drive_letter(d) +
                                "'s disk was written and is not saved");
        }
      }
      finish(live, out, err);
      return 128 + static_cast<int>(quit_signal);
    }
    if (resized != 0) {
      resized = 0;
      live.shown = Frame{};  // drawn anew
    }
    run_machine(live);
    draw(live);
    if (live.done) break;
    std::string input;
    const bool waiting = live.paused || live.stopped || live.question.kind != Question::Kind::none;
    const TerminalWait waited =
        terminal_wait(waiting ? 250 : pace_sleep_ms(live.pacer, HostClock::now()), input);
    if (waited == TerminalWait::closed) {
      // The terminal is gone, as a hang-up says (Windows has no SIGHUP: its number is 1).
      quit_signal = 1;
      continue;
    }
    if (waited == TerminalWait::input) take_input(live, input);
  }
  // Quit: the disks that have somewhere to go saved there.
  for (int d = 0; d < drive_count; ++d) {
    if (drive_has_disk(live.session.machine->drives[static_cast<std::size_t>(d)]) &&
        live.save_paths[static_cast<std::size_t>(d)]) {
      const std::size_t before = live.reports.size();
      save_drive(live, d, *live.save_paths[static_cast<std::size_t>(d)]);
      // Saved once already at the question: one report is enough.
      if (live.reports.size() > before && before > 0 &&
          live.reports[before] == live.reports[before - 1]) {
        live.reports.pop_back();
      }
    }
  }
  return finish(live, out, err);
}
