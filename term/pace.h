// The machine paced against the host's clock: its cycles at its clock's rate times a speed, the
// host's time read from a steady clock. The front end runs the machine up to where the host's
// time has come (pace_target), draws, and sleeps until the next frame is due
// (pace_sleep_ms): a frame is a sixtieth of a second of the host's time, so that the machine
// runs at most a frame behind and the host's core sleeps between frames. A machine that falls
// behind by more than a quarter of a second (a host too slow for the speed, a pause, a stop)
// goes on from where it is: the lost time is not made up in a rush.
#pragma once

#include <chrono>
#include <cstdint>

#include "session/session.h"

using HostClock = std::chrono::steady_clock;

struct Pacer {
  double speed = 1;  // times the machine's clock; 0: as fast as the host runs it
  std::uint64_t clock_hz = 1'000'000;
  HostClock::time_point start{};  // when the machine's cycle count was start_cycles
  std::uint64_t start_cycles = 0;
};

inline constexpr double pace_frame_seconds = 1.0 / 60;
inline constexpr double pace_most_behind_seconds = 0.25;

// The pacing begins (or begins again, after a pause) at `now` with the machine at `cycles`.
void pace_start(Pacer& pacer, std::uint64_t cycles, HostClock::time_point now);
// The cycle count that the machine should have reached at `now`; for a machine at `cycles`
// more than a quarter second behind that, the pacing begins again from there first.
std::uint64_t pace_target(Pacer& pacer, std::uint64_t cycles, HostClock::time_point now);
// The milliseconds to sleep from `now` until the next frame is due: frames are due every
// sixtieth of a second from the pacing's start. 0 at the speed of the host.
int pace_sleep_ms(const Pacer& pacer, HostClock::time_point now);

// Runs the session's machine up to where the host's time has come at `now` (pace_target); at
// the speed of the host, for a frame of the host's time, a video frame of the machine's at a
// time. How the last run ended (session/session.h).
RunEnd pace_run(Pacer& pacer, Session& session, HostClock::time_point now);
