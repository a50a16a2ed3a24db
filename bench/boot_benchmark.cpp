// How long a boot takes in host time: the largest program at $0200 that boots on each disk
// size, in the machine that the size boots by default (found with the checker itself, as
// bench/largest_program.h finds it: 48,568 and 48,592 bytes with 48 KiB), from reset through
// the stand-in ROM and the loader to the program's start. Reports the machine time of the boot
// and the program's length as a label.
//
//   build/bench/boot_benchmark [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/largest_program.h"

namespace {

void boot_largest(benchmark::State& state, DiskFormat format) {
  const DiskGeometry& geometry = geometry_of(format);
  BootOptions options;
  options.machine.ram_kib = 48;
  const long largest_program = largest_booting_program(format, options).bytes;
  std::vector<std::uint8_t> program(static_cast<std::size_t>(largest_program));
  for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<std::uint8_t>(i * 7);
  ImageSettings settings;
  settings.format = format;
  settings.load_address = 0x0200;
  settings.exec_address = 0x0200;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(geometry.image_size));
  MemorySource memory{program};
  if (!build_image(image, settings, geometry, memory_source(memory), largest_program)) {
    state.SkipWithError("the image could not be built");
    return;
  }
  const ImageSummary summary = inspect_image(image, options.machine);
  BootReport report;
  for (auto _ : state) {
    report = boot_image(image, summary, options);
    benchmark::DoNotOptimize(report.booted);
  }
  if (!report.booted) {
    state.SkipWithError(("the image did not boot: " + report.failure).c_str());
    return;
  }
  char label[128];
  std::snprintf(label, sizeof label, "%s: %ld bytes, %.3f s of machine time, %d tracks",
                report.machine.c_str(), largest_program,
                static_cast<double>(report.boot_cycles) / static_cast<double>(report.clock_hz),
                report.tracks_read);
  state.SetLabel(label);
}

void boot_five_inch(benchmark::State& state) {
  boot_largest(state, DiskFormat::five_inch);
}
void boot_eight_inch(benchmark::State& state) {
  boot_largest(state, DiskFormat::eight_inch);
}

}  // namespace

BENCHMARK(boot_five_inch)->Unit(benchmark::kMillisecond);
BENCHMARK(boot_eight_inch)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
