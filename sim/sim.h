// The emulated OSI disk machines that boot an image: the parts as the hardware has them
// (sim/cpu.h, sim/pia.h, sim/acia.h, sim/drive.h, sim/keyboard.h, sim/ascii_keyboard.h,
// sim/rom.h, sim/serial.h, sim/terminal.h), composed into one record per machine model.
//
//   C1P (Challenger 1P / Superboard II with the 610 disk board), 983,040 Hz
//     $0000-RAM top   RAM: 32 KiB ($0000-$7FFF), what the 600 and 610 boards hold, unless
//                     the machine is given other (1 to 48 KiB; 40 at most with a BASIC ROM)
//     $A000-$BFFF     the BASIC ROM's socket, where the RAM does not reach: the BASIC ROM,
//                     or, empty, nothing (reads $FF; code run there stops the core)
//     $C000-$C003     6821 PIA: port A the drive's status lines, port B its control lines
//     $C010-$C011     6850 ACIA: the disk's serial data
//     $D000-$D3FF     600 board video RAM: 32 lines of 32, or 16 of 64 with $D800 bit 0 set
//     $D800-$D8FF     video control register (written; reads $FF)
//     $DF00-$DFFF     600 keyboard, active-low
//     $F000-$F001     6850 ACIA: the serial (cassette) port, clocked at 4800 Hz: 300 baud at
//                     ÷16, as the ROM sets it
//     $FC00-$FFFF     ROM
//   C2/C4 (505 disk board, 540B video, 542 keyboard), 982,500 Hz: the black-and-white 540B
//   board's 11.790 MHz crystal divided by 12
//     $0000-RAM top   RAM: 48 KiB ($0000-$BFFF); 40 with a BASIC ROM
//     $A000-$BFFF     the BASIC ROM's socket, where the RAM does not reach, as on the C1P
//     $C000-$C003, $C010-$C011  PIA and ACIA, as on the C1P
//     $D000-$D7FF     540 board video RAM: 32 lines of 64
//     $DE00-$DEFF     540 control register: writes latch it (bit 0 64 columns, else 32 with
//                     the same stride; bit 2 colour on); reads give bit 7, a 60 Hz square
//                     wave, with bits 0-6 undriven (1)
//     $DF00-$DFFF     542 keyboard, active-high
//     $E000-$E7FF     colour RAM, plain RAM: a byte for each byte of video RAM
//     $FC00-$FC01     6850 ACIA: the serial port, 300 baud at ÷16 (4800 Hz) as on the C1P
//     $FD00-$FFFF     ROM
//   OSI 400 (the Superboard's predecessor: 440 video, the 470 disk controller, an ASCII
//   keyboard), 1,000,000 Hz
//     $0000-RAM top   RAM: 48 KiB, as on the C2/C4; no BASIC ROM socket
//     $C000-$C003, $C010-$C011  PIA and ACIA, as on the C1P
//     $D000-$D3FF     440 board video RAM: 32 lines of 32, all of it on the display
//     $DF01           the ASCII keyboard (sim/ascii_keyboard.h); the rest of its page is not
//                     decoded, and writes change nothing
//     $FC00-$FC01     6850 ACIA: the serial port, 300 baud at ÷16 (4800 Hz)
//     $FE00-$FFFF     ROM (the 400's own are 256 or 512 bytes at the top)
//   Serial-console system (C2-OEM, C3 style), 1,000,000 Hz: no video and no keyboard
//     $0000-RAM top   RAM: 48 KiB
//     $C000-$C003, $C010-$C011  PIA and ACIA, as on the C1P
//     $FC00-$FC01     6850 ACIA: the console, 9600 baud at ÷16 (153,600 Hz), with a glass
//                     terminal of 80x24 on its line (sim/terminal.h)
//     $FD00-$FFFF     ROM
// Nothing else is decoded (the ACIAs and the PIA answer at their own addresses only; what
// the rest of their page holds, mirrors or nothing, is not known): a read gives $FF, a write
// changes nothing, and an opcode fetch stops the core. A ROM dump larger than the stand-in
// moves the ROM's start down to cover it, except the serial port's page, which the ACIA
// holds. Every machine's clock may be set otherwise; the disk's bit rate, the 60 Hz wave and
// the serial port's clock stay in seconds, as the hardware's own crystals give them.
//
// Port A's inputs (all active low): PA0 the ready line of the pair's first drive (drive A
// while PB5 is 1, drive C while it is 0), PA1 track 0 and PA7 index (of the selected
// drive), PA2 and PA3 unconnected (0), PA4 the ready line of the pair's second drive (B or D),
// PA5 write protect (1: writable; 0 for a write-protected disk), PA6 drive select (an input floats
// to 1). Port A's PA6 (an output once OS65D sets its data direction; an input reads 1) and port B's
// PB5 select one of four drives, as OS65D's drive table at $29EB has them (PA6/PB5): A 1/1, B 0/1,
// C 1/0, D 0/0. Every machine has the four: the disk PIA is wired alike on every board, and OS65D's
// table holds the four on the C1P's disks too (whether a C1P's 610 board ever drove a second pair,
// and whether PB5 is a side select on some drives instead, is not known). Drive A holds the
// image that the machine is built with; B, C and D hold a disk only where one is put in
// (machine_insert_disk). A drive with a disk reads ready; one without reads not ready, with no
// index and no track 0, and its head writes nothing. The selected drive alone sees port B's
// lines (drive.h); every other drive's head is lifted.
//
// The disk and the serial port run lazily: the bits that passed the head since the last
// access are clocked through the disk's ACIA whenever a program writes to the PIA or the ACIA,
// and a read of the ACIA's registers clocks it only past the stop bits of the frames that came
// (a read of the PIA changes nothing that either sees), and the serial port's clocks
// whenever a program touches its ACIA or the machine's owner asks (machine_run does after
// each run), so the machine costs nothing between accesses. At ÷1 the disk's frames go
// through the ACIA a frame at a time and the idle bits between them cost a look for the next
// 0 (a frame that an overrun loses, only a look at its start bit); with a write gate open the
// head takes the ACIA's transmit line a bit at a time while the ACIA sends or finishes a frame,
// and the idle line's run of 1s at once; a quiet serial line costs nothing.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/acia.h"
#include "sim/ascii_keyboard.h"
#include "sim/cpu.h"
#include "sim/drive.h"
#include "sim/keyboard.h"
#include "sim/pia.h"
#include "sim/rom.h"
#include "sim/serial.h"
#include "sim/terminal.h"

enum class MachineKind { c1p, c2c4, serial, osi400 };

struct MachineModel {
  MachineKind kind;
  const char* name;
  std::uint64_t clock_hz;
  std::uint16_t video_start;
  int video_bytes;  // 0: no video; the screen is the serial console's terminal
  std::uint16_t standin_rom_start;
  bool keyboard_active_low;
  std::uint16_t serial_port;  // the serial ACIA's control and status register
  int serial_baud;            // the serial port's rate at ÷16: its clock over 16
  int ram_kib;                // the RAM fitted unless the machine is given other
  bool basic_socket;          // $A000-$BFFF can hold the BASIC ROM
};
extern const MachineModel c1p_model;
extern const MachineModel c2c4_model;
extern const MachineModel serial_model;
extern const MachineModel osi400_model;

inline constexpr std::size_t basic_rom_size = 8192;  // $A000-$BFFF
inline constexpr int ram_kib_largest = 48;
inline constexpr int ram_kib_with_basic = 40;  // $0000-$9FFF, below the BASIC ROM

struct MachineConfig {
  const MachineModel* model = &c1p_model;
  int ram_kib = 0;                      // RAM from $0000, 1 to 48 KiB; 0: the model's
  std::span<const std::uint8_t> rom;    // a dump of the real ROM; empty: the stand-in
  std::span<const std::uint8_t> basic;  // the BASIC ROM's 8192 bytes; empty: none fitted
  std::uint64_t clock_hz = 0;           // the CPU's clock; 0: the model's
  int baud = 0;                         // the serial port's rate at ÷16; 0: the model's
  bool skip_waits = true;               // machine_run skips waiting loops (false: for tests)
};
// The RAM that the machine gets: the configuration's or the model's, less where a BASIC ROM
// is fitted (40 KiB at most then).
int machine_ram_kib(const MachineConfig& config);

enum class PageKind : std::uint8_t {
  ram,
  undecoded,
  rom,
  disk,
  video_control,
  control,
  keyboard,
  ascii_keyboard,
  basic_socket,  // an empty BASIC socket: as undecoded, but code run there names it
  serial,
};

struct Machine;

inline constexpr int drive_count = 4;  // A, B, C and D
inline constexpr char drive_letter(int drive) {
  return static_cast<char>('A' + drive);
}

// For the machine's owner, who types as a person does (session/session.h): whether the program
// has read the keyboard since the owner began to watch. A read counts when it selects the
// watched row of the matrix (every read counts for a row of -1), or reads the ASCII keyboard at
// $DF01. A read that selects every row but one (a scan of the other board's polarity, which
// cannot see the key) does not count for a row. Reads are noted as the CPU makes them; a loop whose
// read would count is stepped, not skipped, so that skipping notes the same cycle as stepping.
struct KeyboardWatch {
  bool watching = false;
  int row = -1;
  std::uint64_t seen = UINT64_MAX;  // the cycle of the first read that counted

  friend bool operator==(const KeyboardWatch&, const KeyboardWatch&) = default;
};

// Skipping the machine's waiting (sim/skip.cpp). Most of a boot is waiting: the ROM and the
// loader spin on the ACIA's status, the index line or the 60 Hz bit, or count down a delay.
// machine_run runs such a loop in whole passes, as many as cannot differ from the pass it saw,
// and the state after them is the state that stepping through them gives, cycle for cycle:
// the cycle count, the registers and flags, the instruction count, the CPU's history and,
// as the parts run lazily, every part.
//
// A loop head is where a taken branch back, a JMP back or a JSR lands (Memory::loop_stops).
// The machine steps one pass from the head back to the head, and may skip the passes after it
// when:
//   - each instruction only reads and tests: loads, compares, BIT, AND, ORA, EOR, ADC, SBC,
//     the shifts and rotates of A, transfers but TXS, INX, INY, DEX, DEY, the flag
//     instructions but CLI and SEI, NOP, branches and JMP absolute, at most
//     wait_loop_longest of them; no store, no stack access, no interrupt;
//   - each read gives a value that only time changes, and only in a way the parts can tell
//     ahead: RAM and the ROMs (nothing but the CPU writes them), what nothing decodes, the
//     keyboard (only the machine's owner changes it, between machine_run calls; the ASCII
//     keyboard's strobe also ends by itself, when its part says), port A (its index line), the
//     PIA's other registers, the disk's ACIA status, the serial port's status
//     (the line's far end sends only what it was given), the C2/C4's 60 Hz bit. The ACIAs'
//     data registers change on read (RDRF clears) and the vectors stop a watching boot: a
//     loop that reads them is not skipped. A read of the PIA's data registers clears its
//     interrupt flags, which nothing on the OSI boards sets: it changes nothing;
//   - the registers and flags that the pass reads before it writes them hold what they held
//     when the pass was seen, and those it writes end as they began: every pass is then the
//     same; or the pass counts X or Y by one in its last two instructions, an INX, INY, DEX
//     or DEY and the BNE, BPL or BMI back that tests it, and reads that register nowhere
//     else: the count says how many passes are the same.
// It then skips, from a pass's start, the passes whose reads all come before the first cycle
// at which a value read may change (each part says when: machine_read_steady), that end by
// the run's cycle limit, and that the count allows, and sets the registers, the flags, the
// cycle and instruction counts and the history (the last entries of the passes skipped) as
// those passes leave them. A pass that lands on the watch address, or fetches from the fetch
// watch address, or a pending interrupt, is never skipped; nor is anything while a tracer
// watches (machine_run steps under it).
//
// What the machine learned of its loops: the last few that could be skipped, and the heads
// that could not (twice in a row), which the core runs on through for a while that doubles
// each time (32,768 cycles the first), so that a program busy with other loops and calls
// loses next to nothing to them.
inline constexpr int wait_loop_longest = 16;  // instructions in a pass
struct WaitLoopRead {
  std::uint16_t address = 0;
  std::uint8_t value = 0;
  std::uint8_t at = 0;  // cycles from the pass's start to the read (its instruction's end)
};
struct WaitLoop {
  std::uint16_t head = 0;
  bool skips = false;        // a pass was seen that can be skipped
  int instructions = 0;      // in a pass
  std::uint64_t cycles = 0;  // of a pass
  std::array<std::uint16_t, wait_loop_longest> pcs{};
  std::array<std::uint8_t, wait_loop_longest> starts{};  // cycles from the pass's start
  std::array<std::uint8_t, wait_loop_longest> lengths{};
  std::array<std::uint8_t, 3 * wait_loop_longest> code{};  // the instructions' bytes, in order
  int code_runs = 0;  // and the addresses they come from, as runs of bytes in a row
  std::array<std::pair<std::uint16_t, std::uint8_t>, 3 * wait_loop_longest> runs{};
  int landings = 0;  // the addresses that a jump or branch of the pass goes to
  std::array<std::uint16_t, wait_loop_longest> landing{};
  int reads = 0;
  std::array<WaitLoopRead, 3 * wait_loop_longest> read{};  // data and pointer bytes
  // Registers and flags as masks: bits 0-3 A, X, Y, S; bits 8-15 P's flags.
  unsigned live = 0;                    // read before the pass writes them
  unsigned written = 0;                 // written by the pass
  std::array<std::uint8_t, 5> start{};  // A, X, Y, S, P when the pass began
  std::array<std::uint8_t, 5> end{};    // and when it ended
  int counter = -1;                     // 1 X, 2 Y: the register the pass counts; -1: none
  int step = 0;                         // +1 or -1 a pass
  std::uint8_t branch = 0;              // the opcode of the branch that tests the count
};
// A loop head whose pass could not be skipped: after two in a row the core runs on through it
// until `until` (machine_run looks at it again after that), a while that doubles with each
// pass in a row that could not.
struct PassedHead {
  std::uint16_t head = 0;
  int failures = 0;
  std::uint64_t until = 0;
  bool passed = false;  // its bit is set in `passed`
};
inline constexpr int passed_cycles_first = 1 << 15;  // after the first pass that could not
struct WaitLoops {
  WaitLoops() = default;
  WaitLoops(const WaitLoops&) = default;
  WaitLoops(WaitLoops&&) = default;
  WaitLoops& operator=(WaitLoops&&) = default;
  // A copy that takes of the heads passed and of the loops only what differs (a snapshot put
  // back on the machine that ran on from it).
  WaitLoops& operator=(const WaitLoops& other) {
    if (this == &other) return *this;
    if (passed.size() == other.passed.size()) {
      copy_changed(passed.data(), other.passed.data(), passed.size(), 1024);
    } else {
      passed = other.passed;
    }
    passed_heads = other.passed_heads;
    for (std::size_t i = 0; i < loops.size(); ++i) {
      if (std::memcmp(&loops[i], &other.loops[i], sizeof(WaitLoop)) != 0) loops[i] = other.loops[i];
    }
    next = other.next;
    skips = other.skips;
    passes = other.passes;
    instructions = other.instructions;
    cycles = other.cycles;
    return *this;
  }

  std::vector<std::uint8_t> passed;  // Memory::loop_stops: a bit set, the core runs on
  std::vector<PassedHead> passed_heads;
  std::array<WaitLoop, 8> loops{};
  std::size_t next = 0;  // the slot a loop not yet known takes
  // What was skipped, for the tests and the benchmarks.
  std::uint64_t skips = 0;
  std::uint64_t passes = 0;
  std::uint64_t instructions = 0;
  std::uint64_t cycles = 0;
};

// Sees each instruction before it runs, while the machine runs under it (machine_run): the
// CPU's registers are those before the instruction. It returns false to see no more.
struct MachineTracer {
  bool (*before)(void* context, const Machine& machine) = nullptr;
  void* context = nullptr;
};

struct Machine {
  Memory memory;
  Cpu cpu;
  Pia pia;
  Acia acia;
  std::array<Drive, drive_count> drives;  // A, B, C and D
  int selected_drive = 0;                 // the one that PA6 and PB5 select now
  std::uint8_t port_a_ready = 0;          // PA0 and PA4: the selected pair's ready lines
  Keyboard keyboard;
  AsciiKeyboard ascii_keyboard;  // the OSI 400's
  KeyboardWatch keyboard_watch;
  const MachineModel* model = &c1p_model;
  std::uint64_t clock_hz = 0;
  int ram_kib = 0;
  std::uint16_t rom_start = 0;
  bool standin_rom = true;
  bool basic_rom = false;
  std::array<PageKind, 256> pages{};
  std::uint8_t video_control = 0;
  std::uint64_t disk_bit = 0;  // the bits before this one have reached the ACIA
  // The selected drive's track under the head as the ACIA's frames at ÷1 take it, decoded once
  // (sim/drive.h) and again when the head moves, the format changes or a disk is written or put
  // in: a receiver in step with it goes from frame to frame and idles to the next in constant
  // time. Copies of the machine share it. The owner that changes a disk's bits itself (not
  // through the machine) drops it: disk_frames = nullptr.
  std::shared_ptr<const TrackFrames> disk_frames;
  int disk_frames_drive = -1;
  std::size_t disk_frame_hint = 0;  // the frame that the receiver last went to
  // At ÷1, reading, with nothing to send, what a program reads of the disk's ACIA changes only
  // as the stop bit of a frame is sampled: the ACIA may then stay clocked to an earlier bit
  // (disk_bit), so long as no stop bit lies between, and a read of its registers before the
  // cycle at which the next stop bit has been sampled (disk_quiet_cycle; 0: not known) reads
  // it as it stands, with a comparison. machine_sync_disk clocks it up to the CPU (and forgets
  // the cycle); reads and the skip's look at the status only bring it past the stop bits.
  std::uint64_t disk_quiet_cycle = 0;
  std::uint64_t disk_next_start = 0;  // then the start bit of the chain's frame disk_frame_hint
  // The selected drive's index line as the last read of port A found it: in the pulse or not,
  // from index_from up to (not with) index_until, the cycle of its next edge; index_until 0: not
  // known (the drive chosen, or a disk put in, since).
  std::uint64_t index_from = 0;
  std::uint64_t index_until = 0;
  bool index_pulse = false;

  // The serial port: its ACIA, clocked at serial_clock_hz, and the far end of its line; on
  // the serial-console system the terminal draws what the far end receives.
  Acia serial;
  SerialLine line;
  std::uint64_t serial_clock_hz = 0;
  std::uint64_t serial_clock = 0;  // the clocks before this one have been run
  Terminal terminal;
  std::size_t terminal_fed = 0;  // the bytes of line.received that the terminal has drawn

  // Set once the drive's lines first load the head or step it; with watch_drive_start set,
  // that stops the core.
  bool drive_started = false;
  bool watch_drive_start = false;

  // For the machine's owner: the last value written to port B's data register, and data
  // reads of the vectors ($FFFA-$FFFF), which stop the core while watch_vector_reads is set.
  int port_b_written = -1;
  bool watch_vector_reads = false;
  bool vector_read = false;
  std::uint16_t vector_read_address = 0;
  MachineTracer tracer;  // none while `before` is null

  bool skip_waits = true;  // machine_run skips waiting loops
  WaitLoops waits;
};

// Builds the machine with `medium` in drive A and no disk in the others, every head on track 0,
// RAM zero, and runs the CPU's reset sequence. The medium is the machine's own: writes change
// it only.
void machine_init(Machine& machine, const MachineConfig& config, DiskMedium medium,
                  const DriveGeometry& geometry);
// Makes `to` the same machine as `from`, part for part (a snapshot, or a run that goes on from
// one), with its memory's handlers and everything else that points into a machine pointing into
// `to`. A tracer is not copied: `to` runs untraced.
void machine_copy(Machine& to, const Machine& from);
// Makes `snapshot` a copy of `machine`, as machine_copy does, to be put back on it: a copy of the
// snapshot onto the machine then takes of its RAM only the zero page, the stack and the pages
// that the machine's run wrote (memory_pair: the owner writes RAM through memory_store), of its
// disks nothing that was not written (their bits are shared until written), and of the rest what
// differs.
void machine_snapshot(Machine& snapshot, Machine& machine);
// The machine's RESET line, as the BREAK key of OSI's keyboards pulls it: the 6821 is reset
// (every pin an input, pulled up, so every drive sees its lines inactive: the head lifted, the
// write gate shut) and the CPU runs its reset sequence (sim/cpu.h). RAM, video and colour RAM,
// the ACIAs (the 6850 has no reset pin: a program resets it through its control register), the
// keyboard, the video control register and the disks stay as they are.
void machine_reset(Machine& machine);
// Puts `medium` in drive `drive` (0 to 3: A, B, C or D) of a machine that machine_init has
// built: the drives turn disks of one size, drive A's, each at its disk's revolution (an HFE
// file's longer tracks turn slower). Before the machine runs, or while it runs, as a person
// takes a disk out and puts another in: the head stays on its track, the new disk has nothing
// written on it yet (the drive's written tracks and bytes start from none), and a medium of no
// tracks leaves the drive empty.
void machine_insert_disk(Machine& machine, int drive, DiskMedium medium);
// The machine's run loop: runs the CPU until cpu.cycles >= cycle_limit or the core stops, and
// returns why it returned (cpu.stop says the same), then brings the serial port up to the
// CPU. Waiting loops are run in whole passes (skip_waits, above). Under a tracer the core
// steps one instruction at a time, each seen first. Either way the result is the same, cycle
// for cycle. The machine's owners run it through here, so that what watches the run (the
// tracer, the CPU's history) sees every instruction.
CpuStop machine_run(Machine& machine, std::uint64_t cycle_limit);
// The byte that a data read of `address` would give now, without the read's side effects (the
// ACIAs' receive registers stay full): RAM, video and colour RAM and the ROM as they hold
// it, $FF where nothing is decoded, the device registers as they read.
std::uint8_t machine_peek(Machine& machine, std::uint16_t address);
// What a data read of `address` gives at the CPU's cycle count, without its side effects (as
// machine_peek gives it), in `value`, and the first cycle from then on at which it may give
// another, as the parts tell it: the next bit that can change the disk ACIA's status, the
// index line's next edge for port A, the 60 Hz bit's next half period, what can change the
// serial port's status as the far end of its line sends what it was given; UINT64_MAX where
// only the CPU's writes or the machine's owner change it (RAM, the ROMs, the keyboard, the
// PIA's other registers, what nothing decodes). The parts are brought up to the CPU.
std::uint64_t machine_read_steady(Machine& machine, std::uint16_t address, std::uint8_t& value);
// False when a data read of `address` changes what the machine holds (an ACIA's data register:
// the read clears RDRF) or may stop the run (the vectors, which a booting machine watches).
bool machine_read_is_pure(const Machine& machine, std::uint16_t address);
// Clocks the bits that pass the selected drive's head up to `cycle` through the ACIA, or,
// while its write gate is open, the ACIA's transmit line onto the disk, a bit a bit time.
void machine_sync_disk(Machine& machine, std::uint64_t cycle);
// Clocks the serial port and its line up to `cycle`, and the terminal draws what came.
void machine_sync_serial(Machine& machine, std::uint64_t cycle);
// The serial port's clock that runs at `cycle`.
std::uint64_t machine_serial_clock_at(const Machine& machine, std::uint64_t cycle);
// What the far end of the serial line has received, and then the bytes that the port still
// holds to send (in its shift register and its transmit data register), as the line would take
// them with the CPU stopped: the machine itself is left as it is. Bring the serial port up to
// the CPU first (machine_sync_serial).
std::vector<std::uint8_t> machine_serial_sent(const Machine& machine);
// The far end sends `byte` to the serial port from the CPU's cycle count on.
void machine_serial_send(Machine& machine, std::uint8_t byte);
// A press on the OSI 400's ASCII keyboard at the CPU's cycle count: its strobe lasts a
// fiftieth of a second of the machine's clock.
void machine_press_ascii_key(Machine& machine, char c);
// Starts a watch of the program's reads of the keyboard (KeyboardWatch) from the CPU's cycle
// count: of the matrix's row `row`, or of any row for -1.
void machine_watch_keyboard(Machine& machine, int row);
// Bit 7 of the C2/C4's control register: a 60 Hz square wave, high in the first half period.
bool machine_frame_bit(const Machine& machine, std::uint64_t cycle);

struct ScreenShape {
  int columns;
  int lines;
  int stride;  // bytes from one line to the next in video RAM
};
ScreenShape screen_shape(const Machine& machine);

// The part of a screen that a TV shows: the video boards draw their lines past the edges of
// the tube. Each dot of a glyph in it is drawn dot_width x dot_height pixels in a picture, so
// that the window fills a 4:3 frame, as on the display; the 64-column modes' dots are half as
// wide. A window of no columns: the whole screen shows, each dot two pixels square.
struct ScreenWindow {
  int column = 0;
  int line = 0;
  int columns = 0;
  int lines = 0;
  int dot_width = 2;
  int dot_height = 2;

  friend bool operator==(const ScreenWindow&, const ScreenWindow&) = default;
};

// What the machine shows: each character cell of its screen, line by line, as the byte that
// the display draws there (the byte of video RAM, or of the serial console's terminal).
struct Screen {
  int columns = 0;
  int lines = 0;
  std::vector<std::uint8_t> cells;    // lines x columns bytes
  ScreenWindow visible;               // what a TV shows of it
  bool colour = false;                // the C2/C4's colour is on ($DE00 bit 2)
  std::vector<std::uint8_t> colours;  // then each cell's byte of colour RAM, lines x columns

  friend bool operator==(const Screen&, const Screen&) = default;
};
Screen machine_screen(const Machine& machine);
// The screen as text: one string a line, characters outside $20-$7E as '.'.
std::vector<std::string> screen_text(const Screen& screen);
// True when the bytes of `text` appear in the cells of one line of the screen, byte for byte
// (a graphics character is its own byte, not the '.' that screen_text shows for it).
bool screen_shows(const Screen& screen, const std::string& text);

inline double machine_seconds(const Machine& machine, std::uint64_t cycles) {
  return static_cast<double>(cycles) / static_cast<double>(machine.clock_hz);
}
