#!/bin/sh
# orbisca-cli --mueller against orbisca-reference's amplitudes and
# efficiencies (MPFR, 45 digits), and against two identities of a sphere:
#   sh tests/tools/test_mueller.sh ORBISCA_CLI ORBISCA_REFERENCE
# - every printed S11, S12, S33, S34 (Bohren & Huffman 3.16), dCsca_dOmega =
#   S11/k² and phase (each normalisation; bhmie's S11/S11(0) from the
#   reference's amplitude at 0°) lies within one unit of its last
#   digit of the value formed from the reference's S1, S2 and Csca, Cext;
# - S11² = S12² + S33² + S34² at every angle, to the digits printed;
# - the phase function normalised to 4π integrates to 4π over all
#   directions (Simpson's rule over 1801 angles: within 1e-9);
# Bohren & Huffman's sphere and a 3-shell lens in dd, quad and extended,
# and an absorbing sphere in water where the reference has MPC; the
# refusals of --mueller and --normalise.
set -eu
[ $# -eq 2 ] || { echo "usage: $0 ORBISCA_CLI ORBISCA_REFERENCE" >&2; exit 2; }
command -v python3 > /dev/null 2>&1 || { echo "python3 not found" >&2; exit 77; }
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
cli=$(absolute "$1") ref=$(absolute "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/test_mueller.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cat > check.py << 'PYTHON'
import sys
from decimal import Decimal, getcontext
getcontext().prec = 60
PI = Decimal("3.14159265358979323846264338327950288419716939937510582097494")

def csv(path):
    header, rows = {}, []
    for line in open(path).read().splitlines():
        if line.startswith("#"):
            if " = " in line:
                k, v = line[1:].split(" = ", 1)
                header[k.strip()] = v.strip()
        elif line:
            rows.append(line.split(","))
    return header, [dict(zip(rows[0], r)) for r in rows[1:]]

def unit(text):
    mantissa, exponent = text.lower().split("e")
    digits = mantissa.replace("-", "").replace(".", "")
    return Decimal(1).scaleb(int(exponent) - (len(digits) - 1))

what, table, amplitudes, efficiencies, wavelength, medium, normalise = sys.argv[1:8]
_, rows = csv(table)
_, reference = csv(amplitudes)
eff = dict(l.split(" = ") for l in open(efficiencies).read().splitlines() if " = " in l)
k = 2 * PI * Decimal(medium) / Decimal(wavelength)
csca, cext = Decimal(eff["Csca"]), Decimal(eff["Cext"])
area = cext / Decimal(eff["Qext"])
def s11(r):
    s1r, s1i, s2r, s2i = (Decimal(r[c]) for c in ("S1_re", "S1_im", "S2_re", "S2_im"))
    return (s1r * s1r + s1i * s1i + s2r * s2r + s2i * s2i) / 2
# bhmie: S11 over its forward value (the reference's first angle is 0).
assert normalise != "bhmie" or Decimal(reference[0]["angle"]) == 0
factor = {"4pi": 4 * PI / csca, "wiscombe": 4 * PI / csca, "unity": 1 / csca, "albedo": 4 * PI / cext,
          "qsca": 4 * PI / area, "bhmie": k * k / s11(reference[0])}[normalise]
bad = []
for row, r in zip(rows, reference):
    s1r, s1i, s2r, s2i = (Decimal(r[c]) for c in ("S1_re", "S1_im", "S2_re", "S2_im"))
    i1, i2 = s1r * s1r + s1i * s1i, s2r * s2r + s2i * s2i
    true = {"S11": (i2 + i1) / 2, "S12": (i2 - i1) / 2, "S33": s2r * s1r + s2i * s1i, "S34": s2i * s1r - s2r * s1i}
    true["dCsca_dOmega"] = true["S11"] / (k * k)
    true["phase"] = factor * true["dCsca_dOmega"]
    for name, value in true.items():
        printed = row[name]
        if abs(Decimal(printed) - value) > unit(printed):
            bad.append(f"{what}: {name} at {row['angle']}: printed {printed}, reference {value:.30e}")
    # The identity to the printed digits: each value within one unit of its
    # last digit moves its square by twice that times itself.
    s11, s12, s33, s34 = (Decimal(row[n]) for n in ("S11", "S12", "S33", "S34"))
    slack = sum(2 * abs(Decimal(row[n])) * unit(row[n]) + unit(row[n]) ** 2 for n in ("S11", "S12", "S33", "S34"))
    if abs(s11 * s11 - (s12 * s12 + s33 * s33 + s34 * s34)) > slack:
        bad.append(f"{what}: S11^2 = S12^2 + S33^2 + S34^2 fails at {row['angle']}")
if normalise == "4pi" and len(rows) == 1801:
    # 2π ∫ p sin θ dθ over 0 ... π, Simpson's rule.
    h = PI / 1800
    total = Decimal(0)
    for n, row in enumerate(rows):
        theta = float(Decimal(row["angle"]) * PI / 180)
        import math
        w = 1 if n in (0, 1800) else (4 if n % 2 else 2)
        total += w * Decimal(row["phase"]) * Decimal(math.sin(theta))
    integral = 2 * PI * total * h / 3
    if abs(integral / (4 * PI) - 1) > Decimal("1e-9"):
        bad.append(f"{what}: the 4pi phase function integrates to {integral}")
for line in bad[:10]:
    print(line)
sys.exit(1 if bad else 0)
PYTHON

# case NAME NORMALISE PRECISION ANGLES WAVELENGTH MEDIUM SPHERE...
case_of() {
  name=$1 normalise=$2 precision=$3 angles=$4 wavelength=$5 medium=$6
  shift 6
  if ! "$cli" "$@" --wavelength "$wavelength" --angles "$angles" --precision "$precision" --format csv --mueller \
       --normalise "$normalise" --output "$name.csv" 2> "$name.err"; then
    fail "$name: orbisca-cli failed: $(cat "$name.err")"
    return
  fi
  if ! "$ref" --model physical "$@" --wavelength "$wavelength" --angles "$angles" --amplitudes "$name.amp" \
       --efficiencies "$name.eff" 2> "$name.referr"; then
    fail "$name: orbisca-reference failed: $(tail -1 "$name.referr")"
    return
  fi
  python3 check.py "$name" "$name.csv" "$name.amp" "$name.eff" "$wavelength" "$medium" "$normalise" >&2 ||
    fail "$name: against the reference"
}
bh="--radius 0.525 --focal 1 --mp 0"
lens="--radius 2 --focal 1.5 --mp 3"
case_of bh-4pi 4pi dd 0:180:1801 0.6328 1 $bh
for precision in quad extended; do case_of bh-$precision 4pi $precision 0:180:37 0.6328 1 $bh; done
for normalise in unity albedo qsca bhmie wiscombe; do case_of lens-$normalise $normalise dd 0:180:19 0.5 1 $lens; done
case_of bh-bhmie-quad bhmie quad 0:180:19 0.6328 1 $bh
case_of lens-quad 4pi quad 0:180:19 0.5 1 $lens
if "$ref" --model physical --radius 1 --index 1.5,0.1 --wavelength 1 --angles 0 --efficiencies probe --amplitudes probe.csv > /dev/null 2>&1; then
  case_of absorbing-water 4pi dd 0:180:1801 0.6328 1.33 --radius 0.8 --index 1.6,0.05 --medium 1.33
  case_of absorbing-bhmie bhmie dd 0:180:19 0.6328 1.33 --radius 0.8 --index 1.6,0.05 --medium 1.33
else
  echo "orbisca-reference solves no absorbing sphere (built without MPC): that case left out"
fi

# The refusals: status 2, one line, nothing written.
refused() {
  expected=$1
  shift
  status=0
  "$cli" $bh --wavelength 0.6328 "$@" --output kept.txt > out.txt 2> err.txt || status=$?
  [ "$status" -eq 2 ] && [ "$(cat err.txt)" = "orbisca-cli: $expected" ] && [ ! -e kept.txt ] ||
    fail "refused $*: status $status, message $(cat err.txt)"
}
refused "--mueller: the table format holds the intensities only (--format csv or json)" --mueller
refused "--normalise: the phase function is a column of --mueller" --format csv --normalise unity
refused "--normalise: 4pi, unity, albedo, qsca, bhmie, wiscombe or table expected, read \"half\"" --format csv --mueller --normalise half
refused "--mueller: a sweep's rows hold |S1|^2, |S2|^2 at the --at angles" --sweep wavelength 0.5:0.6:2 --mueller

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all --mueller tests passed"
