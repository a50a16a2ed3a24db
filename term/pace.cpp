// The pacing of the machine against the host's clock (term/pace.h).
#include "term/pace.h"

#include <algorithm>
#include <cmath>

namespace {

double seconds_between(HostClock::time_point from, HostClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

void pace_start(Pacer& pacer, std::uint64_t cycles, HostClock::time_point now) {
  pacer.start = now;
  pacer.start_cycles = cycles;
}

std::uint64_t pace_target(Pacer& pacer, std::uint64_t cycles, HostClock::time_point now) {
  if (pacer.speed <= 0) return UINT64_MAX;
  const double rate = static_cast<double>(pacer.clock_hz) * pacer.speed;
  // Measured from the fixed start rather than from the last call, so the fractions of a cycle that
  // floor drops never add up.
  const auto target = [&] {
    const double elapsed = std::max(0.0, seconds_between(pacer.start, now));
    return pacer.start_cycles + static_cast<std::uint64_t>(std::floor(elapsed * rate));
  };
  // At 1,000,000 Hz and speed 1 the limit is 250,000 cycles behind. Past it the start moves to
  // now, so the target below comes out as cycles itself and pace_run runs nothing this time.
  if (target() > cycles + static_cast<std::uint64_t>(pace_most_behind_seconds * rate)) {
    pacer.start = now;
    pacer.start_cycles = cycles;
  }
  return target();
}

int pace_sleep_ms(const Pacer& pacer, HostClock::time_point now) {
  if (pacer.speed <= 0) return 0;
  const double since = std::max(0.0, seconds_between(pacer.start, now));
  // The first frame boundary after now: 20 ms in, floor gives 1, the boundary is 33.3 ms, and the
  // sleep rounds up to 14 ms.
  const double next = (std::floor(since / pace_frame_seconds) + 1) * pace_frame_seconds;
  return static_cast<int>(std::ceil((next - since) * 1000));
}

RunEnd pace_run(Pacer& pacer, Session& session, HostClock::time_point now) {
  RunEnd end = RunEnd::done;
  if (pacer.speed <= 0) {
    const std::uint64_t frame = session.machine->clock_hz / 60;
    // The host's time is checked between video frames, so the last one may overrun.
    while (end == RunEnd::done && seconds_between(now, HostClock::now()) < pace_frame_seconds) {
      end = session_run(session, frame);
    }
    return end;
  }
  const std::uint64_t cycles = session.machine->cpu.cycles;
  const std::uint64_t target = pace_target(pacer, cycles, now);
  // Unsigned: a machine already past its target would wrap the difference to a huge run.
  if (target > cycles) end = session_run(session, target - cycles);
  return end;
}
