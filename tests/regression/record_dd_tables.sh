#!/bin/sh
# Runs orbisca-cli --precision dd on a set of spheres, in the dialogue's model
# and in the physical one, and prints one line per run: the case and the
# SHA-256 of what it wrote (every digit, as CSV, or the efficiencies, or a
# sweep), without the error estimates: those are formed in binary64 with the
# C library's functions and a second run in directed rounding, which this
# record does not hold to the bit.  The portable double-double gives the same bits
# on every machine, so the checksums recorded on one hold on all:
#   tests/regression/record_dd_tables.sh build/apps/orbisca-cli > tests/regression/dd_tables.sha256
# An emulator (qemu-aarch64) may come first:
#   record_dd_tables.sh [EMULATOR] CLI
set -eu
if [ $# -eq 2 ]; then emulator=$1; shift; else emulator=; fi
cli=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"  # the shells file's name goes into the header: the same everywhere
printf '0.4 1.6\n0.7 1.35\n1.05 1.2\n' > three-shells
printf '0.525 1.55\n' > one-shell
# The values alone: the columns named *_err and the lines "name_err = ..."
# left out.  Status 5 (a table value whose 8 digits the estimate does not
# vouch for) is a run like the others here.
values() {
  awk -F, 'BEGIN { OFS = "," }
           /^#/ || / = / { if ($0 !~ /_err = /) print; next }
           !header { header = 1; for (i = 1; i <= NF; i++) skip[i] = ($i ~ /_err$/) }
           { line = ""; sep = ""; for (i = 1; i <= NF; i++) if (!skip[i]) { line = line sep $i; sep = "," } print line }'
}
record() {
  name=$1
  shift
  status=0
  $emulator "$cli" --precision dd --digits all "$@" > "$work/raw" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 5 ] || exit "$status"
  values < "$work/raw" > "$work/out"
  echo "$name $(sha256sum < "$work/out" | cut -d' ' -f1)"
}
run() {
  name=$1
  shift
  record "$name" --model dialogue "$@"
}
physical() {
  name=$1
  shift
  record "physical-$name" --model physical "$@"
}
run worked-example --radius 1 --focal 1 --mp 1 --wavelength 0.5 --format csv
run focus-inside-64 --radius 5 --focal -0.7 --mp 6 --wavelength 0.6328 --angles 10:170:321 --format csv
run three-shells --shells three-shells --wavelength 0.55 --angles 0,45,90,135,180 --format csv
run largest-512 --radius 58.9 --focal 1 --mp 9 --wavelength 0.5 --angles 0,1,30,90,177,180 --format csv
run largest-512-efficiencies --radius 58.9 --focal 1 --mp 9 --wavelength 0.5 --efficiencies
run tiny-table --radius 1e-6 --focal 3 --mp 2 --wavelength 0.5 --format table
run sweep-focal --radius 3 --mp 5 --wavelength 0.5 --sweep focal 0.3:4:5 --at 0,180
physical bohren-huffman --shells one-shell --wavelength 0.6328 --angles 0,30,90,150,180 --format csv
physical three-shells --shells three-shells --wavelength 0.55 --angles 0:180:7 --format csv
physical largest-512-efficiencies --radius 58.9 --focal 1 --mp 9 --wavelength 0.5 --efficiencies
physical at-pi --radius 0.34216887165907217 --focal 1.3 --mp 0 --wavelength 0.684337762361577 --efficiencies
physical sweep-wavelength --radius 3 --focal 1 --mp 5 --sweep wavelength 0.4:0.8:5 --at 0,180
