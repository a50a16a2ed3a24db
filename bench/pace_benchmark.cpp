// How well vellacor-run holds the machine to its clock: 3 seconds of the host's time paced as
// the tool paces it (term/pace.h: the machine run up to the host's time, then a sleep until the
// next sixtieth of a second), on a C1P whose program never waits (INC and JMP, which no skip
// can take away) and on one that only waits (the greeting's JMP to itself). The goal: the
// machine's time within 2% of the host's over the 3 s, and the host's core asleep most of it.
//
//   build/bench/pace_benchmark
//
// Counters: machine_over_host (the machine's seconds over the host's: 1 is exact), cpu_share
// (the process's CPU time over the host's time: what a core spent), frames.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "image/image.h"
#include "session/session.h"
#include "term/pace.h"

namespace {

void paced(benchmark::State& state, std::vector<std::uint8_t> program, double speed) {
  const DiskGeometry& geometry = geometry_of(DiskFormat::five_inch);
  ImageSettings settings;
  settings.load_address = 0x0200;
  settings.exec_address = 0x0200;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(geometry.image_size));
  MemorySource memory{program};
  if (!build_image(image, settings, geometry, memory_source(memory),
                   static_cast<long>(program.size()))) {
    state.SkipWithError("the image could not be built");
    return;
  }
  for (auto _ : state) {
    Session session;
    session_start(session, machine_config(MachineChoice{}, DiskFormat::five_inch),
                  medium_from_raw(image, geometry.track_length, five_inch_drive), five_inch_drive);
    // The boot flat out, as the tool does it, then 3 s paced.
    session_run(session, seconds_to_cycles(*session.machine, 2));
    Pacer pacer;
    pacer.speed = speed;
    pacer.clock_hz = session.machine->clock_hz;
    const auto start = HostClock::now();
    const std::uint64_t first = session.machine->cpu.cycles;
    const std::clock_t cpu_start = std::clock();
    pace_start(pacer, first, start);
    int frames = 0;
    while (HostClock::now() - start < std::chrono::seconds(3)) {
      pace_run(pacer, session, HostClock::now());
      ++frames;
      std::this_thread::sleep_for(
          std::chrono::milliseconds(pace_sleep_ms(pacer, HostClock::now())));
    }
    // The machine as the last frame left it: at most a frame behind the host.
    const auto end = HostClock::now();
    const double host = std::chrono::duration<double>(end - start).count();
    const double machine = static_cast<double>(session.machine->cpu.cycles - first) /
                           static_cast<double>(session.machine->clock_hz);
    state.counters["machine_over_host"] = machine / host / speed;
    state.counters["cpu_share"] =
        static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC / host;
    state.counters["frames"] = frames;
    char label[96];
    std::snprintf(label, sizeof label, "machine %.5f s over host %.5f s: %+.3f%%", machine,
                  host * speed, (machine / host / speed - 1) * 100);
    state.SetLabel(label);
  }
}

void busy_program(benchmark::State& state) {
  paced(state, {0xEE, 0x00, 0x03, 0x4C, 0x00, 0x02}, 1);  // INC $0300; JMP $0200
}
void waiting_program(benchmark::State& state) {
  paced(state, {0x4C, 0x00, 0x02}, 1);  // JMP $0200
}
void busy_program_twice_as_fast(benchmark::State& state) {
  paced(state, {0xEE, 0x00, 0x03, 0x4C, 0x00, 0x02}, 2);
}

}  // namespace

BENCHMARK(busy_program)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(waiting_program)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(busy_program_twice_as_fast)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
