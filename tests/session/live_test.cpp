// The session's additions for a live front end, each alone: the RESET line, keys held while a
// host's keys are down, a disk changed while the machine runs, a drive's lights, and what has
// a key to type.
#include <gtest/gtest.h>

#include <algorithm>

#include "session/session.h"
#include "tests/support/image_support.h"

namespace {

Bytes greeting() {
  return read_file(std::string(VELLACOR_SOURCE_DIR) + "/examples/greeting/greeting.bin");
}

// The greeting with its message changed, so that a test tells the two disks apart.
Bytes changed_greeting(const std::string& from, const std::string& to) {
  Bytes program = greeting();
  const auto at = std::search(program.begin(), program.end(), from.begin(), from.end());
  EXPECT_NE(at, program.end());
  std::copy(to.begin(), to.end(), at);
  return program;
}

DiskMedium medium_of(const Bytes& program) {
  const Built built = build(DiskFormat::five_inch, 0x0200, program);
  return medium_from_raw(built.image, built.geometry->track_length, five_inch_drive);
}

// A C1P (the stand-in ROM, which boots at once) with the greeting in drive A.
struct Booted {
  Session session;
  MachineChoice choice;
  explicit Booted(MachineKind kind = MachineKind::c1p, const Bytes& program = greeting()) {
    choice.kind = kind;
    choice.kind_given = true;
    session_start(session, machine_config(choice, DiskFormat::five_inch), medium_of(program),
                  five_inch_drive);
  }
  bool run_until(const std::string& text) {
    bool shown = false;
    session_run_until_shown(session, text, seconds_to_cycles(*session.machine, 5), shown);
    return shown;
  }
};

TEST(SessionReset, StartsTheMachineAgainFromItsResetVectorKeepingMemoryAndDisks) {
  Booted booted;
  Machine& machine = *booted.session.machine;
  ASSERT_TRUE(booted.run_until("HELLO FROM VELLACOR"));
  const std::uint64_t cycles = machine.cpu.cycles;
  machine.memory.ram[0x0300] = 0x5A;
  // The screen is cleared here, so that the greeting shows again only by a new boot.
  std::fill(machine.memory.ram.begin() + 0xD000, machine.memory.ram.begin() + 0xD400, ' ');
  session_key_down(booted.session, 'Q');
  session_reset(booted.session);
  const std::uint16_t vector =
      static_cast<std::uint16_t>(machine.memory.ram[0xFFFC] | machine.memory.ram[0xFFFD] << 8);
  EXPECT_EQ(machine.cpu.pc, vector);
  EXPECT_EQ(machine.cpu.cycles, cycles + 7) << "the reset sequence's 7 cycles; time goes on";
  EXPECT_EQ(machine.memory.ram[0x0300], 0x5A);
  EXPECT_EQ(machine.pia, Pia{}) << "the PIA's registers are cleared";
  EXPECT_TRUE(booted.session.held.empty());
  EXPECT_EQ(machine.keyboard, keyboard_new(true)) << "every key is let go";
  EXPECT_TRUE(session_drive_status(booted.session, 0).has_disk);
  ASSERT_TRUE(booted.run_until("HELLO FROM VELLACOR")) << "the ROM boots the disk again";
  EXPECT_GT(machine.cpu.cycles, cycles + 7);
}

TEST(SessionReset, EndsTypingInProgress) {
  Booted booted;
  session_type_start(booted.session, "ABC");
  session_run(booted.session, 1000);
  ASSERT_TRUE(session_typing(booted.session));
  session_reset(booted.session);
  EXPECT_FALSE(session_typing(booted.session));
  EXPECT_EQ(booted.session.machine->keyboard, keyboard_new(true));
}

// The matrix's bits for a key, and the keyboard with only SHIFT LOCK as it rests.
bool down(const Keyboard& keyboard, Key key) {
  return (keyboard.down[static_cast<std::size_t>(key.row)] >> key.column) & 1;
}
Key key_of(char c) {
  Keystroke stroke;
  keystroke_for(c, stroke);
  return stroke.key;
}

TEST(SessionKeys, HoldEachKeyUntilItsReleaseWithTheLastOnesModifiers) {
  Booted booted;
  Session& session = booted.session;
  const Keyboard& keyboard = session.machine->keyboard;
  session_key_down(session, 'A');
  session_key_down(session, 'S');
  EXPECT_TRUE(down(keyboard, key_of('A')));
  EXPECT_TRUE(down(keyboard, key_of('S')));
  EXPECT_TRUE(down(keyboard, key_shift_lock));
  session_key_down(session, '!');  // SHIFT and 1, with A and S still down
  EXPECT_TRUE(down(keyboard, key_left_shift));
  EXPECT_TRUE(down(keyboard, key_of('1')));
  session_key_up(session, '!');
  EXPECT_FALSE(down(keyboard, key_left_shift));
  EXPECT_FALSE(down(keyboard, key_of('1')));
  session_key_up(session, 'A');
  EXPECT_FALSE(down(keyboard, key_of('A')));
  EXPECT_TRUE(down(keyboard, key_of('S')));
  session_key_up(session, 'S');
  EXPECT_EQ(keyboard, keyboard_new(true));
  // A lower-case letter is its key with SHIFT LOCK up; CTRL-C is CTRL and C.
  session_key_down(session, 'a');
  EXPECT_FALSE(down(keyboard, key_shift_lock));
  session_key_up(session, 'a');
  session_key_down(session, '\x03');
  EXPECT_TRUE(down(keyboard, key_control));
  EXPECT_TRUE(down(keyboard, key_of('C')));
  session_key_up(session, '\x03');
  // A character with no key is not held, and a key let go that was not held changes nothing.
  session_key_down(session, '{');
  session_key_up(session, 'Z');
  EXPECT_EQ(keyboard, keyboard_new(true));
  EXPECT_TRUE(session.held.empty());
}

TEST(SessionKeys, ShiftLockRestsWhereItWasLeftWhileNoKeyIsHeld) {
  Booted booted;
  Session& session = booted.session;
  const Keyboard& keyboard = session.machine->keyboard;
  session_set_shift_lock(session, false);
  EXPECT_FALSE(down(keyboard, key_shift_lock));
  session_key_down(session, 'A');  // a capital needs it down
  EXPECT_TRUE(down(keyboard, key_shift_lock));
  session_key_up(session, 'A');
  EXPECT_FALSE(down(keyboard, key_shift_lock));
  session_set_shift_lock(session, true);
  EXPECT_TRUE(down(keyboard, key_shift_lock));
}

TEST(SessionKeys, ThePressOfAKeyIsSeenByAProgramThatReadsTheMatrix) {
  // The C1P's stand-in ROM boots the disk at once; the greeting never reads the keyboard, so
  // the read is the test's own, as a program's would be.
  Booted booted;
  Machine& machine = *booted.session.machine;
  session_key_down(booted.session, 'Q');
  keyboard_write(machine.keyboard, static_cast<std::uint8_t>(~0x02));  // row 1 (active low)
  EXPECT_EQ(keyboard_read(machine.keyboard), static_cast<std::uint8_t>(~0x80)) << "Q: c7";
  session_key_up(booted.session, 'Q');
  EXPECT_EQ(keyboard_read(machine.keyboard), 0xFF);
}

TEST(SessionKeys, TheOsi400StrobesItsAsciiKeyAndTheSerialTerminalSends) {
  Booted osi400(MachineKind::osi400);
  session_key_down(osi400.session, 'G');
  EXPECT_EQ(osi400.session.machine->ascii_keyboard.code, 'G');
  EXPECT_TRUE(osi400.session.held.empty()) << "its keys are strobes, not held";
  Booted serial(MachineKind::serial);
  Machine& machine = *serial.session.machine;
  const std::size_t queued = machine.line.queued.size();
  session_key_down(serial.session, '{');  // the terminal sends any byte
  session_key_up(serial.session, '{');
  ASSERT_EQ(machine.line.queued.size(), queued + 1);
  EXPECT_EQ(machine.line.queued.back(), '{');
}

TEST(SessionDisks, ADiskChangedWhileTheMachineRunsIsReadFromThenOn) {
  Booted booted;
  ASSERT_TRUE(booted.run_until("HELLO FROM VELLACOR"));
  session_insert_disk(booted.session, 0, medium_of(changed_greeting("HELLO", "JELLO")));
  EXPECT_FALSE(session_drive_status(booted.session, 0).written);
  session_reset(booted.session);
  EXPECT_TRUE(booted.run_until("JELLO FROM VELLACOR"));
  // An empty medium empties the drive: the ROM's boot then waits for a disk.
  session_insert_disk(booted.session, 0, DiskMedium{});
  EXPECT_FALSE(session_drive_status(booted.session, 0).has_disk);
  EXPECT_FALSE(session_drive_status(booted.session, 1).has_disk);
}

TEST(SessionDisks, ADrivesLightsShowItsHeadWhileTheRomReadsAndTheProgramRuns) {
  Booted booted;
  // The stand-in ROM loads the head and steps to track 0, then the loader steps to track 1.
  DriveStatus lights = session_drive_status(booted.session, 0);
  EXPECT_TRUE(lights.has_disk);
  EXPECT_FALSE(lights.light);
  bool lit = false;
  int highest = 0;
  for (int step = 0; step < 400 && !screen_shows(session_screen(booted.session), "HELLO"); ++step) {
    session_run(booted.session, 5000);
    lights = session_drive_status(booted.session, 0);
    lit = lit || lights.light;
    highest = std::max(highest, lights.track);
  }
  EXPECT_TRUE(lit);
  EXPECT_EQ(highest, 2) << "the program's track and the terminating track";
  ASSERT_TRUE(booted.run_until("HELLO FROM VELLACOR"));
  lights = session_drive_status(booted.session, 0);
  EXPECT_FALSE(lights.light) << "the loader lifts the head before it jumps";
  EXPECT_FALSE(lights.written);
}

TEST(SessionTyping, WhatHasAKeyAndHowATextIsTyped) {
  struct Case {
    char c;
    MachineKind machine;
    bool typeable;
    std::string fault;
  };
  const Case cases[] = {
      {'A', MachineKind::c1p, true, ""},
      {'{', MachineKind::c1p, false, "'{' cannot be typed on the OSI keyboard"},
      {'\x80', MachineKind::c2c4, false, "\\x80 cannot be typed on the OSI keyboard"},
      {'{', MachineKind::osi400, true, ""},
      {'\x80', MachineKind::osi400, false,
       "\\x80 cannot be typed on the OSI 400's ASCII keyboard (7 bits)"},
      {'\x80', MachineKind::serial, true, ""},
  };
  for (const Case& c : cases) {
    std::string fault;
    EXPECT_EQ(key_typeable(c.c, c.machine, fault), c.typeable) << c.fault;
    EXPECT_EQ(fault, c.fault);
  }
  EXPECT_EQ(keys_from_text("10 PRINT\r\n20 END\n30\rX"), "10 PRINT\r20 END\r30\rX");
}

}  // namespace
