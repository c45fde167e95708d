#!/bin/sh
# The table tools on real tables of the two programs:
#   sh tests/tools/test_tools.sh ORBISCA ORBISCA_EXT SOURCE_DIR
# compare-tables: agreement of the programs, a known difference, the number
# forms of the table, angles that do not match, usage errors.  plot-table: a
# PNG of the requested size with both polarisation curves drawn, and an SVG.
# plot-sweep: a sweep of orbisca-cli drawn, a column that is not there.
set -eu

[ $# -eq 3 ] || { echo "usage: $0 ORBISCA ORBISCA_EXT SOURCE_DIR" >&2; exit 2; }
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
orbisca=$(absolute "$1") ext=$(absolute "$2") src=$(absolute "$3")
compare=$src/tools/compare-tables plot=$src/tools/plot-table
examples=$src/examples

work=$(mktemp -d "${TMPDIR:-/tmp}/test_tools.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# check TEXT ... ok: "ok: TEXT" when no failure came between the two
check() { mark=$failures; about=$1; }
ok() { [ "$failures" -ne "$mark" ] || echo "ok: $about"; }

# run NAME EXPECTED-STATUS COMMAND...: output in NAME.out, NAME.err
run() {
  name=$1 expected=$2; shift 2
  status=0
  "$@" > "$name.out" 2> "$name.err" || status=$?
  if [ "$status" -ne "$expected" ]; then
    fail "$name: exit status $status, expected $expected"
    sed 's/^/    /' "$name.out" "$name.err" >&2
    return 1
  fi
}
# has NAME PATTERN: NAME.out (or .err) holds a line matching the extended regex
has() {
  grep -Eq -- "$2" "$1" || { fail "$1 has no line matching '$2'"; sed 's/^/    /' "$1" >&2; }
}

# Tables: the small worked example through both programs, the classic lens
# backwards from 180 to 0 degrees.
mkdir q x r
(cd q && "$orbisca" < "$examples/worked-example.in" > stdout) || fail "orbisca on worked-example.in"
(cd x && "$ext" < "$examples/worked-example.in" > stdout) || fail "orbisca-ext on worked-example.in"
(cd r && "$ext" < "$examples/reversed-180-to-0.in" > stdout) || fail "orbisca-ext on reversed-180-to-0.in"
for t in q x r; do [ -s $t/OUT.DAT ] || { fail "no table $t/OUT.DAT"; exit 1; }; done

# --- compare-tables ---------------------------------------------------------

# The two programs on the same input: same angles, every column within the
# rounding of the printed 8 digits.
check "compare-tables on orbisca and orbisca-ext"
if run same 0 sh "$compare" q/OUT.DAT x/OUT.DAT; then
  has same.out '^1801 records at the same angles$'
  for col in '|S1|^2' '|S2|^2' 'mean'; do
    awk -v col="$col" '$1 == col { found = 1; bad = !($2 == "0" || ($2 ~ /e/ && $2 + 0 <= 1e-7)) }
                       END { exit !(found && !bad) }' same.out ||
      fail "compare-tables orbisca/orbisca-ext: column $col not within 1e-7"
  done
  ok
fi

# Known differences in a copy: |S2|^2 of record 901 (90 degrees) ten times
# larger (relative difference 0.9), the mean of the last record Infinity.
check "compare-tables finds a known difference and its angle"
awk '{ sub(/\r$/, "") }
     NR == 901 { $0 = substr($0, 1, 47) sprintf("%+03d", substr($0, 48, 3) + 1) substr($0, 51) }
     NR == 1801 { $0 = substr($0, 1, 50) sprintf("%18s", "Infinity") }
     { printf "%s\r\n", $0 }' q/OUT.DAT > changed.dat
if run changed 0 sh "$compare" q/OUT.DAT changed.dat; then
  has changed.out '^\|S1\|\^2 +0 +- +-$'
  has changed.out '^\|S2\|\^2 +9\.000e-01 +90\.0 +901$'
  has changed.out '^mean +Inf +180\.0 +1801$'
  ok
fi

# The number forms of the table: three-digit exponents without the letter,
# NaN, Infinity; a difference of one printed unit in an angle inside the range.
check "compare-tables reads three-digit exponents, NaN and Infinity"
printf '%14s%18s%18s%18s\r\n' 0.0 0.25500000E+03 0.12345678-105 NaN \
  0.1 0.20000000+100 0.50000000E+01 Infinity 0.2 0.1E+01 0.1E+01 0.1E+01 > a.dat
printf '%14s%18s%18s%18s\r\n' 0.0 0.25500000E+03 0.24691356-106 NaN \
  0.2 0.20000000E+99 0.50000000E+01 Infinity 0.2 0.1E+01 0.1E+01 0.1E+01 > b.dat
if run forms 0 sh "$compare" a.dat b.dat; then
  has forms.out '^\|S1\|\^2 +9\.000e-01 +0\.1 +2$'
  has forms.out '^\|S2\|\^2 +8\.000e-01 +0\.0 +1$'
  has forms.out '^mean +0 +- +-$'
  has forms.out 'one unit apart'
  ok
fi

# Angles that do not match: another range, one printed unit off at the first
# or the last record, a record missing.
check "compare-tables refuses tables at other angles"
if run angles 1 sh "$compare" q/OUT.DAT r/OUT.DAT; then
  has angles.err 'different angles at record 1: 0\.0 in q/OUT\.DAT, 180\.0 in r/OUT\.DAT'
fi
awk 'NR == 1801 { sub(/ 180\.0/, " 179.9") } { print }' q/OUT.DAT > last.dat
if run last 1 sh "$compare" q/OUT.DAT last.dat; then
  has last.err 'different angles at record 1801'
fi
sed '1s/^           0\.0 /           0.1 /' a.dat > first.dat
if run first 1 sh "$compare" a.dat first.dat; then
  has first.err 'different angles at record 1: 0\.0 in a\.dat, 0\.1 in first\.dat'
fi
sed '$d' q/OUT.DAT > short.dat
if run short 1 sh "$compare" q/OUT.DAT short.dat; then
  has short.err 'different number of records: short\.dat ends after record 1800'
fi
ok

# Usage errors; the same table twice.
check "compare-tables usage errors, the same table twice"
run usage 2 sh "$compare" q/OUT.DAT || :
run missing 2 sh "$compare" q/OUT.DAT no-such-table.dat && has missing.err "cannot read 'no-such-table.dat'"
printf 'not a table\r\n' > text.dat
run text 2 sh "$compare" text.dat text.dat && has text.err 'not a table record'
run itself 0 sh "$compare" q/OUT.DAT q/OUT.DAT && has itself.out '^mean +0 +- +-$'
ok

# --- plot-table -------------------------------------------------------------

# Without gnuplot on the path it says what to install.
mkdir empty-path
status=0
PATH=$work/empty-path /bin/sh "$plot" q/OUT.DAT > nognuplot.out 2> nognuplot.err || status=$?
[ "$status" -eq 1 ] && grep -q 'gnuplot-nox' nognuplot.err || fail "plot-table without gnuplot: status $status, $(cat nognuplot.err)"

if ! command -v gnuplot > /dev/null 2>&1; then
  fail "gnuplot is not installed (Debian: apt-get install gnuplot-nox); plot-table cannot be tested"
  echo "$failures failure(s)" >&2
  exit 1
fi

# png_size FILE: "WIDTH HEIGHT" from the IHDR chunk, after checking the signature.
png_size() {
  [ "$(od -An -tu1 -N8 "$1" | tr -s ' ' | sed 's/^ //;s/ $//')" = "137 80 78 71 13 10 26 10" ] || { echo "not-a-png"; return; }
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

check "plot-table draws an 800x500 PNG with both curves and an SVG"
if run plot 0 sh "$plot" --input "$examples/worked-example.in" --title "Worked example" --output plot q/OUT.DAT; then
  size=$(png_size plot.png)
  [ "$size" = "800 500" ] || fail "plot.png is '$size', expected '800 500'"
  # Not blank: inside the plot area (left of the key) there are pixels of the
  # red |S2|^2 curve and of the blue |S1|^2 curve.
  gnuplot -e "set table 'pixels.txt'; plot 'plot.png' binary filetype=png with rgbimage" 2> /dev/null ||
    fail "gnuplot cannot read plot.png back"
  awk '$1 ~ /^[0-9]/ && $1 < 640 {
         if ($3 > 180 && $4 < 100 && $5 < 100) red = 1
         if ($5 > 140 && $3 < 90 && $4 < 140) blue = 1
       }
       END { exit !(red && blue) }' pixels.txt || fail "plot.png shows no |S1|^2 and |S2|^2 curves"
  grep -q '<svg' plot.svg && grep -q 'width="800"' plot.svg || fail "plot.svg is not an 800 wide SVG"
  grep -q 'Worked example' plot.svg && grep -q 'x = 2πa/λ = 12.57' plot.svg && grep -q '2 shells (mp = 1)' plot.svg ||
    fail "plot.svg lacks the title and the run's parameters"
  ok
fi

# The default output name and another size, on the descending table.
check "plot-table --size and the default output name"
if run plotsize 0 sh "$plot" --size 640x400 r/OUT.DAT; then
  size=$(png_size r/OUT.png)
  [ "$size" = "640 400" ] || fail "r/OUT.png is '$size', expected '640 400'"
  [ -s r/OUT.svg ] || fail "no r/OUT.svg"
  ok
fi

# A size that is not WIDTHxHEIGHT; an input file whose angles are not the table's.
run plotusage 2 sh "$plot" --size 12 q/OUT.DAT || :
run plotmismatch 2 sh "$plot" --input "$examples/backward-glory-170-180.in" -o mismatch q/OUT.DAT &&
  has plotmismatch.err 'not the evenly spaced'

# --- plot-sweep -------------------------------------------------------------
# A sweep's column against another, as a PNG and an SVG; a column that is not there.
cli=$(dirname "$orbisca")/orbisca-cli
if [ -x "$cli" ] && command -v gnuplot > /dev/null 2>&1; then
  check "plot-sweep draws Qback against the size parameter"
  "$cli" --focal 1 --mp 2 --wavelength 0.5 --sweep radius 0.5:2:20 --output sweep.csv
  run plotsweep 0 sh "$src/tools/plot-sweep" --logy -o spectrum sweep.csv
  [ -s spectrum.png ] && [ -s spectrum.svg ] || fail "plot-sweep wrote no picture"
  ok
  run plotsweepcolumn 2 sh "$src/tools/plot-sweep" -y Qnone sweep.csv && has plotsweepcolumn.err 'not a sweep with columns'
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all tool tests passed"
