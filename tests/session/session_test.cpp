// The machine's session alone: typing as a person does on each keyboard, scripted and live,
// the runs that wait for a text, a fetch or a write, and how a stop or an interrupt ends them.
#include "session/session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t program_start = 0x0200;
constexpr std::uint16_t typed = 0x0300;  // where the test programs store each key they take

// A session of `model` with no disk, a program in RAM at $0200 and the CPU there.
Session session_with(const MachineModel& model, const std::vector<std::uint8_t>& program) {
  MachineConfig config;
  config.model = &model;
  Session session;
  session_start(session, config, DiskMedium{}, drive_for(DiskFormat::five_inch, nullptr));
  Machine& machine = *session.machine;
  std::copy(program.begin(), program.end(), machine.memory.ram.begin() + program_start);
  machine.cpu.pc = program_start;
  machine.cpu.x = 0;
  return session;
}

// Takes keys through the ROM's keyboard routine (the stand-in's $FD00, the serial system's
// console input there) and stores each one at $0300 on.
const std::vector<std::uint8_t> rom_reader = {
    0x20, 0x00, 0xFD,  // $0200 JSR $FD00
    0x9D, 0x00, 0x03,  // $0203 STA $0300,X
    0xE8,              // $0206 INX
    0x4C, 0x00, 0x02,  // $0207 JMP $0200
};
// The same at the serial-console system, whose console's ACIA the program sets up first (master
// reset, then 8 bits and 2 stop bits at ÷16) as its ROM's reset does.
const std::vector<std::uint8_t> serial_reader = {
    0xA9, 0x03,        // $0200 LDA #$03
    0x8D, 0x00, 0xFC,  // $0202 STA $FC00
    0xA9, 0x11,        // $0205 LDA #$11
    0x8D, 0x00, 0xFC,  // $0207 STA $FC00
    0x20, 0x00, 0xFD,  // $020A JSR $FD00
    0x9D, 0x00, 0x03,  // $020D STA $0300,X
    0xE8,              // $0210 INX
    0x4C, 0x0A, 0x02,  // $0211 JMP $020A
};
// Takes each key of the OSI 400's ASCII keyboard: bit 7 low, then waits for the strobe's end.
const std::vector<std::uint8_t> ascii_reader = {
    0xAD, 0x01, 0xDF,  // $0200 LDA $DF01
    0x30, 0xFB,        // $0203 BMI $0200
    0x29, 0x7F,        // $0205 AND #$7F
    0x9D, 0x00, 0x03,  // $0207 STA $0300,X
    0xE8,              // $020A INX
    0xAD, 0x01, 0xDF,  // $020B LDA $DF01
    0x10, 0xFB,        // $020E BPL $020B
    0x4C, 0x00, 0x02,  // $0210 JMP $0200
};
// Never looks at the keyboard.
const std::vector<std::uint8_t> spinner = {0x4C, 0x00, 0x02};  // $0200 JMP $0200
// Counts down 65,536 passes, then puts "HI" at the top left of the C1P's screen and spins.
const std::vector<std::uint8_t> greeter = {
    0xA2, 0x00,        // $0200 LDX #$00
    0xA0, 0x00,        // $0202 LDY #$00
    0x88,              // $0204 DEY
    0xD0, 0xFD,        // $0205 BNE $0204
    0xCA,              // $0207 DEX
    0xD0, 0xF8,        // $0208 BNE $0202
    0xA9, 0x48,        // $020A LDA #'H'
    0x8D, 0x00, 0xD0,  // $020C STA $D000
    0xA9, 0x49,        // $020F LDA #'I'
    0x8D, 0x01, 0xD0,  // $0211 STA $D001
    0x4C, 0x14, 0x02,  // $0214 JMP $0214
};

std::string taken(const Session& session, std::size_t count) {
  const auto& ram = session.machine->memory.ram;
  return std::string(ram.begin() + typed, ram.begin() + typed + static_cast<long>(count));
}

bool any_key_down(const Machine& machine) {
  // SHIFT LOCK (row 0, column 0) is down unless a lower-case letter is held.
  for (std::size_t row = 0; row < machine.keyboard.down.size(); ++row) {
    const std::uint8_t others =
        row == 0 ? machine.keyboard.down[row] & 0xFE : machine.keyboard.down[row];
    if (others != 0) return true;
  }
  return false;
}

struct TypingCase {
  const char* name;
  const MachineModel* model;
  const std::vector<std::uint8_t>* program;
};

class Typist : public testing::TestWithParam<TypingCase> {};

// Typed as a script types it, every key reaches the program, in order, and then the typing is
// over, every key up.
TEST_P(Typist, EveryKeyReachesTheProgram) {
  const TypingCase& c = GetParam();
  Session session = session_with(*c.model, *c.program);
  const std::string keys = "HELLO 12\r";
  std::size_t unread = 99;
  ASSERT_EQ(session_type(session, keys, unread), RunEnd::done);
  EXPECT_EQ(unread, keys.size());
  EXPECT_FALSE(session_typing(session));
  EXPECT_EQ(taken(session, keys.size()), keys);
  EXPECT_FALSE(any_key_down(*session.machine));
}

// Queued by a live front end, the keys are typed while the machine runs in slices of its own
// choosing (here a video frame, then odd slices), and reach the program just the same.
TEST_P(Typist, QueuedKeysAreTypedWhileTheMachineRuns) {
  const TypingCase& c = GetParam();
  Session session = session_with(*c.model, *c.program);
  session_type_start(session, "AB");
  session_type_start(session, "C\r");  // joins the keys still being typed
  const std::uint64_t frame = session.machine->clock_hz / 60;
  std::uint64_t slice = frame;
  for (int i = 0; i < 1000 && session_typing(session); ++i) {
    ASSERT_EQ(session_run(session, slice), RunEnd::done);
    slice = slice == frame ? 12'345 : frame;
  }
  EXPECT_FALSE(session_typing(session));
  EXPECT_EQ(session.typing.unread, 4u);
  EXPECT_EQ(taken(session, 4), "ABC\r");
}

// Keys that come while the last key before them is being let go are typed too, as a person's
// next keys are.
TEST_P(Typist, KeysThatComeAsTheLastIsLetGoAreTyped) {
  const TypingCase& c = GetParam();
  Session session = session_with(*c.model, *c.program);
  session_type_start(session, "AB");
  // Run until the typist has let the last key go and waits before it is done (at the serial
  // terminal, whose characters have no release of their own, until it waits after sending B).
  const auto waits_after_the_last = [&] {
    const Typing& typing = session.typing;
    return typing.phase == Typing::Phase::last ||
           (typing.phase == Typing::Phase::sent && typing.next == 1);
  };
  for (int i = 0; i < 100'000 && session_typing(session) && !waits_after_the_last(); ++i) {
    ASSERT_EQ(session_run(session, 50), RunEnd::done);
  }
  ASSERT_TRUE(session_typing(session));
  session_type_start(session, "C");
  for (int i = 0; i < 1000 && session_typing(session); ++i) {
    ASSERT_EQ(session_run(session, 10'000), RunEnd::done);
  }
  EXPECT_FALSE(session_typing(session));
  EXPECT_EQ(taken(session, 3), "ABC");
}

INSTANTIATE_TEST_SUITE_P(Keyboards, Typist,
                         testing::Values(TypingCase{"C1P", &c1p_model, &rom_reader},
                                         TypingCase{"C2C4", &c2c4_model, &rom_reader},
                                         TypingCase{"serial", &serial_model, &serial_reader},
                                         TypingCase{"OSI400", &osi400_model, &ascii_reader}),
                         [](const testing::TestParamInfo<TypingCase>& info) {
                           return std::string(info.param.name);
                         });

// A person holds a key until the program has seen it, and for --key-hold after: the key goes
// down only once the program looks, so a program that looks late gets it late, not lost.
TEST(Session, AKeyWaitsForTheProgramToLook) {
  Session session = session_with(c1p_model, spinner);
  session.keys.read_limit_seconds = 0.5;
  std::size_t unread = 99;
  ASSERT_EQ(session_type(session, "XY", unread), RunEnd::done);
  EXPECT_EQ(unread, 0u) << "the program never read the keyboard: X is the key not typed";
  EXPECT_FALSE(session_typing(session));
  EXPECT_FALSE(any_key_down(*session.machine));
  // About the limit passed, and no more: the typist gave up at the first key.
  const std::uint64_t limit = seconds_to_cycles(*session.machine, 0.5);
  EXPECT_GE(session.machine->cpu.cycles, limit);
  EXPECT_LT(session.machine->cpu.cycles, limit + session.machine->clock_hz / 60 + 10);
}

// The key that a person holds while the host reports it down. (The ROM's routine first waits
// for a key still down from before to be let go: the program is let start before the press.)
TEST(Session, AKeyHeldIsDownUntilItIsLetGo) {
  Session session = session_with(c1p_model, rom_reader);
  ASSERT_EQ(session_run(session, 20'000), RunEnd::done);
  EXPECT_EQ(taken(session, 1), std::string(1, '\0'));
  session_press_key(session, 'Q');
  EXPECT_TRUE(any_key_down(*session.machine));
  ASSERT_EQ(session_run(session, 20'000), RunEnd::done);
  EXPECT_EQ(taken(session, 1), "Q");
  session_release_keys(session);
  EXPECT_FALSE(any_key_down(*session.machine));
  ASSERT_EQ(session_run(session, 100'000), RunEnd::done);
  EXPECT_EQ(taken(session, 2), std::string("Q\0", 2)) << "one key held is one key taken";
}

TEST(Session, RunsUntilTheScreenShowsAText) {
  Session session = session_with(c1p_model, greeter);
  bool shown = true;
  ASSERT_EQ(session_run_until_shown(session, "HI", 10'000, shown), RunEnd::done);
  EXPECT_FALSE(shown) << "the countdown takes some 330,000 cycles";
  ASSERT_EQ(session_run_until_shown(session, "HI", 2'000'000, shown), RunEnd::done);
  EXPECT_TRUE(shown);
  EXPECT_EQ(session_screen_text(session)[0].substr(0, 2), "HI");
  // Looked for at each frame's end: at most a frame past the store.
  EXPECT_LT(session.machine->cpu.cycles, 330'000u + session.machine->clock_hz / 60);
  // A text already shown is found at once.
  const std::uint64_t at = session.machine->cpu.cycles;
  ASSERT_EQ(session_run_until_shown(session, "HI", 1'000, shown), RunEnd::done);
  EXPECT_TRUE(shown);
  EXPECT_EQ(session.machine->cpu.cycles, at);
}

bool third_arrival(void* context) {
  return ++*static_cast<int*>(context) == 3;
}

TEST(Session, RunsToAFetchOrAWrite) {
  Session session = session_with(c1p_model, greeter);
  int arrivals = 0;
  Watched hit = Watched::nothing;
  // The third fetch of the DEX at $0207 ends the run there.
  ASSERT_EQ(session_run_watched(session, 10'000'000, 0x0207, -1, third_arrival, &arrivals, hit),
            RunEnd::done);
  EXPECT_EQ(hit, Watched::fetch);
  EXPECT_EQ(arrivals, 3);
  EXPECT_EQ(session.machine->cpu.pc, 0x0207);
  // The write of 'I' at $D001 ends the next, after the writing instruction.
  ASSERT_EQ(session_run_watched(
                session, 10'000'000, -1, 0xD001, [](void*) { return true; }, nullptr, hit),
            RunEnd::done);
  EXPECT_EQ(hit, Watched::write);
  EXPECT_EQ(session.machine->cpu.write_watch_value, 'I');
  EXPECT_EQ(session.machine->cpu.pc, 0x0214);
  // Neither watch is left set.
  EXPECT_EQ(session.machine->cpu.fetch_watch_address, -1);
  EXPECT_EQ(session.machine->cpu.write_watch_address, -1);
  // Nothing to hit: the run lasts its time.
  const std::uint64_t end = session.machine->cpu.cycles + 50'000;
  ASSERT_EQ(session_run_watched(session, end, 0x0207, -1, third_arrival, &arrivals, hit),
            RunEnd::done);
  EXPECT_EQ(hit, Watched::nothing);
  EXPECT_GE(session.machine->cpu.cycles, end);
}

// The interrupt flag ends a run at a frame's end, and a key being typed is let go.
TEST(Session, AnInterruptEndsTheRunAndTheTyping) {
  Session session = session_with(c1p_model, rom_reader);
  volatile std::sig_atomic_t flag = 0;
  session.interrupt = &flag;
  // Typed until the first key is down, then interrupted.
  session_type_start(session, "QWERTY");
  for (int i = 0; i < 100 && !any_key_down(*session.machine); ++i) {
    ASSERT_EQ(session_run(session, 1'000), RunEnd::done);
  }
  ASSERT_TRUE(any_key_down(*session.machine));
  flag = SIGINT;
  const std::uint64_t before = session.machine->cpu.cycles;
  EXPECT_EQ(session_run(session, 10'000'000), RunEnd::interrupted);
  EXPECT_LE(session.machine->cpu.cycles, before + session.machine->clock_hz / 60 + 10);
  EXPECT_FALSE(session_typing(session));
  EXPECT_FALSE(any_key_down(*session.machine));
  EXPECT_TRUE(session_interrupted(session));
}

// A program that stops the core (an opcode the 6502 does not have) ends the run and the typing.
TEST(Session, AStopEndsTheRunAndTheTyping) {
  Session session = session_with(c1p_model, {0x02});
  std::size_t unread = 99;
  EXPECT_EQ(session_type(session, "AB", unread), RunEnd::stopped);
  EXPECT_EQ(unread, 0u);
  EXPECT_EQ(session.machine->cpu.stop, CpuStop::undocumented_opcode);
  EXPECT_FALSE(session_typing(session));
}

// The machine a front end asks for: the model its disk's size boots unless one is named.
TEST(Session, TheMachineChoiceFollowsTheDiskUnlessNamed) {
  MachineChoice choice;
  EXPECT_EQ(machine_config(choice, DiskFormat::five_inch).model, &c1p_model);
  EXPECT_EQ(machine_config(choice, DiskFormat::eight_inch).model, &c2c4_model);
  choice.kind = MachineKind::osi400;
  choice.kind_given = true;
  choice.ram_kib = 24;
  choice.clock_hz = 2'000'000;
  const MachineConfig config = machine_config(choice, DiskFormat::eight_inch);
  EXPECT_EQ(config.model, &osi400_model);
  EXPECT_EQ(config.ram_kib, 24);
  EXPECT_EQ(config.clock_hz, 2'000'000u);
}

// A drive's disk as the machine's writes leave it: a disk nothing wrote reads as unwritten.
TEST(Session, ADiskInDriveBIsTheSessionsOwn) {
  Session session = session_with(c1p_model, spinner);
  DiskMedium disk = medium_from_raw(std::vector<std::uint8_t>(92160, 0), 2304, five_inch_drive);
  session_insert_disk(session, 1, disk);
  EXPECT_EQ(session_disk(session, 1).bits, disk.bits);
  EXPECT_FALSE(session_disk_written(session, 1));
  EXPECT_EQ(session_disk(session, 2).tracks, 0) << "drive C holds no disk";
}

}  // namespace
