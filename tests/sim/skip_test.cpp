// The machine's waiting, skipped: each part's word on when its inputs next change, checked
// against clocking it, the disk clocked through the ACIA a frame at a time against a bit at a
// time, and machines that run the same code with skipping and without, compared whole: the
// CPU (its history included), memory and every part, cycle for cycle.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "sim/sim.h"
#include "tests/support/image_support.h"
#include "tests/support/test_support.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The parts' word on when their inputs next change

// The ACIA's status stays as it is through the clocks that acia_status_steady promises, in
// every state that random lines and random data writes lead it through, at each divide.
TEST(SkipParts, TheAciaStatusHoldsAsLongAsItSays) {
  std::mt19937 random(21);
  for (std::uint8_t control : {0x58, 0x15, 0x16, 0x09, 0x11, 0x1E}) {
    SCOPED_TRACE(static_cast<int>(control));
    Acia acia;
    acia_write_control(acia, 0x03);
    acia_write_control(acia, control);
    // A line of frames and noise, long runs of 1s between them.
    std::vector<bool> line;
    while (line.size() < 40'000) {
      const int run = static_cast<int>(random() % 300);
      line.insert(line.end(), static_cast<std::size_t>(run), true);
      const int zeros = static_cast<int>(random() % 80);
      for (int i = 0; i < zeros; ++i) line.push_back(random() % 3 != 0);
    }
    int checked = 0;
    for (std::size_t at = 0; at + 2000 < line.size(); ++at) {
      if (random() % 50 == 0) acia_read_data(acia);
      if (random() % 200 == 0) acia_write_data(acia, static_cast<std::uint8_t>(random()));
      // Now and then another word format, mid-frame as likely as not.
      if (random() % 300 == 0) {
        acia_write_control(acia, static_cast<std::uint8_t>((control & 0xE3) | (random() % 8) << 2));
      }
      if (random() % 7 == 0) {
        std::uint64_t zero = UINT64_MAX;
        for (std::size_t i = at; i < line.size(); ++i) {
          if (!line[i]) {
            zero = i - at + 1;
            break;
          }
        }
        const std::uint64_t steady = acia_status_steady(acia, zero);
        Acia ahead = acia;
        const std::uint8_t status = acia_read_status(acia);
        for (std::uint64_t k = 1; k < steady && at + k - 1 < line.size() && k < 2000; ++k) {
          acia_clock(ahead, line[at + k - 1]);
          ASSERT_EQ(acia_read_status(ahead), status) << "clock " << k << " of " << steady;
        }
        ++checked;
      }
      acia_clock(acia, line[at]);
    }
    EXPECT_GT(checked, 1000);
  }
}

// Frames go into the receiver at ÷1 as clocking their bits one by one puts them there, from any
// bit of a frame on and in pieces of any length.
TEST(SkipParts, AciaReceivesBitsAtOnceAsOneByOne) {
  std::mt19937 random(6850);
  for (std::uint8_t control : {0x58, 0x54, 0x48, 0x40}) {  // 8E1, 8N1, 7E1, 7E2
    Acia at_once;
    acia_write_control(at_once, 0x03);
    acia_write_control(at_once, control);
    Acia one_by_one = at_once;
    for (int frame = 0; frame < 2000; ++frame) {
      // Some idle bits, then a frame of random bits after its start bit, in random pieces.
      const int idle = static_cast<int>(random() % 3);
      for (int i = 0; i < idle; ++i) {
        acia_clock(at_once, true);
        acia_clock(one_by_one, true);
      }
      bool start = true;
      while (true) {
        const int left = acia_frame_bits_left(at_once);
        const int count = 1 + static_cast<int>(random() % static_cast<unsigned>(left));
        std::uint32_t levels = random() & ((1u << count) - 1);
        if (start) levels &= ~1u;
        start = false;
        acia_receive_bits(at_once, levels, count);
        for (int i = 0; i < count; ++i) acia_clock(one_by_one, (levels >> i) & 1);
        ASSERT_EQ(at_once, one_by_one) << frame;
        if (at_once.receive_bit < 0) break;
        // Now and then another word format, mid-frame.
        if (random() % 4 == 0) {
          const auto format = static_cast<std::uint8_t>(0x40 | (random() % 8) << 2);
          acia_write_control(at_once, format);
          acia_write_control(one_by_one, format);
        }
      }
      if (random() % 3 == 0) {
        acia_read_data(at_once);
        acia_read_data(one_by_one);
      }
    }
  }
}

// The port's receive line reads 1 up to the clock at which serial_line_first_zero says it may
// read 0, whatever the far end has queued and for when.
TEST(SkipParts, TheSerialLinesFirstZeroIsWhereItSays) {
  std::mt19937 random(9600);
  for (int trial = 0; trial < 300; ++trial) {
    Acia port;
    acia_write_control(port, 0x03);
    SerialLine line = serial_line_new();
    const std::uint8_t control = trial % 2 ? 0x15 : 0x11;
    acia_write_control(port, control);
    serial_line_match(line, control);
    std::uint64_t clock = 0;
    for (int byte = 0; byte < 4; ++byte) {
      serial_line_send(line, static_cast<std::uint8_t>(random()), clock + random() % 400);
    }
    for (int step = 0; step < 40; ++step) {
      const std::uint64_t zero = serial_line_first_zero(line, port, clock);
      for (std::uint64_t k = 1; k < zero && k < 3000; ++k) {
        ASSERT_TRUE(line.from_remote) << "clock " << clock << " + " << k << " of " << zero;
        serial_line_clock(line, port, clock++);
      }
      const std::uint64_t more = random() % 200;
      for (std::uint64_t k = 0; k < more; ++k) serial_line_clock(line, port, clock++);
      if (port.receive_full) acia_read_data(port);
    }
  }
}

// The drive says where the next 0 is and when the index line changes, as looking bit by bit
// finds; a bit's first cycle is the first at which drive_bit_at reaches it.
TEST(SkipParts, TheDriveFindsItsNextZeroAndIndexEdge) {
  for (const DriveGeometry* geometry : {&five_inch_drive, &eight_inch_drive}) {
    Drive drive;
    drive.geometry = *geometry;
    drive.clock_hz = 982'500;
    drive.medium = medium_blank(1, geometry->bits_per_revolution);
    const int revolution = geometry->bits_per_revolution;
    for (int position : {3, 64, 65, 200, 777, revolution - 1}) {
      medium_set_bit(drive.medium, 0, position, false);
    }
    std::uint64_t bit = 0;
    for (int step = 0; step < 3000; ++step) {
      bit += static_cast<std::uint64_t>(step * 37 % 1000);
      const std::uint64_t limit = static_cast<std::uint64_t>(step % 5 == 0 ? 50 : 3 * revolution);
      std::uint64_t expected = bit + limit;
      for (std::uint64_t b = bit; b < bit + limit; ++b) {
        if (!medium_bit(drive.medium, 0, drive_position(drive, b))) {
          expected = b;
          break;
        }
      }
      ASSERT_EQ(drive_next_zero(drive, bit, limit), expected) << bit;
      const std::uint64_t edge = drive_next_index_change(drive, bit);
      const bool index = drive_position(drive, bit) < geometry->index_bits;
      for (std::uint64_t b = bit + 1; b < edge; ++b) {
        ASSERT_EQ(drive_position(drive, b) < geometry->index_bits, index) << b;
      }
      ASSERT_NE(drive_position(drive, edge) < geometry->index_bits, index) << edge;
      const std::uint64_t cycle = drive_cycle_of_bit(drive, bit);
      ASSERT_GE(drive_bit_at(drive, cycle), bit);
      if (cycle > 0) {
        ASSERT_LT(drive_bit_at(drive, cycle - 1), bit);
      }
    }
    drive.head = 1;  // no track there: no 0 ever
    EXPECT_EQ(drive_next_zero(drive, 10, 5000), 5010u);
  }
}

// ---------------------------------------------------------------------------------------------
// Machines that skip and machines that step

// A few instructions, assembled where they will run, with branches to the addresses named.
struct Code {
  std::uint16_t origin = 0x0300;
  Bytes bytes;
  std::uint16_t here() const { return static_cast<std::uint16_t>(origin + bytes.size()); }
  Code& op(std::initializer_list<std::uint8_t> code) {
    bytes.insert(bytes.end(), code);
    return *this;
  }
  Code& abs(std::uint8_t opcode, std::uint16_t address) {
    return op(
        {opcode, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8)});
  }
  Code& branch(std::uint8_t opcode, std::uint16_t target) {
    const int offset = target - (here() + 2);
    return op({opcode, static_cast<std::uint8_t>(offset)});
  }
};

constexpr std::uint8_t lda_imm = 0xA9, lda_abs = 0xAD, sta_abs = 0x8D, bit_abs = 0x2C;
constexpr std::uint8_t ldx_imm = 0xA2, ldy_imm = 0xA0, jmp_abs = 0x4C, inc_abs = 0xEE;
constexpr std::uint8_t bne = 0xD0, beq = 0xF0, bpl = 0x10, bmi = 0x30, bcc = 0x90, bcs = 0xB0;
constexpr std::uint8_t lsr_a = 0x4A, dex = 0xCA, dey = 0x88, inx = 0xE8, iny = 0xC8;
constexpr std::uint8_t cmp_imm = 0xC9;

// Sets up the PIA as the ROMs do, loads the head of drive A and sets the ACIA to 8E1 at ÷1.
Code& head_down(Code& code) {
  code.op({lda_imm, 0x00}).abs(sta_abs, 0xC001).abs(sta_abs, 0xC000);
  code.op({lda_imm, 0x04}).abs(sta_abs, 0xC001);
  code.op({lda_imm, 0x00}).abs(sta_abs, 0xC003).op({lda_imm, 0xFF}).abs(sta_abs, 0xC002);
  code.op({lda_imm, 0x04}).abs(sta_abs, 0xC003).op({lda_imm, 0x7F}).abs(sta_abs, 0xC002);
  return code.op({lda_imm, 0x03}).abs(sta_abs, 0xC010).op({lda_imm, 0x58}).abs(sta_abs, 0xC010);
}

// A disk whose tracks hold runs of frames with gaps between them.
DiskMedium framed_disk(const DriveGeometry& geometry) {
  DiskMedium medium = medium_blank(geometry.tracks, geometry.bits_per_revolution);
  for (int track = 0; track < 2; ++track) {
    int at = geometry.lead_in_bits;
    for (int run = 0; run < 20; ++run) {
      Bytes bytes(static_cast<std::size_t>(10 + run * 7));
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + run + track);
      }
      at += 11 * medium_write_frames(medium, track, at, bytes) + 37 * run + 3;
    }
    // A frame across the end of the revolution, which goes on at its start, and a 0 before it.
    medium_set_bit(medium, track, geometry.bits_per_revolution - 16, false);
    medium_set_bit(medium, track, geometry.bits_per_revolution - 4, false);
    medium_set_bit(medium, track, 2, false);
  }
  return medium;
}

// The machine's registers hold what they read until the cycle that machine_read_steady names,
// read cycle by cycle on a copy of the machine, and those that time changes often change right
// there: the disk's ACIA status, port A's index line, the 60 Hz bit, the serial ports' status
// as the far end sends, and the keyboard, which only its owner changes.
TEST(SkipParts, EachReadHoldsItsValueUntilTheCycleTheMachineNames) {
  struct Case {
    const MachineModel* model;
    std::uint16_t address;
  };
  for (const Case& c :
       {Case{&c1p_model, 0xC010}, Case{&c1p_model, 0xC000}, Case{&c2c4_model, 0xDE00},
        Case{&serial_model, 0xFC00}, Case{&c1p_model, 0xF000}, Case{&c1p_model, 0xDF00},
        Case{&osi400_model, 0xDF01}}) {
    SCOPED_TRACE(std::to_string(c.address));
    const DriveGeometry& geometry =
        c.model->kind == MachineKind::c1p ? five_inch_drive : eight_inch_drive;
    auto machine = std::make_unique<Machine>();
    MachineConfig config;
    config.model = c.model;
    machine_init(*machine, config, framed_disk(geometry), geometry);
    const auto poke = [&](std::uint16_t address, std::uint8_t value) {
      machine->memory.io.write(machine->memory.io.context, address, value, machine->cpu.cycles);
    };
    for (auto [address, value] :
         std::initializer_list<std::pair<std::uint16_t, std::uint8_t>>{{0xC001, 0x04},
                                                                       {0xC003, 0x00},
                                                                       {0xC002, 0xFF},
                                                                       {0xC003, 0x04},
                                                                       {0xC002, 0x7F},
                                                                       {0xC010, 0x03},
                                                                       {0xC010, 0x58}}) {
      poke(address, value);
    }
    const std::uint16_t serial = c.model->serial_port;
    poke(serial, 0x03);
    poke(serial, 0x11);
    std::mt19937 random(c.address);
    int changed_there = 0;
    for (int sample = 0; sample < 300; ++sample) {
      machine->cpu.cycles += 1 + random() % 3000;
      if (sample % 20 == 0) machine_serial_send(*machine, static_cast<std::uint8_t>(sample));
      if (sample % 10 == 5) machine_press_ascii_key(*machine, static_cast<char>('A' + sample % 26));
      if (sample % 7 == 0) {
        machine->memory.io.read(machine->memory.io.context, serial + 1, machine->cpu.cycles);
        machine->memory.io.read(machine->memory.io.context, 0xC011, machine->cpu.cycles);
      }
      std::uint8_t value = 0;
      const std::uint64_t steady = machine_read_steady(*machine, c.address, value);
      ASSERT_EQ(value, machine_peek(*machine, c.address));
      const auto ahead = std::make_unique<Machine>(*machine);
      const std::uint64_t last = std::min(steady, machine->cpu.cycles + 30'000);
      for (std::uint64_t cycle = machine->cpu.cycles + 1; cycle < last; ++cycle) {
        ahead->cpu.cycles = cycle;
        ASSERT_EQ(machine_peek(*ahead, c.address), value) << cycle << " before " << steady;
      }
      if (steady < machine->cpu.cycles + 30'000) {
        ahead->cpu.cycles = steady;
        changed_there += machine_peek(*ahead, c.address) != value;
      }
    }
    // Only the matrix holds still (no key is pressed there). The ACIAs' status may change at
    // each frame's end, and does where RDRF was clear; the ASCII keyboard's bit 7 rises at each
    // strobe's end.
    if (c.address == 0xDF00) {
      EXPECT_EQ(changed_there, 0);
    } else {
      EXPECT_GT(changed_there, 20);
    }
  }
}

struct Twins {
  std::unique_ptr<Machine> skipping = std::make_unique<Machine>();
  std::unique_ptr<Machine> stepping = std::make_unique<Machine>();
};

Twins twins(const MachineModel& model, const DriveGeometry& geometry, const DiskMedium& medium) {
  Twins twins;
  MachineConfig config;
  config.model = &model;
  machine_init(*twins.skipping, config, medium, geometry);
  config.skip_waits = false;
  machine_init(*twins.stepping, config, medium, geometry);
  return twins;
}
Twins twins(const MachineModel& model) {
  const DriveGeometry& geometry =
      model.kind == MachineKind::c1p ? five_inch_drive : eight_inch_drive;
  return twins(model, geometry, framed_disk(geometry));
}

void load(Twins& both, const Code& code) {
  for (Machine* machine : {both.skipping.get(), both.stepping.get()}) {
    std::copy(code.bytes.begin(), code.bytes.end(), machine->memory.ram.begin() + code.origin);
    machine->cpu.pc = code.origin;
  }
}

// Both machines as they stand, brought up to their CPUs: the same in everything. Returns
// whether they are.
bool expect_same(Machine& a, Machine& b) {
  for (Machine* machine : {&a, &b}) {
    machine_sync_disk(*machine, machine->cpu.cycles);
    machine_sync_serial(*machine, machine->cpu.cycles);
  }
  EXPECT_EQ(a.cpu.cycles, b.cpu.cycles);
  EXPECT_EQ(a.cpu.pc, b.cpu.pc);
  EXPECT_EQ(a.cpu.instructions, b.cpu.instructions);
  bool all = true;
  const auto same = [&](bool equal, const char* what) {
    EXPECT_TRUE(equal) << what;
    all = all && equal;
  };
  same(a.cpu == b.cpu, "the CPU: registers, flags, counts, history, stop");
  same(a.memory.ram == b.memory.ram, "memory");
  same(a.pia == b.pia, "the PIA");
  same(a.acia == b.acia && a.disk_bit == b.disk_bit, "the disk's ACIA");
  same(a.drives == b.drives, "the drives and their disks");
  same(a.keyboard == b.keyboard && a.ascii_keyboard == b.ascii_keyboard &&
           a.keyboard_watch == b.keyboard_watch,
       "the keyboard, and the reads of it that the owner watches for");
  same(a.serial == b.serial && a.serial_clock == b.serial_clock, "the serial port");
  same(a.line == b.line, "the serial line's far end");
  same(a.terminal == b.terminal, "the terminal");
  same(a.drive_started == b.drive_started && a.port_b_written == b.port_b_written &&
           a.video_control == b.video_control,
       "what the machine notes");
  return all;
}

// Runs both machines to `end` in slices of `slice` cycles, `between` acting on each before each
// slice, and compares them after each; returns the stop.
CpuStop run_both(Twins& both, std::uint64_t end, std::uint64_t slice = 16'384,
                 const std::function<void(Machine&)>& between = {}) {
  CpuStop stop = CpuStop::none;
  while (both.stepping->cpu.cycles < end) {
    const std::uint64_t limit = std::min(end, both.stepping->cpu.cycles + slice);
    CpuStop stops[2];
    int i = 0;
    for (Machine* machine : {both.skipping.get(), both.stepping.get()}) {
      if (between) between(*machine);
      stops[i++] = machine_run(*machine, limit);
    }
    EXPECT_EQ(stops[0], stops[1]);
    stop = stops[1];
    if (!expect_same(*both.skipping, *both.stepping) || stop != CpuStop::none) break;
  }
  return stop;
}

// The disk clocked through the ACIA over long spans, a frame at a time, leaves what clocking
// it a bit time at a time leaves: with the head down and up, bytes read and left to overrun,
// the format changed and the divide too.
TEST(SkipWaits, TheDiskGoesThroughTheAciaAFrameAtATimeExactly) {
  for (const DriveGeometry* geometry : {&five_inch_drive, &eight_inch_drive}) {
    Twins both = twins(c1p_model, *geometry, framed_disk(*geometry));
    Machine& spans = *both.skipping;
    Machine& bits = *both.stepping;
    const auto poke = [&](std::uint16_t address, std::uint8_t value, std::uint64_t cycle) {
      for (Machine* machine : {&spans, &bits}) {
        machine->cpu.cycles = cycle;
        machine->memory.io.write(machine->memory.io.context, address, value, cycle);
      }
    };
    const auto read_data = [&](std::uint64_t cycle) {
      for (Machine* machine : {&spans, &bits}) {
        machine->memory.io.read(machine->memory.io.context, 0xC011, cycle);
      }
    };
    poke(0xC001, 0x00, 0);
    poke(0xC003, 0x00, 0);
    poke(0xC002, 0xFF, 0);
    poke(0xC003, 0x04, 0);
    poke(0xC002, 0x7F, 0);  // head down
    poke(0xC010, 0x03, 0);
    poke(0xC010, 0x58, 0);
    std::mt19937 random(505);
    std::uint64_t cycle = 0;
    int full = 0;
    int overrun = 0;
    for (int checkpoint = 0; checkpoint < 400; ++checkpoint) {
      const std::uint64_t next = cycle + 1 + random() % 20'000;
      for (std::uint64_t c = cycle + 1; c <= next; ++c) machine_sync_disk(bits, c);
      machine_sync_disk(spans, next);
      cycle = next;
      ASSERT_EQ(spans.disk_bit, bits.disk_bit);
      ASSERT_EQ(spans.acia, bits.acia) << checkpoint;
      full += spans.acia.receive_full;
      overrun += spans.acia.overrun_pending;
      switch (random() % 12) {
        case 0:
        case 1:
        case 2: read_data(cycle); break;
        case 3: poke(0xC002, 0xFF, cycle); break;  // head up
        case 4: poke(0xC002, 0x7F, cycle); break;  // and down
        case 5: poke(0xC010, static_cast<std::uint8_t>(0x40 | (random() % 8) << 2), cycle); break;
        case 6: poke(0xC010, 0x55, cycle); break;  // ÷16
        case 7: poke(0xC010, 0x58, cycle); break;
        case 8:  // a step between tracks 0 and 1, which hold frames
          if (bits.drives[0].head == 0) {
            poke(0xC002, 0x7B, cycle);
            poke(0xC002, 0x73, cycle);
          } else {
            poke(0xC002, 0x7F, cycle);
            poke(0xC002, 0x77, cycle);
          }
          poke(0xC002, 0x7F, cycle);
          break;
        default: break;
      }
    }
    EXPECT_GT(full, 100) << "bytes came";
    EXPECT_GT(overrun, 50) << "and were lost to overruns";
  }
}

// Port A's index line, which the machine keeps from one read to the next until its next edge,
// reads as the drive's index pulse has it at each cycle: over revolutions, on the drive chosen
// (A, and B once it holds a disk), on a copy of the machine, and at cycles read out of order.
TEST(SkipParts, PortAReadsTheIndexPulseAsTheDriveHasIt) {
  for (const DriveGeometry* geometry : {&five_inch_drive, &eight_inch_drive}) {
    auto machine = std::make_unique<Machine>();
    MachineConfig config;
    config.model = &c2c4_model;
    machine_init(*machine, config, framed_disk(*geometry), *geometry);
    IoHandlers& io = machine->memory.io;
    const auto write = [&](std::uint16_t address, std::uint8_t value) {
      io.write(io.context, address, value, machine->cpu.cycles);
    };
    write(0xC001, 0x00);  // port A: PA6 an output, as OS65D sets it, the rest inputs
    write(0xC000, 0x40);
    write(0xC001, 0x04);
    write(0xC000, 0x40);  // PA6 1: drive A
    std::mt19937 random(7 + geometry->bit_rate);
    int pulses = 0;
    for (int read = 0; read < 4000; ++read) {
      if (read == 2000) {
        machine_insert_disk(*machine, 1, framed_disk(*geometry));
        write(0xC000, 0x00);  // PA6 0: drive B
      }
      std::uint64_t cycle = machine->cpu.cycles + random() % 4000;
      if (read % 3 == 0) {
        // Right at an edge of the line, or a cycle either side of it.
        const Drive& drive = machine->drives[static_cast<std::size_t>(machine->selected_drive)];
        const std::uint64_t edge = drive_cycle_of_bit(
            drive, drive_next_index_change(drive, drive_bit_at(drive, machine->cpu.cycles)));
        cycle = edge - 1 + random() % 3;
      }
      if (read % 500 == 250) {
        const auto copy = std::make_unique<Machine>();
        machine_copy(*copy, *machine);
        copy->cpu.cycles = cycle;
        EXPECT_EQ(copy->memory.io.read(copy->memory.io.context, 0xC000, cycle) & 0x80,
                  machine->memory.io.read(io.context, 0xC000, cycle) & 0x80);
      }
      if (read % 97 == 0 && cycle > 10'000) cycle -= random() % 10'000;  // out of order
      const Drive& drive = machine->drives[static_cast<std::size_t>(machine->selected_drive)];
      ASSERT_EQ(machine->selected_drive, read < 2000 ? 0 : 1);
      const bool pulse = drive_index(drive, cycle);
      ASSERT_EQ(io.read(io.context, 0xC000, cycle) & 0x80, pulse ? 0 : 0x80) << cycle;
      pulses += pulse;
      machine->cpu.cycles = std::max(machine->cpu.cycles, cycle);
    }
    EXPECT_GT(pulses, 20);
  }
}

// The disk's ACIA read between the stop bits of its frames as it stands (the lazy machine) gives
// what the ACIA clocked up to the read's cycle gives (the clocked one, brought up to each cycle
// before it is read): the status and data at each read, however far apart, with bytes left to
// overrun, the head lifted and stepped, another format and another divide; and once brought up
// to the CPU, the same ACIA.
TEST(SkipWaits, TheDiskAciaReadAsItStandsBetweenStopBitsReadsAsClocked) {
  for (const DriveGeometry* geometry : {&five_inch_drive, &eight_inch_drive}) {
    Twins both = twins(c1p_model, *geometry, framed_disk(*geometry));
    Machine& lazy = *both.skipping;
    Machine& clocked = *both.stepping;
    std::uint64_t cycle = 0;
    const auto access = [&](std::uint16_t address, int value) {
      std::uint8_t got[2] = {};
      int i = 0;
      for (Machine* machine : {&lazy, &clocked}) {
        machine->cpu.cycles = cycle;
        if (machine == &clocked) machine_sync_disk(*machine, cycle);
        IoHandlers& io = machine->memory.io;
        if (value < 0) {
          got[i] = io.read(io.context, address, cycle);
        } else {
          io.write(io.context, address, static_cast<std::uint8_t>(value), cycle);
        }
        ++i;
      }
      EXPECT_EQ(got[0], got[1]) << "a read of $" << std::hex << address << " at " << std::dec
                                << cycle;
      return got[0];
    };
    for (auto [address, value] :
         std::initializer_list<std::pair<std::uint16_t, int>>{{0xC001, 0x00},
                                                              {0xC003, 0x00},
                                                              {0xC002, 0xFF},
                                                              {0xC003, 0x04},
                                                              {0xC002, 0x7F},
                                                              {0xC010, 0x03},
                                                              {0xC010, 0x58}}) {
      access(address, value);
    }
    std::mt19937 random(6850 + geometry->bit_rate);
    int full = 0, overrun = 0, lazy_reads = 0;
    for (int step = 0; step < 6000; ++step) {
      // Mostly as a program waits for its bytes, now and then after a long while.
      cycle += random() % 40 == 0 ? 1 + random() % 30'000 : 1 + random() % 60;
      lazy_reads += cycle < lazy.disk_quiet_cycle;
      switch (random() % 40) {
        case 0: access(0xC002, 0xFF); break;  // head up
        case 1: access(0xC002, 0x7F); break;  // and down
        case 2: access(0xC010, static_cast<int>(0x40 | (random() % 8) << 2)); break;
        case 3: access(0xC010, 0x55); break;  // ÷16
        case 4: access(0xC010, 0x58); break;
        case 5:  // a step between tracks 0 and 1, which hold frames
          access(0xC002, clocked.drives[0].head == 0 ? 0x7B : 0x7F);
          access(0xC002, clocked.drives[0].head == 0 ? 0x73 : 0x77);
          access(0xC002, 0x7F);
          break;
        default: {
          const std::uint8_t status = access(0xC010, -1);
          full += status & 0x01;
          overrun += (status & 0x20) != 0;
          if (random() % 3 != 0 && (status & 0x01)) access(0xC011, -1);
          break;
        }
      }
      if (step % 50 == 0) {
        machine_sync_disk(lazy, cycle);
        machine_sync_disk(clocked, cycle);
        ASSERT_EQ(lazy.disk_bit, clocked.disk_bit);
        ASSERT_EQ(lazy.acia, clocked.acia) << step;
      }
    }
    EXPECT_GT(full, 500) << "bytes came";
    EXPECT_GT(overrun, 20) << "and were lost to overruns";
    EXPECT_GT(lazy_reads, 1000) << "and many reads found the ACIA as it stood";
  }
}

// Whole boots through the stand-in ROMs and the loader: the same machine after each video
// frame, skipping and stepping, and almost all of it skipped.
TEST(SkipWaits, BootsAreTheSameSkippedOrStepped) {
  const Bytes greeting =
      read_file(std::string(VELLACOR_SOURCE_DIR) + "/examples/greeting/greeting.bin");
  struct Case {
    const MachineModel* model;
    const DriveGeometry* geometry;
  };
  for (const Case& c :
       {Case{&c1p_model, &five_inch_drive}, Case{&c2c4_model, &eight_inch_drive},
        Case{&serial_model, &eight_inch_drive}, Case{&osi400_model, &five_inch_drive}}) {
    SCOPED_TRACE(c.model->name);
    const DiskFormat format =
        c.geometry == &five_inch_drive ? DiskFormat::five_inch : DiskFormat::eight_inch;
    const Bytes image = build(format, 0x0200, greeting).image;
    const int track_length = geometry_of(format).track_length;
    Twins both = twins(*c.model, *c.geometry, medium_from_raw(image, track_length, *c.geometry));
    if (c.model == &serial_model) {
      machine_serial_send(*both.skipping, 'D');
      machine_serial_send(*both.stepping, 'D');
    }
    for (Machine* machine : {both.skipping.get(), both.stepping.get()}) {
      machine->cpu.watch_address = 0x0200;
    }
    // The 400's ROM waits for D on its ASCII keyboard: pressed again once each strobe is over.
    const auto press_d = [&](Machine& machine) {
      if (c.model == &osi400_model &&
          (ascii_keyboard_read(machine.ascii_keyboard, machine.cpu.cycles) & 0x80)) {
        machine_press_ascii_key(machine, 'D');
      }
    };
    EXPECT_EQ(run_both(both, 3 * c.model->clock_hz, c.model->clock_hz / 60, press_d),
              CpuStop::watch);
    EXPECT_EQ(both.stepping->memory.ram[0x0200], greeting[0]);
    const WaitLoops& waits = both.skipping->waits;
    EXPECT_GT(waits.cycles, both.skipping->cpu.cycles * 9 / 10);
    EXPECT_EQ(both.stepping->waits.skips, 0u);
  }
}

// Each kind of waiting loop, skipped, ends where stepping ends, cycle for cycle.
TEST(SkipWaits, EachKindOfWaitIsSkippedExactly) {
  struct Case {
    const char* what;
    const MachineModel* model;
    std::function<Code()> code;
    std::uint64_t cycles;
    std::function<void(Machine&)> between;
  };
  const std::vector<Case> cases{
      {"each byte of the disk, as the loader waits for it",
       &c1p_model,
       [] {
         Code code;
         head_down(code);
         code.op({ldy_imm, 0x00});
         const std::uint16_t wait = code.here();
         const auto index = static_cast<std::uint16_t>(wait + 23);  // the index pulse came
         code.abs(lda_abs, 0xC000).branch(bpl, index);
         code.abs(lda_abs, 0xC010).op({lsr_a}).branch(bcc, wait);
         code.abs(lda_abs, 0xC011).op({0x99, 0x00, 0x04, iny}).branch(bne, wait);  // STA $0400,Y
         code.abs(jmp_abs, wait);
         EXPECT_EQ(code.here(), index);
         return code.abs(inc_abs, 0x0500).abs(jmp_abs, wait);
       },
       2'000'000,
       {}},
      {"the index pulse and its end",
       &c2c4_model,
       [] {
         Code code;
         head_down(code);
         const std::uint16_t top = code.here();
         code.abs(lda_abs, 0xC000).branch(bmi, top);
         const std::uint16_t end = code.here();
         code.abs(lda_abs, 0xC000).branch(bpl, end);
         return code.abs(inc_abs, 0x0400).abs(jmp_abs, top);
       },
       3'000'000,
       {}},
      {"the 60 Hz bit, by BIT and a count",
       &c2c4_model,
       [] {
         Code code;
         const std::uint16_t top = code.here();
         code.op({ldx_imm, 0x00});
         const std::uint16_t fall = code.here();
         code.abs(bit_abs, 0xDE00).branch(bpl, code.here() + 5).op({inx}).branch(bne, fall);
         code.abs(inc_abs, 0x0400);
         const std::uint16_t high = code.here();
         code.abs(lda_abs, 0xDE00).branch(bpl, high);
         return code.abs(inc_abs, 0x0401).abs(jmp_abs, top);
       },
       2'000'000,
       {}},
      {"delays of every count: DEY BNE, DEX BPL, INX BNE, INY BMI, nested",
       &c1p_model,
       [] {
         Code code;
         const std::uint16_t top = code.here();
         code.op({ldx_imm, 0x20});
         const std::uint16_t outer = code.here();
         code.op({ldy_imm, 0xF8});
         const std::uint16_t inner = code.here();
         code.op({dey}).branch(bne, inner).op({dex}).branch(bne, outer);
         code.op({ldx_imm, 0x7F});
         const std::uint16_t down = code.here();
         code.op({dex}).branch(bpl, down);
         code.op({ldx_imm, 0x05});
         const std::uint16_t up = code.here();
         code.op({inx}).branch(bne, up);
         code.op({ldy_imm, 0x90});
         const std::uint16_t negative = code.here();
         code.op({iny}).branch(bmi, negative);
         return code.abs(inc_abs, 0x0400).abs(jmp_abs, top);
       },
       1'500'000,
       {}},
      {"a byte awaited with a time-out",
       &c1p_model,
       [] {
         Code code;
         head_down(code);
         const std::uint16_t top = code.here();
         code.op({ldx_imm, 0x00});
         const std::uint16_t wait = code.here();
         code.abs(lda_abs, 0xC010).op({lsr_a}).branch(bcs, code.here() + 5).op({dex});
         code.branch(bne, wait).abs(lda_abs, 0xC011).abs(inc_abs, 0x0400);
         return code.abs(jmp_abs, top);
       },
       2'000'000,
       {}},
      {"the console, as the far end sends and takes bytes", &serial_model,
       [] {
         Code code;
         code.op({lda_imm, 0x03}).abs(sta_abs, 0xFC00).op({lda_imm, 0x11}).abs(sta_abs, 0xFC00);
         const std::uint16_t wait = code.here();
         code.abs(lda_abs, 0xFC00).op({lsr_a}).branch(bcc, wait);
         code.abs(lda_abs, 0xFC01).abs(inc_abs, 0x0400);
         const std::uint16_t empty = code.here();
         code.abs(lda_abs, 0xFC00).op({0x29, 0x02}).branch(beq, empty);  // AND #2
         code.op({lda_imm, 'E'}).abs(sta_abs, 0xFC01);
         return code.abs(jmp_abs, wait);
       },
       2'000'000,
       [](Machine& machine) {
         // A byte at each slice, at 9600 baud: it arrives at every phase of the loop's pass.
         machine_serial_send(machine, static_cast<std::uint8_t>('A' + machine.cpu.cycles % 26));
       }},
      {"the keyboard, as its owner presses a key between runs", &c1p_model,
       [] {
         Code code;
         code.op({lda_imm, 0x7F}).abs(sta_abs, 0xDF00);
         const std::uint16_t wait = code.here();
         code.abs(lda_abs, 0xDF00).op({0xC9, 0xFF}).branch(beq, wait);  // CMP #$FF
         code.abs(inc_abs, 0x0400);
         const std::uint16_t release = code.here();
         code.abs(lda_abs, 0xDF00).op({0xC9, 0xFF}).branch(bne, release);
         return code.abs(jmp_abs, wait);
       },
       400'000,
       [](Machine& machine) {
         keyboard_set(machine.keyboard, {7, 7}, machine.cpu.cycles % 65'536 == 0);
       }},
      {"the longest pass, of reads through pointers",
       &c1p_model,
       [] {
         Code code;
         const std::uint16_t top = code.here();
         for (int i = 0; i < wait_loop_longest - 1; ++i) {
           code.op({0xB1, static_cast<std::uint8_t>(0x10 + 2 * (i % 4))});  // LDA ($10),Y ...
         }
         return code.abs(jmp_abs, top);
       },
       200'000,
       {}},
      {"a program's end: JMP *",
       &c2c4_model,
       [] {
         Code code;
         return code.abs(jmp_abs, code.here());
       },
       1'000'003,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Twins both = twins(*c.model);
    load(both, c.code());
    EXPECT_EQ(run_both(both, c.cycles, 16'384, c.between), CpuStop::none);
    EXPECT_GT(both.skipping->waits.skips, 0u);
    EXPECT_GT(both.skipping->waits.cycles, c.cycles / 3);
  }
}

// Loops that store, that read what changes on read, or whose registers change from pass to
// pass, other than by a count, are stepped, with or without skipping.
TEST(SkipWaits, LoopsThatDoMoreAreNotSkipped) {
  struct Case {
    const char* what;
    std::function<Code()> code;
  };
  const std::vector<Case> cases{
      {"a loop that stores",
       [] {
         Code code;
         head_down(code);
         const std::uint16_t top = code.here();
         code.abs(lda_abs, 0xC010).abs(sta_abs, 0x0400).op({lsr_a}).branch(bcc, top);
         return code.abs(jmp_abs, top);
       }},
      {"a loop that reads the ACIA's data register",
       [] {
         Code code;
         head_down(code);
         const std::uint16_t top = code.here();
         code.abs(lda_abs, 0xC011).abs(lda_abs, 0xC010).op({lsr_a}).branch(bcc, top);
         return code.abs(jmp_abs, top);
       }},
      {"a loop whose A changes each pass",
       [] {
         Code code;
         const std::uint16_t top = code.here();
         return code.op({0x69, 0x03}).abs(jmp_abs, top);  // ADC #3
       }},
      {"a loop that counts X and reads with it",
       [] {
         Code code;
         const std::uint16_t top = code.here();
         return code.op({0xBD, 0x00, 0xC0, inx}).branch(bne, top).abs(jmp_abs, top);  // LDA,X
       }},
      {"a loop that counts, but not in its last two instructions",
       [] {
         Code code;
         const std::uint16_t top = code.here();
         return code.op({dex, 0xEA}).abs(jmp_abs, top);  // DEX; NOP; JMP
       }},
      {"a loop whose pass is longer than the machine looks",
       [] {
         Code code;
         const std::uint16_t top = code.here();
         for (int i = 0; i < wait_loop_longest; ++i) code.op({0xEA});
         return code.abs(jmp_abs, top);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Twins both = twins(c1p_model);
    load(both, c.code());
    run_both(both, 300'000);
    EXPECT_EQ(both.skipping->waits.skips, 0u);
  }
}

// A waiting loop over the keyboard is stepped where a read of it is one that the owner's watch
// waits for: the read is noted at the same cycle skipping or stepping, the matrix's row and the
// ASCII keyboard's byte alike, and skipped again after.
TEST(SkipWaits, TheKeyboardReadThatAWatchWaitsForIsNotedAsStepped) {
  struct Case {
    const MachineModel* model;
    std::uint16_t address;
    int row;
  };
  for (const Case& c : {Case{&c1p_model, 0xDF00, 1}, Case{&c1p_model, 0xDF00, -1},
                        Case{&osi400_model, 0xDF01, -1}}) {
    SCOPED_TRACE(std::string(c.model->name) + " row " + std::to_string(c.row));
    Twins both = twins(*c.model, five_inch_drive, framed_disk(five_inch_drive));
    // Row 1 selected (the C1P's matrix is active-low), then $0305: LDA key; CMP #$12; BNE $0305.
    const Code code{
        0x0300,
        {lda_imm, 0xFD, sta_abs, 0x00, 0xDF, lda_abs, static_cast<std::uint8_t>(c.address),
         static_cast<std::uint8_t>(c.address >> 8), cmp_imm, 0x12, bne, 0xF9}};
    load(both, code);
    const auto watch = [&](Machine& machine) {
      if (machine.cpu.cycles >= 50'000 && !machine.keyboard_watch.watching) {
        machine_watch_keyboard(machine, c.row);
      }
    };
    run_both(both, 200'000, 16'384, watch);
    const std::uint64_t seen = both.stepping->keyboard_watch.seen;
    EXPECT_GE(seen, 50'000u);
    EXPECT_LT(seen, 50'000u + 16'384u + 20u);
    EXPECT_GT(both.skipping->waits.passes, 10'000u) << "and skipped before and after";
  }
}

// A loop that a watch lands in, or whose pass fetches from the fetch watch address, stops where
// stepping stops; so does a waiting loop that comes to an undocumented opcode.
TEST(SkipWaits, WatchesStopWhereSteppingStops) {
  Code delay;
  const std::uint16_t outer = delay.here();
  delay.op({ldy_imm, 0x00});
  const std::uint16_t inner = delay.here();
  delay.op({dey}).branch(bne, inner).op({dex}).branch(bne, outer).op({0x02});
  // The fetch watch on the inner loop's branch, the watch on its head, on the outer loop's
  // head (after a whole inner count), none.
  for (int watch = 0; watch < 4; ++watch) {
    SCOPED_TRACE(watch);
    Twins both = twins(c1p_model);
    load(both, delay);
    for (Machine* machine : {both.skipping.get(), both.stepping.get()}) {
      if (watch == 0) machine->cpu.fetch_watch_address = inner + 1;
      if (watch == 1) machine->cpu.watch_address = inner;
      if (watch == 2) machine->cpu.watch_address = outer;
    }
    const CpuStop stop = run_both(both, 2'000'000, 2'000'000);
    EXPECT_EQ(stop, watch == 0   ? CpuStop::fetch_watch
                    : watch == 3 ? CpuStop::undocumented_opcode
                                 : CpuStop::watch);
    EXPECT_EQ(both.skipping->waits.skips > 0, watch >= 2);
  }
}

// A loop that the machine knows, entered by a jump back to its head, is not skipped past a
// watch or a fetch watch that its owner has set on its pass since: the run stops where stepping
// stops.
TEST(SkipWaits, AKnownLoopEnteredByAJumpStopsAtANewWatch) {
  Code code;
  const std::uint16_t wait = code.here();
  const auto over = static_cast<std::uint16_t>(wait + 6);
  code.abs(lda_abs, 0xDE00).branch(bmi, over).op({0xEA});  // while the 60 Hz bit is high
  EXPECT_EQ(code.here(), over);
  code.abs(lda_abs, 0xDE00).branch(bmi, wait).abs(inc_abs, 0x0400);
  const std::uint16_t low = code.here();
  code.abs(lda_abs, 0xDE00).branch(bpl, low).abs(jmp_abs, wait);
  for (int kind = 0; kind < 2; ++kind) {
    for (int slices = 1; slices < 8; ++slices) {
      SCOPED_TRACE(std::to_string(kind) + " after " + std::to_string(slices));
      Twins both = twins(c2c4_model);
      load(both, code);
      run_both(both, slices * 7'000, 7'000);
      for (Machine* machine : {both.skipping.get(), both.stepping.get()}) {
        (kind == 0 ? machine->cpu.fetch_watch_address : machine->cpu.watch_address) = over;
      }
      EXPECT_EQ(run_both(both, 200'000), kind == 0 ? CpuStop::fetch_watch : CpuStop::watch);
    }
  }
}

// A loop that the machine knows is skipped only as it is now: after its owner has changed the
// register it indexes with, the RAM it reads or its code, a jump back into it finds its way
// out, as stepping does.
TEST(SkipWaits, AKnownLoopIsSkippedOnlyAsItIsNow) {
  Code code;
  const std::uint16_t wait = code.here();
  code.op({0xBD, 0x80, 0x04}).branch(beq, wait);  // LDA $0480,X: 0 at $0480, 1 at $0481
  code.abs(inc_abs, 0x0400);
  const std::uint16_t out = code.here();
  code.abs(jmp_abs, out);
  const std::uint16_t delay = code.here();
  code.op({ldy_imm, 0x40});
  const std::uint16_t count = code.here();
  code.op({dey}).branch(bne, count).abs(jmp_abs, wait);
  for (int change = 0; change < 3; ++change) {
    SCOPED_TRACE(change);
    Twins both = twins(c1p_model);
    load(both, code);
    for (Machine* machine : {both.skipping.get(), both.stepping.get()}) {
      machine->memory.ram[0x0481] = 1;
    }
    // Once the loop is known and skipped, the owner sends the CPU through the delay and back
    // into the loop with X, the byte at $0480 or the loop's own operand changed.
    run_both(both, 200'000, 10'000, [&](Machine& machine) {
      if (machine.cpu.cycles < 50'000 || machine.memory.ram[0x04FF] != 0) return;
      machine.memory.ram[0x04FF] = 1;
      machine.cpu.pc = delay;
      if (change == 0) machine.cpu.x = 1;
      if (change == 1) machine.memory.ram[0x0480] = 7;
      if (change == 2) machine.memory.ram[wait + 1] = 0x81;
    });
    EXPECT_EQ(both.stepping->cpu.pc, out);
    EXPECT_EQ(both.stepping->memory.ram[0x0400], 1);
    EXPECT_GT(both.skipping->waits.skips, 1u);
  }
}

// A count that its loop's first branch tests (N, before the count sets it again) makes a pass
// that differs once the count crosses $80: stepped, not skipped.
TEST(SkipWaits, ACountTestedBeforeItIsCountedIsStepped) {
  Code code;
  code.op({ldx_imm, 0xF0});
  const std::uint16_t top = code.here();
  const auto out = static_cast<std::uint16_t>(top + 5);
  code.branch(bpl, out).op({dex}).branch(bne, top);
  EXPECT_EQ(code.here(), out);
  code.abs(inc_abs, 0x0400).abs(jmp_abs, code.here());
  Twins both = twins(c1p_model);
  load(both, code);
  run_both(both, 100'000);
  EXPECT_EQ(both.stepping->cpu.x, 0x7F);
  EXPECT_EQ(both.stepping->memory.ram[0x0400], 1);
}

// An IRQ that the CPU takes, or an NMI's edge, comes at the instruction that stepping takes it
// at; an IRQ line held while the I flag is set lets the waiting be skipped.
TEST(SkipWaits, InterruptsAreTakenAsStepped) {
  for (int line = 0; line < 3; ++line) {
    SCOPED_TRACE(line);
    Twins both = twins(c2c4_model);
    Code code;
    code.op({line == 2 ? std::uint8_t{0x78} : std::uint8_t{0x58}});  // SEI or CLI
    const std::uint16_t wait = code.here();
    code.abs(lda_abs, 0xDE00).branch(bpl, wait);
    const std::uint16_t high = code.here();
    code.abs(lda_abs, 0xDE00).branch(bmi, high).abs(jmp_abs, wait);
    // The handlers count, and return.
    Code handler;
    handler.origin = 0x0500;
    handler.abs(inc_abs, 0x0400).op({0x40});  // RTI
    load(both, handler);
    load(both, code);
    for (Machine* machine : {both.skipping.get(), both.stepping.get()}) {
      machine->memory.ram[0x0130] = 0x4C;  // the stand-in's NMI and IRQ vectors lead to RAM
      machine->memory.ram[0x0131] = 0x00;
      machine->memory.ram[0x0132] = 0x05;
      machine->memory.ram[0x01C0] = 0x4C;
      machine->memory.ram[0x01C1] = 0x00;
      machine->memory.ram[0x01C2] = 0x05;
    }
    run_both(both, 1'500'000, 10'000, [line](Machine& machine) {
      const bool on = machine.cpu.cycles % 200'000 < 20'000;
      if (line == 1) {
        machine.cpu.nmi = on;
      } else {
        machine.cpu.irq = on;
      }
    });
    if (line == 2) {
      EXPECT_EQ(both.stepping->memory.ram[0x0400], 0) << "the I flag holds the IRQ off";
    } else {
      EXPECT_GT(both.stepping->memory.ram[0x0400], 3);
    }
    EXPECT_GT(both.skipping->waits.skips, 0u);
  }
}

// Under a tracer every instruction is seen, one by one, and nothing is skipped; once the tracer
// has seen enough, the waiting is skipped again.
TEST(SkipWaits, ATracerSeesEveryInstruction) {
  Code code;
  const std::uint16_t top = code.here();
  code.op({ldy_imm, 0x00});
  const std::uint16_t inner = code.here();
  code.op({dey}).branch(bne, inner).abs(jmp_abs, top);
  struct Seen {
    std::uint64_t instructions = 0;
    std::uint64_t limit = 0;
  };
  Seen seen[2];
  Twins both = twins(c1p_model);
  load(both, code);
  int i = 0;
  for (Machine* machine : {both.skipping.get(), both.stepping.get()}) {
    seen[i].limit = 5'000;
    machine->tracer = MachineTracer{[](void* context, const Machine&) {
                                      auto& s = *static_cast<Seen*>(context);
                                      return ++s.instructions < s.limit;
                                    },
                                    &seen[i++]};
  }
  run_both(both, 5'000, 5'000);
  EXPECT_EQ(seen[0].instructions, both.skipping->cpu.instructions);
  EXPECT_EQ(seen[1].instructions, seen[0].instructions);
  EXPECT_EQ(both.skipping->waits.skips, 0u);
  run_both(both, 200'000);
  EXPECT_EQ(seen[0].instructions, 5'000u);
  EXPECT_GT(both.skipping->waits.skips, 0u);
}

}  // namespace
