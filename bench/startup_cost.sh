#!/usr/bin/env bash
# Compares the whole-process cost of vellacor with the floor program for the largest
# 5.25-inch input: instructions counted by callgrind, and wall time by hyperfine when present.
# Usage: bench/startup_cost.sh [build-folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 75665 /dev/urandom >big.bin

instructions() {
  rm -f out.65d cg.out
  valgrind --tool=callgrind --callgrind-out-file=cg.out "$@" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
floor=$(instructions "$build/bench/floor" big.bin out.65d)
tool=$(instructions "$build/vellacor" -l0200 big.bin out.65d)
echo "instructions: floor $floor, vellacor $tool, ratio $(awk "BEGIN{printf \"%.2f\", $tool/$floor}")"

if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 20 --runs 500 --export-json times.json \
    "$build/bench/floor big.bin out.65d" "$build/vellacor -o -l0200 big.bin out.65d" >/dev/null
  python3 - <<'PY'
import json
r = json.load(open("times.json"))["results"]
f, v = r[0]["mean"], r[1]["mean"]
print(f"wall time: floor {f*1e3:.3f} ms, vellacor {v*1e3:.3f} ms, ratio {v/f:.2f}")
PY
fi
