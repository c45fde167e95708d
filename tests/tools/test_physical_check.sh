#!/bin/sh
# tools/physical-check and the tools' --model physical against the MPFR
# reference, on small spheres:
#   sh tests/tools/test_physical_check.sh ORBISCA_CLI ORBISCA_REFERENCE SOURCE_DIR
# - the checker itself, on orbisca-cli's values rounded to 12 digits (all right
#   for dd, which carries about 30) with known faults put into them: a value
#   one unit of its last digit off (the claim holds) and two units off, a wide
#   claim that holds, a '0e-31' that does not and one that does;
#   The same on an absorbing sphere, whose Qabs, Qpr and cross sections the
#   reference gives too: a Qabs, a Qpr and a Cback put wrong;
# - physical-check on Bohren & Huffman's sphere, the sphere of X = pi and a
#   3-shell sphere with arguments at multiples of pi/2, in dd and extended,
#   and on two spheres of hard errors in every precision (dd printing within
#   2 digits of right for at least 90 % of the values), and on absorbing
#   spheres (a metal, a gold shell in water, a large weakly absorbing drop)
#   with their ten efficiencies compared,
#   and one small case of reference-check, dd-accuracy and accuracy-report
#   with --model physical: no printed digit contradicted (exit status 0).
#   That needs orbisca-cli's vouched digits; without them (no --digits all)
#   the runs must still report, and the test ends as skipped (77).
set -eu

[ $# -eq 3 ] || { echo "usage: $0 ORBISCA_CLI ORBISCA_REFERENCE SOURCE_DIR" >&2; exit 2; }
command -v python3 > /dev/null 2>&1 || { echo "python3 not found: the tools cannot run" >&2; exit 77; }
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
cli=$(absolute "$1") ref=$(absolute "$2") src=$(absolute "$3")
check=$src/tools/physical-check

work=$(mktemp -d "${TMPDIR:-/tmp}/test_physical_check.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The tools find the programs in a build tree: one of links to the real ones.
mkdir -p build/apps build/tools/reference-solver
ln -s "$cli" build/apps/orbisca-cli
ln -s "$ref" build/tools/reference-solver/orbisca-reference

# run NAME EXPECTED-STATUSES COMMAND...: output in NAME.out, NAME.err; the
# status must be one of EXPECTED-STATUSES (e.g. "0" or "0 1").
run() {
  name=$1 statuses=$2; shift 2
  status=0
  "$@" > "$name.out" 2> "$name.err" || status=$?
  case " $statuses " in
    *" $status "*) return 0 ;;
  esac
  fail "$name: exit status $status, expected $statuses"
  sed 's/^/    /' "$name.out" "$name.err" >&2
  return 1
}
# has NAME PATTERN: NAME.out holds a line matching the extended regex
has() {
  grep -Eq -- "$2" "$1.out" || { fail "$1.out has no line matching '$2'"; sed 's/^/    /' "$1.out" >&2; }
}

bh="--radius 0.525 --focal 1 --mp 0 --wavelength 0.6328 --angles 0:180:5"

# --- the checker on known faults ------------------------------------------
# Bohren & Huffman's sphere from 20 degrees, where |S1|^2 and |S2|^2 differ
# (the intensities are normalised by |S1|^2 there).
skewed="--radius 0.525 --focal 1 --mp 0 --wavelength 0.6328 --angles 20:180:5"
# A stand-in orbisca-cli: the real one's output with every value but the
# angle rounded to 12 significant digits (in binary64: within 1e-16 of the
# rounding), then the faults of FAULTS put in: NAME=VALUE prints VALUE for
# the efficiency NAME (a line "NAME = value", or "# NAME = value" in the
# CSV's header), or in the column NAME at the first angle.
mkdir -p faulty/apps faulty/tools/reference-solver
ln -s "$ref" faulty/tools/reference-solver/orbisca-reference
cat > faulty/apps/orbisca-cli << EOF
#!/bin/sh
out=
prev=
for a; do [ "\$prev" = --output ] && out=\$a; prev=\$a; done
stdout=\$(mktemp) status=0
"$cli" "\$@" > "\$stdout" || status=\$?
round() {
  LC_ALL=C awk -v faults="\${FAULTS:-}" -F, -v OFS=, '
    BEGIN {
      n = split(faults, f, " "); for (i = 1; i <= n; i++) { split(f[i], kv, "="); put[kv[1]] = kv[2] }
      n = split("Qext Qsca Qback g Qabs Qpr Cext Csca Cabs Cback", e, " "); for (i = 1; i <= n; i++) quantity[e[i]] = 1
    }
    /^# / && / = / {
      split(substr(\$0, 3), kv, " = "); base = kv[1]; sub(/_err\$/, "", base)
      if (base in quantity) { print "# " kv[1] " = " ((kv[1] in put) ? put[kv[1]] : sprintf("%.11e", kv[2])); next }
    }
    /^#/ { print; next }
    /^angle,/ { for (i = 1; i <= NF; i++) column[i] = \$i; print; next }
    / = / {
      split(\$0, kv, " = ")
      print kv[1] " = " ((kv[1] in put) ? put[kv[1]] : sprintf("%.11e", kv[2])); next
    }
    {
      row++
      for (i = 2; i <= NF; i++) \$i = (row == 1 && (column[i] in put)) ? put[column[i]] : sprintf("%.11e", \$i)
      print
    }' "\$1"
}
round "\$stdout"
rm -f "\$stdout"
if [ -n "\$out" ] && [ "\$out" != - ] && [ -f "\$out" ]; then
  round "\$out" > "\$out.tmp" && mv "\$out.tmp" "\$out"
fi
exit \$status
EOF
chmod +x faulty/apps/orbisca-cli

# fault-case FAULTS STATUS CONTRADICTED EFF-PRINTED: the total line of the run
# on $fault_sphere with these faults counts CONTRADICTED of $fault_values
# values and the fewest digits printed of the efficiencies EFF-PRINTED.
fault_case() {
  name=fault$((${name_count:-0} + 1)) name_count=$((${name_count:-0} + 1))
  FAULTS=$1
  export FAULTS
  # shellcheck disable=SC2086
  if run "$name" "$2" python3 "$check" --build faulty --precisions dd $fault_sphere; then
    total="^total, 1 spheres \| dd: $fault_values values, $3 contradicted, "
    has "$name" "$total.*eff printed >= $4(, beyond err [0-9]+)?\$"
  fi
}
fault_sphere=$skewed fault_values=45
#          faults                                   status  contradicted  eff printed
fault_case ""                                        0       0             12
fault_case "intensity1=2.56e+02"                     0       0             12
fault_case "intensity1=2.57e+02"                     1       1             12
fault_case "Qext=3e+00"                              0       0             1
fault_case "Qback=0e-31"                             1       1             0
fault_case "Qabs=0e-31"                              0       0             12
fault_case "intensity1=2.57e+02 Qext=3e+00 Qback=0e-31 Qabs=0e-31"  1  2    0
# The reference solves absorbing spheres where it was built with MPC.
absorbing=no
"$ref" --model physical --radius 1 --index 1.5,0.1 --wavelength 1 --angles 0 --efficiencies probe-eff.txt \
  --amplitudes probe-amp.csv > /dev/null 2>&1 && absorbing=yes
# A metal sphere (m = 0.05 + 3.1i, X = 2.5): 7 columns at 5 angles and ten
# efficiencies; its Qabs is no longer 0.
fault_sphere="--radius 0.2 --index 0.05,3.1 --wavelength 0.5 --angles 20:180:5" fault_values=45
if [ "$absorbing" = yes ]; then
  fault_case ""                                        0       0             12
  fault_case "Qabs=0e-31"                              1       1             12
  fault_case "Qabs=0e-31 Qpr=1.00000000000e+00 Cback=0e-31"  1  3            12
fi
unset FAULTS

# Usage errors: status 2, one line naming the fault before the usage.
if run usage-none 2 python3 "$check" --build build; then
  grep -q 'give one sphere' usage-none.err || fail "no sphere: no message"
fi
# shellcheck disable=SC2086
if run usage-option 2 python3 "$check" --build build --precision dd $bh; then
  grep -q 'unknown option --precision' usage-option.err || fail "unknown option: no message"
fi

# --- the physical sphere against the reference ----------------------------
if "$cli" --radius 1 --focal 1 --mp 0 --wavelength 1 --angles 0 --efficiencies --digits all > /dev/null 2>&1; then
  vouched=yes expected=0
else
  vouched=no expected="0 1"
fi

printf '0.25 1.5\n0.5 2\n0.75 1.25\n' > three-shells.txt
printf '4.06809e-05 0.186\n4.84335e-05 2.546\n4.92260e-05 0.6659\n8.50142e-05 0.1001\n1.14853e-04 13.82\n' > tiny-shells.txt
# Bohren & Huffman's sphere; X = pi; three shells with k*n*r at pi outside the
# first boundary, 2*pi inside the second and X = 3*pi/2; five thin shells of
# strong contrast at X = 0.0014, where n/z + χ'/χ cancels to z/(2n-1).
for sphere in "$bh" "--radius 0.5 --focal 1 --mp 0 --wavelength 1 --angles 0:180:7" \
              "--shells three-shells.txt --wavelength 1 --angles 0:180:7" \
              "--shells tiny-shells.txt --wavelength 0.5 --angles 0:180:7"; do
  name=sphere$((${sphere_count:-0} + 1)) sphere_count=$((${sphere_count:-0} + 1))
  # shellcheck disable=SC2086
  run "$name" "$expected" python3 "$check" --build build --precisions dd,extended $sphere &&
    has "$name" '^total, 1 spheres \| dd: [0-9]+ values, [0-9]+ contradicted, right >= [0-9]+ .* \| extended: '
done

# Spheres whose errors a single run with other roundings did not show, in
# every precision the build has: seven shells at X = 0.58, where quad's sine
# and cosine take their table's errors (217 of 1272 values contradicted by an
# estimate of directed rounding alone); a lens of 16 shells at X = 253,
# where the 80-bit angular functions at 180 degrees err by 2·10^5 roundings
# and the estimate must not fall below that, nor, in dd, print 3 digits
# fewer than are right for two values in three (as the one of absolute sums
# over orders did); a sphere at X = 1.3·10^-3 whose b_1 feels a rounding of
# its index 10^7 times (dd's g printed 5 digits too many while the further
# runs' moves of one rounding were rounded away).
printf '3.92354e-02 0.3861\n4.35908e-02 0.4267\n6.72132e-02 0.5263\n7.48259e-02 3.658\n8.53545e-02 0.9285\n8.66279e-02 1.521\n9.22752e-02 0.6543\n' > seven-shells.txt
precisions=dd,extended
"$cli" --radius 1 --focal 1 --mp 0 --wavelength 1 --angles 0 --precision quad > /dev/null 2>&1 && precisions=dd,quad,extended
for sphere in "--shells seven-shells.txt --wavelength 1 --angles 0:180:37" \
              "--radius 40.25 --focal 1.981 --mp 4 --wavelength 1 --angles 0:180:37" \
              "--radius 2.08464e-04 --focal 1.3 --mp 0 --wavelength 1 --angles 180:0:19"; do
  name=sphere$((${sphere_count:-0} + 1)) sphere_count=$((${sphere_count:-0} + 1))
  # shellcheck disable=SC2086
  run "$name" "$expected" python3 "$check" --build build --precisions $precisions $sphere &&
    has "$name" '^total, 1 spheres \| dd: [0-9]+ values, [0-9]+ contradicted, right >= [0-9]+ .*within 2: (9[0-9]|100)%'
done

# The 512-shell lens at X = 700 at one angle each, where an imaginary part
# is small at that angle only (a quarter and a tenth of the real part) and
# the three runs' differences of it nearly vanish together: quad's S1 at
# f = 0.2, 51.7 degrees, and the 80-bit format's S2 at f = 0.5, 5.7 degrees,
# erred 2.5 and 2 times the bound that the parts' ratio at the angle gave.
for sphere in "--radius 55.7 --focal 0.2 --mp 9 --wavelength 0.5 --angles 51.7" \
              "--radius 55.7 --focal 0.5 --mp 9 --wavelength 0.5 --angles 5.7"; do
  name=sphere$((${sphere_count:-0} + 1)) sphere_count=$((${sphere_count:-0} + 1))
  # shellcheck disable=SC2086
  run "$name" "$expected" python3 "$check" --build build --precisions $precisions $sphere &&
    has "$name" '^total, 1 spheres \| dd: 17 values, 0 contradicted'
done

# A weak lens (a = 24, f = 3, 512 shells, X = 302) whose ψ_222 vanishes near
# a shell's outer argument: the run to nearest rounds n/z + ψ_n'/ψ_n alike
# in the downward recurrence and in the shell ratio, and the roundings
# cancel; further runs that rounded the two steps different ways showed
# 10^4 times its error, and dd printed 3 or more digits fewer than are
# right for 87 % of the values.
run weak-lens "$expected" python3 "$check" --build build --precisions dd \
  --radius 24 --focal 3 --mp 9 --wavelength 0.5 --angles 0:180:19 &&
  has weak-lens '^total, 1 spheres \| dd: 143 values, 0 contradicted, .*within 2: (9[0-9]|100)%'

# Absorbing spheres in every precision the build has: a metal, a silica core
# in a gold shell in water (an absorbing shell over a clear core; the indices
# are the materials', divided by the medium's), a drop at X = 248 with
# kappa = 1e-7 (Qabs about 1e-5 of Qext).  7 columns at 7 or 37 angles and
# the ten efficiencies.
printf '0.06 1.45\n0.075 0.5 2.4\n' > nanoshell.txt
[ "$absorbing" = yes ] ||
  echo "orbisca-reference solves no absorbing sphere (built without MPC): those cases left out"
for case in "59|--radius 0.2 --index 0.05,3.1 --wavelength 0.5 --angles 0:180:7" \
            "59|--shells nanoshell.txt --medium 1.33 --wavelength 0.8 --angles 0:180:7" \
            "269|--radius 25 --index 1.33,1e-7 --wavelength 0.6328 --angles 0:180:37"; do
  [ "$absorbing" = yes ] || break
  values=${case%%|*} sphere=${case#*|}
  name=sphere$((${sphere_count:-0} + 1)) sphere_count=$((${sphere_count:-0} + 1))
  # shellcheck disable=SC2086
  run "$name" "$expected" python3 "$check" --build build --precisions $precisions $sphere &&
    has "$name" "^total, 1 spheres \| dd: $values values, [0-9]+ contradicted, .*within 2: (9[0-9]|100)%"
done

run reference-check "$expected" python3 "$src/tools/reference-check" --build build --model physical \
  0.525 1. 0 0.6328 170. 180. && has reference-check '\| dd: status 0, lmax [0-9]+, lstart [0-9]+, contradicted'
run dd-accuracy 0 python3 "$src/tools/dd-accuracy" --model physical build 1 1 &&
  has dd-accuracy '^\| 1 \| 0 \| 10\.1 \| [0-9]+ \| [0-9]+ \| [0-9]+ / [0-9]+ \| [0-9]+ / [0-9]+ \| '
run accuracy-report "$expected" bash "$src/tools/accuracy-report" --model physical build 1 1 &&
  has accuracy-report '^\| lens a 0\.8 f 1 mp 0 wl 0\.5 angles 0:180:1801 \| 10\.0531 \| '

# The reference's coefficients against its own efficiencies and the real
# indices' identity Re a_n = |a_n|²: Qext = 2/X² Σ (2n+1) Re(a_n + b_n) to 40
# digits, the first 20 orders of Bohren & Huffman's sphere (those above add
# below 10^-60).
printf '0.525 1.55\n' > bohren-huffman.txt
run coefficients 0 "$ref" --model physical --shells bohren-huffman.txt --wavelength 0.6328 --bits 512 --terms 20 \
  --coefficients coefficients.csv --efficiencies efficiencies.txt &&
  run coefficient-sums 0 python3 - <<'PYTHON'
from decimal import Decimal, getcontext
getcontext().prec = 60
q = dict(line.split(" = ") for line in open("efficiencies.txt").read().split("\n") if " = " in line)
x = Decimal(q["size_parameter"])
total = Decimal(0)
rows = [line.split(",") for line in open("coefficients.csv").read().split()[1:]]
assert len(rows) == 20, len(rows)
for n, ar, ai, br, bi in rows:
    ar, ai, br, bi = map(Decimal, (ar, ai, br, bi))
    for re, im in ((ar, ai), (br, bi)):
        assert abs(re - (re * re + im * im)) <= Decimal("1e-40"), (n, re, im)
    total += (2 * int(n) + 1) * (ar + br)
qext = 2 * total / (x * x)
assert abs(qext / Decimal(q["Qext"]) - 1) < Decimal("1e-40"), (qext, q["Qext"])
PYTHON

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
if [ "$vouched" = no ]; then
  echo "skipped: this orbisca-cli prints every digit (no --digits all), so the spheres were run but not required to pass"
  exit 77
fi
echo "all physical-check tests passed"
