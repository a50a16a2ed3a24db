// The session's runs and its typist (session/session.h).
#include "session/session.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <utility>

#include "sim/ascii_keyboard.h"
#include "sim/cpu.h"
#include "sim/keyboard.h"

namespace {

using Phase = Typing::Phase;

// The typist has three ways of working: serial and ASCII machines are picked out by these two
// tests, and whatever is left is treated as having the key matrix.
bool is_serial(const Machine& machine) {
  return machine.model->kind == MachineKind::serial;
}

bool is_ascii(const Machine& machine) {
  return machine.model->kind == MachineKind::osi400;
}

// Worked out from the machine's clock at each use, so a changed KeyTiming takes effect from the
// next wait: 50 ms at 1 MHz is 50000 cycles.
std::uint64_t hold_cycles(const Session& session) {
  return seconds_to_cycles(*session.machine, session.keys.hold_ms / 1000);
}

std::uint64_t release_cycles(const Session& session) {
  return seconds_to_cycles(*session.machine, session.keys.release_ms / 1000);
}

std::uint64_t read_limit_cycles(const Session& session) {
  return seconds_to_cycles(*session.machine, session.keys.read_limit_seconds);
}

// The typist waits `cycles` from now, or, with `read_ends`, until the program reads the
// keyboard as the machine's watch watches for it, at most `cycles`.
void wait(Session& session, Phase phase, std::uint64_t end, bool read_ends) {
  Typing& typing = session.typing;
  typing.phase = phase;
  // An absolute cycle count, not a length: callers add the current cycle or the cycle of a read.
  typing.wait_end = end;
  typing.read_ends = read_ends;
}

// The keys and the position stay as they are; the idle phase alone is what makes session_typing
// false.
void stop_typing(Session& session, std::size_t unread) {
  Typing& typing = session.typing;
  typing.phase = Phase::idle;
  typing.unread = unread;
  typing.read_ends = false;
}

// The next key, or the end of the typing.
void next_key(Session& session) {
  Machine& machine = *session.machine;
  Typing& typing = session.typing;
  const std::uint64_t now = machine.cpu.cycles;
  if (typing.next >= typing.keys.size()) {
    // At the serial terminal the gap after each character is its own; a keyboard's last key
    // is let go for release_ms before the typing is done.
    if (is_serial(machine)) {
      stop_typing(session, typing.keys.size());
    } else {
      wait(session, Phase::last, now + release_cycles(session), false);
    }
    return;
  }
  if (is_serial(machine)) {
    // No read is waited for here: the character goes out now, and one wait covers both the hold
    // and the gap.
    machine_serial_send(machine, static_cast<std::uint8_t>(typing.keys[typing.next]));
    wait(session, Phase::sent, now + hold_cycles(session) + release_cycles(session), false);
    return;
  }
  // The keyboard watch is not restarted here. It has been running since the typing began or the
  // last key was let go, so a read since then counts at once.
  wait(session, Phase::look, now + read_limit_cycles(session), true);
}

bool read_seen(const Machine& machine) {
  // The largest value stands for no read yet; anything else is the cycle of the read.
  return machine.keyboard_watch.seen != UINT64_MAX;
}

// True when what the typist waits for has come: its time, or the read it waits for.
bool wait_over(const Session& session) {
  const Typing& typing = session.typing;
  if (typing.phase == Phase::idle) return false;
  return session.machine->cpu.cycles >= typing.wait_end ||
         (typing.read_ends && read_seen(*session.machine));
}

// Acts on each wait that is over, and begins the next, until one is not over yet.
void advance_typing(Session& session) {
  Machine& machine = *session.machine;
  Typing& typing = session.typing;
  // The machine does not run in this loop, but a new wait can already be over when it is counted
  // from a read some way back, so several steps may follow in one call.
  while (wait_over(session)) {
    const std::uint64_t now = machine.cpu.cycles;
    const KeyboardWatch& watch = machine.keyboard_watch;
    switch (typing.phase) {
      case Phase::idle: return;
      case Phase::look:
      case Phase::held: {
        const bool held = typing.phase == Phase::held;
        // The read is tested, not the time: a program that read just as the limit passed still
        // counts as having read.
        if (!read_seen(machine)) {
          // The program did not read the keyboard within the limit.
          if (held) {
            // The limit passed with the key down, so it must be let go here; otherwise it would
            // stay down with nobody typing.
            keyboard_release_all(machine.keyboard);
            machine_watch_keyboard(machine, -1);
          }
          stop_typing(session, typing.next);
          return;
        }
        // Then release_ms (before a key) or hold_ms (with the key down) after the read.
        const std::uint64_t after = held ? hold_cycles(session) : release_cycles(session);
        // Counted from the read itself, not from the frame's end at which it was noticed. At 1
        // MHz, a read at cycle 100000 noticed at 110000 still ends a 50 ms wait at 150000.
        wait(session, held ? Phase::holding : Phase::before_key, watch.seen + after, false);
        break;
      }
      case Phase::before_key: {
        const char c = typing.keys[typing.next];
        if (is_ascii(machine)) {
          machine_press_ascii_key(machine, c);
          wait(session, Phase::strobe, now + hold_cycles(session), false);
          break;
        }
        Keystroke stroke;
        keystroke_for(c, stroke);
        keyboard_press(machine.keyboard, stroke);
        // From here only a read of this key's row counts as the program seeing the key; reads of
        // other rows do not end the held phase.
        machine_watch_keyboard(machine, stroke.key.row);
        wait(session, Phase::held, now + read_limit_cycles(session), true);
        break;
      }
      // Only a matrix key has to be let go; after that both keyboards go on alike, so this case
      // falls into the next.
      case Phase::holding: keyboard_release_all(machine.keyboard); [[fallthrough]];
      case Phase::strobe:
        // Back to watching for a read with no key down, which the next key's look phase needs.
        machine_watch_keyboard(machine, -1);
        // The position moves on only once a key is finished, so a typing that stops earlier
        // reports the key it was at.
        ++typing.next;
        next_key(session);
        break;
      case Phase::sent:
        ++typing.next;
        next_key(session);
        break;
      case Phase::last: stop_typing(session, typing.keys.size()); return;
    }
  }
}

// A stop or an interrupt ends the typing where it is: a key that is down is let go.
void abandon_typing(Session& session) {
  // Must run while the phase still tells whether a key is down; stop_typing then clears it. In the
  // phases left to the default no key of the typist's is down. In the last phase the position is
  // already keys.size(), so every key counts as read.
  Machine& machine = *session.machine;
  Typing& typing = session.typing;
  switch (typing.phase) {
    case Phase::held:
    case Phase::holding:
      keyboard_release_all(machine.keyboard);
      machine_watch_keyboard(machine, -1);
      break;
    case Phase::strobe: machine_watch_keyboard(machine, -1); break;
    default: break;
  }
  stop_typing(session, typing.next);
}

// Runs to cycle `end`, a video frame at a time (each from where the last ended), and no
// further at once than the typist's wait; after each frame the typing goes on and the run
// ends early when `done` says so, when the core stops or when the interrupt flag is set.
template <typename Done>
RunEnd run_frames_to(Session& session, std::uint64_t end, Done done) {
  Machine& machine = *session.machine;
  Cpu& cpu = machine.cpu;
  // Rounded down: a 1 MHz clock gives frames of 16666 cycles.
  const std::uint64_t frame = machine.clock_hz / 60;
  while (cpu.cycles < end) {
    std::uint64_t limit = std::min(end, cpu.cycles + frame);
    // Cuts the frame short so that a wait ends on its cycle: from 100000 with a wait to 105000,
    // the run goes to 105000 and not to 116666.
    if (session.typing.phase != Phase::idle) limit = std::min(limit, session.typing.wait_end);
    if (machine_run(machine, limit) != CpuStop::none) {
      abandon_typing(session);
      return RunEnd::stopped;
    }
    // Also called after a piece cut short by the typist, so the number of calls while typing is
    // not a count of sixtieths of a second.
    if (session.each_frame != nullptr) session.each_frame(session.each_frame_context);
    // Checked before the typing goes on, so no new key is pressed once the flag is set.
    if (session_interrupted(session)) {
      abandon_typing(session);
      return RunEnd::interrupted;
    }
    advance_typing(session);
    // Asked after the typing has moved on, since session_type's test looks at the typing phase
    // that advance_typing may just have changed.
    if (done()) break;
  }
  return RunEnd::done;
}

bool never() {
  return false;
}

}  // namespace

MachineConfig machine_config(const MachineChoice& choice, DiskFormat format) {
  // The disk's format decides only when no kind was given; a format other than five_inch gives the
  // C2/C4.
  const MachineKind kind =
      choice.kind_given ? choice.kind
                        : (format == DiskFormat::five_inch ? MachineKind::c1p : MachineKind::c2c4);
  MachineConfig config;
  config.model = kind == MachineKind::c1p      ? &c1p_model
                 : kind == MachineKind::c2c4   ? &c2c4_model
                 : kind == MachineKind::osi400 ? &osi400_model
                                               : &serial_model;
  config.ram_kib = choice.ram_kib;
  config.rom = choice.rom;
  config.basic = choice.basic;
  config.clock_hz = choice.clock_hz;
  config.baud = choice.baud;
  config.skip_waits = choice.skip_waits;
  return config;
}

DriveGeometry drive_for(DiskFormat format, const DiskMedium* medium) {
  DriveGeometry drive = format == DiskFormat::five_inch ? five_inch_drive : eight_inch_drive;
  // Only the revolution's length comes from the medium; the rest of the geometry stays the disk
  // size's own.
  if (medium != nullptr) drive.bits_per_revolution = medium->bits_per_track;
  return drive;
}

std::uint64_t seconds_to_cycles(const Machine& machine, double seconds) {
  return static_cast<std::uint64_t>(seconds * static_cast<double>(machine.clock_hz));
}

void session_start(Session& session, const MachineConfig& config, DiskMedium medium,
                   const DriveGeometry& geometry) {
  // Allocated at the first start only. Later starts set up the same object again, so a pointer to
  // the machine stays valid from one start to the next.
  if (session.machine == nullptr) session.machine = std::make_unique<Machine>();
  machine_init(*session.machine, config, std::move(medium), geometry);
  session.typing = Typing{};
}

void session_insert_disk(Session& session, int drive, DiskMedium medium) {
  machine_insert_disk(*session.machine, drive, std::move(medium));
}

const DiskMedium& session_disk(const Session& session, int drive) {
  // The reference points into the machine's drive, not at a copy, so it shows later writes and
  // disk changes too. The drive number is used as an index as it stands: callers keep it from 0 to
  // 3.
  return session.machine->drives[static_cast<std::size_t>(drive)].medium;
}

bool session_disk_written(const Session& session, int drive) {
  const Drive& d = session.machine->drives[static_cast<std::size_t>(drive)];
  // Stops at the first written track; an empty drive has no tracks and gives false.
  for (int t = 0; t < d.medium.tracks; ++t) {
    if (drive_track_written(d, t)) return true;
  }
  return false;
}

bool session_interrupted(const Session& session) {
  return session.interrupt != nullptr && *session.interrupt != 0;
}

RunEnd session_run(Session& session, std::uint64_t cycles) {
  // The count is relative to the current cycle, while run_frames_to takes an absolute end. The run
  // can pass it by the last instruction's cycles.
  return run_frames_to(session, session.machine->cpu.cycles + cycles, never);
}

RunEnd session_run_until_shown(Session& session, const std::string& text, std::uint64_t cycles,
                               bool& shown) {
  // A text already on the screen ends the call with no cycle run and no frame hook called.
  shown = screen_shows(machine_screen(*session.machine), text);
  if (shown) return RunEnd::done;
  // When the core stops or the flag is set, the run ends without another look, so shown keeps the
  // answer of the last one, false.
  return run_frames_to(session, session.machine->cpu.cycles + cycles, [&] {
    shown = screen_shows(machine_screen(*session.machine), text);
    return shown;
  });
}

// Goes frame by frame as run_frames_to does, but must tell a watch's stop from a real one, which
// run_frames_to would report as stopped. A watch that ends the run skips the frame hook and leaves
// the typing as it is, to go on in the next run.
RunEnd session_run_watched(Session& session, std::uint64_t end, std::int32_t fetch,
                           std::int32_t write, bool (*take)(void* context), void* context,
                           Watched& hit) {
  Machine& machine = *session.machine;
  Cpu& cpu = machine.cpu;
  const std::uint64_t frame = machine.clock_hz / 60;
  hit = Watched::nothing;
  RunEnd ended = RunEnd::done;
  cpu.fetch_watch_address = fetch;
  cpu.write_watch_address = write;
  while (cpu.cycles < end) {
    std::uint64_t limit = std::min(end, cpu.cycles + frame);
    if (session.typing.phase != Phase::idle) limit = std::min(limit, session.typing.wait_end);
    CpuStop stop = machine_run(machine, limit);
    if (stop == CpuStop::fetch_watch) {
      if (take(context)) {
        hit = Watched::fetch;
        break;
      }
      // With the watch still on, the core would stop at this same fetch again and get no further.
      // It is off for one step, whose limit of one cycle ahead a single instruction reaches.
      cpu.fetch_watch_address = -1;
      // The step's own result replaces the fetch stop, so a write to the watched address by this
      // very instruction is still caught below.
      stop = machine_run(machine, cpu.cycles + 1);
      cpu.fetch_watch_address = fetch;
    }
    if (stop == CpuStop::write_watch) {
      hit = Watched::write;
      break;
    }
    if (stop != CpuStop::none) {
      abandon_typing(session);
      ended = RunEnd::stopped;
      break;
    }
    if (session.each_frame != nullptr) session.each_frame(session.each_frame_context);
    if (session_interrupted(session)) {
      abandon_typing(session);
      ended = RunEnd::interrupted;
      break;
    }
    advance_typing(session);
  }
  // Every way out of the loop passes here. A watch left on would make a later ordinary run end as
  // stopped.
  cpu.fetch_watch_address = -1;
  cpu.write_watch_address = -1;
  return ended;
}

void session_type_start(Session& session, const std::string& keys) {
  Typing& typing = session.typing;
  if (typing.phase == Phase::last) {
    // The last key is up: the keys that come now are typed after it as if they had come with
    // it, the next going down once the program has looked again.
    typing.keys += keys;
    next_key(session);
    return;
  }
  if (typing.phase != Phase::idle) {
    // Adding at the end leaves the current key's index valid, and the typist reaches the new keys
    // in turn.
    typing.keys += keys;
    return;
  }
  // A fresh start: the position and the unread index go back to 0.
  typing = Typing{keys};
  // Starts the watch over, so that a read from before the typing began does not count as the
  // program looking for this key.
  if (!is_serial(*session.machine)) machine_watch_keyboard(*session.machine, -1);
  next_key(session);
}

bool session_typing(const Session& session) {
  return session.typing.phase != Phase::idle;
}

// Keys still being typed from before are finished too, and unread then counts from the start of
// the joined text. With nothing in progress, "AB" read in full gives 2. Empty keys at the serial
// terminal are done at once, with no cycle run.
RunEnd session_type(Session& session, const std::string& keys, std::size_t& unread) {
  session_type_start(session, keys);
  advance_typing(session);
  RunEnd ran = RunEnd::done;
  while (ran == RunEnd::done && session_typing(session)) {
    // There is no time limit on the run itself; it ends because each wait for a read has its own
    // limit, after which the typing goes idle.
    ran = run_frames_to(session, UINT64_MAX, [&] { return !session_typing(session); });
  }
  unread = session.typing.unread;
  return ran;
}

// Goes round the typist: the press happens now, whether or not the program is looking, and a
// character with no key on the matrix is ignored.
void session_press_key(Session& session, char c) {
  Machine& machine = *session.machine;
  if (is_serial(machine)) {
    machine_serial_send(machine, static_cast<std::uint8_t>(c));
  } else if (is_ascii(machine)) {
    machine_press_ascii_key(machine, c);
  } else {
    Keystroke stroke;
    if (keystroke_for(c, stroke)) keyboard_press(machine.keyboard, stroke);
  }
}

void session_release_keys(Session& session) {
  keyboard_release_all(session.machine->keyboard);
}

namespace {

// The matrix as the held keys and SHIFT LOCK's rest leave it; typing with a key down keeps it.
void show_held_keys(Session& session) {
  const Phase phase = session.typing.phase;
  // While the typist has a key down the matrix is its own; rebuilding it here would let that key
  // go before the program had read it.
  if (phase == Phase::held || phase == Phase::holding) return;
  Keyboard& keyboard = session.machine->keyboard;
  // The matrix is built again from nothing, so a released key goes without having to work out
  // which modifiers the others still need.
  keyboard.down.fill(0);
  keyboard_set(keyboard, key_shift_lock, session.shift_lock);
  Keystroke stroke;
  // Pressed in the order they went down, so the last one's modifiers are the ones that stand.
  for (const char c : session.held) {
    if (keystroke_for(c, stroke)) keyboard_press(keyboard, stroke);
  }
}

}  // namespace

void session_key_down(Session& session, char c) {
  Machine& machine = *session.machine;
  std::string fault;
  // The fault text is dropped: a live key that the machine lacks simply does nothing.
  if (!key_typeable(c, machine.model->kind, fault)) return;
  if (is_serial(machine)) {
    machine_serial_send(machine, static_cast<std::uint8_t>(c));
  } else if (is_ascii(machine)) {
    // Every call strobes the key again, as every call sends at the serial terminal. On the matrix,
    // a repeated press of a character already held changes nothing.
    machine_press_ascii_key(machine, c);
  } else if (session.held.find(c) == std::string::npos) {
    session.held.push_back(c);
    show_held_keys(session);
  }
}

void session_key_up(Session& session, char c) {
  const std::size_t at = session.held.find(c);
  // Only matrix characters are ever held, so this is also where releases on the other two machines
  // end.
  if (at == std::string::npos) return;
  session.held.erase(at, 1);
  show_held_keys(session);
}

void session_set_shift_lock(Session& session, bool down) {
  // Kept even where there is no matrix to show it on, and while held keys decide the lock's
  // position.
  session.shift_lock = down;
  if (!is_serial(*session.machine) && !is_ascii(*session.machine)) show_held_keys(session);
}

namespace {

// Space falls outside the quoted range and shows as \x20. The cast keeps a byte above 0x7F at two
// digits, where a signed char would print as a long negative value.
std::string shown_character(char c) {
  if (c > 0x20 && c < 0x7F) return std::string("'") + c + "'";
  char text[16];
  std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(c));
  return text;
}

}  // namespace

// The fault is written only when the answer is false; on true the caller's string is left as it
// was.
bool key_typeable(char c, MachineKind machine, std::string& fault) {
  if (machine == MachineKind::serial) return true;
  if (machine == MachineKind::osi400) {
    if (ascii_keyboard_has_key(c)) return true;
    fault = shown_character(c) + " cannot be typed on the OSI 400's ASCII keyboard (7 bits)";
    return false;
  }
  Keystroke stroke;
  if (keystroke_for(c, stroke)) return true;
  fault = shown_character(c) + " cannot be typed on the OSI keyboard";
  return false;
}

std::string keys_from_text(std::string_view text) {
  std::string keys;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Skips the LF of a CR LF pair, so that it gives one RETURN: A CR LF B LF becomes A CR B CR.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (c == '\n') c = '\r';
    keys.push_back(c);
  }
  return keys;
}

Screen session_screen(const Session& session) {
  return machine_screen(*session.machine);
}

std::vector<std::string> session_screen_text(const Session& session) {
  return screen_text(machine_screen(*session.machine));
}

void session_reset(Session& session) {
  Machine& machine = *session.machine;
  // Comes first, since the phase that tells which key is down is wiped by the next line.
  abandon_typing(session);
  session.typing = Typing{};
  session.held.clear();
  keyboard_release_all(machine.keyboard);
  // Follows the release of all keys, so that the ROM starts with SHIFT LOCK where the session last
  // set it.
  keyboard_set(machine.keyboard, key_shift_lock, session.shift_lock);
  machine_watch_keyboard(machine, -1);
  machine_reset(machine);
  // Forgets a BRK from before the reset, or session_take_brk would report it as the first one
  // after.
  machine.cpu.first_brk = CpuBrk{};
}

DriveStatus session_drive_status(const Session& session, int drive) {
  const Machine& machine = *session.machine;
  const Drive& d = machine.drives[static_cast<std::size_t>(drive)];
  DriveStatus status;
  status.has_disk = drive_has_disk(d);
  status.light = d.head_loaded;
  status.selected = machine.selected_drive == drive;
  status.track = d.head;
  status.written = session_disk_written(session, drive);
  return status;
}

bool session_take_brk(Session& session, CpuBrk& brk) {
  Cpu& cpu = session.machine->cpu;
  // With nothing recorded, the caller's brk is left untouched.
  if (!cpu.first_brk.seen) return false;
  brk = cpu.first_brk;
  // Emptying the record is what lets the core note the next BRK; until then it keeps the first.
  cpu.first_brk = CpuBrk{};
  return true;
}

void session_serial_send(Session& session, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) machine_serial_send(*session.machine, byte);
}

std::vector<std::uint8_t> session_serial_received(Session& session) {
  Machine& machine = *session.machine;
  // Brings the port up to the current cycle before its bytes are read, which is why this query
  // takes a session it may change.
  machine_sync_serial(machine, machine.cpu.cycles);
  return machine_serial_sent(machine);
}
