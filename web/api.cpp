// The page's C API over the parts: the machine a person drives (session/session.h), booted as
// vellacor-check boots it (check/run/run.h), its disks read and given back as the checker reads
// and saves them (check/inspect/inspect.h), its screen drawn as --screen-png draws it
// (screen/screen.h), and images built as vellacor builds them (image/image.h, cli/checks.h).
//
// One page, one machine: the state below is the page's. Bytes go in through vc_input (the
// caller fills the buffer it returns, then calls the function that takes them); what a call
// makes comes back as vc_output's bytes and vc_text's message, both kept until the next call
// that makes some. Names are UTF-8. Functions return 0 when they did what they say; else the
// status the tool would give (1 or 2) with its message in vc_text.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "check/inspect/inspect.h"
#include "check/inspect/machine.h"
#include "check/report/report.h"
#include "check/run/run.h"
#include "check/run/stop.h"
#include "cli/checks.h"
#include "disk/ops.h"
#include "image/image.h"
#include "screen/screen.h"
#include "session/session.h"

namespace {

struct PageDrive {
  std::string name;
  DiskFile disk;
  bool loaded = false;
  DiskMedium original;  // the medium the machine was given, for saved_disk
};

struct Page {
  MachineChoice choice;
  std::vector<std::uint8_t> chargen;
  std::array<PageDrive, drive_count> drives;
  Session session;
  bool on = false;
  DiskFormat format = DiskFormat::five_inch;  // of the disks the machine's drives turn
  Screen drawn;
  bool drawn_valid = false;
  int picture_height = 0;
  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> output;
  std::string text;
  int built_load = 0;  // the addresses of the last program built, as the settings were read
  int built_exec = 0;
};

Page& page() {
  static Page state;
  return state;
}

int fail(const std::string& message, int status = 2) {
  page().text = message;
  return status;
}

std::vector<std::uint8_t> take_input() {
  std::vector<std::uint8_t> bytes;
  bytes.swap(page().input);
  return bytes;
}

const MachineKind kinds[] = {MachineKind::c1p, MachineKind::c2c4, MachineKind::serial,
                             MachineKind::osi400};

// The disk of a drive as it now is: as the machine has left it while it runs, else as it came
// (with what the machine wrote on it before it was last turned off). As an HFE file or raw.
std::vector<std::uint8_t> disk_now(const PageDrive& drive, int index, bool hfe) {
  Page& state = page();
  const DiskFile& disk = drive.disk;
  if (!state.on) {
    if (disk.hfe == hfe) return disk.file;
    return saved_disk(disk.file, disk.hfe, disk.raw, drive.original, drive.original, disk.summary,
                      hfe);
  }
  return saved_disk(disk.file, disk.hfe, disk.raw, drive.original,
                    session_disk(state.session, index), disk.summary, hfe);
}

// Takes a disk's file into a drive record: read as the checker reads it, its summary for the
// machine chosen.
bool take_disk(int index, const std::string& name, std::vector<std::uint8_t> bytes,
               PageDrive& drive, std::string& error) {
  DiskFile disk;
  if (!open_named_disk_file(name, std::move(bytes), disk, error)) return false;
  summarize_disk_file(disk, index == 0 ? page().choice : MachineChoice{});
  if (!disk.summary.size_ok) {
    error = index == 0 ? describe_image(name, disk.summary) : not_a_disk_image_text(name);
    if (!error.empty() && error.back() == '\n') error.pop_back();
    return false;
  }
  drive.name = name;
  drive.disk = std::move(disk);
  drive.original = disk_medium(drive.disk);
  drive.loaded = true;
  return true;
}

// The first loaded drive other than `index`, or -1.
int other_loaded(int index) {
  for (int d = 0; d < drive_count; ++d) {
    if (d != index && page().drives[static_cast<std::size_t>(d)].loaded) return d;
  }
  return -1;
}

// Takes a disk's file into drive `drive` as vc_insert does: 0, or the status with the message.
int insert_disk(int drive, const std::string& name, std::vector<std::uint8_t> bytes) {
  Page& state = page();
  if (drive < 0 || drive >= drive_count) return fail("no such drive");
  PageDrive taken;
  std::string error;
  if (!take_disk(drive, name, std::move(bytes), taken, error)) {
    // As the checker names the other drives' disks.
    return fail(drive == 0 ? error : "drive " + std::string(1, drive_letter(drive)) + ": " + error);
  }
  const int other = other_loaded(drive);
  if (other >= 0) {
    const PageDrive& there = state.drives[static_cast<std::size_t>(other)];
    if (there.disk.summary.format != taken.disk.summary.format) {
      // In the checker's words, the later drive's disk against the earlier one's.
      const bool later = drive > other;
      const PageDrive& first = later ? there : taken;
      const PageDrive& second = later ? taken : there;
      std::string text =
          drive_size_mismatch_text(std::max(drive, other), second.name, second.disk.summary.format,
                                   first.name, first.disk.summary.format);
      const std::string in_a = "' in drive A ";
      const std::size_t at = text.find(in_a);
      if (std::min(drive, other) > 0 && at != std::string::npos) {
        text.replace(at, in_a.size(),
                     "' in drive " + std::string(1, drive_letter(std::min(drive, other))) + " ");
      }
      return fail(text);
    }
  }
  if (state.on && taken.disk.summary.format != state.format) {
    return fail("'" + taken.name + "' is " +
                (taken.disk.summary.format == DiskFormat::five_inch ? "a 5.25-inch" : "an 8-inch") +
                " disk, and the machine's drives turn " +
                (state.format == DiskFormat::five_inch ? "5.25-inch" : "8-inch") +
                " ones: turn it off to change the drives");
  }
  PageDrive& into = state.drives[static_cast<std::size_t>(drive)];
  into = std::move(taken);
  if (state.on) session_insert_disk(state.session, drive, into.original);
  state.text = describe_image(into.name, into.disk.summary);
  return 0;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE std::uint8_t* vc_input(int size) {
  page().input.assign(static_cast<std::size_t>(std::max(size, 0)), 0);
  return page().input.data();
}

EMSCRIPTEN_KEEPALIVE const char* vc_text() {
  return page().text.c_str();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* vc_output() {
  return page().output.data();
}

EMSCRIPTEN_KEEPALIVE int vc_output_size() {
  return static_cast<int>(page().output.size());
}

// The machine: its model (-1: the one the disk's size boots; else 0 C1P, 1 C2/C4, 2 serial,
// 3 OSI 400), its RAM in KiB (0: the machine's) and its clock in Hz (0: the machine's). Taken at
// the next power on.
EMSCRIPTEN_KEEPALIVE int vc_set_machine(int kind, int ram_kib, int clock_hz) {
  MachineChoice& choice = page().choice;
  choice.kind_given = kind >= 0 && kind < 4;
  choice.kind = choice.kind_given ? kinds[kind] : MachineKind::c1p;
  choice.ram_kib = std::clamp(ram_kib, 0, ram_kib_largest);
  choice.clock_hz = static_cast<std::uint64_t>(std::max(clock_hz, 0));
  page().text.clear();
  return 0;
}

// The input's bytes as the machine's ROM (0), BASIC ROM (1) or character ROM (2), named `name`
// in messages; no bytes: none (the stand-in ROM, an empty socket, Vellacor's glyphs).
EMSCRIPTEN_KEEPALIVE int vc_set_file(int which, const char* name) {
  Page& state = page();
  std::vector<std::uint8_t> bytes = take_input();
  static const char* const options[] = {"--rom", "--basic", "--chargen"};
  if (which < 0 || which > 2) return fail("no such file of the machine");
  std::vector<std::uint8_t>& slot = which == 0   ? state.choice.rom
                                    : which == 1 ? state.choice.basic
                                                 : state.chargen;
  if (!bytes.empty()) {
    const std::string fault = machine_file_fault(options[which], name, bytes.size());
    if (!fault.empty()) return fail(fault);
  }
  slot = std::move(bytes);
  state.drawn_valid = false;
  state.text.clear();
  return 0;
}

// The input's bytes as the disk in drive `drive` (0 to 3: A to D), named `name`: a raw image or
// an HFE file, read as vellacor-check reads them and refused as it refuses them. On success the
// text is the checker's summary of the disk. While the machine runs the disk goes in at once.
EMSCRIPTEN_KEEPALIVE int vc_insert(int drive, const char* name) {
  std::vector<std::uint8_t> bytes = take_input();
  return insert_disk(drive, name, std::move(bytes));
}

EMSCRIPTEN_KEEPALIVE int vc_eject(int drive) {
  Page& state = page();
  if (drive < 0 || drive >= drive_count) return fail("no such drive");
  state.drives[static_cast<std::size_t>(drive)] = PageDrive{};
  if (state.on) session_insert_disk(state.session, drive, DiskMedium{});
  state.text.clear();
  return 0;
}

EMSCRIPTEN_KEEPALIVE const char* vc_disk_name(int drive) {
  if (drive < 0 || drive >= drive_count) return "";
  return page().drives[static_cast<std::size_t>(drive)].name.c_str();
}

// Powers the machine on: with a disk in drive A it is booted as vellacor-check boots it, flat
// out, as far as the program's start (0), or as far as the boot got (1: the text says why, as
// the checker's report does); with none, the machine starts at its reset vector and its ROM
// runs (2 for a choice that makes no machine, with the checker's message).
EMSCRIPTEN_KEEPALIVE int vc_power_on() {
  Page& state = page();
  const std::string fault = machine_choice_fault(state.choice);
  if (!fault.empty()) return fail(fault);
  state.on = false;
  state.drawn_valid = false;
  state.session = Session{};
  BootOptions options;
  options.machine = state.choice;
  const PageDrive& a = state.drives[0];
  const int any = other_loaded(-1);
  state.format = any >= 0 ? state.drives[static_cast<std::size_t>(any)].disk.summary.format
                          : DiskFormat::five_inch;
  for (int d = 1; d < drive_count; ++d) {
    const PageDrive& drive = state.drives[static_cast<std::size_t>(d)];
    if (drive.loaded) options.other_disks[static_cast<std::size_t>(d - 1)] = drive.original;
  }
  if (!a.loaded) {
    const MachineConfig config = machine_config(state.choice, state.format);
    session_start(state.session, config, DiskMedium{}, drive_for(state.format, nullptr));
    for (int d = 1; d < drive_count; ++d) {
      const DiskMedium& medium = options.other_disks[static_cast<std::size_t>(d - 1)];
      if (medium.tracks > 0) session_insert_disk(state.session, d, medium);
    }
    state.on = true;
    state.text = "no disk in drive A: the machine runs its ROM from reset\n";
    return 0;
  }
  BootReport report;
  const bool started = boot_to_program(state.session, a.disk.raw, a.disk.summary, options,
                                       a.disk.hfe ? &a.disk.medium : nullptr, report);
  state.on = state.session.machine != nullptr;
  state.text = describe_image(a.name, a.disk.summary) + describe_boot_start(a.disk.summary, report);
  return started ? 0 : 1;
}

// Turns the machine off: each drive keeps its disk as the machine left it.
EMSCRIPTEN_KEEPALIVE int vc_power_off() {
  Page& state = page();
  if (!state.on) return 0;
  for (int d = 0; d < drive_count; ++d) {
    PageDrive& drive = state.drives[static_cast<std::size_t>(d)];
    if (!drive.loaded || session_disk(state.session, d) == drive.original) continue;
    std::vector<std::uint8_t> now = disk_now(drive, d, drive.disk.hfe);
    PageDrive kept;
    std::string error;
    if (take_disk(d, drive.name, std::move(now), kept, error)) drive = std::move(kept);
  }
  state.on = false;
  state.session = Session{};
  state.text.clear();
  return 0;
}

EMSCRIPTEN_KEEPALIVE int vc_is_on() {
  return page().on ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int vc_reset() {
  if (!page().on) return fail("the machine is off");
  session_reset(page().session);
  return 0;
}

// Runs the machine `cycles` more: 0 when they ran, 1 when the core stopped (the text says why,
// as the checker's report does).
EMSCRIPTEN_KEEPALIVE int vc_run(double cycles) {
  Page& state = page();
  if (!state.on) return fail("the machine is off");
  if (cycles < 1) return 0;
  const RunEnd end = session_run(state.session, static_cast<std::uint64_t>(cycles));
  if (end != RunEnd::stopped) return 0;
  const ImageSummary none;
  const ImageSummary& summary = state.drives[0].loaded ? state.drives[0].disk.summary : none;
  state.text = "the machine stopped after " + std::to_string(state.session.machine->cpu.cycles) +
               " cycles: " + stop_reason(*state.session.machine, summary);
  return 1;
}

EMSCRIPTEN_KEEPALIVE double vc_cycles() {
  return page().on ? static_cast<double>(page().session.machine->cpu.cycles) : 0;
}

EMSCRIPTEN_KEEPALIVE double vc_clock_hz() {
  return page().on ? static_cast<double>(page().session.machine->clock_hz) : 0;
}

// "C1P", "C2/C4", "serial-console system" or "OSI 400", of the machine that runs.
EMSCRIPTEN_KEEPALIVE const char* vc_machine_name() {
  return page().on ? page().session.machine->model->name : "";
}

// 1 when the screen differs from the one last drawn by vc_picture.
EMSCRIPTEN_KEEPALIVE int vc_screen_changed() {
  Page& state = page();
  if (!state.on) return 0;
  return !state.drawn_valid || session_screen(state.session) != state.drawn ? 1 : 0;
}

// The screen as --screen-png (visible 0) or --screen-png-visible (1) draws it, with the
// character ROM given: its width returned, its height in vc_picture_height, its pixels as RGBA
// in vc_output.
EMSCRIPTEN_KEEPALIVE int vc_picture(int visible) {
  Page& state = page();
  if (!state.on) return 0;
  state.drawn = session_screen(state.session);
  state.drawn_valid = true;
  const Picture picture = screen_picture(state.drawn, {visible != 0, state.chargen});
  const std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
  state.output.resize(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < 3; ++c) {
      state.output[i * 4 + c] = picture.rgb ? picture.pixels[i * 3 + c] : picture.pixels[i];
    }
    state.output[i * 4 + 3] = 255;
  }
  state.picture_height = picture.height;
  return picture.width;
}

EMSCRIPTEN_KEEPALIVE int vc_picture_height() {
  return page().picture_height;
}

// The screen as text, a line each, as the checker's --screen shows it.
EMSCRIPTEN_KEEPALIVE const char* vc_screen_text() {
  Page& state = page();
  state.text.clear();
  if (!state.on) return state.text.c_str();
  for (const std::string& line : session_screen_text(state.session)) state.text += line + "\n";
  return state.text.c_str();
}

EMSCRIPTEN_KEEPALIVE void vc_key_down(int c) {
  if (page().on) session_key_down(page().session, static_cast<char>(c));
}

EMSCRIPTEN_KEEPALIVE void vc_key_up(int c) {
  if (page().on) session_key_up(page().session, static_cast<char>(c));
}

EMSCRIPTEN_KEEPALIVE void vc_shift_lock(int down) {
  if (page().on) session_set_shift_lock(page().session, down != 0);
}

// Types `text` as --type-file types a file (each line end one RETURN), after any typing still
// going on; a character the keyboard has no key for types nothing, with the checker's message.
EMSCRIPTEN_KEEPALIVE int vc_type(const char* text) {
  Page& state = page();
  if (!state.on) return fail("the machine is off");
  const std::string keys = keys_from_text(text);
  const MachineKind kind = state.session.machine->model->kind;
  for (const char c : keys) {
    std::string fault;
    if (!key_typeable(c, kind, fault)) return fail(fault);
  }
  session_type_start(state.session, keys);
  state.text.clear();
  return 0;
}

EMSCRIPTEN_KEEPALIVE int vc_typing() {
  return page().on && session_typing(page().session) ? 1 : 0;
}

// A drive's panel: bit 0 a disk in it, 1 its light, 3 written since it was put in (or since the
// machine was turned on), bits 8 and up the head's track.
EMSCRIPTEN_KEEPALIVE int vc_drive(int drive) {
  Page& state = page();
  if (drive < 0 || drive >= drive_count) return 0;
  if (!state.on) return state.drives[static_cast<std::size_t>(drive)].loaded ? 1 : 0;
  const DriveStatus lights = session_drive_status(state.session, drive);
  return (lights.has_disk ? 1 : 0) | (lights.light ? 2 : 0) | (lights.written ? 8 : 0) |
         lights.track << 8;
}

// The disk in a drive as it now is, raw (hfe 0) or as an HFE file (1), in vc_output.
EMSCRIPTEN_KEEPALIVE int vc_save_disk(int drive, int hfe) {
  Page& state = page();
  if (drive < 0 || drive >= drive_count || !state.drives[static_cast<std::size_t>(drive)].loaded) {
    return fail("no disk in that drive");
  }
  state.output = disk_now(state.drives[static_cast<std::size_t>(drive)], drive, hfe != 0);
  return 0;
}

// Builds the image of the input's program as vellacor builds it: `eight_inch` the disk size
// (-8), `load` and `exec` the texts of -l and -e (exec empty: none given), `label` -n's text
// when `has_label`, and an HFE file when `hfe`. The image in vc_output; vellacor's warnings and
// errors in vc_text, byte for byte; the status vellacor would end with.
EMSCRIPTEN_KEEPALIVE int vc_build(int eight_inch, const char* load, const char* exec,
                                  const char* label, int has_label, int hfe) {
  Page& state = page();
  const std::vector<std::uint8_t> program = take_input();
  state.output.clear();
  state.text.clear();
  ImageSettings settings;
  settings.format = eight_inch ? DiskFormat::eight_inch : DiskFormat::five_inch;
  if (*load == 0) return fail(load_address_required, 1);
  // In vellacor's order: the addresses, then the label, as the options come.
  settings.load_address = read_hex_address(load);
  if (!is_plain_address(load)) {
    state.text += address_warning(std::string("-l") + load, "load", settings.load_address);
  }
  if (*exec != 0) {
    settings.exec_address = read_hex_address(exec);
    if (!is_plain_address(exec)) {
      state.text += address_warning(std::string("-e") + exec, "execution", settings.exec_address);
    }
  } else {
    settings.exec_address = settings.load_address;
  }
  if (has_label) {
    std::size_t given = 0;
    settings.label = read_label_text(label, given);
    state.text += label_warning(given);
  }
  const DiskGeometry& geometry = geometry_of(settings.format);
  const long length = static_cast<long>(program.size());
  const std::string size_error = program_size_error(length, geometry);
  if (!size_error.empty()) {
    state.text += size_error;
    return 1;
  }
  std::vector<std::uint8_t> image(static_cast<std::size_t>(geometry.image_size));
  MemorySource memory{program};
  build_image(image, settings, geometry, memory_source(memory), length);
  state.built_load = settings.load_address;
  state.built_exec = settings.exec_address;
  if (hfe) {
    state.output.resize(hfe_size(settings.format));
    write_hfe(image, settings.format, state.output);
  } else {
    state.output = std::move(image);
  }
  return 0;
}

// The load (0) or execution (1) address of the last program built, for the page to say what it
// made; vellacor itself says nothing when a build succeeds.
EMSCRIPTEN_KEEPALIVE int vc_build_address(int exec) {
  return exec != 0 ? page().built_exec : page().built_load;
}

}  // extern "C"

// ---------------------------------------------------------------------------------------------
// Files: vellacor-disk's commands (disk/ops.h) on the disk in a drive as it now is, with what the
// machine wrote on it. What a command prints is the text (its error after it), as the tool
// prints it; a change goes back into the drive at once, while the machine runs too, as a person
// changes a disk on another computer and puts it back.

namespace {

bool drive_image(int drive, DiskImage& image) {
  Page& state = page();
  if (drive < 0 || drive >= drive_count || !state.drives[static_cast<std::size_t>(drive)].loaded) {
    state.text = "no disk in drive " + std::string(1, drive_letter(std::clamp(drive, 0, 3)));
    return false;
  }
  const PageDrive& d = state.drives[static_cast<std::size_t>(drive)];
  std::string error;
  if (!disk_image_from_file(d.name, disk_now(d, drive, d.disk.hfe), image, error)) {
    state.text = error;
    return false;
  }
  return true;
}

// The outcome as the tool prints it (its text, its warnings, its note, its lines, then its
// error), and a changed disk put back into the drive; a write-protected disk is left as it was,
// with the tool's refusal.
int finish(const DiskOutcome& outcome, int drive, const DiskImage* changed) {
  Page& state = page();
  std::string text = outcome.text;
  for (const std::string& warning : outcome.warnings) text += "warning: " + warning + "\n";
  text += outcome.note;
  if (!outcome.ok) {
    state.text = text + outcome.error;
    return 2;
  }
  if (outcome.changed && changed != nullptr && changed->write_protected) {
    state.text = text + disk_write_protected_error(changed->name);
    return 2;
  }
  if (outcome.changed && changed != nullptr) {
    const int status = insert_disk(drive, changed->name, disk_image_file(*changed));
    if (status != 0) return status;
  }
  for (const std::string& line : outcome.lines) text += line + "\n";
  state.text = text;
  return 0;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int vc_disk_dir(int drive, int long_listing) {
  DiskImage image;
  if (!drive_image(drive, image)) return 2;
  return finish(disk_dir(image, long_listing != 0), drive, nullptr);
}

// The BASIC file `name` as list prints it, in vc_output and as the text.
EMSCRIPTEN_KEEPALIVE int vc_disk_list(int drive, const char* name) {
  DiskImage image;
  if (!drive_image(drive, image)) return 2;
  DiskOutcome outcome = disk_list(image, name, KeywordSource{});
  page().output = outcome.bytes;
  outcome.text.assign(outcome.bytes.begin(), outcome.bytes.end());
  return finish(outcome, drive, nullptr);
}

// The file `name`'s bytes as get writes them (memory: get --memory's), in vc_output.
EMSCRIPTEN_KEEPALIVE int vc_disk_get(int drive, const char* name, int memory) {
  DiskImage image;
  if (!drive_image(drive, image)) return 2;
  const DiskOutcome outcome = disk_get(image, name, memory != 0);
  page().output = outcome.bytes;
  return finish(outcome, drive, nullptr);
}

// The input's bytes, the file `file_name`, put as `name`: mode 0 by its name (.bas: BASIC, .asm:
// assembler source), 1 BASIC, 2 assembler source, 3 bytes, 4 machine code at `load`
// (hexadecimal, as --load takes it). `upper`: --upper, BASIC text in capitals outside its
// strings; `system`: --system, the system's own file may take the name (a new file, on free
// tracks).
EMSCRIPTEN_KEEPALIVE int vc_disk_put(int drive, const char* file_name, const char* name, int mode,
                                     const char* load, int upper, int system) {
  const std::vector<std::uint8_t> bytes = take_input();
  DiskImage image;
  if (!drive_image(drive, image)) return 2;
  static const PutMode modes[] = {PutMode::by_name, PutMode::basic, PutMode::assembler,
                                  PutMode::bytes, PutMode::load};
  PutOptions options;
  options.mode = modes[std::clamp(mode, 0, 4)];
  options.upper = upper != 0;
  options.system = system != 0;
  std::string error;
  if (options.mode == PutMode::load && !disk_load_address(load, options.load_address, error)) {
    return fail(error);
  }
  const std::string fault = disk_new_name_fault(name);
  if (!fault.empty()) return fail(fault);
  if (bytes.size() > disk_file_largest) {
    return fail(quoted_text(file_name) + " is larger than 4 MiB");
  }
  return finish(disk_put(image, file_name, bytes, name, options, KeywordSource{}), drive, &image);
}

EMSCRIPTEN_KEEPALIVE int vc_disk_remove(int drive, const char* name) {
  DiskImage image;
  if (!drive_image(drive, image)) return 2;
  return finish(disk_remove(image, {name}, false), drive, &image);
}

EMSCRIPTEN_KEEPALIVE int vc_disk_rename(int drive, const char* name, const char* new_name) {
  DiskImage image;
  if (!drive_image(drive, image)) return 2;
  return finish(disk_rename(image, name, new_name, false), drive, &image);
}

// A blank data disk of 5 or 8 inches with the label, named `file_name` (an HFE file where it
// ends in .hfe), into the drive in place of what it held.
EMSCRIPTEN_KEEPALIVE int vc_disk_format(int drive, const char* file_name, int size,
                                        const char* label) {
  if (drive < 0 || drive >= drive_count) return fail("no such drive");
  DiskImage image;
  image.name = file_name;
  const std::string lower = [&] {
    std::string text = file_name;
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
  }();
  image.hfe = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".hfe") == 0;
  return finish(disk_format(image, size == 8 ? 8 : 5, label, false), drive, &image);
}

}  // extern "C"
