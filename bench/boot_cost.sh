#!/usr/bin/env bash
# What a boot costs the host: instructions of the whole vellacor-check process, counted by
# callgrind, for each machine cycle of the run, for three boots that wait in every way the
# machine does: the greeting example's (examples/greeting at $0200), the largest image's that
# boots (48,568 bytes at $0200 on a 5.25-inch disk with --ram 48, as bench/largest_program
# finds it) and a blank disk's failed boot (92,160 bytes of zeros: the ROM reads for 60 s);
# then, where the test data holds the OS65D system disk, its boot to the code at $2200 and on
# to its menu (--until "Selection?").
# Usage: bench/boot_cost.sh [build-folder] [os65d-disk]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
os65d=${2:-$source_dir/../shared/testdata/os65d/os65d-3.2-c1p.65d}
[[ -f $os65d ]] && os65d=$(cd "$(dirname "$os65d")" && pwd)/$(basename "$os65d")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/vellacor" -l0200 "$source_dir/examples/greeting/greeting.bin" greeting.65d
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i * 7 % 256 for i in range(48568)))' \
  >largest.bin
"$build/vellacor" -l0200 largest.bin largest.65d
head -c 92160 /dev/zero >blank.65d

# cost NAME ARGUMENTS...: the run's host instructions over its machine cycles.
cost() {
  local name=$1
  shift
  # The blank disk does not boot: vellacor-check's status is 1.
  valgrind --tool=callgrind --callgrind-out-file=cg.out "$build/vellacor-check" "$@" \
    >/dev/null 2>valgrind.txt || true
  instructions=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' valgrind.txt)
  "$build/vellacor-check" --json run.json "$@" >/dev/null || true
  cycles=$(python3 -c 'import json; print(json.load(open("run.json"))["images"][0]["run"]["end_cycles"])')
  echo "$name: $instructions instructions, $cycles machine cycles," \
    "$(awk "BEGIN{printf \"%.2f\", $instructions/$cycles}") a cycle"
}
for image in greeting largest blank; do
  cost "$image" --ram 48 "$image.65d"
done
if [[ -f $os65d ]]; then
  cost "OS65D to \$2200" "$os65d"
  cost "OS65D to its menu" --until "Selection?" "$os65d"
else
  echo "OS65D: no system disk at $os65d (give its path as the second argument)"
fi
