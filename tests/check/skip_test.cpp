// The checker's boot with the machine's waiting skipped and stepped: every example and every
// image the boot tests use, on each machine and disk size, with the ROMs and the serial ports
// of the machine tests, booted and run both ways, give the same report, field for field: the
// result, the cycle counts, the screen, the registers and the last instructions, the serial
// bytes, the disk as the run leaves it, and the trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "check/cli/options.h"
#include "check/inspect/inspect.h"
#include "check/report/report.h"
#include "check/run/run.h"
#include "tests/support/image_support.h"
#include "tests/support/test_support.h"

namespace {

const std::string source_dir = VELLACOR_SOURCE_DIR;

Bytes fixture(const std::string& path) {
  return read_file(source_dir + "/" + path);
}

struct Case {
  std::string what;
  Bytes image;
  std::function<void(BootOptions&)> options;
};

// What a run's trace file holds.
std::string trace_text(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return text;
}

// Returns the report of the run with the waiting stepped.
BootReport expect_same_both_ways(const Case& c) {
  SCOPED_TRACE(c.what);
  BootOptions options;
  options.keep_disk = true;
  if (c.options) c.options(options);
  const ImageSummary summary = inspect_image(c.image, options.machine);
  BootReport reports[2];
  std::string traces[2];
  for (int skip = 0; skip < 2; ++skip) {
    BootOptions run = options;
    run.machine.skip_waits = skip == 1;
    std::FILE* trace = options.trace != nullptr ? std::tmpfile() : nullptr;
    if (trace != nullptr) run.trace = trace;
    reports[skip] = boot_image(c.image, summary, run);
    if (trace != nullptr) {
      traces[skip] = trace_text(trace);
      std::fclose(trace);
    }
  }
  EXPECT_EQ(describe_boot(summary, reports[1]), describe_boot(summary, reports[0]));
  EXPECT_EQ(reports[1].cycles, reports[0].cycles);
  EXPECT_EQ(reports[1].history, reports[0].history);
  EXPECT_TRUE(reports[1] == reports[0]) << "the whole report";
  EXPECT_EQ(traces[1], traces[0]);
  EXPECT_GT(reports[0].cycles, 0u);
  return reports[0];
}

std::function<void(BootOptions&)> on(MachineKind machine, std::uint64_t run_cycles = 0) {
  return [=](BootOptions& options) {
    options.machine.kind = machine;
    options.machine.kind_given = true;
    options.run_cycles = run_cycles;
  };
}

constexpr DiskFormat five = DiskFormat::five_inch;
constexpr DiskFormat eight = DiskFormat::eight_inch;

// Each example, built as the guides show, on each machine and disk size.
TEST(SkipBoots, EveryExampleOnEveryMachineAndDiskSize) {
  const Bytes greeting = fixture("examples/greeting/greeting.bin");
  const Bytes hello = fixture("examples/hello/hello.bin");
  const Bytes keys = fixture("examples/keys/keys.bin");
  const Bytes graphics = fixture("examples/graphics/graphics.bin");
  const Bytes routine = fixture("examples/routine/routine.bin");
  for (DiskFormat format : {five, eight}) {
    const std::string size = format == five ? " on 5.25-inch" : " on 8-inch";
    for (MachineKind machine :
         {MachineKind::c1p, MachineKind::c2c4, MachineKind::serial, MachineKind::osi400}) {
      const std::string name = size + (machine == MachineKind::c1p      ? ", C1P"
                                       : machine == MachineKind::c2c4   ? ", C2/C4"
                                       : machine == MachineKind::serial ? ", serial"
                                                                        : ", OSI 400");
      expect_same_both_ways(
          {"greeting" + name, build(format, 0x0200, greeting).image, [&](BootOptions& options) {
             on(machine, 100'000)(options);
             options.expect = {"HELLO FROM VELLACOR"};
           }});
      expect_same_both_ways(
          {"hello" + name, build(format, 0x0200, hello).image, on(machine, 2'000'000)});
      expect_same_both_ways(
          {"keys" + name, build(format, 0x0200, keys).image, [&](BootOptions& options) {
             on(machine, 100'000)(options);
             options.steps = {{ScriptStep::Kind::when, "NAME?", 0, {}},
                              {ScriptStep::Kind::type, "ADA\r", 0, {}},
                              {ScriptStep::Kind::wait, "", 0.25, {}}};
             options.when_limit_seconds = 5;
             options.expect = {"HELLO, ADA!"};
           }});
      expect_same_both_ways(
          {"graphics" + name, build(format, 0x0200, graphics).image, on(machine, 200'000)});
      expect_same_both_ways({"routine to --until-pc, traced" + name,
                             build(format, 0x0200, routine).image, [&](BootOptions& options) {
                               on(machine)(options);
                               options.run.until_pc_given = "$020D";
                               options.run.until_pc = 0x020D;
                               options.trace = stdout;  // replaced by a file of its own
                             }});
    }
  }
}

// The images that the boot tests boot, as they boot them: the table of lengths, and each that
// fails, the way it fails.
TEST(SkipBoots, EveryImageOfTheBootTests) {
  const std::function<void(BootOptions&)> big_ram = [](BootOptions& options) {
    options.machine.ram_kib = 48;
  };
  for (DiskFormat format : {five, eight}) {
    const DiskGeometry& geometry = geometry_of(format);
    for (long length : {1L, 253L, geometry.program_bytes_per_track + 1L, 11L * 2045, 48'500L}) {
      expect_same_both_ways(
          {std::to_string(length) + " bytes at $0200",
           build(format, 0x0200, program_bytes(static_cast<std::size_t>(length))).image, big_ram});
    }
    Bytes blank(static_cast<std::size_t>(geometry.image_size), 0);
    expect_same_both_ways({"a disk of zeros, 60 s", blank, {}});
  }
  Built no_sector = build(five, 0x0300, program_bytes(5000));
  no_sector.image[2 * 2304 + 4] = 0x77;
  expect_same_both_ways({"a track without sector 1", no_sector.image, big_ram});
  Built too_many = build(five, 0x0300, program_bytes(5000));
  too_many.image[2304 + 7] = 9;
  expect_same_both_ways({"pages used past the index", too_many.image, big_ram});
  Built search = build(five, 0x0300, program_bytes(100));
  search.image[3 + 76] = 0x77;
  expect_same_both_ways({"a loader that looks for another sector", search.image, {}});
  Built loops = build(five, 0x0300, program_bytes(100));
  loops.image[3] = 0x4C;
  loops.image[4] = 0x00;
  loops.image[5] = 0x22;
  expect_same_both_ways({"a loader that jumps to itself", loops.image,
                         [](BootOptions& options) { options.time_limit_seconds = 2; }});
  expect_same_both_ways(
      {"a program over the disk registers", build(five, 0xBF00, program_bytes(300)).image, {}});
  expect_same_both_ways({"memory that differs from the tracks",
                         build(five, 0x3F00, program_bytes(600)).image,
                         [](BootOptions& options) { options.machine.ram_kib = 16; }});
  expect_same_both_ways({"a program that calls the ROM",
                         build(five, 0x0200, Bytes{0x20, 0x00, 0xFE}).image,
                         [](BootOptions& options) { options.run_cycles = 10'000; }});
}

// The ROMs and BASIC of the machine tests, pressed D as the checker presses it, and the serial
// program with bytes for it on each machine's port.
TEST(SkipBoots, TheMachineTestsRomsAndSerialPorts) {
  const Bytes greeting = fixture("examples/greeting/greeting.bin");
  const Bytes basic = fixture("tests/check/roms/basic.bin");
  for (DiskFormat format : {five, eight}) {
    const Bytes image = build(format, 0x0200, greeting).image;
    expect_same_both_ways({"a monitor that calls BASIC", image, [&](BootOptions& options) {
                             on(MachineKind::c1p, 100'000)(options);
                             options.machine.rom = fixture("tests/check/roms/monitor_basic.bin");
                             options.machine.basic = basic;
                             options.expect = {"HELLO FROM VELLACOR"};
                           }});
    expect_same_both_ways({"a prompt over a line end", image, [&](BootOptions& options) {
                             on(MachineKind::c1p, 100'000)(options);
                             options.machine.rom = fixture("tests/check/roms/monitor_line_end.bin");
                           }});
    for (double limit : {60.0, 2.0}) {
      expect_same_both_ways({"a monitor that never boots", image, [&](BootOptions& options) {
                               on(MachineKind::c1p)(options);
                               options.machine.rom = fixture("tests/check/roms/monitor_never.bin");
                               options.time_limit_seconds = limit;
                             }});
    }
  }
  const std::string in = "ONE\rTWO\r";
  for (MachineKind machine : {MachineKind::c1p, MachineKind::c2c4, MachineKind::serial}) {
    const Bytes program =
        fixture(machine == MachineKind::c1p ? "tests/check/programs/serial_f000.bin"
                                            : "tests/check/programs/serial_fc00.bin");
    for (int baud : {0, 9600}) {
      expect_same_both_ways({"the serial program at " + std::to_string(baud),
                             build(eight, 0x0200, program).image, [&](BootOptions& options) {
                               on(machine, 400'000)(options);
                               options.machine.baud = baud;
                               options.serial_in.assign(in.begin(), in.end());
                               options.serial_out = true;
                             }});
    }
  }
}

// Several tests from a snapshot of the booted machine, each run with the waiting skipped and
// stepped: the C example's cases, whose printf waits on the serial port, ending at exit(); and
// calls of the routine, a write and an arrival, traced from an address.
TEST(SkipBoots, TestsFromTheBootsSnapshot) {
  const std::string gcd = source_dir + "/examples/gcd/";
  const std::string routine = source_dir + "/examples/routine/";
  const std::vector<std::vector<std::string>> runs{
      {"--symbols", gcd + "gcd.lbl", "--tests", gcd + "gcd.tests"},
      {"--symbols",      routine + "routine.dbg",
       "--trace",        "trace.txt",
       "--trace-from",   "multiply",
       "--test",         "call",
       "--call",         "multiply",
       "--set-register", "A=FF",
       "--test",         "write",
       "--until-write",  "product",
       "--test",         "arrival",
       "--until-pc",     "multiply::next:5"},
  };
  const Bytes programs[] = {fixture("examples/gcd/gcd.bin"),
                            fixture("examples/routine/routine.bin")};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::vector<const char*> arguments;
    for (const std::string& argument : runs[i]) arguments.push_back(argument.c_str());
    arguments.push_back("image.65d");
    CheckOptions check;
    ASSERT_EQ(parse_check_command_line(arguments, check, stdout, stderr), -1);
    ASSERT_FALSE(check.boot.tests.empty());
    const BootReport report = expect_same_both_ways(
        {runs[i][1], build(five, 0x0200, programs[i]).image, [&](BootOptions& options) {
           options = check.boot;
           options.keep_disk = true;
           if (check.trace_path) options.trace = stdout;  // a file of its own
         }});
    ASSERT_EQ(report.tests.size(), check.boot.tests.size());
    for (const TestReport& test : report.tests) EXPECT_EQ(test.report.script_failure, "");
  }
}

}  // namespace
