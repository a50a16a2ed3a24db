#!/usr/bin/env bash
# What 100 tests of one routine cost the host: vellacor-check running them in one run from one
# boot (--tests, each test a snapshot of the booted machine), or with --no-boot, against 100
# runs of cc65's sim65, the bare 6502 runner, on the same routine (examples/routine's multiply,
# called by a harness built for the sim6502 target); and, for the record, 100 runs of
# vellacor-check of one test each, a boot each. Each side is timed the same way, a process at
# a time from one Python loop, in rounds taken by turns, and the median round is given; the
# host instructions are callgrind's count of the whole process.
# Needs ca65, ld65, cl65 and sim65 (Debian's cc65), python3 and valgrind.
# Usage: bench/routine_tests.sh [build-folder] [rounds]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
rounds=${2:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cp "$source_dir"/examples/routine/{routine.s,routine.bin,routine.lbl} .
"$build/vellacor" -l0200 routine.bin routine.65d
# The harness for sim65: main() calls the routine with 12 and 13 and returns 0.
cat >harness.s <<'EOF'
        .include "routine.s"
        .export _main
        .segment "CODE"
_main:  lda #12
        ldx #13
        jsr multiply
        lda #0
        tax
        rts
EOF
cl65 -t sim6502 -o harness.sim harness.s
# 100 cases of multiply, each with its product.
python3 - <<'EOF'
lines = ["call multiply", ""]
for i in range(100):
    a, x = (i * 37 + 5) % 256, (i * 91 + 3) % 256
    p = a * x
    lines += [f"test {a} x {x}", f"set-register A={a:02X}", f"set-register X={x:02X}",
              f"expect-register A={p & 0xFF:02X}", f"expect-register X={p >> 8:02X}", ""]
open("cases.tests", "w").write("\n".join(lines))
EOF

check=("$build/vellacor-check" --symbols routine.lbl)
boot=("${check[@]}" --tests cases.tests routine.65d)
no_boot=("${check[@]}" --no-boot --load routine.bin@0200 --tests cases.tests)
one=("${check[@]}" --call multiply --set-register A=0C --set-register X=0D --expect-register A=9C
  routine.65d)
sim65=(sim65 harness.sim)
"${boot[@]}" | grep -q "result: boots; 100 tests pass"
"${no_boot[@]}" | grep -q "result: runs; 100 tests pass"

python3 - "$rounds" <<EOF
import statistics, subprocess, sys, time
rounds = int(sys.argv[1])
sides = {
    "100 runs of sim65": ([$(printf '"%s", ' "${sim65[@]}")], 100),
    "vellacor-check, 100 tests from one boot": ([$(printf '"%s", ' "${boot[@]}")], 1),
    "vellacor-check --no-boot, 100 tests": ([$(printf '"%s", ' "${no_boot[@]}")], 1),
    "100 runs of vellacor-check, a boot and a test each": ([$(printf '"%s", ' "${one[@]}")], 100),
}
times = {name: [] for name in sides}
for _ in range(rounds):
    for name, (command, runs) in sides.items():
        start = time.perf_counter()
        for _ in range(runs):
            subprocess.run(command, stdout=subprocess.DEVNULL, check=False)
        times[name].append(time.perf_counter() - start)
for name, values in times.items():
    print(f"{name}: {statistics.median(values) * 1000:.1f} ms (median of {rounds} rounds)")
EOF

count() {
  valgrind --tool=callgrind --callgrind-out-file=cg.out "$@" >/dev/null 2>valgrind.txt || true
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' valgrind.txt
}
echo "host instructions: one run of sim65: $(count "${sim65[@]}");" \
  "vellacor-check, 100 tests from one boot: $(count "${boot[@]}");" \
  "--no-boot, 100 tests: $(count "${no_boot[@]}");" \
  "one boot and one test: $(count "${one[@]}")"
