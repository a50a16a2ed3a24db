// The machine's speed through the session, as every front end runs it: a disk booted as
// vellacor-check boots it, then the session run for a number of cycles, timed on the host. The
// native side of the page's benchmark (web/bench/speed.mjs), which runs the same work in
// headless Chromium.
//
//   session_speed IMAGE [--os65d] [--cycles N] [--rounds R]
//
// With --os65d the image is OS65D's system disk: the menu's option 2 typed, the run timed once
// BASIC shows OK, idle at its prompt. Prints one line: the work and the best and median cycles
// a second of the rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "check/inspect/inspect.h"
#include "check/run/run.h"
#include "session/session.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: session_speed IMAGE [--os65d] [--cycles N] [--rounds R]\n");
    return 2;
  }
  bool os65d = false;
  std::uint64_t cycles = 100'000'000;
  int rounds = 5;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--os65d") == 0) os65d = true;
    if (std::strcmp(argv[i], "--cycles") == 0 && i + 1 < argc) cycles = std::stoull(argv[++i]);
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::stoi(argv[++i]);
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  DiskFile disk;
  std::string error;
  if (!open_named_disk_file(argv[1], bytes, disk, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  summarize_disk_file(disk, MachineChoice{});
  std::vector<double> rates;
  for (int round = 0; round < rounds; ++round) {
    Session session;
    BootReport report;
    if (!boot_to_program(session, disk.raw, disk.summary, BootOptions{},
                         disk.hfe ? &disk.medium : nullptr, report)) {
      std::fprintf(stderr, "%s: the boot failed: %s\n", argv[1], report.failure.c_str());
      return 1;
    }
    if (os65d) {
      bool shown = false;
      session_run_until_shown(session, "Selection?", seconds_to_cycles(*session.machine, 30),
                              shown);
      std::size_t unread = 0;
      session_type(session, "2\r", unread);
      session_run_until_shown(session, "OK", seconds_to_cycles(*session.machine, 10), shown);
      if (!shown) {
        std::fprintf(stderr, "%s: OS65D's OK never came\n", argv[1]);
        return 1;
      }
    }
    const auto start = std::chrono::steady_clock::now();
    session_run(session, cycles);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rates.push_back(static_cast<double>(cycles) / seconds);
  }
  std::sort(rates.begin(), rates.end());
  std::printf("%s: %llu cycles, best %.0f, median %.0f cycles a second\n",
              os65d ? "OS65D idle at OK" : "a cc65 loop from reset",
              static_cast<unsigned long long>(cycles), rates.back(), rates[rates.size() / 2]);
  return 0;
}
