// One session of an emulated OSI machine, as a person or a script drives it: the machine that a
// front end asks for, power on with a disk in drive A (and others in B, C and D), keys pressed
// and let go, a text typed as a person types it, the machine run for a number of cycles, until
// its screen shows a text, until it fetches an instruction at an address or writes to one, the
// screen read as text, a drive's disk taken out as it now is. vellacor-check's script, the
// terminal tool and the page all drive the machine through this part; it knows nothing of
// them, of files, of a host's clock or of its keyboard.
//
// Runs go a video frame (a sixtieth of a second of the machine's clock) at a time: after each
// frame the session looks at what it waits for (a text on the screen, the program's read of
// the keyboard), calls the front end's `each_frame` hook and reads the interrupt flag, so that
// a run ends at a frame's end when the flag is set. A frame is counted from where the last one
// ended (an instruction may end a few cycles past a limit), as every run of the session counts
// it, so that the same calls on the same machine give the same cycles.
//
// Typing as a person does (session_type_start, session_type): a person waits for the program
// to look at the keyboard before pressing a key, and holds it until the program has seen it.
// A key goes down once the program has read the keyboard with no key down (since the typing
// began, or since the key before was let go) and KeyTiming::release_ms has passed since that
// read; on the matrix keyboard it stays down until the program has read its row (sim/sim.h's
// KeyboardWatch), and for hold_ms after that read; then it is let go. The OSI 400's ASCII
// keyboard takes a press as a strobe of its own length, and the key counts as held for hold_ms.
// After the last key, release_ms passes before the typing is done. A wait for a read lasts at
// most read_limit_seconds: the typing then stops at that key (Typing::unread). At the
// serial-console system's terminal each character goes to the console at once, and the next
// one after hold_ms and release_ms: the console's ACIA holds what comes. Typing goes on while
// the session runs for any reason, so a live front end queues keys and runs the machine as
// its clock allows; a script waits for the typing to be done.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "sim/drive.h"
#include "sim/sim.h"

// ----------------------------------------------------------------------------------------------
// The machine a front end asks for.

struct MachineChoice {
  MachineKind kind = MachineKind::c1p;
  bool kind_given = false;  // false: the C1P for a 5.25-inch disk, the C2/C4 for an 8-inch one
  int ram_kib = 0;          // 0: the machine's own (C1P 32 KiB; C2/C4 and serial 48; 40 with BASIC)
  std::vector<std::uint8_t> rom;    // a dump of the machine's ROM; empty: the stand-in
  std::vector<std::uint8_t> basic;  // the BASIC ROM for $A000-$BFFF; empty: the socket is empty
  std::uint64_t clock_hz = 0;       // the CPU's clock; 0: the machine's
  int baud = 0;                     // the serial port's rate; 0: the machine's
  bool skip_waits = true;           // the machine skips its waiting loops (false: for tests)
};

// The machine that boots a disk of `format` as the choice asks; its ROM spans point into the
// choice, which must outlive the machine's start.
MachineConfig machine_config(const MachineChoice& choice, DiskFormat format);

// The drive that turns `medium`: the disk size's, with the medium's revolution (an HFE file's
// disk may turn slower than a real drive's); null: the disk size's own.
DriveGeometry drive_for(DiskFormat format, const DiskMedium* medium);

// Seconds of the machine's clock as its cycles, rounded down.
std::uint64_t seconds_to_cycles(const Machine& machine, double seconds);

// ----------------------------------------------------------------------------------------------
// The session.

// How a person types.
struct KeyTiming {
  double hold_ms = 50;             // a key stays down this long once the program has read it
  double release_ms = 50;          // and up this long once the program has looked again
  double read_limit_seconds = 60;  // a wait for the program to read the keyboard lasts this
};

// How a run of the session ended: its time was up (or what it waited for came), the core
// stopped (cpu.stop says why), or the interrupt flag was set.
enum class RunEnd { done, stopped, interrupted };

// The typing in progress: the keys, the next one, and what the typist waits for now.
struct Typing {
  enum class Phase {
    idle,        // nothing to type
    look,        // for the program to read the keyboard with no key down
    before_key,  // release_ms after that read
    held,        // the key is down: for the program to read its row
    holding,     // hold_ms after that read
    strobe,      // the ASCII keyboard's key, counted as held for hold_ms
    sent,        // the serial terminal's character: hold_ms and release_ms after it
    last,        // release_ms after the last key
  };
  std::string keys;
  std::size_t next = 0;  // the key being typed
  Phase phase = Phase::idle;
  std::uint64_t wait_end = 0;  // the cycle at which the wait ends by time
  bool read_ends = false;      // the wait ends early, at a frame's end, once the program reads
  // Once the typing is over: the key that the program did not read within the limit (its
  // index), or keys.size() when it read every one.
  std::size_t unread = 0;
};

struct Session {
  std::unique_ptr<Machine> machine;  // made by session_start
  KeyTiming keys;
  // Set (by a signal handler, or a front end's stop button) to end a run at the next video
  // frame; null: never.
  const volatile std::sig_atomic_t* interrupt = nullptr;
  // Called after each video frame of a run; null: not called.
  void (*each_frame)(void* context) = nullptr;
  void* each_frame_context = nullptr;
  Typing typing;
  // The live keyboard (session_key_down): the characters held now, the last pressed last, and
  // where SHIFT LOCK rests while none is.
  std::string held;
  bool shift_lock = true;
};

// Powers the machine on (sim/sim.h's machine_init) with `medium` in drive A and no disk in the
// others; any typing is forgotten.
void session_start(Session& session, const MachineConfig& config, DiskMedium medium,
                   const DriveGeometry& geometry);
// Puts `medium` in drive `drive` (0 to 3: A to D) of a machine that session_start has made,
// before it runs or while it runs, as a person changes disks (sim/sim.h's machine_insert_disk:
// the head stays where it is, nothing is written on the new disk yet; a medium of no tracks
// empties the drive).
void session_insert_disk(Session& session, int drive, DiskMedium medium);
// The disk in drive `drive` (0 to 3) as the machine's writes have left it, and whether its head
// wrote any track of it.
const DiskMedium& session_disk(const Session& session, int drive);
bool session_disk_written(const Session& session, int drive);

// True when the interrupt flag is set.
bool session_interrupted(const Session& session);

// Runs `cycles` more, a frame at a time, the typing going on meanwhile.
RunEnd session_run(Session& session, std::uint64_t cycles);
// Runs until the screen shows `text` (sim/sim.h's screen_shows), at most `cycles`: `shown` says
// whether it did (looked at before the run and after each frame).
RunEnd session_run_until_shown(Session& session, const std::string& text, std::uint64_t cycles,
                               bool& shown);

// What ended a watched run (session_run_watched).
enum class Watched { nothing, fetch, write };
// Runs to cycle `end` with the fetch watch at `fetch` and the write watch at `write` (-1:
// none). A fetch there ends the run when `take(context)` says so; else the core steps past it
// and runs on. A write there ends it (after the writing instruction). `hit` says which did.
RunEnd session_run_watched(Session& session, std::uint64_t end, std::int32_t fetch,
                           std::int32_t write, bool (*take)(void* context), void* context,
                           Watched& hit);

// Begins typing `keys` as a person does (above), after any keys still being typed.
void session_type_start(Session& session, const std::string& keys);
// True while keys are being typed.
bool session_typing(const Session& session);
// Types `keys` and runs until the typing is done; `unread` is then the key that the program
// did not read in time, or keys.size(). A stop or an interrupt ends the typing where it is,
// with every key let go.
RunEnd session_type(Session& session, const std::string& keys, std::size_t& unread);

// A key of the matrix held down, with its modifiers, until session_release_keys; on the OSI 400
// a press of its ASCII key; at the serial terminal the character sent. A live front end whose
// host reports a key's release uses these in place of typing.
void session_press_key(Session& session, char c);
void session_release_keys(Session& session);

// The live keyboard, for a front end whose host reports each key's press and release: the
// character `c` (as session_type types it) is held down from session_key_down until
// session_key_up of the same character, with others held beside it. On the matrix every held
// key is down, with the modifiers (SHIFT, CTRL, SHIFT LOCK) that the last one pressed needs;
// with none held SHIFT LOCK rests as session_set_shift_lock left it (down at the start, as the
// ROMs expect). On the OSI 400 a press strobes its ASCII key, at the serial terminal it sends
// the character; their release does nothing. A character that the keyboard has no key for is
// not held. Typing in progress is not disturbed by held keys, and takes the matrix as its own
// while a key of it is down.
void session_key_down(Session& session, char c);
void session_key_up(Session& session, char c);
// SHIFT LOCK, a latching key: where it rests while no key is held.
void session_set_shift_lock(Session& session, bool down);

// True when the keyboard of `machine` has a key for `c` (the OSI 400's ASCII keyboard: 7 bits;
// the matrix: sim/keyboard.h's keystroke_for); else `fault` names it: "'{' cannot be typed on
// the OSI keyboard", "\x80 cannot be typed on the OSI 400's ASCII keyboard (7 bits)". The
// serial terminal sends any byte.
bool key_typeable(char c, MachineKind machine, std::string& fault);
// A text's bytes as keys to type: each line end (CR, LF or CR LF) one RETURN.
std::string keys_from_text(std::string_view text);

// What the machine shows now, and as text (sim/sim.h's screen_text).
Screen session_screen(const Session& session);
std::vector<std::string> session_screen_text(const Session& session);

// ----------------------------------------------------------------------------------------------
// For a live front end: a person at the machine.

// The machine's RESET line (sim/sim.h's machine_reset), as the BREAK key of OSI's keyboards
// pulls it: the ROM starts again with RAM and the disks as they are. Any typing is forgotten,
// every key let go (the live keyboard's held keys too, SHIFT LOCK resting where it rests), and
// the BRK that session_take_brk gives is the first after the reset.
void session_reset(Session& session);

// A drive as its front panel shows it.
struct DriveStatus {
  bool has_disk = false;
  bool light = false;     // the head is loaded: the drive's light is on
  bool selected = false;  // the drive that the disk PIA selects
  int track = 0;          // under the head
  bool written = false;   // the head wrote a track of the disk (session_disk_written)

  friend bool operator==(const DriveStatus&, const DriveStatus&) = default;
};
DriveStatus session_drive_status(const Session& session, int drive);

// The first BRK that the machine ran since the session started, or since the last take or
// reset (sim/cpu.h's CpuBrk: where it was, whether RAM there holds only zeros, where the IRQ
// vector took it): true with it in `brk`, and the core records the next one from then on. A
// program that runs into RAM that holds only zeros runs a BRK at once.
bool session_take_brk(Session& session, CpuBrk& brk);

// The serial port's far end (sim/serial.h): `bytes` sent to the port from now on, in order and
// back to back after what is queued; and every byte that it has received from the port since
// power-on, with those the port still holds to send.
void session_serial_send(Session& session, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> session_serial_received(Session& session);
