// How fast the 6502 core runs: Klaus Dormann's functional test from $0400 to the first fetch
// of its success address, once per iteration. Reports the exact instructions and cycles of one
// run and the emulated cycles per second of host time.
//
//   build/bench/cpu_benchmark [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "sim/functional_test.h"

namespace {

std::string load_functional_test() {
  std::ifstream in(std::filesystem::path(VELLACOR_TESTDATA_DIR) / "6502_functional_test.bin",
                   std::ios::binary);
  std::stringstream image;
  image << in.rdbuf();
  return image.str();
}

void run_to_success(benchmark::State& state, std::int32_t fetch_watch) {
  const std::string image = load_functional_test();
  if (image.size() != 0x10000) {
    state.SkipWithError("the 6502 functional test image is not in " VELLACOR_TESTDATA_DIR);
    return;
  }
  auto memory = std::make_unique<Memory>();
  Cpu cpu;
  std::uint64_t cycles = 0;
  std::uint64_t instructions = 0;
  for (auto _ : state) {
    const TrapResult result = run_functional_test(cpu, *memory, image, 200'000'000, fetch_watch);
    if (!result.trapped || result.address != functional_test_success) {
      state.SkipWithError("the functional test did not reach its success address");
      return;
    }
    cycles += cpu.cycles;
    instructions += cpu.instructions;
  }
  // The exact cost of one run, to the first fetch of the success address (the counters below
  // are printed rounded).
  state.SetLabel("cycles=" + std::to_string(cpu.cycles) +
                 " instructions=" + std::to_string(cpu.instructions));
  state.counters["cycles_per_second"] =
      benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
  state.counters["instructions_per_second"] =
      benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

void functional_test_to_success(benchmark::State& state) {
  run_to_success(state, -1);
}
void functional_test_with_fetch_watch(benchmark::State& state) {
  run_to_success(state, 0xFFF0);
}

}  // namespace

BENCHMARK(functional_test_to_success)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(functional_test_with_fetch_watch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
