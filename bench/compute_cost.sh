#!/usr/bin/env bash
# What a program that only computes costs the host: bench/compute.c (a 32-bit sum loop), built
# with cc65 for the osic1p target and booted by vellacor-check to the "!" it shows when done
# (--until "!"), against the bare core (bench/bare_core) running the same binary for the same
# cycles from its start, and cc65's sim65 running it built for the sim6502 target. Host
# instructions are callgrind's count of the whole process; wall times are the median of
# interleaved rounds (each round runs the three once, in turn).
# Needs cl65 and sim65 (Debian's cc65), python3 and valgrind.
# Usage: bench/compute_cost.sh [build-folder] [rounds]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
rounds=${2:-21}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cp "$source_dir/bench/compute.c" .
cl65 -t osic1p -O -o compute.bin compute.c 2>/dev/null
cl65 -t sim6502 -O -o compute.sim compute.c
"$build/vellacor" -l0200 compute.bin compute.65d
check=("$build/vellacor-check" --run 300000000 --until '!' compute.65d)
"${check[@]}" --json run.json >/dev/null
cycles=$(python3 -c 'import json; print(json.load(open("run.json"))["images"][0]["run"]["cycles"])')
bare=("$build/bench/bare_core" compute.bin 0200 "$cycles")
sim=(sim65 compute.sim)
instructions=$("${bare[@]}" | sed -n 's/.* instructions \([0-9]*\).*/\1/p')
echo "the program: $cycles cycles from its start, $instructions instructions"

count() {
  valgrind --tool=callgrind --callgrind-out-file=cg.out "$@" >/dev/null 2>valgrind.txt || true
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' valgrind.txt
}
bare_count=$(count "${bare[@]}")
check_count=$(count "${check[@]}")
sim_count=$(count "${sim[@]}")
echo "host instructions: bare core $bare_count ($(awk "BEGIN{printf \"%.1f\", $bare_count/$instructions}") an instruction)," \
  "vellacor-check $check_count ($(awk "BEGIN{printf \"%.2f\", $check_count/$bare_count}")x)," \
  "sim65 $sim_count"

python3 - "$rounds" <<PY
import statistics, subprocess, sys, time
rounds = int(sys.argv[1])
sides = {
    "bare core": [$(printf '"%s", ' "${bare[@]}")],
    "vellacor-check": [$(printf '"%s", ' "${check[@]}")],
    "sim65": [$(printf '"%s", ' "${sim[@]}")],
}
times = {name: [] for name in sides}
for _ in range(rounds):
    for name, command in sides.items():
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=False)
        times[name].append(time.perf_counter() - start)
median = {name: statistics.median(values) for name, values in times.items()}
for name, value in median.items():
    print(f"{name}: {value * 1000:.1f} ms (median of {rounds} rounds)")
print(f"vellacor-check over the bare core {median['vellacor-check'] / median['bare core']:.2f}x, "
      f"over sim65 {median['vellacor-check'] / median['sim65']:.2f}x; "
      f"the bare core over sim65 {median['bare core'] / median['sim65']:.2f}x")
PY
