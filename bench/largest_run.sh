#!/usr/bin/env bash
# Times whole runs of the largest case (512 shells, size parameter 740.2,
# lmax 781, angles 0 to 180) from outside: processor time (user + system) and
# peak resident memory, median of N runs.
#   bench/largest_run.sh [build-dir] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-7}
root=$(cd "$(dirname "$0")/.." && pwd)
input="$root/examples/largest-512-shells.in"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

for program in orbisca-ext orbisca; do
  exe="$root/$build/apps/$program"
  [ -x "$exe" ] || exe="$(cd "$build" 2>/dev/null && pwd)/apps/$program"
  [ -x "$exe" ] || { echo "$program: not built"; continue; }
  : > "$work/times"
  for _ in $(seq "$runs"); do
    ( cd "$work" && /usr/bin/time -f "%U %S %M" -o "$work/one" "$exe" < "$input" > "$work/stdout" )
    read -r user sys rss < "$work/one"
    own=$(sed -n 's/^Time = *\([0-9.*]*\) seconds\./\1/p' "$work/stdout")
    echo "$user $sys $rss $own" >> "$work/times"
  done
  cpu=$(awk '{print $1 + $2}' "$work/times" | median)
  lo=$(awk '{print $1 + $2}' "$work/times" | sort -g | head -1)
  hi=$(awk '{print $1 + $2}' "$work/times" | sort -g | tail -1)
  own=$(awk '{print $4}' "$work/times" | median)
  rss=$(awk '{print $3}' "$work/times" | median)
  printf '%-12s processor time %.3f s (min %.3f, max %.3f over %d runs), own "Time =" %s s, peak memory %d MB\n' \
    "$program" "$cpu" "$lo" "$hi" "$runs" "$own" "$((rss / 1024))"
done
