#!/bin/sh
# orbisca-cli --field against orbisca-reference --field (MPFR, 45 digits, an
# independent solution of the same sphere):
#   sh tests/tools/test_near_field.sh ORBISCA_CLI ORBISCA_REFERENCE
# - every printed component and E2 lies within one unit of its last digit of
#   the reference's value, in dd and quad;
# - every digit the working real carries (--digits all) lies within 10^-27
#   of the point's largest component (or of 1) of the reference: the printed
#   bound, 2^-80 of it, holds with a margin of some 10^3;
# - at least 20 significant digits are printed of every component above
#   10^-3 of its point's largest;
# Bohren & Huffman's sphere (the centre, inside, on and just outside the
# surface, far away, an argument m·k·r at 2π), three shells of strong
# contrast (on both sides of every interface), the lens of 64 shells at
# X = 50 around its focus on the rear surface, three absorbing shells and a
# metal sphere in water; the CSV's form; refusals.
set -eu
[ $# -eq 2 ] || { echo "usage: $0 ORBISCA_CLI ORBISCA_REFERENCE" >&2; exit 2; }
command -v python3 > /dev/null 2>&1 || { echo "python3 not found" >&2; exit 77; }
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
cli=$(absolute "$1") ref=$(absolute "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/test_near_field.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cat > check.py << 'PYTHON'
import sys
from decimal import Decimal as D, getcontext
getcontext().prec = 80
HEADER = "x,y,z,Ex_re,Ex_im,Ey_re,Ey_im,Ez_re,Ez_im,Hx_re,Hx_im,Hy_re,Hy_im,Hz_re,Hz_im,E2"

def rows(path):
    lines = [l for l in open(path).read().splitlines() if not l.startswith("#")]
    assert lines[0] == HEADER, f"{path}: header {lines[0]!r}"
    return [l.split(",") for l in lines[1:]]

def digits(text):
    mantissa, exponent = text.split("e")
    n = len(mantissa.replace("-", "").replace(".", ""))
    return n, D(10) ** (int(exponent) - n + 1)

def main(vouched, every, reference):
    a, b, r = rows(vouched), rows(every), rows(reference)
    assert len(a) == len(b) == len(r), (len(a), len(b), len(r))
    bad = []
    for va, vb, vr in zip(a, b, r):
        assert va[:3] == vb[:3] and [D(v) for v in va[:3]] == [D(v) for v in vr[:3]], (va[:3], vr[:3])
        scale = max([D(1)] + [abs(D(v)) for v in vr[3:15]])
        for column, (ta, tb, tr) in enumerate(zip(va[3:], vb[3:], vr[3:])):
            name = HEADER.split(",")[3 + column]
            n, unit = digits(ta)
            if abs(D(ta) - D(tr)) > unit:
                bad.append(f"{name} at {va[:3]}: printed {ta}, reference {tr}")
            size = scale * scale if name == "E2" else scale
            if abs(D(tb) - D(tr)) > D("1e-27") * size:
                bad.append(f"{name} at {va[:3]}: every digit {tb} against {tr}, beyond 1e-27 of {size:.3e}")
            if name != "E2" and abs(D(tr)) > scale / 1000 and n < 20:
                bad.append(f"{name} at {va[:3]}: only {n} digits printed ({ta})")
    for line in bad[:10]:
        print(line)
    return 1 if bad else 0

sys.exit(main(*sys.argv[1:4]))
PYTHON

# case NAME POINTS SPHERE...: both precisions against the reference.
case_of() {
  name=$1 points=$2; shift 2
  if ! "$ref" --model physical "$@" --field "$points" --field-out "$name.ref" 2> "$name.ref.err"; then
    fail "$name: the reference failed"; sed 's/^/    /' "$name.ref.err" >&2; return
  fi
  for p in dd quad; do
    "$cli" --field --points "$points" --precision "$p" "$@" -o "$name.$p" 2> "$name.$p.err" &&
      "$cli" --field --points "$points" --precision "$p" --digits all "$@" -o "$name.$p.all" 2>> "$name.$p.err" ||
      { fail "$name ($p): orbisca-cli failed"; sed 's/^/    /' "$name.$p.err" >&2; continue; }
    python3 check.py "$name.$p" "$name.$p.all" "$name.ref" > "$name.$p.check" ||
      { fail "$name ($p) against the reference:"; sed 's/^/    /' "$name.$p.check" >&2; }
  done
}

# Bohren & Huffman's sphere: k = 2π/0.6328, m·k·r = 2π at r = 0.4082580645...
cat > bh.pts << 'EOF'
0 0 0
0.1 0.2 0.3
0 0 0.525
0.315 0 0.42
0 0 -0.525
0.3 0.3 0.3
0 0.40825806451612903225806451612903 0
5 -3 20
EOF
case_of bohren-huffman bh.pts --radius 0.525 --index 1.55 --wavelength 0.6328

cat > three.pts << 'EOF'
0 0 0.3
0 0 0.300000000000000000000000000001
0.42 0 0.56
0.42000000000000000000000000001 0 0.56
0 -1.1 0
0 -1.10000000000000000000000000001 0
0.2 0.5 -0.6
EOF
printf '0.3 2.5\n0.7 1.2\n1.1 1.8\n' > three.txt
case_of three-shells three.pts --shells three.txt --wavelength 0.9

# The lens of 64 shells at X = 50: along the axis through the focus, and off it.
cat > lens.pts << 'EOF'
0 0 -3.9788735772973836
0 0 2
0 0 3.8
0 0 3.9788735772973836
0 0 4.1
0.2 0 3.9
1 1 1
-2 0 -3
EOF
case_of lens-64 lens.pts --radius 3.9788735772973836 --focal 1 --mp 6 --wavelength 0.5

# Absorbing shells (kappa 0.5, 0.01, 2), and a metal in water.
printf '0.3 1.5 0.5\n0.6 2 0.01\n0.8 1.3 2\n' > absorbing.txt
cat > absorbing.pts << 'EOF'
0 0 0
0.1 0.05 -0.2
0 0 0.3
0.18 0 0.24
0.48 0 0.36
0 0.6 0
0 0.8 0
0.3 0.4 -0.5
1 -1 2
EOF
case_of absorbing-shells absorbing.pts --shells absorbing.txt --wavelength 0.6
cat > metal.pts << 'EOF'
0 0 0
0 0 -0.05
0.02 0.01 0.03
0 0.05 0
0.06 0 0
0.1 0.2 -0.3
EOF
case_of metal-in-water metal.pts --radius 0.05 --index 0.2,3.5 --medium 1.33 --wavelength 0.5

# A plane: its header and grid.
"$cli" --field --plane xz --extent -1:1,-0.5:0.5 --grid 3x2 --radius 0.525 --index 1.55 --wavelength 0.6328 -o plane.csv ||
  fail "plane: orbisca-cli failed"
python3 - plane.csv << 'PYTHON' || fail "plane: not the 3x2 grid of the xz-plane"
import sys
lines = [l for l in open(sys.argv[1]).read().splitlines() if not l.startswith("#")]
points = [tuple(l.split(",")[:3]) for l in lines[1:]]
assert points == [("-1", "0", "-0.5"), ("0", "0", "-0.5"), ("1", "0", "-0.5"),
                  ("-1", "0", "0.5"), ("0", "0", "0.5"), ("1", "0", "0.5")], points
PYTHON

# tools/plot-field draws the plane and a line (where matplotlib is), and
# refuses a CSV that is not the near field's.
plot=$(dirname "$0")/../../tools/plot-field
if python3 -c "import matplotlib" 2> /dev/null; then
  "$cli" --field --plane xz --extent 0:0,-1:1 --grid 1x5 --radius 0.525 --index 1.55 --wavelength 0.6328 -o line.csv
  for f in plane line; do
    python3 "$plot" "$f.csv" -o "$f.png" || fail "plot-field $f: status $?"
    [ "$(head -c 4 "$f.png" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "plot-field $f: not a PNG"
  done
  status=0
  python3 "$plot" bh.pts -o bad.png 2> /dev/null || status=$?
  [ "$status" -eq 2 ] && [ ! -e bad.png ] || fail "plot-field on a points file: status $status, 2 expected"
fi

# Refusals: status 2, one line, nothing written.
refuse() {
  what=$1; shift
  echo keep > kept
  status=0
  "$cli" "$@" -o kept 2> refused.err || status=$?
  [ "$status" -eq 2 ] || fail "$what: status $status, 2 expected"
  [ "$(wc -l < refused.err)" -eq 1 ] || fail "$what: not one line: $(cat refused.err)"
  [ "$(cat kept)" = keep ] || fail "$what: the output was touched"
}
sphere="--radius 0.525 --index 1.55 --wavelength 0.6328"
refuse "no points" --field $sphere
refuse "points and plane" --field --points bh.pts --plane xz --extent 0:1,0:1 --grid 2x2 $sphere
refuse "the dialogue's model" --field --points bh.pts --model dialogue $sphere
refuse "extended" --field --points bh.pts --precision extended $sphere
printf '0 0 1e5\n' > far.pts
refuse "far away" --field --points far.pts $sphere
printf '0 0\n' > short.pts
refuse "two numbers" --field --points short.pts $sphere
refuse "points without --field" --points bh.pts $sphere
refuse "a far-field option" --field --points bh.pts --efficiencies $sphere
refuse "a bad grid" --field --plane xz --extent 0:1,0:1 --grid 0x2 $sphere

[ "$failures" -eq 0 ] || { echo "$failures near-field checks failed" >&2; exit 1; }
echo "all near-field checks passed"
