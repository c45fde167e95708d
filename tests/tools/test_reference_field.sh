#!/bin/sh
# orbisca-reference --field: the near field of the physical model, run as an
# executable:
#   sh tests/tools/test_reference_field.sh ORBISCA_REFERENCE
# - a sphere of index 1 (three shells of index 1, and --radius/--index 1)
#   gives back the incident wave E = x̂·e^(ikz), H = ŷ·e^(ikz) at the origin,
#   inside every shell, on its interfaces and outside, to 1e-40;
# - across every interface of a 3-shell sphere and of a graded lens the
#   tangential E and H, H_r and m²·E_r are continuous: points at
#   r_l·(1 ± 1e-30) agree to 1e-27 of |E|, points at r_l (the inner shell)
#   and r_l·(1 + 1e-42) to 1e-38;
# - absorbing shells (κ > 0, computed in MPC's complex numbers): κ = 1e-40
#   on every shell of the 3-shell sphere, and on --radius/--index in a
#   medium, gives the real route's field to 1e-38 of the largest component
#   (the difference is of the order of κ·|m|·k·r); across every interface
#   of a 3-shell sphere of κ = 0.5, 0.01 and 2 the tangential E and H,
#   H_r and m²·E_r (m complex) are continuous, to 1e-27 of |E| at
#   r_l·(1 ± 1e-30), to 1e-38 at r_l and r_l·(1 + 1e-42);
# - bad input: status 2, one line on standard error, nothing written.
# A tool built without MPC refuses --index, --medium and κ: those checks are
# left out and the test ends with status 77 (skipped).
set -eu

[ $# -eq 1 ] || { echo "usage: $0 ORBISCA_REFERENCE" >&2; exit 2; }
command -v python3 > /dev/null 2>&1 || { echo "python3 not found: the values cannot be checked" >&2; exit 77; }
case $1 in /*) ref=$1 ;; *) ref=$(pwd)/$1 ;; esac

work=$(mktemp -d "${TMPDIR:-/tmp}/test_reference_field.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# field NAME POINTS OPTIONS...: the field at POINTS in NAME.csv, status 0 expected.
field() {
  name=$1 points=$2; shift 2
  if ! "$ref" --model physical "$@" --field "$points" --field-out "$name.csv" 2> "$name.err"; then
    fail "$name: exit status not 0"
    sed 's/^/    /' "$name.err" >&2
    return 1
  fi
}

cat > check.py << 'EOF'
import sys
from decimal import Decimal as D, getcontext
getcontext().prec = 80
PI = D("3.14159265358979323846264338327950288419716939937510582097494459230781640628620899863")
# Rational unit vectors with short decimals.
DIRECTIONS = [("0.48", "0.6", "0.64"), ("0.6", "0", "-0.8"), ("0", "-0.6", "0.8"), ("-0.36", "0.48", "-0.8"), ("0", "0", "1")]

def cos_sin(x):
    x = x % (2 * PI)
    c, s, term, n = D(0), D(0), D(1), 0
    while abs(term) > D("1e-75") or n < 4:
        if n % 4 == 0: c += term
        elif n % 4 == 1: s += term
        elif n % 4 == 2: c -= term
        else: s -= term
        n += 1
        term = term * x / n
    return c, s

def rows(name):
    lines = open(name + ".csv").read().splitlines()
    header = "x,y,z,Ex_re,Ex_im,Ey_re,Ey_im,Ez_re,Ez_im,Hx_re,Hx_im,Hy_re,Hy_im,Hz_re,Hz_im,E2"
    assert lines[0] == header, "header: " + lines[0]
    out = []
    for line in lines[1:]:
        f = line.split(",")
        assert len(f) == 16 and all(len(v.split("e")[0].lstrip("-")) == 46 for v in f[3:]), line
        v = [D(t) for t in f]
        out.append((v[:3], [(v[3 + 2 * c], v[4 + 2 * c]) for c in range(3)], [(v[9 + 2 * c], v[10 + 2 * c]) for c in range(3)], v[15]))
    return out

def points(kind, radii):
    """Points for the checks: incident (inside, on and outside every radius) or pairs across each radius."""
    out = []
    for r in map(D, radii):
        for d in DIRECTIONS:
            if kind == "incident":
                factors = [D("0.5"), D(1), D("1.5")]
            elif kind == "gap30":
                factors = [1 - D("1e-30"), 1 + D("1e-30")]
            else:
                factors = [D(1), 1 + D("1e-42")]
            for f in factors:
                out.append(" ".join(str(D(c) * r * f) for c in d))
    if kind == "incident":
        out = ["0 0 0", "0 0 -5", "1e-20 0 0"] + out
    return out

def incident(name, wavelength, medium="1"):
    bad = []
    k = 2 * PI * D(medium) / D(wavelength)
    for x, e, h, e2 in rows(name):
        c, s = cos_sin(k * x[2])
        want_e = [(c, s), (0, 0), (0, 0)]
        want_h = [(0, 0), (c, s), (0, 0)]
        for what, got, want in (("E", e, want_e), ("H", h, want_h)):
            for i in range(3):
                d = abs(got[i][0] - want[i][0]) + abs(got[i][1] - want[i][1])
                if d > D("1e-40"):
                    bad.append(f"{what}{'xyz'[i]} at {x}: off the incident wave by {d:.3e}")
        if abs(e2 - 1) > D("1e-40"):
            bad.append(f"E2 at {x}: {e2}")
    return bad

def complex_index(text):
    """n or n:kappa, the index n + i*kappa."""
    n, _, kappa = text.partition(":")
    return (D(n), D(kappa or 0))

def mul(a, b):
    return (a[0] * b[0] - a[1] * b[1], a[0] * b[1] + a[1] * b[0])

def size(a):
    return abs(a[0]) + abs(a[1])

def continuity(name, indices, tolerance):
    """Consecutive rows are the two sides of an interface l (indices[l-1] inside, indices[l] outside)."""
    bad = []
    data = rows(name)
    per_radius = 2 * len(DIRECTIONS)
    for i in range(0, len(data), 2):
        l = i // per_radius
        m_in = complex_index(indices[l])
        m_out = complex_index(indices[l + 1]) if l + 1 < len(indices) else (D(1), D(0))
        (x, e_in, h_in, _), (_, e_out, h_out, _) = data[i], data[i + 1]
        r = sum(c * c for c in x).sqrt()
        unit = [c / r for c in x]
        scale = sum(a * a + b * b for a, b in e_in).sqrt()
        for what, vi, vo, w_in, w_out in (("E", e_in, e_out, mul(m_in, m_in), mul(m_out, m_out)),
                                          ("H", h_in, h_out, (D(1), D(0)), (D(1), D(0)))):
            ra = tuple(sum(v[part] * u for v, u in zip(vi, unit)) for part in (0, 1))
            rb = tuple(sum(v[part] * u for v, u in zip(vo, unit)) for part in (0, 1))
            tangential = max(size((p[0] - ra[0] * u - q[0] + rb[0] * u, p[1] - ra[1] * u - q[1] + rb[1] * u))
                             for p, q, u in zip(vi, vo, unit))
            a, b = mul(w_in, ra), mul(w_out, rb)
            normal = size((a[0] - b[0], a[1] - b[1])) / size(w_out)
            for kind, d in (("tangential", tangential), ("normal", normal)):
                if d > tolerance * scale:
                    bad.append(f"{what} {kind} across r = {r:.6e}: {d / scale:.3e} of |E|")
    return bad

def same(name, other, tolerance):
    """The same points in two files, every component within tolerance of the point's largest."""
    bad = []
    for (x, e, h, _), (y, f, g, _) in zip(rows(name), rows(other)):
        assert x == y
        a = [c for v in e + h for c in v]
        b = [c for v in f + g for c in v]
        scale = max(abs(c) for c in a)
        d = max(abs(p - q) for p, q in zip(a, b))
        if d > tolerance * scale:
            bad.append(f"at {x}: {d / scale:.3e} of the largest component apart")
    return bad

if __name__ == "__main__":
    what = sys.argv[1]
    if what == "points":
        print("\n".join(points(sys.argv[2], sys.argv[3].split(","))))
        sys.exit(0)
    if what == "incident":
        bad = incident(*sys.argv[2:5])
    elif what == "same":
        bad = same(sys.argv[2], sys.argv[3], D(sys.argv[4]))
    else:
        bad = continuity(sys.argv[2], sys.argv[3].split(","), D(sys.argv[4]))
    for line in bad[:10]:
        print(f"{sys.argv[2]}: {line}")
    sys.exit(1 if bad else 0)
EOF

# --index, --medium and κ need the tool built with MPC.
status=0
"$ref" --model physical --radius 1 --index 1.5,0.1 --wavelength 1 --angles 0 --efficiencies probe.eff 2> probe.err || status=$?
if [ "$status" -eq 0 ]; then
  have_mpc=yes
else
  have_mpc=no
  grep -q 'without MPC' probe.err ||
    fail "an absorbing sphere's efficiencies: exit status $status"
fi

# --- a sphere of index 1 gives back the incident wave --------------------------
printf '0.25 1\n0.5 1.0\n0.75 1\n' > one.txt
python3 check.py points incident 0.25,0.5,0.75 > incident.txt
field one incident.txt --shells one.txt --wavelength 0.6328 && { python3 check.py incident one 0.6328 >&2 || fail "one: not the incident wave"; }
[ "$have_mpc" = no ] || { field one-index incident.txt --radius 0.75 --index 1 --wavelength 0.6328 &&
  { python3 check.py incident one-index 0.6328 >&2 || fail "one-index: not the incident wave"; }; }

# --- continuity across the interfaces --------------------------------------------
printf '0.25 1.5\n0.5 2\n0.75 1.25\n' > three.txt
python3 check.py points gap30 0.25,0.5,0.75 > gap30.txt
python3 check.py points gap42 0.25,0.5,0.75 > gap42.txt
field three30 gap30.txt --shells three.txt --wavelength 0.6328 &&
  { python3 check.py continuity three30 1.5,2,1.25 1e-27 >&2 || fail "three30: not continuous"; }
field three42 gap42.txt --shells three.txt --wavelength 0.6328 &&
  { python3 check.py continuity three42 1.5,2,1.25 1e-38 >&2 || fail "three42: not continuous"; }
# The graded lens of f = 2 in 2^2 shells: index sqrt(1 + f² - ρ²)/f at ρ = 1/8, 3/8, 5/8, 7/8.
python3 check.py points gap42 0.5,1,1.5,2 > lens42.txt
lens_indices=$(python3 -c '
from decimal import Decimal as D, getcontext
getcontext().prec = 80
print(",".join(str((5 - D(2 * m - 1) ** 2 / 64).sqrt() / 2) for m in range(1, 5)))')
field lens42 lens42.txt --radius 2 --focal 2 --mp 2 --wavelength 0.6328 &&
  { python3 check.py continuity lens42 "$lens_indices" 1e-38 >&2 || fail "lens42: not continuous"; }

# --- absorbing shells ----------------------------------------------------------------
if [ "$have_mpc" = yes ]; then
  grep -v '^1e-20' incident.txt > inside.txt  # its Ez there is 1e-20 of the scale: no 45 digits at 256 bits
  printf '0.25 1.5 1e-40\n0.5 2 1e-40\n0.75 1.25 1e-40\n' > three-kappa.txt
  field three-real inside.txt --shells three.txt --wavelength 0.6328 &&
    field three-kappa inside.txt --shells three-kappa.txt --wavelength 0.6328 &&
    { python3 check.py same three-real three-kappa 1e-38 >&2 || fail "three-kappa: not the real route's field"; }
  field water-real inside.txt --radius 0.75 --index 1.5 --medium 1.33 --wavelength 0.6328 &&
    field water-kappa inside.txt --radius 0.75 --index 1.5,1e-40 --medium 1.33 --wavelength 0.6328 &&
    { python3 check.py same water-real water-kappa 1e-38 >&2 || fail "water-kappa: not the real route's field"; }
  printf '0.3 1.5 0.5\n0.6 2 0.01\n0.8 1.3 2\n' > absorbing.txt
  python3 check.py points gap30 0.3,0.6,0.8 > absorbing30.txt
  python3 check.py points gap42 0.3,0.6,0.8 > absorbing42.txt
  field absorbing30 absorbing30.txt --shells absorbing.txt --wavelength 0.6 &&
    { python3 check.py continuity absorbing30 1.5:0.5,2:0.01,1.3:2 1e-27 >&2 || fail "absorbing30: not continuous"; }
  field absorbing42 absorbing42.txt --shells absorbing.txt --wavelength 0.6 &&
    { python3 check.py continuity absorbing42 1.5:0.5,2:0.01,1.3:2 1e-38 >&2 || fail "absorbing42: not continuous"; }
fi

# --- bad input ----------------------------------------------------------------------
refuse() {
  status=0
  "$ref" --model physical "$@" > refused.out 2> refused.err || status=$?
  [ "$status" -eq 2 ] || fail "$*: exit status $status, expected 2"
  [ "$(wc -l < refused.err)" -eq 1 ] || fail "$*: not one line on standard error"
  [ ! -s refused.out ] || fail "$*: something written"
}
printf '0 0\n' > two.txt
printf '0 0 0 # the origin\nx 0 0\n' > word.txt
printf '1 1.5\n100 1.5 10\n' > opaque.txt  # its outer shell would need 28700 bits more
refuse --shells three.txt --wavelength 0.6328 --field gap30.txt
refuse --shells three.txt --wavelength 0.6328 --field two.txt --field-out -
refuse --shells three.txt --wavelength 0.6328 --field word.txt --field-out -
[ "$have_mpc" = no ] || refuse --shells opaque.txt --wavelength 0.6328 --field gap30.txt --field-out -
refuse --shells three.txt --wavelength 0.6328 --field gap30.txt --field-out - --amplitudes -

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
if [ "$have_mpc" = no ]; then
  echo "built without MPC: --index, --medium and the absorbing spheres left out" >&2
  exit 77
fi
echo "all near-field reference tests passed"
