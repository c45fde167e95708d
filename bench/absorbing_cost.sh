#!/bin/sh
# The absorbing method's cost against the real method on the same sphere:
# the largest lens (a = 56, f = 1, mp = 9, wavelength 0.5) as 512 shells,
# and the same shells with kappa = 0.01 in each.  Five rounds of alternating
# runs per precision and output; medians of the user time.
#
#   bench/absorbing_cost.sh [build-dir]
set -eu
build=${1:-build}
cli="$build/apps/orbisca-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import math, sys
a, f, shells = 56, 1, 512
with open(sys.argv[1] + "/real.txt", "w") as real, open(sys.argv[1] + "/absorbing.txt", "w") as absorbing:
    for m in range(1, shells + 1):
        rho = (m - 0.5) / shells
        line = "%.17g %.17g" % (m * a / shells, math.sqrt(1 + f * f - rho * rho) / abs(f))
        real.write(line + "\n")
        absorbing.write(line + " 0.01\n")
PY
median() { sort -n | sed -n 3p; }
for precision in dd quad; do
  for output in --efficiencies "--output /dev/null"; do
    : > "$work/real.times"
    : > "$work/absorbing.times"
    for round in 1 2 3 4 5; do
      for sphere in real absorbing; do
        /usr/bin/time -f %U -a -o "$work/$sphere.times" \
          "$cli" --shells "$work/$sphere.txt" --wavelength 0.5 --precision "$precision" $output > /dev/null
      done
    done
    echo "$precision $output: real $(median < "$work/real.times") s, kappa 0.01 $(median < "$work/absorbing.times") s"
  done
done
