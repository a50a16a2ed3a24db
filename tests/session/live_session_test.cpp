// The session's parts for a live front end, each alone: the reset, the drives' panel, the BRK
// taken once, the serial port's far end.
#include <gtest/gtest.h>

#include "session/session.h"
#include "tests/support/image_support.h"

namespace {

// A session of `kind` with no disk, its RAM holding `code` at $0200 and the CPU about to run it.
Session session_running(MachineKind kind, const Bytes& code) {
  Session session;
  MachineChoice choice;
  choice.kind = kind;
  choice.kind_given = true;
  session_start(session, machine_config(choice, DiskFormat::five_inch), DiskMedium{},
                five_inch_drive);
  std::copy(code.begin(), code.end(), session.machine->memory.ram.begin() + 0x0200);
  session.machine->cpu.pc = 0x0200;
  return session;
}

// A C1P session with an image of `program` at $0200 in drive A, powered on.
Session session_booting(const Bytes& program) {
  const Built built = build(DiskFormat::five_inch, 0x0200, program);
  Session session;
  session_start(session, machine_config(MachineChoice{}, DiskFormat::five_inch),
                medium_from_raw(built.image, built.geometry->track_length, five_inch_drive),
                five_inch_drive);
  return session;
}

// INC $0300; JMP $0200: a program that counts for ever.
const Bytes counter = {0xEE, 0x00, 0x03, 0x4C, 0x00, 0x02};

TEST(SessionReset, TheRomStartsAgainWithRamAndTheDisksKept) {
  Session session = session_booting(counter);
  ASSERT_EQ(session_run(session, seconds_to_cycles(*session.machine, 2)), RunEnd::done);
  Machine& machine = *session.machine;
  ASSERT_NE(machine.memory.ram[0x0300], 0) << "the program booted and counts";
  const DiskMedium disk = session_disk(session, 0);
  machine.memory.ram[0x0400] = 0x5A;
  session_type_start(session, "ABC");
  ASSERT_TRUE(session_typing(session));
  const std::uint64_t before = machine.cpu.cycles;
  session_reset(session);
  EXPECT_FALSE(session_typing(session));
  EXPECT_EQ(machine.keyboard, keyboard_new(true)) << "every key let go, SHIFT LOCK down";
  EXPECT_EQ(machine.cpu.pc, machine.memory.ram[0xFFFC] | machine.memory.ram[0xFFFD] << 8);
  EXPECT_EQ(machine.cpu.cycles, before + 7) << "the reset sequence's cycles";
  EXPECT_EQ(machine.pia, Pia{}) << "the 6821 reset";
  EXPECT_EQ(machine.memory.ram[0x0400], 0x5A) << "RAM kept";
  EXPECT_EQ(session_disk(session, 0), disk) << "the disk kept";
  // The stand-in ROM boots the disk again, and the program starts counting from where RAM is.
  machine.memory.ram[0x0300] = 0;
  ASSERT_EQ(session_run(session, seconds_to_cycles(machine, 2)), RunEnd::done);
  EXPECT_NE(machine.memory.ram[0x0300], 0);
}

TEST(SessionDriveStatus, TheLightTheTrackAndTheWrites) {
  // NOPs over two tracks, and a jump back to their start.
  Bytes program(3003, 0xEA);
  program[3000] = 0x4C;
  program[3001] = 0x00;
  program[3002] = 0x02;
  Session session = session_booting(program);
  EXPECT_EQ(session_drive_status(session, 0).track, 0);
  EXPECT_FALSE(session_drive_status(session, 0).light);
  // The ROM loads the head to read track 0, and the loader steps to the program's tracks.
  bool light_seen = false;
  int farthest = 0;
  for (int frame = 0; frame < 120; ++frame) {
    session_run(session, seconds_to_cycles(*session.machine, 1.0 / 60));
    const DriveStatus status = session_drive_status(session, 0);
    light_seen = light_seen || status.light;
    farthest = std::max(farthest, status.track);
    EXPECT_TRUE(status.has_disk);
    // The loader lifts the head with port B $80, which selects the pair C and D.
    if (status.light) {
      EXPECT_TRUE(status.selected);
    }
    EXPECT_FALSE(status.written);
  }
  EXPECT_TRUE(light_seen);
  EXPECT_EQ(farthest, 3) << "two program tracks and the terminating one";
  // The program runs from $0200 with the head lifted: the light is off.
  EXPECT_FALSE(session_drive_status(session, 0).light);
  EXPECT_EQ(session_drive_status(session, 1), DriveStatus{}) << "drive B holds no disk";
  drive_mark_written(session.machine->drives[0], 5);
  EXPECT_TRUE(session_drive_status(session, 0).written);
}

TEST(SessionTakeBrk, EachBrkOnceAndTheNextAfterIt) {
  // JMP $0500, into RAM that holds only zeros.
  Session session = session_running(MachineKind::c1p, {0x4C, 0x00, 0x05});
  CpuBrk brk;
  EXPECT_FALSE(session_take_brk(session, brk));
  session_run(session, 1000);
  ASSERT_TRUE(session_take_brk(session, brk));
  EXPECT_EQ(brk.address, 0x0500);
  EXPECT_TRUE(brk.zeros);
  EXPECT_EQ(brk.before, 0x0200);
  EXPECT_FALSE(session_take_brk(session, brk)) << "taken once";
  // The next crash is the next one taken.
  session.machine->memory.ram[0x0201] = 0x00;
  session.machine->memory.ram[0x0202] = 0x06;
  session.machine->cpu.pc = 0x0200;
  session_run(session, 1000);
  ASSERT_TRUE(session_take_brk(session, brk));
  EXPECT_EQ(brk.address, 0x0600);
  // A reset forgets a BRK not taken.
  session.machine->cpu.pc = 0x0200;
  session_run(session, 1000);
  session_reset(session);
  EXPECT_FALSE(session_take_brk(session, brk));
}

TEST(SessionSerial, TheFarEndSendsAndReceives) {
  // The serial-console system's ACIA at $FC00 set to 8N2 at ÷16, then each byte received sent
  // back.
  const Bytes echo = {0xA9, 0x03, 0x8D, 0x00, 0xFC, 0xA9, 0x11, 0x8D, 0x00, 0xFC, 0xAD, 0x00,
                      0xFC, 0x4A, 0x90, 0xFA, 0xAD, 0x01, 0xFC, 0x48, 0xAD, 0x00, 0xFC, 0x29,
                      0x02, 0xF0, 0xF9, 0x68, 0x8D, 0x01, 0xFC, 0x4C, 0x0A, 0x02};
  Session session = session_running(MachineKind::serial, echo);
  EXPECT_TRUE(session_serial_received(session).empty());
  const Bytes hello = {'H', 'E', 'L', 'L', 'O', '\r'};
  session_serial_send(session, hello);
  session_run(session, seconds_to_cycles(*session.machine, 0.1));
  EXPECT_EQ(session_serial_received(session), hello);
  // The terminal on the console's line drew them.
  EXPECT_EQ(session_screen_text(session)[0].substr(0, 5), "HELLO");
}

}  // namespace
