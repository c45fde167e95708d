#!/usr/bin/env bash
# Compares two builds of a program on the largest case by alternating runs
# (A, B, A, B, ...), so that both meet the same load of the shared machine.
# Prints the minimum, lower quartile and median of each program's own
# "Time =" line (processor time of the computation).
#   bench/compare_builds.sh program-A program-B [runs]
set -euo pipefail
a=$(realpath "$1")
b=$(realpath "$2")
runs=${3:-11}
root=$(cd "$(dirname "$0")/.." && pwd)
input="$root/examples/largest-512-shells.in"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

own_time() { (cd "$work" && "$1" < "$input" | sed -n 's/^Time = *\([0-9.]*\) seconds\./\1/p'); }

for _ in $(seq "$runs"); do
  own_time "$a" >> "$work/A"
  own_time "$b" >> "$work/B"
done
for side in A B; do
  sort -g "$work/$side" | awk -v side="$side" '{v[NR] = $1}
    END {printf "%s  min %s  lower quartile %s  median %s  (%d runs)\n", side, v[1], v[int((NR + 3) / 4)], v[int((NR + 1) / 2)], NR}'
done
