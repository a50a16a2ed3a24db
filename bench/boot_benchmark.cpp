// How long a boot takes in host time: the largest program that boots (48,385 bytes at $0200,
// up to $BFFF, on machines with 48 KiB of RAM) on each disk size, from reset through the
// stand-in ROM and the loader to the program's start. Reports the machine time of the boot as
// a label.
//
//   build/bench/boot_benchmark [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "check/check.h"
#include "cli/cli.h"

namespace {

constexpr long largest_program = 48'385;

void boot_largest(benchmark::State& state, DiskFormat format) {
  const DiskGeometry& geometry = geometry_of(format);
  std::vector<std::uint8_t> program(largest_program);
  for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<std::uint8_t>(i * 7);
  BuildSettings settings;
  settings.format = format;
  settings.load_address = 0x0200;
  settings.exec_address = 0x0200;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(geometry.image_size));
  MemorySource memory{program};
  if (!build_image(image, settings, geometry, memory_source(memory), largest_program)) {
    state.SkipWithError("the image could not be built");
    return;
  }
  BootOptions options;
  options.ram_kib = 48;
  const ImageSummary summary = inspect_image(image, options);
  BootReport report;
  for (auto _ : state) {
    report = boot_image(image, summary, options);
    benchmark::DoNotOptimize(report.booted);
  }
  if (!report.booted) {
    state.SkipWithError(("the image did not boot: " + report.failure).c_str());
    return;
  }
  char label[96];
  std::snprintf(label, sizeof label, "%s: %.3f s of machine time, %d tracks",
                report.machine.c_str(),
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
