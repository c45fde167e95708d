#!/bin/sh
# orbisca-reference's complex route: absorbing shells (m = n + iκ) in a host
# medium of index N, run as an executable:
#   sh tests/tools/test_reference_absorbing.sh ORBISCA_REFERENCE
# - without κ it prints the real route's digits: --medium 1, a κ of 0 typed
#   out and --radius/--index give the plain shells file's bytes, its lines
#   first, then Qabs = Cabs = 0 exactly;
# - a sphere in a medium N is the sphere of indices m/N in vacuum at WL/N
#   (N = 1.25, every decimal exact): the same bytes;
# - a shell split into two of its index, and two strongly absorbing shells
#   whose working precision is raised, print the digits of --bits 1024;
# - every absorbing run holds its own identities to the printed digits: the
#   optical theorem Qext = 4·Re S1(0)/x², S1(0) = S2(0), Qback =
#   4|S1(180)|²/x², Qabs = Qext - Qsca > 0 (Qabs is summed order by order),
#   Qpr = Qext - g·Qsca, C = π·r²·Q;
# - Bohren & Huffman's BHMIE (logarithmic derivatives, written out below in
#   binary64) agrees to 1e-9 on an absorbing sphere in water and a metal;
# - x = 500 with m = 1.5 + 1i and the metal m = 0.2 + 3.5i at x = 10 pass
#   the two-precision check (their figures are printed);
# - bad input: status 2, one line, an existing output kept.
set -eu

[ $# -eq 1 ] || { echo "usage: $0 ORBISCA_REFERENCE" >&2; exit 2; }
command -v python3 > /dev/null 2>&1 || { echo "python3 not found: the values cannot be checked" >&2; exit 77; }
case $1 in /*) ref=$1 ;; *) ref=$(pwd)/$1 ;; esac

work=$(mktemp -d "${TMPDIR:-/tmp}/test_reference_absorbing.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# run NAME OPTIONS...: --model physical with the efficiencies in NAME.eff and
# the amplitudes at 0, 30, ..., 180 degrees in NAME.csv; status 0 expected.
run() {
  name=$1; shift
  if ! "$ref" --model physical "$@" --angles 0:180:7 --efficiencies "$name.eff" --amplitudes "$name.csv" 2> "$name.err"; then
    fail "$name: exit status not 0"
    sed 's/^/    /' "$name.err" >&2
    return 1
  fi
}
# same NAME OTHER [LINES]: the same amplitudes and efficiencies; LINES = all,
# or "digits" (all but terms, which follows the working precision).
same() {
  cmp -s "$1.csv" "$2.csv" || fail "$1 and $2: the amplitudes differ"
  if [ "${3:-all}" = all ]; then
    cmp -s "$1.eff" "$2.eff" || { fail "$1 and $2: the efficiencies differ"; diff "$1.eff" "$2.eff" >&2 || true; }
  else
    grep -v '^terms' "$1.eff" > "$1.digits"
    grep -v '^terms' "$2.eff" > "$2.digits"
    cmp -s "$1.digits" "$2.digits" || { fail "$1 and $2: the efficiencies differ"; diff "$1.digits" "$2.digits" >&2 || true; }
  fi
}

cat > check.py << 'EOF'
import cmath, math, sys
from decimal import Decimal, getcontext
getcontext().prec = 60

def read(name):
    eff = {}
    for line in open(name + ".eff"):
        key, value = line.strip().split(" = ")
        eff[key] = value
    rows = [line.strip().split(",") for line in open(name + ".csv")][1:]
    return eff, rows

def identities(name, radius):
    """The run's identities to the printed digits (45: 1e-42 of the scale)."""
    eff, rows = read(name)
    q = {k: Decimal(v) for k, v in eff.items()}
    x2 = q["size_parameter"] ** 2
    s0, s180 = rows[0], rows[-1]
    assert Decimal(s0[0]) == 0 and Decimal(s180[0]) == 180
    pi = Decimal("3.14159265358979323846264338327950288419716939937510582097494")
    area = pi * Decimal(radius) ** 2
    s1_180 = Decimal(s180[1]) ** 2 + Decimal(s180[2]) ** 2
    checks = [
        ("optical theorem", q["Qext"], 4 * Decimal(s0[1]) / x2, q["Qext"]),
        ("S1(0) = S2(0) re", Decimal(s0[1]), Decimal(s0[3]), abs(Decimal(s0[1]))),
        ("S1(0) = S2(0) im", Decimal(s0[2]), Decimal(s0[4]), abs(Decimal(s0[1]))),
        ("Qback = 4|S1(180)|^2/x^2", q["Qback"], 4 * s1_180 / x2, q["Qback"]),
        ("Qabs = Qext - Qsca", q["Qabs"], q["Qext"] - q["Qsca"], q["Qext"]),
        ("Qpr = Qext - g Qsca", q["Qpr"], q["Qext"] - q["g"] * q["Qsca"], q["Qext"]),
    ] + [("C%s = pi r^2 Q%s" % (k, k), q["C" + k], area * q["Q" + k], area * q["Q" + k])
         for k in ("ext", "sca", "abs", "back")]
    bad = [f"{what}: {a} against {b}" for what, a, b, scale in checks if abs(a - b) > Decimal("1e-42") * scale]
    if not q["Qabs"] > 0:
        bad.append(f"Qabs = {q['Qabs']} is not positive")
    return bad

def bhmie(x, m, degrees):
    """Bohren & Huffman's BHMIE in binary64: D_n(mx) downward, psi and chi upward."""
    nstop = int(x + 4 * x ** (1 / 3) + 2)
    y = m * x
    nmx = int(max(nstop, abs(y))) + 15
    d = [0j] * (nmx + 1)
    for n in range(nmx, 1, -1):
        d[n - 1] = n / y - 1 / (d[n] + n / y)
    psi0, psi1, chi0, chi1 = math.cos(x), math.sin(x), -math.sin(x), math.cos(x)
    xi1 = complex(psi1, -chi1)
    a, b = [0j], [0j]
    for n in range(1, nstop + 1):
        psi = (2 * n - 1) * psi1 / x - psi0
        chi = (2 * n - 1) * chi1 / x - chi0
        xi = complex(psi, -chi)
        a.append(((d[n] / m + n / x) * psi - psi1) / ((d[n] / m + n / x) * xi - xi1))
        b.append(((m * d[n] + n / x) * psi - psi1) / ((m * d[n] + n / x) * xi - xi1))
        psi0, psi1, chi0, chi1, xi1 = psi1, psi, chi1, chi, xi
    a.append(0j)
    b.append(0j)
    ext = sum((2 * n + 1) * (a[n] + b[n]).real for n in range(1, nstop + 1))
    sca = sum((2 * n + 1) * (abs(a[n]) ** 2 + abs(b[n]) ** 2) for n in range(1, nstop + 1))
    back = sum((2 * n + 1) * (-1) ** n * (a[n] - b[n]) for n in range(1, nstop + 1))
    asym = sum(n * (n + 2) / (n + 1) * (a[n] * a[n + 1].conjugate() + b[n] * b[n + 1].conjugate()).real
               + (2 * n + 1) / (n * (n + 1)) * (a[n] * b[n].conjugate()).real for n in range(1, nstop + 1))
    q = {"Qext": 2 * ext / x ** 2, "Qsca": 2 * sca / x ** 2, "Qback": abs(back) ** 2 / x ** 2}
    q["Qabs"] = q["Qext"] - q["Qsca"]
    q["g"] = 4 * asym / (x ** 2 * q["Qsca"])
    amplitudes = []
    for deg in degrees:
        mu = math.cos(math.radians(deg))
        pi_prev, pi_n, s1, s2 = 0.0, 1.0, 0j, 0j
        for n in range(1, nstop + 1):
            tau = n * mu * pi_n - (n + 1) * pi_prev
            w = (2 * n + 1) / (n * (n + 1))
            s1 += w * (a[n] * pi_n + b[n] * tau)
            s2 += w * (a[n] * tau + b[n] * pi_n)
            pi_prev, pi_n = pi_n, ((2 * n + 1) * mu * pi_n - (n + 1) * pi_prev) / n
        amplitudes.append((s1, s2))
    return q, amplitudes

def against_bhmie(name, n, kappa, medium):
    eff, rows = read(name)
    x = float(eff["size_parameter"])
    q, amplitudes = bhmie(x, complex(float(n), float(kappa)) / float(medium), [float(r[0]) for r in rows])
    bad = [f"{k}: {eff[k]} against BHMIE's {q[k]!r}" for k in q if abs(float(eff[k]) / q[k] - 1) > 1e-9]
    largest = abs(amplitudes[0][0])
    for row, (s1, s2) in zip(rows, amplitudes):
        for what, ours, theirs in (("S1", complex(float(row[1]), float(row[2])), s1),
                                   ("S2", complex(float(row[3]), float(row[4])), s2)):
            if abs(ours - theirs) > 1e-9 * largest:
                bad.append(f"{what} at {row[0]}: {ours} against BHMIE's {theirs}")
    return bad

if __name__ == "__main__":
    what, name = sys.argv[1], sys.argv[2]
    bad = identities(name, sys.argv[3]) if what == "identities" else against_bhmie(name, *sys.argv[3:6])
    for line in bad:
        print(f"{name}: {line}")
    sys.exit(1 if bad else 0)
EOF
# identities NAME OUTER-RADIUS; bhmie NAME N KAPPA MEDIUM
identities() { python3 check.py identities "$1" "$2" >&2 || fail "$1: identities"; }
bhmie() { python3 check.py bhmie "$@" >&2 || fail "$1: against BHMIE"; }

# --- without κ: the real route's digits ---------------------------------------
printf '0.525 1.55\n' > bh.txt
printf '0.525 1.55 0\n' > bh0.txt
printf '0.25 1.5\n0.5 2\n0.75 1.25\n' > three.txt
printf '0.25 1.5 0\n0.5 2\n0.75 1.25\n' > three0.txt
zero=0.00000000000000000000000000000000000000000000e+00
for sphere in bh three; do
  if run "$sphere-real" --shells $sphere.txt --wavelength 0.6328 && run "$sphere-medium" --shells $sphere.txt --wavelength 0.6328 --medium 1 &&
     run "$sphere-kappa" --shells ${sphere}0.txt --wavelength 0.6328; then
    for other in "$sphere-medium" "$sphere-kappa"; do
      cmp -s "$sphere-real.csv" "$other.csv" || fail "$other: the amplitudes differ from the real route's"
      # The real route's lines: its six first, then Qpr and the cross sections,
      # which the complex route gives after its Qabs.
      { head -n 6 "$other.eff"; tail -n 5 "$other.eff"; } | cmp -s - "$sphere-real.eff" ||
        fail "$other: the lines differ from the real route's"
      grep -qx "Qabs = $zero" "$other.eff" && grep -qx "Cabs = $zero" "$other.eff" || fail "$other: Qabs, Cabs not 0"
      [ "$(wc -l < "$other.eff")" -eq 12 ] || fail "$other: not 12 efficiency lines"
    done
  fi
done
run bh-index --radius 0.525 --index 1.55 --wavelength 0.6328 && same bh-medium bh-index

# --- a host medium, a split shell, the raised precision -------------------------
printf '0.3 1.5 0.1\n0.5 2 0.25\n' > in-medium.txt
printf '0.3 1.2 0.08\n0.5 1.6 0.2\n' > in-vacuum.txt
run in-medium --shells in-medium.txt --wavelength 0.5 --medium 1.25 &&
  run in-vacuum --shells in-vacuum.txt --wavelength 0.4 && same in-medium in-vacuum
identities in-medium 0.5

printf '0.2 1.5 0.1\n0.5 1.5 0.1\n' > split.txt
run whole --radius 0.5 --index 1.5,0.1 --wavelength 0.5 && run split --shells split.txt --wavelength 0.5 &&
  same whole split digits && identities whole 0.5
# Two shells of Im(m)·k·r up to 250: 578 bits more for the field carried
# through the outer one, without which its series never settles.
printf '23.874 1.5 1\n39.79 2 0.5\n' > thick.txt
run thick --shells thick.txt --wavelength 0.5 && run thick-1024 --shells thick.txt --wavelength 0.5 --bits 1024 &&
  same thick thick-1024 digits && identities thick 39.79
grep -q '578 more for the absorbing shells' thick.err || fail "thick: the working precision was not raised"

# --- against BHMIE ----------------------------------------------------------------
# m = 1.5 + 0.1i in water (N = 1.33, x = 8.4), the metal at x = 10.05.
run water --radius 0.5 --index 1.5,0.1 --wavelength 0.5 --medium 1.33 && bhmie water 1.5 0.1 1.33
run metal --radius 0.8 --index 0.2,3.5 --wavelength 0.5 && bhmie metal 0.2 3.5 1 && identities metal 0.8

# --- the large strongly absorbing sphere ----------------------------------------
run large --radius 39.79 --index 1.5,1 --wavelength 0.5 && identities large 39.79
for name in large metal thick; do
  [ -f $name.eff ] && echo "$name: $(grep -E '^(Qext|Qsca|Qabs|g|terms|size_parameter) ' $name.eff | tr '\n' ' ')"
done

# --- bad input ------------------------------------------------------------------
printf 'kept\n' > kept.csv
refuse() {
  status=0
  "$ref" --model physical "$@" --amplitudes kept.csv > refused.out 2> refused.err || status=$?
  [ "$status" -eq 2 ] || fail "$*: exit status $status, expected 2"
  [ "$(wc -l < refused.err)" -eq 1 ] || fail "$*: not one line on standard error"
  [ "$(cat kept.csv)" = kept ] || fail "$*: the existing output changed"
}
printf '0.5 1.5 -0.1\n' > negative.txt
printf '0.5 1.5 0.1 2\n' > four.txt
refuse --shells negative.txt --wavelength 0.5
refuse --shells four.txt --wavelength 0.5
refuse --radius 0.5 --index 1.5,-0.1 --wavelength 0.5
refuse --radius 0.5 --index 1.5,0.1,2 --wavelength 0.5
refuse --radius 0.5 --index 0,1 --wavelength 0.5
refuse --index 1.5 --wavelength 0.5
refuse --radius 0.5 --index 1.5 --focal 1 --wavelength 0.5
refuse --radius 0.5 --index 1.5 --wavelength 0.5 --medium 0
refuse --radius 0.5 --index 1.5 --wavelength 0.5 --medium "$(printf '1\001')"
grep -qF '"1\x01"' refused.err || fail "a control byte in --medium is not shown escaped"
refuse --radius 80 --index 1.5,1 --wavelength 0.01
if "$ref" --medium 1 > /dev/null 2>&1; then fail "--medium without --model physical accepted"; fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all absorbing reference tests passed"
