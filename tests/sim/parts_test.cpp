// The machine's parts, each alone against its datasheet or the machine's documented wiring.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "sim/sim.h"
#include "tests/support/machine_support.h"
#include "tests/support/test_support.h"

namespace {

// ---------------------------------------------------------------------------------------------
// 6821 PIA

TEST(Pia, ControlBitTwoSelectsTheDataDirectionOrTheDataRegister) {
  Pia pia;
  pia_reset(pia);
  // After reset every register is 0: register 0 is the data direction register.
  pia_write(pia, 0, 0x40);
  EXPECT_EQ(pia_read(pia, 0, 0xAA, 0xFF), 0x40);
  pia_write(pia, 1, 0x04);
  EXPECT_EQ(pia_read(pia, 1, 0xFF, 0xFF), 0x04);
  // Now register 0 is port A: PA6 is an output driven from the latch, the rest inputs.
  pia_write(pia, 0, 0x00);
  EXPECT_EQ(pia_read(pia, 0, 0xFF, 0xFF), 0xBF);
  EXPECT_EQ(pia_read(pia, 0, 0x12, 0xFF), 0x12);
  pia_write(pia, 0, 0xFF);
  EXPECT_EQ(pia_read(pia, 0, 0x00, 0xFF), 0x40);
  EXPECT_EQ(pia_pins_a(pia), 0xFF);
  // Port B as the ROM sets it: all outputs, and the latch reads back.
  pia_write(pia, 3, 0x00);
  pia_write(pia, 2, 0xFF);
  pia_write(pia, 3, 0x04);
  pia_write(pia, 2, 0x7F);
  EXPECT_EQ(pia_read(pia, 2, 0xFF, 0x00), 0x7F);
  EXPECT_EQ(pia_pins_b(pia), 0x7F);
  // The interrupt flags (bits 6 and 7) cannot be written.
  pia_write(pia, 3, 0xC4);
  EXPECT_EQ(pia_read(pia, 3, 0xFF, 0xFF), 0x04);
}

TEST(Pia, InputsFloatHighUntilDriven) {
  Pia pia;
  pia_reset(pia);
  EXPECT_EQ(pia_pins_a(pia), 0xFF);
  EXPECT_EQ(pia_pins_b(pia), 0xFF);
  pia_write(pia, 2, 0x0F);  // DDRB: low nibble outputs, latch 0
  EXPECT_EQ(pia_pins_b(pia), 0xF0);
}

// ---------------------------------------------------------------------------------------------
// 6850 ACIA

// Clocks one frame in: start bit, data LSB first, the parity bit if any, stop bits.
void receive(Acia& acia, std::uint8_t value, int data_bits, int parity, bool stop = true,
             bool flip_parity = false) {
  acia_clock(acia, false);
  int ones = 0;
  for (int bit = 0; bit < data_bits; ++bit) {
    const bool level = (value >> bit) & 1;
    ones += level;
    acia_clock(acia, level);
  }
  if (parity != 0) {
    bool level = parity == 1 ? (ones & 1) : !(ones & 1);
    acia_clock(acia, flip_parity ? !level : level);
  }
  acia_clock(acia, stop);
}

Acia acia_8e1() {
  Acia acia;
  acia_write_control(acia, 0x03);
  acia_write_control(acia, 0x58);
  return acia;
}

TEST(Acia, PowerOnHoldsTheChipUntilAMasterResetAndAControlWrite) {
  Acia acia;
  EXPECT_EQ(acia_read_status(acia), 0x00);
  receive(acia, 0x55, 8, 1);
  EXPECT_EQ(acia_read_status(acia) & 0x01, 0);
  acia_write_control(acia, 0x03);
  EXPECT_EQ(acia_read_status(acia), 0x00);
  acia_write_control(acia, 0x58);
  EXPECT_EQ(acia_read_status(acia), 0x02);  // transmit data register empty
}

TEST(Acia, ReceivesAFrameWhenItsStopBitIsSampled) {
  Acia acia = acia_8e1();
  acia_clock(acia, true);  // idle
  acia_clock(acia, false);
  for (int bit = 0; bit < 8; ++bit) acia_clock(acia, (0xA5 >> bit) & 1);
  acia_clock(acia, false);  // even parity of $A5 (four 1s)
  EXPECT_EQ(acia_read_status(acia) & 0x01, 0);
  acia_clock(acia, true);
  EXPECT_EQ(acia_read_status(acia), 0x03);
  EXPECT_EQ(acia_read_status(acia), 0x03);  // reading the status clears nothing
  EXPECT_EQ(acia_read_data(acia), 0xA5);
  EXPECT_EQ(acia_read_status(acia), 0x02);
}

TEST(Acia, WordFormatsFramingAndParity) {
  struct Case {
    std::uint8_t control;
    int data_bits;
    int parity;  // 0 none, 1 even, 2 odd
    std::uint8_t value;
  };
  const Case cases[] = {{0x00, 7, 1, 0x41}, {0x04, 7, 2, 0x41}, {0x08, 7, 1, 0x7F},
                        {0x0C, 7, 2, 0x00}, {0x10, 8, 0, 0xC3}, {0x14, 8, 0, 0x81},
                        {0x18, 8, 1, 0xFE}, {0x1C, 8, 2, 0x01}};
  for (const Case& c : cases) {
    Acia acia;
    acia_write_control(acia, 0x03);
    acia_write_control(acia, c.control);
    receive(acia, c.value, c.data_bits, c.parity);
    if (c.control == 0x00 || c.control == 0x04 || c.control == 0x10) acia_clock(acia, true);
    EXPECT_EQ(acia_read_status(acia) & 0x51, 0x01) << int{c.control};
    EXPECT_EQ(acia_read_data(acia), c.value) << int{c.control};
    if (c.parity == 0) continue;
    receive(acia, c.value, c.data_bits, c.parity, true, true);
    EXPECT_EQ(acia_read_status(acia) & 0x41, 0x41) << "parity error " << int{c.control};
    acia_read_data(acia);
    receive(acia, c.value, c.data_bits, c.parity, false);
    EXPECT_EQ(acia_read_status(acia) & 0x11, 0x11) << "framing error " << int{c.control};
  }
}

TEST(Acia, OverrunKeepsTheOldByteAndShowsAfterItIsRead) {
  Acia acia = acia_8e1();
  receive(acia, 0x11, 8, 1);
  receive(acia, 0x22, 8, 1);  // arrives while $11 is unread: lost
  EXPECT_EQ(acia_read_status(acia) & 0x21, 0x01);
  EXPECT_EQ(acia_read_data(acia), 0x11);
  EXPECT_EQ(acia_read_status(acia) & 0x21, 0x21);  // OVRN, with RDRF still set
  EXPECT_EQ(acia_read_data(acia), 0x11);
  EXPECT_EQ(acia_read_status(acia) & 0x21, 0x00);
  receive(acia, 0x33, 8, 1);
  EXPECT_EQ(acia_read_data(acia), 0x33);
}

TEST(Acia, TransmitterSendsAFrameAndEmptiesItsRegisterAtTheNextClock) {
  Acia acia = acia_8e1();
  acia_write_data(acia, 0x03);
  EXPECT_EQ(acia_read_status(acia) & 0x02, 0);
  std::vector<bool> line;
  line.push_back(acia_clock(acia, true));
  EXPECT_EQ(acia_read_status(acia) & 0x02, 0x02);
  for (int i = 0; i < 12; ++i) line.push_back(acia_clock(acia, true));
  // Start, 1 1 0 0 0 0 0 0, even parity 0, stop, then idle.
  const std::vector<bool> frame{false, true,  true,  false, false, false, false,
                                false, false, false, true,  true,  true};
  EXPECT_EQ(line, frame);
}

// ---------------------------------------------------------------------------------------------
// The drive and the medium

TEST(Medium, FramesRoundTripAndAreLaidAsTheAciaReadsThem) {
  DiskMedium medium = medium_blank(2, five_inch_drive.bits_per_revolution);
  const Bytes bytes{0x00, 0x76, 0xFF, 0x43};
  EXPECT_EQ(medium_write_frames(medium, 1, 100, bytes), 4);
  EXPECT_EQ(medium_read_frames(medium, 1, 100, 4), bytes);
  EXPECT_TRUE(medium_bit(medium, 1, 99));
  EXPECT_FALSE(medium_bit(medium, 1, 100));  // start bit
  EXPECT_FALSE(medium_bit(medium, 1, 109));  // even parity of $00
  EXPECT_TRUE(medium_bit(medium, 1, 110));   // stop bit
  EXPECT_TRUE(medium_read_frames(medium, 0, 100, 4).empty());
  // The last frame that fits ends on the revolution's last bit.
  EXPECT_EQ(medium_write_frames(medium, 0, five_inch_drive.bits_per_revolution - 22, bytes), 2);
}

// Frames are written a byte of the track at a time: at every alignment they land where bit by
// bit would put them, and the bits around them stay as they were.
TEST(Medium, FramesAtEveryAlignmentKeepTheBitsAroundThem) {
  const Bytes bytes{0x00, 0x76, 0xFF, 0x43, 0x80};
  for (int first = 96; first < 104; ++first) {
    SCOPED_TRACE(first);
    DiskMedium written = medium_blank(1, 400);
    for (int bit = 0; bit < 400; bit += 3) medium_set_bit(written, 0, bit, false);
    DiskMedium expected = written;
    medium_write_frames(written, 0, first, bytes);
    int position = first;
    for (std::uint8_t value : bytes) {
      const unsigned ones = static_cast<unsigned>(std::popcount(unsigned{value}));
      const unsigned frame = unsigned{value} << 1 | (ones & 1) << 9 | 1u << 10;
      for (int bit = 0; bit < frame_bits; ++bit) {
        medium_set_bit(expected, 0, position++, (frame >> bit) & 1);
      }
    }
    EXPECT_EQ(written.bits, expected.bits);
  }
}

// Tracks of zeros hold frames of zeros like any other, each on its own track.
TEST(Medium, EveryRawTrackIsFramedWhateverItHolds) {
  const int length = 2304;
  Bytes image(4 * static_cast<std::size_t>(length), 0);
  image[static_cast<std::size_t>(length) + 5] = 0x5A;
  const DiskMedium medium = medium_from_raw(image, length, five_inch_drive);
  DiskMedium expected = medium_blank(4, five_inch_drive.bits_per_revolution);
  for (int t = 0; t < 4; ++t) {
    medium_write_frames(
        expected, t, five_inch_drive.lead_in_bits,
        std::span<const std::uint8_t>(image).subspan(static_cast<std::size_t>(t * length), length));
  }
  EXPECT_EQ(medium.bits, expected.bits);
  EXPECT_EQ(medium_read_frames(medium, 3, five_inch_drive.lead_in_bits, 3), (Bytes{0, 0, 0}));
}

TEST(Medium, RawTracksStartAfterTheLeadInAndReportWhatDoesNotFit) {
  for (const DriveGeometry* geometry : {&five_inch_drive, &eight_inch_drive}) {
    const int fit = frames_per_revolution(*geometry);
    EXPECT_EQ(fit, geometry == &five_inch_drive ? 2138 : 3715);
    const int length = fit + 10;
    Bytes image(2 * static_cast<std::size_t>(length), 0);
    image[0] = 0x22;
    image[static_cast<std::size_t>(length) + fit + 2] = 0x01;
    image[static_cast<std::size_t>(length) + fit + 5] = 0x02;
    const DiskMedium medium = medium_from_raw(image, length, *geometry);
    EXPECT_EQ(medium.tracks, 2);
    const Bytes first = medium_read_frames(medium, 0, geometry->lead_in_bits, 2);
    EXPECT_EQ(first, (Bytes{0x22, 0x00}));
    for (int bit = 0; bit < geometry->lead_in_bits; ++bit) ASSERT_TRUE(medium_bit(medium, 0, bit));
    const std::vector<DroppedBytes> dropped = raw_bytes_off_disk(image, length, *geometry);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].track, 1);
    EXPECT_EQ(dropped[0].first, fit + 2);
    EXPECT_EQ(dropped[0].last, fit + 5);
  }
}

// A disk's copies share its bits until one of them is written: the copy written gets bits of its
// own, the other keeps what it had, and both compare by their bytes.
TEST(Medium, CopiesShareTheBitsUntilOneIsWritten) {
  DiskMedium disk = medium_blank(2, five_inch_drive.bits_per_revolution);
  medium_write_frames(disk, 1, 100, Bytes{0x12, 0x34});
  const DiskMedium kept = disk;
  DiskMedium copy = disk;
  EXPECT_TRUE(copy.bits.shares_with(disk.bits));
  EXPECT_EQ(medium_read_frames(copy, 1, 100, 2), (Bytes{0x12, 0x34})) << "read, still shared";
  EXPECT_TRUE(copy.bits.shares_with(disk.bits));
  medium_write_frames(copy, 1, 100, Bytes{0x56});
  EXPECT_FALSE(copy.bits.shares_with(disk.bits));
  EXPECT_EQ(medium_read_frames(copy, 1, 100, 2), (Bytes{0x56, 0x34}));
  EXPECT_EQ(medium_read_frames(disk, 1, 100, 2), (Bytes{0x12, 0x34}));
  EXPECT_NE(copy, disk);
  EXPECT_EQ(disk, kept);
  medium_write_frames(copy, 1, 100, Bytes{0x12});
  EXPECT_EQ(copy, disk) << "the same bytes, not shared";
  EXPECT_FALSE(copy.bits.shares_with(disk.bits));
}

TEST(Drive, StepsOnTheFallingEdgeWithinItsTracks) {
  Drive drive;
  drive.geometry = five_inch_drive;
  const auto lines = [&](std::uint8_t value) { drive_set_lines(drive, true, value, 0); };
  lines(0xFF);
  lines(0xF3);  // STEP falls, DIRECTION 0: inwards
  EXPECT_EQ(drive.head, 1);
  lines(0xFB);  // STEP rises: nothing
  EXPECT_EQ(drive.head, 1);
  lines(0xF3);
  lines(0xFB);
  EXPECT_EQ(drive.head, 2);
  for (int i = 0; i < 5; ++i) {
    lines(0xFF);
    lines(0xF7);  // DIRECTION 1: towards track 0
  }
  EXPECT_EQ(drive.head, 0);
  for (int i = 0; i < 50; ++i) {
    lines(0xFB);
    lines(0xF3);
  }
  EXPECT_EQ(drive.head, 39);
  // A drive that is not selected sees nothing and lifts its head.
  lines(0x7F);
  EXPECT_TRUE(drive.head_loaded);
  EXPECT_FALSE(drive.writing);
  EXPECT_TRUE(drive_set_lines(drive, false, 0x73, 0));
  EXPECT_FALSE(drive.head_loaded);
  EXPECT_EQ(drive.head, 39);
  lines(0x7E);  // WRITE ENABLE 0 with the head down
  EXPECT_TRUE(drive.writing);
  lines(0xFE);  // ... but not with it lifted
  EXPECT_FALSE(drive.writing);
}

TEST(Drive, IndexPulseAndRevolutionAtTheDrivesSpeed) {
  Drive drive;
  drive.geometry = five_inch_drive;
  drive.clock_hz = 1'000'000;
  EXPECT_TRUE(drive_index(drive, 0));
  EXPECT_TRUE(drive_index(drive, 5'495));  // 5.5 ms
  EXPECT_FALSE(drive_index(drive, 5'500));
  EXPECT_FALSE(drive_index(drive, 199'999));
  EXPECT_TRUE(drive_index(drive, 200'000));  // 300 rpm
  drive.geometry = eight_inch_drive;
  EXPECT_FALSE(drive_index(drive, 3'000));
  EXPECT_FALSE(drive_index(drive, 166'664));
  EXPECT_TRUE(drive_index(drive, 166'668));  // 360 rpm
  EXPECT_EQ(drive_bit_at(drive, 1'000'000), 250'000u);
}

// ---------------------------------------------------------------------------------------------
// Keyboard

TEST(Keyboard, MatrixReadsInEachPolarity) {
  for (bool active_low : {true, false}) {
    Keyboard keyboard = keyboard_new(active_low);
    const auto select = [&](std::uint8_t rows) {
      keyboard_write(keyboard, active_low ? static_cast<std::uint8_t>(~rows) : rows);
    };
    const auto columns = [&]() {
      const std::uint8_t value = keyboard_read(keyboard);
      return active_low ? static_cast<std::uint8_t>(~value) : value;
    };
    select(0x01);
    EXPECT_EQ(columns(), 0x01) << "SHIFT LOCK starts down";
    keyboard_set(keyboard, key_shift_lock, false);
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        keyboard_set(keyboard, {row, column}, true);
        for (int selected = 0; selected < 8; ++selected) {
          select(static_cast<std::uint8_t>(1u << selected));
          ASSERT_EQ(columns(), selected == row ? 1u << column : 0u) << row << column << selected;
        }
        select(0xFF);
        ASSERT_EQ(columns(), 1u << column);
        keyboard_set(keyboard, {row, column}, false);
      }
    }
    select(0xFF);
    EXPECT_EQ(keyboard_read(keyboard), active_low ? 0xFF : 0x00) << "no key";
  }
}

// The OSI 400's ASCII keyboard: a press latches the code and holds bit 7 low for its strobe.
TEST(AsciiKeyboard, APressStrobesBitSevenLowAndKeepsItsCode) {
  AsciiKeyboard keyboard;
  EXPECT_EQ(ascii_keyboard_read(keyboard, 0), 0x80) << "power-on";
  EXPECT_EQ(ascii_keyboard_next_change(keyboard, 0), UINT64_MAX);
  ascii_keyboard_press(keyboard, 'A', 1'000, 20'000);
  EXPECT_EQ(ascii_keyboard_read(keyboard, 999), 0x41) << "a read looks at the latch and the strobe";
  EXPECT_EQ(ascii_keyboard_read(keyboard, 1'000), 0x41);
  EXPECT_EQ(ascii_keyboard_read(keyboard, 20'999), 0x41);
  EXPECT_EQ(ascii_keyboard_next_change(keyboard, 1'000), 21'000u);
  EXPECT_EQ(ascii_keyboard_read(keyboard, 21'000), 0xC1) << "the code stays, bit 7 high";
  EXPECT_EQ(ascii_keyboard_next_change(keyboard, 21'000), UINT64_MAX);
  // A key during the strobe of the one before takes the latch and a strobe of its own; only
  // bits 0-6 are a code.
  ascii_keyboard_press(keyboard, 0x0D, 30'000, 20'000);
  ascii_keyboard_press(keyboard, 0xDA, 35'000, 20'000);
  EXPECT_EQ(ascii_keyboard_read(keyboard, 50'000), 0x5A);
  EXPECT_EQ(ascii_keyboard_read(keyboard, 55'000), 0xDA);
  EXPECT_TRUE(ascii_keyboard_has_key(0x7F));
  EXPECT_FALSE(ascii_keyboard_has_key(static_cast<char>(0x80)));
}

// ---------------------------------------------------------------------------------------------
// The machines

struct Booted {
  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
};

Booted blank_machine(const MachineModel& model, int ram_kib = 48, std::uint64_t clock_hz = 0) {
  MachineConfig config;
  config.model = &model;
  config.ram_kib = ram_kib;
  config.clock_hz = clock_hz;
  return Booted{machine_with_blank_disk(config)};
}

TEST(Machine, MemoryMapsOfBothModels) {
  struct Probe {
    std::uint16_t address;
    bool c1p_ram;
    bool c2c4_ram;
  };
  const Probe probes[] = {{0x0000, true, true},   {0xBFFF, true, true},   {0xC004, false, false},
                          {0xC100, false, false}, {0xD3FF, true, true},   {0xD400, false, true},
                          {0xD7FF, false, true},  {0xDD00, false, false}, {0xE000, false, true},
                          {0xE7FF, false, true},  {0xE800, false, false}, {0xF100, false, false},
                          {0xF002, false, false}, {0xFC02, false, false}};
  for (const MachineModel* model : {&c1p_model, &c2c4_model}) {
    Booted booted = blank_machine(*model);
    Machine& machine = *booted.machine;
    for (const Probe& probe : probes) {
      const bool ram = model == &c1p_model ? probe.c1p_ram : probe.c2c4_ram;
      poke(machine, probe.address, 0x5A);
      EXPECT_EQ(
          peek(machine, probe.address),
          ram ? 0x5A
              : (probe.address >= machine.rom_start ? machine.memory.ram[probe.address] : 0xFF))
          << model->name << " " << std::hex << probe.address;
    }
  }
  // Less RAM: nothing above it.
  Booted small = blank_machine(c1p_model, 8);
  poke(*small.machine, 0x1FFF, 0x11);
  poke(*small.machine, 0x2000, 0x11);
  EXPECT_EQ(peek(*small.machine, 0x1FFF), 0x11);
  EXPECT_EQ(peek(*small.machine, 0x2000), 0xFF);
}

TEST(Machine, RomDataThatSoftwareReads) {
  Booted c1p = blank_machine(c1p_model);
  EXPECT_NE(peek(*c1p.machine, 0xFE01), 0);
  EXPECT_EQ(peek(*c1p.machine, 0xFFE0), 0x65);
  EXPECT_EQ(peek(*c1p.machine, 0xFFE1), 0x17);
  EXPECT_EQ(peek(*c1p.machine, 0xFFE2), 0x00);
  EXPECT_EQ(c1p.machine->cpu.pc, 0xFF00);  // the reset vector
  poke(*c1p.machine, 0xFE01, 0x00);
  EXPECT_NE(peek(*c1p.machine, 0xFE01), 0);     // a ROM keeps its bytes
  EXPECT_EQ(peek(*c1p.machine, 0xFB06), 0xFF);  // nothing decoded below the C1P's ROM
  Booted c2c4 = blank_machine(c2c4_model);
  EXPECT_NE(peek(*c2c4.machine, 0xFE01), 0);
  EXPECT_EQ(c2c4.machine->cpu.pc, 0xFFA0);
  EXPECT_EQ(peek(*c2c4.machine, 0xFFFA) | peek(*c2c4.machine, 0xFFFB) << 8, 0x0130);
  EXPECT_EQ(peek(*c2c4.machine, 0xFFFE) | peek(*c2c4.machine, 0xFFFF) << 8, 0x01C0);
}

TEST(Machine, C2C4ControlRegisterHasA60HzBitAndTheC1PNothing) {
  Booted c2c4 = blank_machine(c2c4_model);
  Machine& machine = *c2c4.machine;
  int changes = 0;
  int previous = -1;
  for (std::uint64_t cycle = 0; cycle < c2c4_model.clock_hz; cycle += 100) {  // one second
    machine.cpu.cycles = cycle;
    const int bit = peek(machine, 0xDE00) >> 7;
    EXPECT_EQ(peek(machine, 0xDE00) & 0x7F, 0x7F);
    if (previous >= 0 && bit != previous) ++changes;
    previous = bit;
  }
  EXPECT_EQ(changes, 119);  // 60 periods a second, two changes each
  Booted c1p = blank_machine(c1p_model);
  EXPECT_EQ(peek(*c1p.machine, 0xDE00), 0xFF);
}

// What a TV shows of each mode, and the C2/C4's colour RAM while $DE00 bit 2 turns colour on.
TEST(Machine, ScreenWindowAndColourOfEachModel) {
  const struct {
    const MachineModel* model;
    std::uint16_t control;
    std::uint8_t value;
    int columns, lines;
    ScreenWindow window;
    bool colour;
  } cases[] = {
      {&c1p_model, 0xD800, 0x00, 32, 32, {5, 4, 24, 24, 4, 3}, false},
      {&c1p_model, 0xD800, 0x01, 64, 16, {10, 2, 48, 12, 2, 6}, false},
      {&c1p_model, 0xD800, 0x04, 32, 32, {5, 4, 24, 24, 4, 3}, false},  // no colour board
      {&c2c4_model, 0xDE00, 0x00, 64, 32, {0, 0, 32, 32, 4, 3}, false},
      {&c2c4_model, 0xDE00, 0x01, 64, 32, {0, 0, 64, 32, 2, 3}, false},
      {&c2c4_model, 0xDE00, 0x04, 64, 32, {0, 0, 32, 32, 4, 3}, true},
      {&c2c4_model, 0xDE00, 0xFF, 64, 32, {0, 0, 64, 32, 2, 3}, true},
  };
  for (const auto& c : cases) {
    Booted booted = blank_machine(*c.model);
    Machine& machine = *booted.machine;
    for (int i = 0; i < 0x800; ++i) {
      poke(machine, static_cast<std::uint16_t>(0xE000 + i), static_cast<std::uint8_t>(i * 7));
    }
    poke(machine, c.control, c.value);
    const Screen screen = machine_screen(machine);
    const std::string name = std::string(c.model->name) + " " + std::to_string(c.value);
    EXPECT_EQ(screen.columns, c.columns) << name;
    EXPECT_EQ(screen.lines, c.lines) << name;
    const ScreenWindow& w = screen.visible;
    EXPECT_EQ((std::array<int, 6>{w.column, w.line, w.columns, w.lines, w.dot_width, w.dot_height}),
              (std::array<int, 6>{c.window.column, c.window.line, c.window.columns, c.window.lines,
                                  c.window.dot_width, c.window.dot_height}))
        << name;
    // The window fills a 4:3 frame.
    EXPECT_EQ(w.columns * 8 * w.dot_width * 3, w.lines * 8 * w.dot_height * 4) << name;
    EXPECT_EQ(screen.colour, c.colour) << name;
    if (!c.colour) {
      EXPECT_TRUE(screen.colours.empty()) << name;
      continue;
    }
    ASSERT_EQ(screen.colours.size(), screen.cells.size());
    for (std::size_t i = 0; i < screen.colours.size(); ++i) {
      ASSERT_EQ(screen.colours[i], static_cast<std::uint8_t>(i * 7)) << i;
    }
  }
}

TEST(Machine, KeyboardPolarityOfEachModel) {
  Booted c1p = blank_machine(c1p_model);
  Booted c2c4 = blank_machine(c2c4_model);
  poke(*c1p.machine, 0xDF00, 0x7F);  // row 7
  poke(*c2c4.machine, 0xDF00, 0x80);
  EXPECT_EQ(peek(*c1p.machine, 0xDF00), 0xFF);
  EXPECT_EQ(peek(*c2c4.machine, 0xDF00), 0x00);
  keyboard_set(c1p.machine->keyboard, {7, 7}, true);  // the 1 key
  keyboard_set(c2c4.machine->keyboard, {7, 7}, true);
  EXPECT_EQ(peek(*c1p.machine, 0xDF00), 0x7F);
  EXPECT_EQ(peek(*c2c4.machine, 0xDF00), 0x80);
}

TEST(Machine, PortAShowsTheSelectedDrivesLines) {
  Booted booted = blank_machine(c1p_model);
  Machine& machine = *booted.machine;
  poke(machine, 0xC001, 0x04);
  poke(machine, 0xC003, 0x00);
  poke(machine, 0xC002, 0xFF);  // DDRB: all outputs
  poke(machine, 0xC003, 0x04);
  poke(machine, 0xC002, 0xFF);
  machine.cpu.cycles = 100;  // in the index pulse, on track 0
  EXPECT_EQ(peek(machine, 0xC000), 0x70);
  machine.cpu.cycles = 100'000;
  EXPECT_EQ(peek(machine, 0xC000), 0xF0);
  poke(machine, 0xC002, 0xFB);
  poke(machine, 0xC002, 0xF3);  // one step in
  EXPECT_EQ(peek(machine, 0xC000), 0xF2);
  // Drive B (PA6 driven low) or the other pair (PB5 low): no index, no track 0.
  poke(machine, 0xC002, 0xFF);
  poke(machine, 0xC002, 0xF7);         // back to track 0
  machine.cpu.cycles = 196'608 + 400;  // the next revolution at 983,040 Hz
  EXPECT_EQ(peek(machine, 0xC000), 0x70);
  poke(machine, 0xC002, 0xD7);
  EXPECT_EQ(peek(machine, 0xC000), 0xF3);  // and no drive C to be ready
  poke(machine, 0xC002, 0xF7);
  poke(machine, 0xC001, 0x00);
  poke(machine, 0xC000, 0x40);  // DDRA: PA6 an output, driven 0
  poke(machine, 0xC001, 0x04);
  EXPECT_EQ(peek(machine, 0xC000), 0xB2);
}

// A sector written through the ACIA with the head down and WRITE ENABLE low is on the turning
// track, and reads back; the image's medium outside the machine is untouched.
TEST(Machine, WritesGoToTheTurningTrackAndReadBack) {
  Booted booted = blank_machine(c2c4_model, 48, 1'000'000);  // a cycle a microsecond
  Machine& machine = *booted.machine;
  const auto at = [&](std::uint64_t cycle) { machine.cpu.cycles = cycle; };
  poke(machine, 0xC003, 0x00);
  poke(machine, 0xC002, 0xFF);
  poke(machine, 0xC003, 0x04);
  poke(machine, 0xC010, 0x03);
  poke(machine, 0xC010, 0x58);
  poke(machine, 0xC002, 0x7F);  // head down
  at(10'000);                   // 2500 bits into the revolution
  poke(machine, 0xC002, 0x7E);  // write
  const Bytes sector{0x76, 0x01, 0x08, 'G', 'S'};
  std::uint64_t cycle = 10'000;
  for (std::uint8_t value : sector) {
    while (!(peek(machine, 0xC010) & 0x02)) at(cycle += 4);
    poke(machine, 0xC011, value);
  }
  at(cycle += 200);  // the last frame goes out
  poke(machine, 0xC002, 0x7F);
  const int first = 2500;  // the first frame leaves with the next bit clock
  EXPECT_EQ(medium_read_frames(machine.drives[0].medium, 0, first, 5), sector);
  // One revolution later the ACIA reads it back.
  Bytes read;
  at(166'668 + 9'000);
  acia_read_data(machine.acia);
  while (read.size() < sector.size() && cycle < 400'000) {
    at(cycle += 10);
    if (peek(machine, 0xC010) & 0x01) read.push_back(peek(machine, 0xC011));
  }
  EXPECT_EQ(read, sector);
}

// PA6 and PB5 choose among four drives, as OS65D's drive table has them: each drive's ready
// line shows on its pair's PA0 or PA4 while it holds a disk, and the chosen drive alone has
// its head down, steps, shows its track 0 and index, and is written. With the write gate shut
// the head writes nothing; open, it writes every bit time, idle 1s too, over what was there.
TEST(Machine, FourDrivesEachChosenByPa6AndPb5) {
  Booted booted = blank_machine(c2c4_model, 48, 1'000'000);  // a cycle a microsecond
  Machine& machine = *booted.machine;
  const auto at = [&](std::uint64_t cycle) { machine.cpu.cycles = cycle; };
  const DiskMedium blank = medium_blank(77, eight_inch_drive.bits_per_revolution);
  // A zero bit everywhere on B's disk, so that writing 1s over it shows.
  DiskMedium zeros = blank;
  std::fill(zeros.bits.begin(), zeros.bits.end(), 0x00);
  machine_insert_disk(machine, 1, zeros);
  machine_insert_disk(machine, 3, blank);
  poke(machine, 0xC003, 0x00);
  poke(machine, 0xC002, 0xFF);  // DDRB: all outputs, which drive 0 until written
  poke(machine, 0xC003, 0x04);
  poke(machine, 0xC002, 0xFF);
  poke(machine, 0xC001, 0x00);
  poke(machine, 0xC000, 0x40);  // DDRA: PA6 an output
  poke(machine, 0xC001, 0x04);
  poke(machine, 0xC010, 0x03);
  poke(machine, 0xC010, 0x58);
  struct Choice {
    std::uint8_t port_a, port_b;
    int drive;
    std::uint8_t ready;  // PA0 and PA4 as read: 0 a drive with a disk
  };
  // A, B, C and D; C holds no disk.
  for (const Choice& c : {Choice{0x40, 0x7F, 0, 0x00}, Choice{0x00, 0x7F, 1, 0x00},
                          Choice{0x40, 0x5F, 2, 0x01}, Choice{0x00, 0x5F, 3, 0x01}}) {
    SCOPED_TRACE(c.drive);
    poke(machine, 0xC000, c.port_a);
    poke(machine, 0xC002, c.port_b);  // head down
    EXPECT_EQ(machine.selected_drive, c.drive);
    at(100);  // in the index pulse, on track 0
    const std::uint8_t lines = peek(machine, 0xC000);
    EXPECT_EQ(lines & 0x11, c.ready);
    const bool disk = c.drive != 2;
    EXPECT_EQ(lines & 0x82, disk ? 0x00 : 0x82) << "index and track 0";
    for (int d = 0; d < drive_count; ++d) {
      EXPECT_EQ(machine.drives[static_cast<std::size_t>(d)].head_loaded, d == c.drive) << d;
    }
  }
  // Drive B steps alone; and while its gate is shut nothing is written.
  poke(machine, 0xC000, 0x00);
  poke(machine, 0xC002, 0x7B);
  poke(machine, 0xC002, 0x73);  // one step in
  poke(machine, 0xC002, 0x7B);
  EXPECT_EQ(machine.drives[1].head, 1);
  EXPECT_EQ(machine.drives[0].head, 0);
  at(10'000);
  poke(machine, 0xC011, 0x55);
  at(20'000);
  machine_sync_disk(machine, machine.cpu.cycles);
  EXPECT_TRUE(machine.drives[1].medium == zeros);
  // The gate open for 100 bits, a frame sent in them: the frame and 1s around it.
  at(30'000);
  peek(machine, 0xC011);
  poke(machine, 0xC002, 0x7A);  // write
  at(30'000 + 40);              // 10 bits on
  poke(machine, 0xC011, 0x76);
  at(30'000 + 400);
  poke(machine, 0xC002, 0x7B);
  const Drive& b = machine.drives[1];
  const int first = 7'500;  // the bit under the head when the gate opened
  for (int bit = 0; bit < 100; ++bit) {
    const int in_frame = bit - 10;  // the frame starts at the bit clock after the write
    const unsigned frame = 0x76u << 1 | 1u << 9 | 1u << 10;  // $76 has five 1s: parity 1
    const bool level = in_frame >= 0 && in_frame < 11 ? (frame >> in_frame) & 1 : true;
    ASSERT_EQ(medium_bit(b.medium, 1, first + bit), level) << bit;
  }
  EXPECT_FALSE(medium_bit(b.medium, 1, first - 1)) << "before the gate opened";
  EXPECT_FALSE(medium_bit(b.medium, 1, first + 100)) << "after it shut";
  EXPECT_TRUE(drive_track_written(b, 1));
  EXPECT_FALSE(drive_track_written(b, 0));
  EXPECT_EQ(b.bytes_written, 1u);
  EXPECT_EQ(machine.drives[0].bytes_written, 0u);
  EXPECT_TRUE(machine.drives[0].medium == medium_blank(77, eight_inch_drive.bits_per_revolution));
  EXPECT_TRUE(machine.drives[3].medium == blank);
}

// A disk put in drive B that turns slower than drive A's (an HFE file's longer tracks) turns at
// its own revolution: its index comes once in that many bits.
TEST(Machine, ADiskInAnotherDriveTurnsAtItsOwnRevolution) {
  Booted booted = blank_machine(c1p_model, 32, 1'000'000);
  Machine& machine = *booted.machine;
  machine_insert_disk(machine, 1, medium_blank(40, 26'624));
  EXPECT_EQ(machine.drives[0].geometry.bits_per_revolution, 25'000);
  EXPECT_EQ(machine.drives[1].geometry.bits_per_revolution, 26'624);
  poke(machine, 0xC001, 0x00);
  poke(machine, 0xC000, 0x40);  // DDRA: PA6 an output
  poke(machine, 0xC001, 0x04);
  poke(machine, 0xC000, 0x00);  // drive B
  poke(machine, 0xC003, 0x00);
  poke(machine, 0xC002, 0xFF);
  poke(machine, 0xC003, 0x04);
  poke(machine, 0xC002, 0x7F);  // head down
  // 8 us a bit at 125 kbit/s: the index at bit 0 of each revolution, 687 bits long.
  const auto index_at_bit = [&](std::uint64_t bit) {
    machine.cpu.cycles = bit * 8;
    return (peek(machine, 0xC000) & 0x80) == 0;
  };
  EXPECT_TRUE(index_at_bit(26'624 + 10));
  EXPECT_FALSE(index_at_bit(25'000 + 10));
  EXPECT_FALSE(index_at_bit(26'624 - 10));
}

// The disk runs lazily: a write with the gate open for a while, frames and idle time, clocked
// in one go leaves the disk and the ACIA as clocking it a bit at a time does.
TEST(Machine, AWriteClockedInOneGoIsTheWriteClockedBitByBit) {
  Booted machines[2] = {blank_machine(c2c4_model, 48, 1'000'000),
                        blank_machine(c2c4_model, 48, 1'000'000)};
  for (int by_bit = 0; by_bit < 2; ++by_bit) {
    Machine& machine = *machines[by_bit].machine;
    std::fill(machine.drives[0].medium.bits.begin(), machine.drives[0].medium.bits.end(), 0x00);
    const auto at = [&](std::uint64_t cycle) {
      // A bit every 4 cycles: clocked one by one up to `cycle`, or left for the next access.
      for (std::uint64_t c = machine.cpu.cycles; by_bit == 1 && c < cycle; c += 4) {
        machine_sync_disk(machine, c);
      }
      machine.cpu.cycles = cycle;
    };
    poke(machine, 0xC003, 0x00);
    poke(machine, 0xC002, 0xFF);
    poke(machine, 0xC003, 0x04);
    poke(machine, 0xC010, 0x03);
    poke(machine, 0xC010, 0x58);
    poke(machine, 0xC002, 0x7F);
    at(1'000);
    poke(machine, 0xC002, 0x7E);  // the gate open over two revolutions and more
    std::uint64_t cycle = 2'000;
    for (std::uint8_t value : {0x76, 0x01, 0x00, 0xFF}) {
      at(cycle += 300);
      poke(machine, 0xC011, value);
    }
    at(cycle + 400'000);
    poke(machine, 0xC002, 0x7F);
    at(cycle + 500'000);
    machine_sync_disk(machine, machine.cpu.cycles);
  }
  const Machine& one_go = *machines[0].machine;
  const Machine& by_bit = *machines[1].machine;
  EXPECT_TRUE(by_bit.drives == one_go.drives);
  EXPECT_TRUE(by_bit.acia == one_go.acia);
  EXPECT_EQ(one_go.drives[0].bytes_written, 4u);
  // Two revolutions and more under the gate after the frames: the head erased them again, and
  // the whole track is 1s.
  for (int bit = 0; bit < one_go.drives[0].medium.bits_per_track; ++bit) {
    ASSERT_TRUE(medium_bit(one_go.drives[0].medium, 0, bit)) << bit;
  }
}

// The stand-in ROM's bytes are what ca65 and ld65 make of its source.
TEST(StandinRom, TableMatchesTheSource) {
  if (std::system("command -v ca65 >/dev/null && command -v ld65 >/dev/null") != 0) {
    GTEST_SKIP() << "ca65 is not installed (apt-get install cc65): the table is not compared";
  }
  TempDir dir;
  const std::string source = std::string(VELLACOR_SOURCE_DIR) + "/sim/standin_rom.s";
  const struct {
    const char* define;
    std::span<const std::uint8_t> table;
  } roms[] = {{"C1P", standin_rom_c1p()},       {"C1P -D BASIC", standin_rom_c1p(true)},
              {"C2C4", standin_rom_c2c4()},     {"C2C4 -D BASIC", standin_rom_c2c4(true)},
              {"SERIAL", standin_rom_serial()}, {"OSI400", standin_rom_osi400()}};
  for (const auto& rom : roms) {
    const std::string object = (dir / "rom.o").string();
    const std::string binary = (dir / "rom.bin").string();
    const std::string command = std::string("ca65 -D ") + rom.define + " '" + source + "' -o '" +
                                object + "' && ld65 -t none -o '" + binary + "' '" + object + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Bytes built = read_file(binary);
    EXPECT_EQ(built, Bytes(rom.table.begin(), rom.table.end())) << rom.define;
  }
}

// Every character that can be typed, typed on each machine's matrix and read back through the
// stand-in ROM's keyboard routine at $FD00, which decodes the keys as the real ROM does.
TEST(Keyboard, EveryTypeableCharacterReachesTheRomsRoutine) {
  std::string typeable;
  for (int c = 0; c < 128; ++c) {
    Keystroke stroke;
    if (keystroke_for(static_cast<char>(c), stroke)) typeable.push_back(static_cast<char>(c));
  }
  // The keyboard has no key for these.
  for (char c : std::string("`{|}~") + '\0' + '\x1C' + '\x1D' + '\x1E' + '\x1F') {
    EXPECT_EQ(typeable.find(c), std::string::npos) << int{c};
  }
  EXPECT_EQ(typeable.size(), 128u - 5 - 5);
  // LDX #0; loop: JSR $FD00; STA $0400,X; INX; JMP loop
  const Bytes program{0xA2, 0x00, 0x20, 0x00, 0xFD, 0x9D, 0x00, 0x04, 0xE8, 0x4C, 0x02, 0x03};
  for (const MachineModel* model : {&c1p_model, &c2c4_model}) {
    SCOPED_TRACE(model->name);
    Booted booted = blank_machine(*model);
    Machine& machine = *booted.machine;
    std::copy(program.begin(), program.end(), machine.memory.ram.begin() + 0x0300);
    machine.cpu.pc = 0x0300;
    const std::uint64_t fifty_ms = model->clock_hz / 20;
    // The routine takes a key pressed once it runs: a key already down is not a new one.
    ASSERT_EQ(cpu_run(machine.cpu, machine.memory, fifty_ms), CpuStop::none);
    for (char c : typeable) {
      Keystroke stroke;
      keystroke_for(c, stroke);
      keyboard_press(machine.keyboard, stroke);
      ASSERT_EQ(cpu_run(machine.cpu, machine.memory, machine.cpu.cycles + fifty_ms), CpuStop::none);
      keyboard_release_all(machine.keyboard);
      ASSERT_EQ(cpu_run(machine.cpu, machine.memory, machine.cpu.cycles + fifty_ms), CpuStop::none);
    }
    const Bytes read(machine.memory.ram.begin() + 0x0400,
                     machine.memory.ram.begin() + 0x0400 + static_cast<long>(typeable.size()));
    EXPECT_EQ(read, Bytes(typeable.begin(), typeable.end()));
  }
}

// A doubled letter is two presses: released between, it registers twice.
TEST(Keyboard, ShiftLockStaysDownBetweenKeys) {
  Keyboard keyboard = keyboard_new(true);
  Keystroke stroke;
  ASSERT_TRUE(keystroke_for('a', stroke));
  EXPECT_TRUE(stroke.shift_lock_up);
  keyboard_press(keyboard, stroke);
  EXPECT_EQ(keyboard.down[0] & 1, 0);
  keyboard_release_all(keyboard);
  EXPECT_EQ(keyboard.down[0], 1);
  for (int row = 1; row < 8; ++row) EXPECT_EQ(keyboard.down[static_cast<std::size_t>(row)], 0);
}

}  // namespace
