// Disk software of our own on every machine: a track-0 program (tests/sim/disks/probe.s) that
// sizes memory, reads the ROM area and undecoded pages, times loops on $DE00 and on the ACIA's
// transmitter, sets up the PIA's data direction registers, steps, reads a sector in OS65D's
// layout and writes one back and reads it again. It boots through the stand-in ROM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "sim/sim.h"
#include "tests/support/test_support.h"

namespace {

const std::string disks = std::string(VELLACOR_SOURCE_DIR) + "/tests/sim/disks/";

// The disk as OS65D's formatter lays it out: track 0 as the ROM reads it, track 1 with its
// header after the lead-in, about 2 ms of idle bits, then a sector of one page.
DiskMedium probe_disk(const DriveGeometry& geometry, Bytes& sector_data) {
  DiskMedium medium = medium_blank(geometry.tracks, geometry.bits_per_revolution);
  const Bytes program = read_file(disks + "probe.bin");
  Bytes track0{0x22, 0x00, static_cast<std::uint8_t>((program.size() + 255) / 256)};
  track0.insert(track0.end(), program.begin(), program.end());
  track0.resize(3 + 256 * track0[2], 0x00);
  medium_write_frames(medium, 0, geometry.lead_in_bits, track0);
  medium_write_frames(medium, 1, geometry.lead_in_bits, Bytes{'C', 'W', 0x01, 'X'});
  sector_data.assign(256, 0);
  for (std::size_t i = 0; i < 256; ++i) sector_data[i] = static_cast<std::uint8_t>(i * 3 + 1);
  Bytes sector{0x76, 0x01, 0x01};
  sector.insert(sector.end(), sector_data.begin(), sector_data.end());
  sector.push_back(0x47);
  sector.push_back(0x53);
  const int gap = geometry.bit_rate / 500;  // 2 ms
  medium_write_frames(medium, 1, geometry.lead_in_bits + 4 * frame_bits + gap, sector);
  return medium;
}

struct Probe {
  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
  Bytes sector_data;
  bool done = false;
  std::uint8_t at(int offset) const { return machine->memory.ram[0x0300 + offset]; }
};

Probe run_probe(const MachineModel& model, const DriveGeometry& geometry) {
  Probe probe;
  MachineConfig config;
  config.model = &model;
  machine_init(*probe.machine, config, probe_disk(geometry, probe.sector_data), geometry);
  // The serial system's ROM boots when D comes from the console.
  if (model.kind == MachineKind::serial) machine_serial_send(*probe.machine, 'D');
  Cpu& cpu = probe.machine->cpu;
  const std::uint64_t limit = 5 * model.clock_hz;
  while (cpu.cycles < limit && !probe.done) {
    if (cpu_run(cpu, probe.machine->memory, cpu.cycles + 10'000) != CpuStop::none) break;
    probe.done = probe.at(0x3F) == 0xA5;
  }
  return probe;
}

TEST(DiskSoftware, ProbeOnBothMachines) {
  struct Case {
    const MachineModel* model;
    const DriveGeometry* geometry;
  };
  for (const Case& c : {Case{&c1p_model, &five_inch_drive}, Case{&c2c4_model, &eight_inch_drive},
                        Case{&c1p_model, &eight_inch_drive}, Case{&serial_model, &eight_inch_drive},
                        Case{&serial_model, &five_inch_drive}}) {
    SCOPED_TRACE(std::string(c.model->name) + (c.geometry == &five_inch_drive ? " 5.25" : " 8"));
    const Probe probe = run_probe(*c.model, *c.geometry);
    ASSERT_TRUE(probe.done) << "stopped at " << std::hex << probe.machine->cpu.pc;
    const bool c2c4 = c.model == &c2c4_model;
    const bool c1p = c.model == &c1p_model;
    EXPECT_EQ(probe.at(0), c1p ? 0x80 : 0xC0) << "RAM to $7FFF on the C1P, else to $BFFF";
    EXPECT_NE(probe.at(1), 0x00) << "$FE01";
    EXPECT_EQ(probe.at(2), 0xFF) << "$FB06 is not decoded";
    EXPECT_EQ(probe.at(3), c2c4 ? 0x00 : 0xFF) << "$E000: colour RAM on the C2/C4 only";
    // Half a 60 Hz period of an 11-cycle loop on the C2/C4: 982,500 / 120 / 11 = 744 loops. On
    // the C1P and the serial system the bit reads 1 and never falls.
    const int loops = probe.at(4) | probe.at(5) << 8;
    if (c2c4) {
      EXPECT_NEAR(loops, 744, 3);
    } else {
      EXPECT_EQ(loops, 0);
    }
    // One 11-bit frame while a 13-cycle loop polls: 88 us on a 5.25-inch drive, 44 on an 8-inch.
    const double frame_cycles =
        11.0 * static_cast<double>(c.model->clock_hz) / c.geometry->bit_rate;
    EXPECT_NEAR(probe.at(6), frame_cycles / 13, 1.5);
    EXPECT_EQ(probe.at(7), 0x04);
    EXPECT_EQ(probe.at(8) & 0x02, 0x02) << "off track 0 after a step in";
    EXPECT_EQ(
        Bytes(probe.machine->memory.ram.begin() + 0x310, probe.machine->memory.ram.begin() + 0x314),
        (Bytes{'C', 'W', 0x01, 'X'}));
    Bytes expected{0x01, 0x01};
    expected.insert(expected.end(), probe.sector_data.begin(), probe.sector_data.begin() + 6);
    EXPECT_EQ(
        Bytes(probe.machine->memory.ram.begin() + 0x314, probe.machine->memory.ram.begin() + 0x31C),
        expected);
    EXPECT_EQ(
        Bytes(probe.machine->memory.ram.begin() + 0x320, probe.machine->memory.ram.begin() + 0x327),
        (Bytes{0x02, 0x01, 'V', 'E', 'L', 0x47, 0x53}));
    // The written sector is on the machine's track 2 only.
    EXPECT_EQ(probe.machine->drives[0].head, 2);
  }
}

// The committed binary is what ca65 makes of the source.
TEST(DiskSoftware, ProbeBinaryMatchesItsSource) {
  if (std::system("command -v ca65 >/dev/null && command -v ld65 >/dev/null") != 0) {
    GTEST_SKIP() << "ca65 is not installed (apt-get install cc65): the binary is not compared";
  }
  TempDir dir;
  const std::string command = "ca65 '" + disks + "probe.s' -o '" + (dir / "probe.o").string() +
                              "' && ld65 -t none -o '" + (dir / "probe.bin").string() + "' '" +
                              (dir / "probe.o").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(read_file(dir / "probe.bin"), read_file(disks + "probe.bin"));
}

// OS65D's boot: a header asking for eight pages at $2200. The ROM enters $2200 2051 bytes
// after the first start bit, as real disks show it (192.3 ms after the index pulse began on a
// 5.25-inch disk, 93.5 ms on an 8-inch one), with the head lifted, $FD/$FE the load address,
// $FF zero, X = $22 and Y = 0.
TEST(StandinRom, BootEntersTrack0AsTheRealRomDoes) {
  struct Case {
    const MachineModel* model;
    const DriveGeometry* geometry;
    int track_length;
    double milliseconds;
  };
  for (const Case& c : {Case{&c1p_model, &five_inch_drive, 2304, 192.3},
                        Case{&c2c4_model, &eight_inch_drive, 3840, 93.5}}) {
    SCOPED_TRACE(c.model->name);
    Bytes image(static_cast<std::size_t>(c.geometry->tracks) * c.track_length, 0);
    image[0] = 0x22;
    image[1] = 0x00;
    image[2] = 0x08;
    for (int i = 0; i < 2048; ++i)
      image[3 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i ^ 0x5A);
    auto machine = std::make_unique<Machine>();
    MachineConfig config;
    config.model = c.model;
    machine_init(*machine, config, medium_from_raw(image, c.track_length, *c.geometry),
                 *c.geometry);
    Cpu& cpu = machine->cpu;
    cpu.watch_address = 0x2200;
    ASSERT_EQ(cpu_run(cpu, machine->memory, 2 * c.model->clock_hz), CpuStop::watch);
    const std::uint64_t revolution = c.model->clock_hz *
                                     static_cast<std::uint64_t>(c.geometry->bits_per_revolution) /
                                     static_cast<std::uint64_t>(c.geometry->bit_rate);
    const double after_index = static_cast<double>(cpu.cycles % revolution) * 1000.0 /
                               static_cast<double>(c.model->clock_hz);
    EXPECT_NEAR(after_index, c.milliseconds, 0.3);
    EXPECT_EQ(cpu.x, 0x22);
    EXPECT_EQ(cpu.y, 0x00);
    EXPECT_EQ(cpu.s, 0x28);
    EXPECT_EQ(machine->memory.ram[0xFD], 0x00);
    EXPECT_EQ(machine->memory.ram[0xFE], 0x22);
    EXPECT_EQ(machine->memory.ram[0xFF], 0x00);
    EXPECT_FALSE(machine->drives[0].head_loaded);
    EXPECT_EQ(machine->drives[0].head, 0);
    EXPECT_TRUE(std::equal(image.begin() + 3, image.begin() + 3 + 2048,
                           machine->memory.ram.begin() + 0x2200));
    // The screen was cleared first.
    EXPECT_EQ(screen_text(machine_screen(*machine)).front(),
              std::string(c.model == &c1p_model ? 32 : 64, ' '));
  }
}

}  // namespace

namespace {

// The machine's run loop under a tracer steps the core one instruction at a time; the run is
// the same, cycle for cycle, as the core's own: the probe, which reads and writes the disk,
// ends in the same state either way.
TEST(DiskSoftware, TracedRunIsTheSameRun) {
  struct Counter {
    std::uint64_t seen = 0;
  };
  const auto count = [](void* context, const Machine&) {
    ++static_cast<Counter*>(context)->seen;
    return true;
  };
  Bytes sector;
  auto plain = std::make_unique<Machine>();
  auto traced = std::make_unique<Machine>();
  MachineConfig config;
  machine_init(*plain, config, probe_disk(five_inch_drive, sector), five_inch_drive);
  machine_init(*traced, config, probe_disk(five_inch_drive, sector), five_inch_drive);
  Counter counter;
  traced->tracer = MachineTracer{count, &counter};
  const std::uint64_t limit = 3 * c1p_model.clock_hz;
  EXPECT_EQ(machine_run(*plain, limit), CpuStop::none);
  EXPECT_EQ(machine_run(*traced, limit), CpuStop::none);
  EXPECT_EQ(plain->memory.ram[0x033F], 0xA5) << "the probe did not finish";
  EXPECT_EQ(counter.seen, traced->cpu.instructions);
  EXPECT_EQ(traced->cpu.cycles, plain->cpu.cycles);
  EXPECT_EQ(traced->cpu.pc, plain->cpu.pc);
  EXPECT_EQ(traced->cpu.p, plain->cpu.p);
  EXPECT_EQ(traced->memory.ram, plain->memory.ram);
  EXPECT_EQ(traced->drives[0].medium.bits, plain->drives[0].medium.bits);
  EXPECT_EQ(traced->cpu.history, plain->cpu.history);
  // A tracer that wants no more is taken away, and the run goes on without it.
  auto stopped = std::make_unique<Machine>();
  machine_init(*stopped, config, probe_disk(five_inch_drive, sector), five_inch_drive);
  stopped->tracer = MachineTracer{[](void*, const Machine&) { return false; }, nullptr};
  EXPECT_EQ(machine_run(*stopped, limit), CpuStop::none);
  EXPECT_EQ(stopped->tracer.before, nullptr);
  EXPECT_EQ(stopped->memory.ram, plain->memory.ram);
}

// The probe on every machine and disk size through the machine's run loop, its waiting skipped
// (it times loops on $DE00 and the ACIA, steps, reads and writes) and stepped: the same machine
// at the end, to the cycle.
TEST(DiskSoftware, ProbeIsTheSameSkippedOrStepped) {
  struct Case {
    const MachineModel* model;
    const DriveGeometry* geometry;
  };
  for (const Case& c : {Case{&c1p_model, &five_inch_drive}, Case{&c2c4_model, &eight_inch_drive},
                        Case{&c1p_model, &eight_inch_drive}, Case{&serial_model, &eight_inch_drive},
                        Case{&serial_model, &five_inch_drive}}) {
    SCOPED_TRACE(std::string(c.model->name) + (c.geometry == &five_inch_drive ? " 5.25" : " 8"));
    Bytes sector;
    std::unique_ptr<Machine> machines[2];
    for (int skip = 0; skip < 2; ++skip) {
      machines[skip] = std::make_unique<Machine>();
      MachineConfig config;
      config.model = c.model;
      config.skip_waits = skip == 1;
      machine_init(*machines[skip], config, probe_disk(*c.geometry, sector), *c.geometry);
      if (c.model->kind == MachineKind::serial) machine_serial_send(*machines[skip], 'D');
      Machine& machine = *machines[skip];
      while (machine.cpu.cycles < 5 * c.model->clock_hz && machine.memory.ram[0x033F] != 0xA5) {
        ASSERT_EQ(machine_run(machine, machine.cpu.cycles + 10'000), CpuStop::none);
      }
      machine_sync_disk(machine, machine.cpu.cycles);
    }
    const Machine& stepped = *machines[0];
    const Machine& skipped = *machines[1];
    EXPECT_EQ(stepped.memory.ram[0x033F], 0xA5) << "the probe did not finish";
    EXPECT_TRUE(skipped.cpu == stepped.cpu);
    EXPECT_EQ(skipped.memory.ram, stepped.memory.ram);
    EXPECT_TRUE(skipped.acia == stepped.acia);
    EXPECT_TRUE(skipped.drives == stepped.drives);
    EXPECT_TRUE(skipped.line == stepped.line);
    EXPECT_GT(skipped.waits.cycles, skipped.cpu.cycles / 2);
  }
}

// machine_peek gives what a data read gives, and changes nothing.
TEST(DiskSoftware, PeekReadsWithoutSideEffects) {
  Bytes sector;
  auto machine = std::make_unique<Machine>();
  MachineConfig config;
  config.model = &c2c4_model;
  machine_init(*machine, config, probe_disk(eight_inch_drive, sector), eight_inch_drive);
  machine->memory.ram[0x1234] = 0x5A;
  EXPECT_EQ(machine_peek(*machine, 0x1234), 0x5A);
  EXPECT_EQ(machine_peek(*machine, 0xFB06), 0xFF) << "undecoded";
  EXPECT_EQ(machine_peek(*machine, 0xFFFC), machine->memory.ram[0xFFFC]) << "the ROM";
  EXPECT_EQ(machine_peek(*machine, 0xDF00), 0x00) << "the 542 keyboard, no key down";
  machine->acia.receive_full = true;
  machine->acia.receive_data = 0x42;
  EXPECT_EQ(machine_peek(*machine, 0xC011), 0x42);
  EXPECT_TRUE(machine->acia.receive_full);
  EXPECT_EQ(machine_peek(*machine, 0xC010) & 0x01, 0x01);
}

}  // namespace
