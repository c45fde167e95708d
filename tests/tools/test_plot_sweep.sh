#!/bin/sh
# tools/plot-sweep on small sweeps of orbisca-cli:
#   sh tests/tools/test_plot_sweep.sh ORBISCA-CLI SOURCE-DIR
# The axes span the data (the tick labels of the SVG lie within the values,
# not padded to round numbers or whole decades), an axis is logarithmic where
# the values span decades or when asked, the labels name the quantities and
# units, a key for several columns, the title from the header; errors leave
# existing pictures alone.  Skipped (status 77) without gnuplot, once the
# message that asks for it is checked.
set -eu

[ $# -eq 2 ] || { echo "usage: $0 ORBISCA-CLI SOURCE-DIR" >&2; exit 2; }
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
cli=$(absolute "$1") plot=$(absolute "$2")/tools/plot-sweep

work=$(mktemp -d "${TMPDIR:-/tmp}/test_plot_sweep.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { mark=$failures; about=$1; }
ok() { [ "$failures" -ne "$mark" ] || echo "ok: $about"; }
# run NAME EXPECTED-STATUS ARGUMENTS...: plot-sweep, output in NAME.out, NAME.err
run() {
  name=$1 expected=$2; shift 2
  status=0
  sh "$plot" "$@" > "$name.out" 2> "$name.err" || status=$?
  [ "$status" -eq "$expected" ] || { fail "$name: exit status $status, expected $expected"; sed 's/^/    /' "$name.err" >&2; return 1; }
}
has() { grep -Fq -- "$2" "$1" || { fail "$1 lacks '$2'"; sed 's/^/    /' "$1" >&2; }; }

mkdir no-gnuplot
check "without gnuplot it says what to install"
printf 'point,size_parameter,Qback\n1,1,1\n' > tiny.csv
status=0
PATH=$work/no-gnuplot /bin/sh "$plot" tiny.csv > nognuplot.out 2> nognuplot.err || status=$?
[ "$status" -eq 1 ] && grep -q 'gnuplot-nox' nognuplot.err || fail "without gnuplot: status $status, $(cat nognuplot.err)"
ok
command -v gnuplot > /dev/null 2>&1 || { echo "gnuplot is not installed (Debian: gnuplot-nox): skipped"; exit 77; }

"$cli" --radius 0.525 --index 1.55 --wavelength 0.6328 --sweep wavelength 0.41:0.79:39 --output w.csv
"$cli" --radius 0.1 --index 0.2,3.5 --wavelength 0.5 --sweep radius 0.01:1:25 --log --output a.csv
"$cli" --focal 1 --mp 2 --wavelength 0.5 --sweep radius 0.5:2:12 --at 30 --output l.csv

png_size() {
  [ "$(od -An -tu1 -N8 "$1" | tr -s ' ' | sed 's/^ //;s/ $//')" = "137 80 78 71 13 10 26 10" ] || { echo "not-a-png"; return; }
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}
# texts SVG ANCHOR: the texts gnuplot anchors so (end: the vertical tick
# labels; middle: the horizontal ones, the axis and the plot titles; start:
# the key), one a line, tspans joined, entities read.
texts() {
  awk -v anchor="text-anchor=\"$2\"" '
    index($0, anchor) { want = 1; next }
    want && /<text>/ { t = $0; gsub(/<[^>]*>/, "", t); sub(/^[ \t]+/, "", t)
                       gsub(/&apos;|&#39;/, "\047", t); gsub(/&quot;/, "\"", t); gsub(/&lt;/, "<", t)
                       gsub(/&gt;/, ">", t); gsub(/&amp;/, "\\&", t); print t; want = 0 }' "$1"
}
# numbers SVG ANCHOR: the texts that are plain numbers, on one line.
numbers() { texts "$1" "$2" | grep -E '^-?[0-9.]+$' | tr '\n' ' ' | sed 's/ $//'; }
# column CSV NAME: the least and the largest value of a column.
column() {
  awk -F, -v name="$2" '/^#/ { next } !c { for (i = 1; i <= NF; i++) if ($i == name) c = i; next }
    { v = $c + 0; if (n++ == 0 || v < lo) lo = v; if (n == 1 || v > hi) hi = v } END { print lo, hi }' "$1"
}
# within "LABELS" LO HI FRACTION: every label inside [LO, HI] widened by
# FRACTION of the span, and at least three of them.
within() {
  echo "$1" | awk -v lo="$2" -v hi="$3" -v f="$4" '{ m = (hi - lo) * f
    for (i = 1; i <= NF; i++) if ($i < lo - m || $i > hi + m) exit 1; exit NF < 3 }'
}

check "a linear plot spans its data, names its axes, titles the sphere"
if run lin 0 -x wavelength -y Qext -o w w.csv; then
  [ "$(png_size w.png)" = "800 500" ] || fail "w.png is '$(png_size w.png)', expected '800 500'"
  xs=$(numbers w.svg middle) ys=$(numbers w.svg end)
  # 0.41 to 0.79: not widened to the round 0.4 and 0.8.
  within "$xs" 0.41 0.79 0 || fail "wavelength tick labels '$xs' not within 0.41 ... 0.79"
  within "$ys" $(column w.csv Qext) 0.05 || fail "Qext tick labels '$ys' not within the values $(column w.csv Qext)"
  texts w.svg middle > w.texts
  for t in 'wavelength λ (µm)' 'extinction efficiency Qext' 'sphere, a = 0.525 µm, n = 1.55 — physical model, dd'; do
    has w.texts "$t"
  done
  [ -z "$(texts w.svg start)" ] || fail "a key for a single column: $(texts w.svg start)"
  ok
fi

check "logarithmic axes over decades at the steps 1, 2, 5 and at decades; a key"
if run log 0 -x radius -y Qext,Qsca,Qabs -s 640x400 a.csv; then
  [ "$(png_size a.png)" = "640 400" ] || fail "a.png is '$(png_size a.png)', expected '640 400'"
  [ -s a.svg ] || fail "no a.svg"
  xs=$(numbers a.svg middle) ys=$(numbers a.svg end)
  [ "$xs" = "0.01 0.02 0.05 0.1 0.2 0.5 1" ] || fail "radius tick labels '$xs'"
  # Qsca from 0.0011 to about 4: the decades inside, no 0.0001 nor 10.
  [ "$ys" = "0.001 0.01 0.1 1" ] || fail "efficiency tick labels '$ys'"
  texts a.svg start | tr '\n' ' ' > a.key
  has a.key 'Qext Qsca Qabs '
  texts a.svg middle > a.texts
  for t in 'radius a (µm)' 'sphere, n = 0.2 + 3.5i, λ = 0.5 µm — physical model, dd'; do has a.texts "$t"; done
  ok
fi

check "columns of several kinds: their symbols on the axis, each with its angle in the key"
if run kinds 0 -x radius -y Qback,S1sq_30 -o l l.csv; then
  texts l.svg middle > l.texts
  for t in 'radius a (µm)' 'Qback, |S1|²' 'graded lens, f = 1, 4 shells, λ = 0.5 µm — physical model, dd'; do has l.texts "$t"; done
  texts l.svg start > l.key
  has l.key '|S1|² at 30°'
  ok
fi

check "a linear axis asked for, a title given, values that are not numbers left out"
sed 's/^5,\([^,]*\),\([^,]*\),\([^,]*\),\([^,]*\),[^,]*,/5,\1,\2,\3,\4,nan,/' a.csv > nan.csv
if run liny 0 --liny -y Qext -t "Mie's \"sphere\"" -o nan nan.csv; then
  has liny.err '1 value that is not a finite number left out'
  ys=$(numbers nan.svg end)
  echo "$ys" | awk '{ for (i = 3; i <= NF; i++) if (($i - $(i-1)) - ($2 - $1) > 1e-9 || ($2 - $1) - ($i - $(i-1)) > 1e-9) exit 1; exit NF < 3 }' ||
    fail "--liny: tick labels '$ys' not evenly spaced"
  texts nan.svg middle > nan.texts
  has nan.texts "Mie's \"sphere\""
  ok
fi

check "a logarithmic axis asked for values that are not positive: refused, the old picture kept"
cp w.png w.before
if run logzero 2 --logy -x wavelength -y Qabs -o w w.csv; then
  has logzero.err '--logy: "Qabs" has values that are not positive'
  cmp -s w.png w.before || fail "w.png changed by a refused plot"
  ok
fi

# Usage errors and files that are not sweeps: the status, the message, and
# no picture written.
check "usage errors and files that are not sweeps"
printf '# sweep = radius 0.5:2:3\npoint,radius,size_parameter,Qback\n1,0.5,1,1\n2,0.6,1\n' > short.csv
printf '# sweep = radius 0.5:2:3\n' > empty.csv
while IFS='|' read -r name status pattern args; do
  # shellcheck disable=SC2086 # the arguments of a case, split on blanks
  run "$name" "$status" -o "bad-$name" $args && has "$name.err" "$pattern"
  for f in bad-"$name".*; do [ ! -e "$f" ] || fail "$name: wrote $f"; done
done <<'CASES'
nocolumn|2|no column "Qnone"|-y Qnone w.csv
emptyname|2|column names separated by commas expected, read "Qext,,g"|-y Qext,,g w.csv
sizeform|2|WIDTHxHEIGHT expected, read "800"|-s 800 w.csv
sizesmall|2|"100x100" is too small|-s 100x100 w.csv
option|2|unknown option "--logz"|--logz w.csv
nofile|2|cannot read "missing.csv"|missing.csv
shortrow|2|"short.csv" line 4: 3 fields where the column line has 4|short.csv
norows|2|"empty.csv" holds no rows|empty.csv
CASES
ok

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all plot-sweep tests passed"
