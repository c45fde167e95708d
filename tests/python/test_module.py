"""The Python package against the programs run as executables: the same
table bytes as the dialogue programs, the same digits as orbisca-cli, the
same refusals."""
import math
import multiprocessing
import os
import pickle
import re
import subprocess
import threading
import time
from decimal import Decimal, getcontext, localcontext

import numpy as np
import pytest

import orbisca

PRECISIONS = [("quad", "orbisca"), ("extended", "orbisca-ext")]


def run(program, *args, stdin=None, cwd=None):
    return subprocess.run([str(program), *map(str, args)], input=stdin, cwd=cwd, capture_output=True, text=True)


def cli(programs, *args):
    done = run(programs / "orbisca-cli", *args)
    assert done.returncode == 0, done.stderr
    return done.stdout


def cli_refusal(programs, *args):
    done = run(programs / "orbisca-cli", *args)
    assert done.returncode == 2
    prefix = "orbisca-cli: "
    assert done.stderr.startswith(prefix)
    return done.stderr[len(prefix):].rstrip("\n")


# A lens with the focus inside it, 64 shells, over part of the angles, and
# the classic lens: inputs as the dialogue reads them (six implied decimals
# for a number without a point) and as the module takes them.
DIALOGUE_CASES = [
    ("5.\n0.7\n6\n0.5\n10.\n170.\n", dict(radius=5.0, focal=0.7, mp=6, wavelength=0.5), (10.0, 170.0)),
    ("1.\n1.\n1\n0.5\n0.\n180.\n", dict(radius=1.0, focal=1.0, mp=1, wavelength=0.5), (0.0, 180.0)),
]


@pytest.mark.parametrize("precision,program", PRECISIONS)
@pytest.mark.parametrize("dialogue,lens,span", DIALOGUE_CASES)
def test_table_is_the_programs_table(programs, tmp_path, precision, program, dialogue, lens, span):
    # orbisca reads the last angle as two parts (the low part 0); both wait
    # for a line before and after the run.
    lines = dialogue + ("0.\n\n\n" if program == "orbisca" else "\n\n")
    done = run(programs / program, stdin=lines, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    table_file = (tmp_path / "OUT.DAT").read_bytes()

    r = orbisca.scatter(orbisca.lens(**lens), orbisca.grid(*span), precision=precision, model="dialogue")
    assert r.table_text().encode() == table_file
    r.write_table(tmp_path / "again.dat")
    assert (tmp_path / "again.dat").read_bytes() == table_file
    # The numeric columns are the printed ones to their 8 digits.
    printed = np.loadtxt(tmp_path / "OUT.DAT")
    assert r.table.shape == (1801, 4)
    np.testing.assert_allclose(r.table, printed, rtol=5e-9, atol=0.05)


def test_portable_double_double_table_is_the_command_lines(programs, tmp_path):
    done = subprocess.run([str(programs / "orbisca-cli"), "--precision", "dd", "--radius", "5", "--focal", "0.7",
                           "--mp", "6", "--wavelength", "0.5", "--angles", "10:170"], capture_output=True)
    # The decimal numbers the command line reads, given as text.
    r = orbisca.scatter(orbisca.lens("5", "0.7", 6, "0.5"), orbisca.grid(10, 170), precision="dd")
    assert r.precision == "dd"
    assert r.table_text().encode() == done.stdout  # CR LF records, byte for byte
    # 32 digits that agree with orbisca's double-double far beyond the 8 printed.
    q = orbisca.scatter(orbisca.lens("5", "0.7", 6, "0.5"), orbisca.grid(10, 170), precision="quad")
    assert np.allclose(r.S1, q.S1, rtol=1e-15) and np.any(r.S1_lo != q.S1_lo)


def efficiencies_of(text):
    return dict(line.split(" = ") for line in text.splitlines())


@pytest.mark.parametrize("precision", ["quad", "extended", "dd"])
def test_efficiencies_and_amplitudes_are_the_command_lines(programs, precision):
    args = ["--radius", 2.5, "--focal", -0.7, "--mp", 4, "--wavelength", 0.6328, "--precision", precision]
    expected = efficiencies_of(cli(programs, *args, "--efficiencies"))
    r = orbisca.scatter(orbisca.lens("2.5", "-0.7", 4, "0.6328"), [0, 37.5, 90, 180], precision=precision)
    for name, column in [("Qext", "qext"), ("Qsca", "qsca"), ("Qback", "qback"), ("g", "g"), ("Qabs", "energy_check"),
                         ("Qpr", "qpr"), ("Cext", "cext"), ("Csca", "csca"), ("Cback", "cback")]:
        assert r.digits(column) == [expected[name]]
    assert abs(r.cext / r.qext - np.pi * 2.5**2) < 1e-13 * r.cext / r.qext
    assert r.cext_err > 0 and pickle.loads(pickle.dumps(r)).digits("cback") == r.digits("cback")

    rows = [line.split(",") for line in cli(programs, *args, "--angles", "0,37.5,90,180", "--format", "csv").splitlines()
            if not line.startswith("#")][1:]
    assert r.digits("S1") == [f"({row[4]}{'' if row[5][0] == '-' else '+'}{row[5]}j)" for row in rows]
    assert r.digits("S2") == [f"({row[6]}{'' if row[7][0] == '-' else '+'}{row[7]}j)" for row in rows]


# The Mueller elements and the phase function are the command line's
# --mueller columns (as float64), for a real and an absorbing sphere.
@pytest.mark.parametrize("args, sphere", [
    (["--radius", "0.525", "--focal", "1", "--mp", "0", "--wavelength", "0.6328"],
     lambda: orbisca.lens("0.525", "1", 0, "0.6328")),
    (["--radius", "0.8", "--index", "1.6,0.05", "--medium", "1.33", "--wavelength", "0.6328"],
     lambda: orbisca.sphere("0.8", ("1.6", "0.05"), "0.6328", medium="1.33"))])
@pytest.mark.parametrize("normalise", ["4pi", "albedo", "bhmie"])
def test_mueller_elements_are_the_command_lines(programs, args, sphere, normalise):
    text = cli(programs, *args, "--angles", "0:180:7", "--format", "csv", "--mueller", "--normalise", normalise)
    lines = [line.split(",") for line in text.splitlines() if not line.startswith("#")]
    columns = {name: np.array([float(row[k]) for row in lines[1:]]) for k, name in enumerate(lines[0])}
    r = orbisca.scatter(sphere(), orbisca.grid(0, 180, 7))
    for name in ("S11", "S12", "S33", "S34"):
        assert np.allclose(getattr(r, name), columns[name], rtol=1e-15, atol=1e-15 * columns["S11"].max()), name
        assert np.all(getattr(r, name + "_err") < 1e-25 * columns["S11"].max())
    phase, phase_lo, phase_err = r.phase_function(normalise)
    assert np.allclose(phase, columns["phase"], rtol=1e-15)
    dc = r.phase_function("none")[0]
    assert np.allclose(dc, columns["dCsca_dOmega"], rtol=1e-15) and np.allclose(dc * r.wavenumber**2, r.S11, rtol=1e-14)
    with pytest.raises(ValueError, match="normalise"):
        r.phase_function("half")


# Every printed digit of a_n and b_n is the MPFR reference's, up to the top
# orders, where Re a_n = |a_n|² lies far below the absolute error of the
# recurrences' starts (a sphere at X = 50, 80 orders).  Also by the absorbing
# spheres' method, with kappa = 1e-40: that moves a coefficient by less than
# 10^-36, six orders below the least digit printed.
@pytest.mark.parametrize("precision", ["dd", "quad"])
@pytest.mark.parametrize("method", ["real", "absorbing"])
def test_coefficient_digits_hold_against_the_reference(tmp_path, precision, method):
    reference = os.environ.get("ORBISCA_REFERENCE")
    if not reference:
        pytest.skip("orbisca-reference not built")
    path = tmp_path / "coefficients.csv"
    (tmp_path / "sphere").write_text("4 1.3\n")
    subprocess.run([reference, "--model", "physical", "--shells", tmp_path / "sphere", "--wavelength", "0.5",
                    "--terms", "80", "--bits", "512", "--coefficients", path], check=True, capture_output=True)
    rows = [line.split(",") for line in path.read_text().splitlines()[1:]]
    sphere = orbisca.layers(["4"], ["1.3"], "0.5") if method == "real" else orbisca.sphere("4", ("1.3", "1e-40"), "0.5")
    r = orbisca.scatter(sphere, [0], terms=80, precision=precision)
    getcontext().prec = 60
    for name, columns in (("a", (1, 2)), ("b", (3, 4))):
        for text, row in zip(r.digits(name), rows):
            real, imag = re.fullmatch(r"\(([-+]?[0-9.]+e[-+][0-9]+)([-+][0-9.]+e[-+][0-9]+)j\)", text).groups()
            for printed, exact in ((real, row[columns[0]]), (imag, row[columns[1]])):
                mantissa, exponent = printed.split("e")
                unit = Decimal(1).scaleb(int(exponent) - (len(mantissa.lstrip("+-").replace(".", "")) - 1))
                assert abs(Decimal(printed) - Decimal(exact)) <= unit, (name, row[0], printed, exact)


def test_trailing_parts_carry_the_digits_beyond_binary64(programs):
    r = orbisca.scatter(orbisca.lens(5.0, 1.0, 5, 0.5), [0, 90, 180])
    getcontext().prec = 60
    for name in ["S1", "S2"]:
        hi, lo, text = getattr(r, name), getattr(r, name + "_lo"), [d for d, _ in r.digits(name, all=True)]
        for h, l, t in zip(hi, lo, text):
            re_text, im_text = t[1:-2].replace("e+", "E").replace("e-", "E-").replace("+", " ").replace("-", " -").split()
            for part_hi, part_lo, digits in [(h.real, l.real, re_text), (h.imag, l.imag, im_text)]:
                digits = Decimal(digits.replace("E", "e"))
                exact = Decimal(part_hi) + Decimal(part_lo)
                assert abs(exact - digits) <= abs(digits) * Decimal("1e-31")
                assert abs(part_lo) <= abs(part_hi) * 2.0**-52
    # The 80-bit values split exactly: hi is the binary64 rounding.
    e = orbisca.scatter(orbisca.lens(5.0, 1.0, 5, 0.5), [0, 90, 180], precision="extended")
    assert np.all(np.abs(e.S1_lo.real) <= np.abs(e.S1.real) * 2.0**-53)
    assert np.any(e.S1_lo != 0)


def test_coefficients_of_a_homogeneous_sphere_are_the_textbooks(programs):
    # Bohren & Huffman's Appendix A sphere (radius 0.525, wavelength 0.6328,
    # x = 5.213, m = 1.55): their Qext = Qsca = 3.10543, Qback = 2.92534,
    # g = 0.63314.
    r = orbisca.scatter(orbisca.layers([0.525], [1.55], 0.6328), [0, 180])
    assert r.shells == 1 and round(r.x, 3) == 5.213
    assert (round(r.qext, 5), round(r.qback, 5), round(r.g, 5)) == (3.10543, 2.92534, 0.63314)
    assert abs(r.energy_check) <= 1e-25 * r.qext
    assert r.a.shape == (r.lmax,) and r.b.dtype == np.complex128


def test_sweep_is_the_command_lines_sweep_whatever_the_jobs(programs):
    rows = [line.split(",") for line in
            cli(programs, "--focal", 1, "--mp", 5, "--wavelength", 0.5, "--sweep", "radius", "1:4:7", "--at", "0,180",
                "--digits", "all")
            .splitlines() if not line.startswith("#")]
    header, rows = rows[0], rows[1:]
    values = [row[1] for row in rows]
    # The typed numbers as the command line reads them (decimals, whose
    # reading the error estimate weighs; a float is exact).
    one = orbisca.sweep(orbisca.lens("1.0", "1", 5, "0.5"), "radius", values, at=[0, 180], jobs=1)
    two = orbisca.sweep(orbisca.lens("1.0", "1", 5, "0.5"), "radius", values, at=[0, 180], jobs=2)
    for name in ["x", "lmax", "start", "qext", "qext_lo", "qback", "qback_lo", "energy_check", "S1sq", "S2sq_lo"]:
        assert np.array_equal(getattr(one, name), getattr(two, name)), name
    assert_rows_are_the_sweeps(header, rows, one, SWEEP_COLUMNS)


SWEEP_COLUMNS = [("Qext", "qext"), ("Qsca", "qsca"), ("Qback", "qback"), ("g", "g"), ("Qabs", "energy_check")]


def assert_rows_are_the_sweeps(header, rows, swept, columns):
    """Every value and error of orbisca-cli's rows (--digits all) is the
    sweep's, digit for digit, and so are lmax, lstart and the size
    parameter."""
    assert len(swept) == len(rows)
    assert list(swept.lmax) == [int(row[3]) for row in rows]
    assert list(swept.start) == [int(row[4]) for row in rows]
    assert list(swept.x) == [float(row[2]) for row in rows]
    printed = [(column, name, None) for column, name in columns]
    for j, angle in enumerate(swept.at):
        printed += [(f"{s}sq_{angle:g}", f"{s}sq", j) for s in ("S1", "S2")]
    for column, name, angle in printed:
        digits = swept.digits(name, all=True)
        if angle is not None:
            digits = [per_point[angle] for per_point in digits]
        value, error = header.index(column), header.index(column + "_err")
        assert digits == [(row[value], row[error]) for row in rows], column


def write_shells(path, shells):
    path.write_text("".join(f"{r!r} {n!r}\n" for r, n in shells))
    return path


BAD_LENSES = [
    (dict(radius=5.0, focal=0.0, mp=5, wavelength=0.5), []),
    (dict(radius=5.0, focal=1.0, mp=10, wavelength=0.5), []),
    (dict(radius=1e200, focal=1.0, mp=5, wavelength=0.5), []),
    (dict(radius=5.0, focal=1.0, mp=5, wavelength=-0.5), []),
    (dict(radius=200.0, focal=1.0, mp=5, wavelength=0.5), []),
    (dict(radius=5.0, focal=0.003, mp=5, wavelength=0.5), []),
    (dict(radius=5.0, focal=1.0, mp=5, wavelength=0.5), [0, 1e7]),
]


@pytest.mark.parametrize("lens,angles", BAD_LENSES)
def test_bad_input_raises_the_command_lines_message(programs, lens, angles):
    args = ["--radius", lens["radius"], "--focal", lens["focal"], "--mp", lens["mp"], "--wavelength", lens["wavelength"]]
    if angles:
        args += ["--angles", ",".join(map(repr, angles))]
    message = cli_refusal(programs, *args)
    with pytest.raises(ValueError) as raised:
        orbisca.scatter(orbisca.lens(**lens), angles or None)
    assert str(raised.value) == message


@pytest.mark.parametrize("shells", [[(1.0, -1.5)], [(1.0, 1.5)] * 0, [(0.5, 1.5), (1.0, 1e-300)], [(1.0, 100.0001)]])
def test_bad_layers_raise_the_command_lines_message(programs, tmp_path, shells):
    if not shells:
        with pytest.raises(ValueError, match=r"number of shells out of range: .* \(read 0\)"):
            orbisca.layers([], [], 0.5)
        return
    message = cli_refusal(programs, "--shells", write_shells(tmp_path / "shells", shells), "--wavelength", 0.5)
    with pytest.raises(ValueError) as raised:
        orbisca.scatter(orbisca.layers([r for r, _ in shells], [n for _, n in shells], 0.5))
    assert str(raised.value) == message


# Radii out of order: the command line names the file, the line and the radii
# as typed; the library (and so Python) the shell and the radii.
@pytest.mark.parametrize("shells,message", [
    ([(1.0, 1.5), (0.5, 1.2)], "shell 2: outer radius 0.5 not above the shell inside it (1)"),
    ([(1.0, 1.5)] * 2, "shell 2: outer radius 1 not above the shell inside it (1)"),
])
def test_radii_out_of_order_are_refused(shells, message):
    with pytest.raises(ValueError) as raised:
        orbisca.scatter(orbisca.layers([r for r, _ in shells], [n for _, n in shells], 0.5))
    assert str(raised.value) == message


# Every form of an absorbing index is the pair (n, kappa) it holds: a
# complex's binary64 parts (numpy's single precision widened exactly), a
# pair's numbers as lens() reads them.  kappa "1e-400" is not zero, though
# its binary64 value is.
@pytest.mark.parametrize("indices,expected", [
    ([1.5 + 0.01j], [(1.5, 0.01)]),
    ([1.5, 1.2 + 0.1j], [(1.5, 0.0), (1.2, 0.1)]),
    (np.array([1.5, 1.2 + 0.1j]), [(1.5, 0.0), (1.2, 0.1)]),
    ([1.5, np.complex64(1.2 + 0.1j)], [(1.5, 0.0), (float(np.float32(1.2)), float(np.float32(0.1)))]),
    ([np.array(1.5 + 0.01j)], [(1.5, 0.01)]),
    ([("1.5", "0.01"), (1.2, Decimal("0.1"))], [(1.5, 0.01), (1.2, 0.1)]),
    ([("1.5", "1e-400")], [(1.5, 0.0)]),
])
def test_complex_index_is_the_pair_n_kappa(indices, expected):
    sphere = orbisca.layers([0.5, 1.0][:len(expected)], indices, 0.5)
    assert isinstance(sphere, orbisca.AbsorbingSphere)
    assert sphere.layers == [(r, n, kappa) for r, (n, kappa) in zip([0.5, 1.0], expected)]


# kappa 0 in vacuum, in any form, is the real sphere: its method and every
# bit of its results (error estimates too: a decimal n is read as one), as
# with the real indices n.
@pytest.mark.parametrize("indices,medium,real_indices", [
    ([1.5 + 0j, np.complex64(1.25)], 1.0, [1.5, 1.25]),
    (np.array([1.5, 1.25], dtype=complex), "1.0", [1.5, 1.25]),
    ([("1.5", "0"), (1.25, "-0.0")], Decimal("1"), ["1.5", 1.25]),
])
def test_kappa_zero_in_vacuum_is_the_real_sphere_bit_for_bit(indices, medium, real_indices):
    real = orbisca.scatter(orbisca.layers([0.5, 1.0], real_indices, 0.5), [0, 37.5, 180])
    sphere = orbisca.layers([0.5, 1.0], indices, 0.5, medium=medium)
    assert type(sphere) is orbisca.Sphere
    r = orbisca.scatter(sphere, [0, 37.5, 180])
    assert type(r) is orbisca.DDResult
    for name in orbisca._RESULT_VALUES:
        assert np.array_equal(getattr(r, name), getattr(real, name)), name


ABSORBING_NAMES = [("Qext", "qext"), ("Qsca", "qsca"), ("Qabs", "qabs"), ("Qback", "qback"), ("Qpr", "qpr"),
                   ("g", "g"), ("Cext", "cext"), ("Csca", "csca"), ("Cabs", "cabs"), ("Cback", "cback")]


# A homogeneous absorbing sphere, and two shells (one lossless) in water:
# every digit and error of the efficiencies and cross sections, and the
# table's bytes, as the command line computes them.
@pytest.mark.parametrize("precision", ["dd", "quad", "extended"])
@pytest.mark.parametrize("case", ["homogeneous", "shells in a medium"])
def test_absorbing_sphere_is_the_command_lines(programs, tmp_path, precision, case):
    if case == "homogeneous":
        args = ["--radius", "0.525", "--index", "1.55,0.1", "--wavelength", "0.6328"]
        sphere = orbisca.sphere("0.525", ("1.55", "0.1"), "0.6328")
    else:
        (tmp_path / "shells").write_text("0.3 1.2 0.05\n0.6 1.6\n")
        args = ["--shells", tmp_path / "shells", "--medium", "1.33", "--wavelength", "0.5"]
        sphere = orbisca.layers(["0.3", "0.6"], [("1.2", "0.05"), "1.6"], "0.5", medium="1.33")
    args += ["--precision", precision]
    expected = efficiencies_of(cli(programs, *args, "--efficiencies", "--digits", "all"))
    r = orbisca.scatter(sphere, orbisca.grid(0, 180, 7), precision=precision)
    for printed, name in ABSORBING_NAMES:
        assert r.digits(name, all=True) == [(expected[printed], expected[printed + "_err"])], name
    assert r.digits("energy_check") == r.digits("qabs")
    assert r.table_text() == cli(programs, *args, "--angles", "0:180:7").replace("\n", "\r\n")


def value_of(result, name):
    """The value as hi + lo (a difference of two such values exact enough
    for errors far below binary64's rounding)."""
    return getattr(result, name), getattr(result, name + "_lo")


# A sphere in a medium of index 1.25 is the one in vacuum with its indices
# and its wavelength divided by 1.25 (decimals exactly): the same
# efficiencies and amplitudes within the two runs' error estimates.  Without
# absorption the sphere in vacuum is the real spheres' method, so the two
# methods meet too.
@pytest.mark.parametrize("in_medium,in_vacuum,vacuum_method", [
    ([("1.5", "0.05"), ("2.0", "0.1")], [("1.2", "0.04"), ("1.6", "0.08")], orbisca.DDAbsorbingResult),
    ([("1.5", "0"), "2.0"], ["1.2", "1.6"], orbisca.DDResult),
])
def test_medium_is_the_wavelength_and_indices_divided_by_it(in_medium, in_vacuum, vacuum_method):
    angles = [0, 45, 180]
    medium = orbisca.scatter(orbisca.layers(["0.4", "1.0"], in_medium, "0.8", medium="1.25"), angles)
    vacuum = orbisca.scatter(orbisca.layers(["0.4", "1.0"], in_vacuum, "0.64"), angles)
    assert type(medium) is orbisca.DDAbsorbingResult and type(vacuum) is vacuum_method
    assert medium.x == pytest.approx(vacuum.x, rel=1e-15)
    for name in ["qext", "qsca", "qback", "g", "S1", "S2"]:
        (hi1, lo1), (hi2, lo2) = value_of(medium, name), value_of(vacuum, name)
        difference = (hi1 - hi2) + (lo1 - lo2)
        bound = getattr(medium, name + "_err") + getattr(vacuum, name + "_err")
        assert np.all(np.abs(difference.real) <= bound.real) and np.all(np.abs(np.imag(difference)) <= np.imag(bound))
        assert np.max(np.abs(bound)) < 1e-28 * np.max(np.abs(hi1)), name


# Out of the limits, the command line's message.
@pytest.mark.parametrize("index,medium", [(("1.5", "-0.1"), None), (("1.5", "100.5"), None), ("1.5", "0")])
def test_bad_absorbing_sphere_raises_the_command_lines_message(programs, index, medium):
    args = ["--radius", "1", "--index", ",".join(index) if isinstance(index, tuple) else index, "--wavelength", "0.5"]
    message = cli_refusal(programs, *args, *(["--medium", medium] if medium else []))
    with pytest.raises(ValueError) as raised:
        orbisca.scatter(orbisca.sphere("1", index, "0.5", medium=medium or 1.0))
    assert str(raised.value) == message


LENS = dict(radius=1.0, focal=1.0, mp=1, wavelength=0.5)
ABSORBING = dict(radius=1.0, index=(1.5, 0.1), wavelength=0.5)


# A complex number where the library takes reals is refused, a zero
# imaginary part too: numpy's float() would keep the real part with only a
# ComplexWarning (warnings are errors here, so none may be the answer).
@pytest.mark.filterwarnings("error")
@pytest.mark.parametrize("call,message", [
    (lambda: orbisca.scatter(orbisca.lens(**LENS), np.array([0, 90], dtype=complex)), "angles: complex"),
    (lambda: orbisca.scatter(orbisca.lens(**LENS), orbisca.Grid(np.array(1 + 0j))), "first: complex"),
    (lambda: orbisca.lens(**{**LENS, "wavelength": np.array(0.5 + 0j)}), "wavelength: complex"),
    (lambda: orbisca.lens(**{**LENS, "radius": np.complex64(1.0)}), "radius: complex"),
    (lambda: orbisca.layers([np.array(1.0 + 0j)], [1.5], 0.5), "radii: complex"),
    (lambda: orbisca.layers([1.0], [1.5 + 0.01j], 0.5, medium=1.33 + 0j), "medium: complex"),
    (lambda: orbisca.sphere(1.0, ("1.5", 0.1j), 0.5), "indices: complex"),
    (lambda: orbisca.sweep(orbisca.lens(**LENS), "wavelength", [0.5, 0.6 + 0j]), "wavelength: complex"),
    (lambda: orbisca.sweep(orbisca.lens(**LENS), "radius", [1.0], at=[np.complex128(0)]), "at: complex"),
])
def test_complex_value_is_refused_where_reals_are_taken(call, message):
    with pytest.raises(ValueError, match=f"^{message}"):
        call()


# An array of rows is refused, not flattened; a scalar's place takes one
# number, or where a batch may go (tests/python/test_batches.py) a sequence
# of one dimension.
@pytest.mark.parametrize("call,message", [
    (lambda: orbisca.scatter(orbisca.lens(**LENS), np.zeros((2, 2))), r"angles: .*one dimension.* shape \(2, 2\)"),
    (lambda: orbisca.scatter(orbisca.lens(**LENS), [[0.0], [90.0]]), r"angles: .* shape \(2, 1\)"),
    (lambda: orbisca.layers([[0.5, 1.0]], [1.2, 1.5], 0.5), r"radii: .* shape \(1, 2\)"),
    (lambda: orbisca.layers([0.5, 1.0], np.array([[1.2], [1.5]]), 0.5), r"indices: .* shape \(2, 1\)"),
    (lambda: orbisca.sweep(orbisca.lens(**LENS), "wavelength", np.full((1, 2), 0.5)), r"wavelength: .* shape \(1, 2\)"),
    (lambda: orbisca.lens(**{**LENS, "focal": np.array([0.5])}), r"focal: one number expected, .* \(1,\)"),
    (lambda: orbisca.lens(**{**LENS, "radius": [[1.0]]}), r"radius: a batch takes a sequence of one dimension, .* \(1, 1\)"),
])
def test_array_of_the_wrong_shape_is_refused(call, message):
    with pytest.raises(ValueError, match=message):
        call()


class _WithOneValue:
    """A result whose attribute `name` holds `value` at its first place."""

    def __init__(self, result, name, value):
        self._result, self._name, self._value = result, name, value

    def __getattr__(self, name):
        values = getattr(self._result, name)
        if name != self._name:
            return values
        if np.ndim(values) == 0:
            return self._value
        values = np.array(values)
        values.flat[0] = self._value
        return values


# No input inside the limits is known to give a non-finite value, so the
# library's answer is altered on its way to the package: one NaN or
# infinity anywhere must raise.
@pytest.mark.parametrize("sphere,name,value", [
    (LENS, "qext", np.nan), (LENS, "S2_lo", complex(0, np.inf)), (LENS, "table", -np.inf), (LENS, "g_err", np.nan),
    (ABSORBING, "qpr", np.nan), (ABSORBING, "cback_err", np.inf), (ABSORBING, "S1", complex(np.nan, 0)),
])
def test_non_finite_result_raises(monkeypatch, sphere, name, value):
    scatter = orbisca._core._scatter
    monkeypatch.setattr(orbisca._core, "_scatter", lambda *a: _WithOneValue(scatter(*a), name, value))
    with pytest.raises(FloatingPointError, match=rf"^scatter: the results hold 1 value .* the first in {name}$"):
        orbisca.scatter(orbisca.lens(**sphere) if sphere is LENS else orbisca.sphere(**sphere), [0.0, 180.0])


@pytest.mark.parametrize("name", ["qback", "S1sq_lo", "x"])
def test_non_finite_sweep_point_raises(monkeypatch, name):
    sweep = orbisca._core._sweep

    def with_nan(*args):
        columns = sweep(*args)
        columns[name] = np.array(columns[name], dtype=float)
        columns[name].flat[-1] = np.nan
        return columns

    monkeypatch.setattr(orbisca._core, "_sweep", with_nan)
    with pytest.raises(FloatingPointError, match=rf"^sweep: .* the first in {name}$"):
        orbisca.sweep(orbisca.lens(**LENS), "wavelength", [0.5, 0.6], at=[0.0])


# A material tabulated over the wavelength as orbisca-cli reads a material
# file, and its index as the command line interpolates it: linearly in
# binary64, then the decimal of 17 significant digits.
METAL = [(0.40, 1.20, 0.50), (0.50, 1.10, 1.00), (0.70, 0.60, 2.00)]


def metal(wavelength):
    k = 1
    while k + 1 < len(METAL) and METAL[k][0] < wavelength:
        k += 1
    (w0, *low), (w1, *high) = METAL[k - 1], METAL[k]
    t = (wavelength - w0) / (w1 - w0)
    return tuple("%.17g" % (a + (b - a) * t) for a, b in zip(low, high))


ABSORBING_COLUMNS = SWEEP_COLUMNS + [(printed, name) for printed, name in ABSORBING_NAMES if name != "qabs"]


@pytest.mark.parametrize("precision", ["dd", "quad", "extended"])
def test_absorbing_sweep_is_the_command_lines_rows(programs, tmp_path, precision):
    (tmp_path / "metal.txt").write_text("".join(f"{w} {n} {kappa}\n" for w, n, kappa in METAL))
    (tmp_path / "shells").write_text("0.3 @metal.txt\n0.6 1.6 0.01\n")
    rows = [line.split(",") for line in
            cli(programs, "--shells", tmp_path / "shells", "--medium", "1.33", "--sweep", "wavelength", "0.45:0.65:5",
                "--at", "0,90,180", "--precision", precision, "--digits", "all").splitlines()
            if not line.startswith("#")]
    header, rows = rows[0], rows[1:]
    core = orbisca.layers(["0.3", "0.6"], [metal, ("1.6", "0.01")], "0.5", medium="1.33")
    # The angles as typed: decimals, whose reading the error estimate weighs.
    swept = orbisca.sweep(core, "wavelength", [row[1] for row in rows], at=["0", "90", "180"], precision=precision)
    assert_rows_are_the_sweeps(header, rows, swept, ABSORBING_COLUMNS)
    assert swept.digits("qabs") == swept.digits("energy_check")


def water(wavelength):
    """A dispersive, weakly absorbing index (a complex) of the wavelength."""
    return complex(1.3245 + 0.00309 / wavelength**2, 1e-3 * wavelength)


# Each point of a sweep is the single run of its sphere, every bit of every
# value and error, whatever the jobs: a wavelength sweep of shells in a
# medium, one of them dispersive, and a radius sweep of a homogeneous
# absorbing sphere.
@pytest.mark.parametrize("quantity,values,sphere_at", [
    ("wavelength", ["0.4", "0.55", 0.7],
     lambda v: orbisca.layers(["0.3", "0.8"], [("1.5", "0.02"), water], v, medium="1.2")),
    ("radius", ["0.2", "1.5", 3.0], lambda v: orbisca.sphere(v, (1.6, 0.3), "0.6")),
])
def test_absorbing_sweep_points_are_single_runs_whatever_the_jobs(quantity, values, sphere_at):
    at = [0, 37.5, 180]
    one = orbisca.sweep(sphere_at(values[1]), quantity, values, at=at, jobs=1)
    two = orbisca.sweep(sphere_at(values[1]), quantity, values, at=at, jobs=2)
    names = ["values", "x", "lmax", "start"] + [name + suffix for name in one._named for suffix in ("", "_lo", "_err")]
    for name in names:
        assert np.array_equal(getattr(one, name), getattr(two, name)), name

    getcontext().prec = 80
    for k, value in enumerate(values):
        r = orbisca.scatter(sphere_at(value), at)
        assert (one.x[k], one.lmax[k], one.start[k]) == (r.x, r.lmax, r.start)
        for name in ["qext", "qsca", "qback", "g", "energy_check"] + [n for _, n in ABSORBING_NAMES]:
            for suffix in ("", "_lo", "_err"):
                assert getattr(one, name + suffix)[k] == getattr(r, name + suffix), (name + suffix, k)
        # |S|² of the run's amplitudes: the value within the square's
        # rounding, the error by the command line's rule.
        for square, amplitude in [("S1sq", "S1"), ("S2sq", "S2")]:
            hi, lo, error = getattr(r, amplitude), getattr(r, amplitude + "_lo"), getattr(r, amplitude + "_err")
            for j in range(len(at)):
                re, im = Decimal(hi[j].real) + Decimal(lo[j].real), Decimal(hi[j].imag) + Decimal(lo[j].imag)
                exact = re * re + im * im
                swept = Decimal(getattr(one, square)[k, j]) + Decimal(getattr(one, square + "_lo")[k, j])
                assert abs(swept - exact) <= exact * Decimal(2) ** -102, (square, k, j)
                size = 1.01 * np.hypot(hi[j].real, hi[j].imag)
                e = np.hypot(error[j].real, error[j].imag)
                assert getattr(one, square + "_err")[k, j] == 2 * size * e + e * e + np.ldexp(size * size, -104)


def fails_above(wavelength, value):
    """An index function that returns `value` above `wavelength`."""
    return lambda wl: value if wl > wavelength else (1.5, 0.1)


# A sweep no point of which can be computed is refused before any is, with
# the index function's wavelength in the message.
@pytest.mark.parametrize("call,message", [
    (lambda: orbisca.sweep(orbisca.layers([0.5, 1.0], [1.5 + 0.1j, 1.2], 0.5), "radius", [1.0, 2.0]),
     "sweep radius: a sphere of 2 layers has no single radius to sweep"),
    (lambda: orbisca.sweep(orbisca.sphere(**ABSORBING), "focal", [1.0]), "sweep focal: an absorbing sphere has no focal"),
    (lambda: orbisca.sweep(orbisca.sphere(**ABSORBING), "colour", [1.0]), 'sweep: wavelength, radius or focal expected'),
    (lambda: orbisca.sphere(1.0, lambda wl: None, 0.5),
     "indices: shell 1: the index function at the wavelength 0.5 returned NoneType 'None': a complex"),
    (lambda: orbisca.sphere(1.0, lambda wl: (1.5, 0.1, 0.0), 0.5), r"indices: shell 1: .* returned tuple '\(1.5, 0.1"),
    (lambda: orbisca.sphere(1.0, lambda wl: complex(1.5, float("nan")), 0.5), r"indices: shell 1: .* returned complex"),
    (lambda: orbisca.sweep(orbisca.layers([0.5, 1.0], [1.2, fails_above(0.6, "1.5j")], 0.5), "wavelength",
                           [0.5, 0.6, 0.7]), "indices: shell 2: the index function at the wavelength 0.7 returned str"),
    (lambda: orbisca.sweep(orbisca.sphere(1.0, fails_above(0.6, (1.5, -0.1)), 0.5), "wavelength", [0.5, 0.7]),
     r"shell 1: absorption index kappa out of range: .* \(read -0.1"),
])
def test_absorbing_sweep_refusals(call, message):
    with pytest.raises(ValueError, match=f"^{message}"):
        call()


def test_failed_write_quotes_the_path_with_its_control_characters_escaped(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(OSError) as raised:
        orbisca.scatter(orbisca.lens(**LENS), [0.0]).write_table("missing\x1b[31m\n/OUT.DAT")
    assert str(raised.value) == 'cannot write "missing\\x1B[31m\\x0A/OUT.DAT": No such file or directory'


@pytest.mark.parametrize("call,message", [
    (lambda s: orbisca.scatter(s, precision="double"), 'precision: quad, extended or dd expected, read "double"'),
    (lambda s: orbisca.sweep(s, "colour", [1.0]), 'sweep: wavelength, radius or focal expected, read "colour"'),
    (lambda s: orbisca.sweep(orbisca.layers([1.0], [1.5], 0.5), "radius", [1.0]), "sweep radius: a sphere of layers"),
    (lambda s: orbisca.sweep(s, "radius", [1.0, 1e101]), "particle radius out of range"),
    (lambda s: orbisca.sweep(s, "radius", [1.0], jobs=0), "jobs: at least 1"),
    (lambda s: orbisca.layers([1.0, 2.0], [1.5], 0.5), "layers: 2 radii and 1 indices"),
    (lambda s: orbisca.lens(5.0, 1.0, 2.5, 0.5), "mp: an integer expected"),
    (lambda s: orbisca.scatter(s, []), "number of angles out of range"),
    (lambda s: orbisca.sweep(s, "radius", [1.0]).digits("S1"), "digits: qext, qsca, qback, g, energy_check, S1sq, S2sq"),
    (lambda s: orbisca.scatter(orbisca.sphere(**ABSORBING), model="dialogue"),
     "the dialogue's model has no absorbing spheres"),
    (lambda s: orbisca.sphere(1.0, (1.5, 0.1, 0.0), 0.5), "indices: shell 1: an index n, a complex"),
    (lambda s: orbisca.sphere(1.0, "1.55+0.1j", 0.5), "indices: shell 1: not a decimal number: '1.55+0.1j' (a complex"),
    (lambda s: orbisca.sphere(1.0, [1.5, 0.1], 0.5), "index: one index expected"),
    (lambda s: orbisca.scatter(s, [1.0], angles_rad=[1.0]), "scatter: angles (degrees) or angles_rad (radians), not"),
    (lambda s: orbisca.scatter(s, angles_rad=orbisca.grid()), "angles_rad: a sequence of angles in radians expected"),
    (lambda s: orbisca.scatter(s, angles_rad=[]), "number of angles out of range"),
    (lambda s: orbisca.sweep(s, "radius", [1.0], at=[], at_rad=[1.0]), "sweep: at (degrees) or at_rad (radians), not"),
])
def test_bad_arguments_raise_value_error(call, message):
    with pytest.raises(ValueError) as raised:
        call(orbisca.lens(5.0, 1.0, 3, 0.5))
    assert str(raised.value).startswith(message)


def test_the_computation_lets_other_threads_run():
    # With the GIL held through the call, a Python thread could not count
    # while it runs.
    counted, running = [0], [True]

    def count():
        while running[0]:
            counted[0] += 1
            time.sleep(0.0005)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        before = counted[0]
        orbisca.scatter(orbisca.lens(20.0, 1.0, 9, 0.5))
        during = counted[0] - before
    finally:
        running[0] = False
        counter.join()
    assert during >= 10


def same_bits(a, b):
    """Whether two values or arrays are the same binary64 numbers, bit for
    bit (a -0.0 is not 0.0), of the same shape and type."""
    a, b = np.asarray(a), np.asarray(b)
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


def assert_same_results(result, loaded):
    assert type(loaded) is type(result)
    names = orbisca._RESULT_VALUES + (orbisca._ABSORBING_VALUES if "Absorbing" in type(result).__name__ else ())
    for name in names + ("shells", "lmax", "start", "precision"):
        assert same_bits(getattr(loaded, name), getattr(result, name)), name
    for name in ("a", "S1", "S2", "angles", "qext", "energy_check") + (("cabs", "qpr") if "cabs" in names else ()):
        assert loaded.digits(name, all=True) == result.digits(name, all=True), name
    assert loaded.table_text() == result.table_text()
    assert repr(loaded) == repr(result)


# Spheres whose input a binary64 cannot hold: a radius of 28 digits (the
# binary64 0.1 read, the decimal not), an index of 1e-400 kappa.
PICKLED_SPHERES = {
    "lens": lambda: orbisca.lens("5.000000000000000000000000001", 1.0, 4, "0.5"),
    "layers": lambda: orbisca.layers(["0.1000000000000000000000000001", 0.3], ["1.55", 1.2], "0.6328"),
    "absorbing": lambda: orbisca.layers(["0.3", "0.8"], [("1.5", "1e-400"), water], "0.55", medium="1.33"),
}


@pytest.mark.parametrize("precision", orbisca.precisions)
@pytest.mark.parametrize("kind", PICKLED_SPHERES)
def test_sphere_and_result_survive_pickle_bit_for_bit(kind, precision):
    sphere = PICKLED_SPHERES[kind]()
    loaded_sphere = pickle.loads(pickle.dumps(sphere))
    assert repr(loaded_sphere) == repr(sphere)
    assert loaded_sphere.layers == sphere.layers
    angles = [0, "37.5", 180]
    result = orbisca.scatter(sphere, angles, precision=precision)
    assert_same_results(result, pickle.loads(pickle.dumps(result, protocol=pickle.HIGHEST_PROTOCOL)))
    # The loaded sphere computes the same bits: its decimal numbers are
    # still the decimals, and an index function is still there to sweep.
    assert_same_results(result, orbisca.scatter(loaded_sphere, angles, precision=precision))
    swept = orbisca.sweep(loaded_sphere, "wavelength", ["0.5", "0.6"], at=angles, precision=precision, jobs=1)
    expected = orbisca.sweep(sphere, "wavelength", ["0.5", "0.6"], at=angles, precision=precision, jobs=1)
    loaded = pickle.loads(pickle.dumps(expected))
    for name in vars(expected):
        assert same_bits(getattr(swept, name), getattr(expected, name)), name
        assert same_bits(getattr(loaded, name), getattr(expected, name)), name
    assert loaded.digits("S1sq", all=True) == expected.digits("S1sq", all=True)
    assert loaded.digits("qext") == expected.digits("qext")


def test_damaged_pickled_result_is_refused():
    state = orbisca.scatter(orbisca.lens(**LENS), [0.0]).__getstate__()[0]
    for damaged in (state[:-1], state + b"\0", state.replace(b" dd", b" xx", 1)):
        with pytest.raises(ValueError, match="the pickled result is damaged"):
            orbisca.DDResult.__new__(orbisca.DDResult).__setstate__((damaged,))


def test_sphere_with_an_index_function_pickle_cannot_name_is_refused_with_its_shell():
    sphere = orbisca.layers(["0.3", "0.8"], [water, lambda wavelength: 1.5 + 0.01j], "0.55")
    with pytest.raises(pickle.PicklingError) as raised:
        pickle.dumps(sphere)
    assert str(raised.value).startswith('AbsorbingSphere: the index function of shell 2 ("<lambda>") cannot be '
                                        "pickled")
    assert isinstance(raised.value.__cause__, Exception)


def test_pool_of_processes_scatters_as_this_process_does():
    spheres = [PICKLED_SPHERES["layers"](), orbisca.sphere("0.525", ("1.33", "1e-3"), "0.6328", medium="1.2")]
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        results = pool.map(orbisca.scatter, spheres)
    for sphere, result in zip(spheres, results):
        assert_same_results(orbisca.scatter(sphere), result)


# Radians to the degrees computed: r*180/pi to 40 significant digits, from r
# as given (a float exactly, so pi/2 as a float is not 90 degrees).
RADIANS = [0, math.pi / 2, "1", "3.1415926535897932384626433832795", 1e-300, "-2.5"]
PI = Decimal("3.14159265358979323846264338327950288419716939937510582097494")


@pytest.mark.parametrize("precision", orbisca.precisions)
def test_angles_in_radians_are_their_degrees_to_40_digits(precision):
    degrees = orbisca.degrees_of_radians(RADIANS)
    with localcontext() as context:
        context.prec = 60
        for r, shown in zip(RADIANS, degrees):
            exact = Decimal(r) * 180 / PI
            assert abs(Decimal(shown) - exact) <= abs(exact) * Decimal("5e-40"), (r, shown)
    # Those decimals are the angles computed, read as typed angles are.
    sphere = orbisca.sphere("0.525", ("1.33", "0.01"), "0.6328")
    result = orbisca.scatter(sphere, angles_rad=RADIANS, precision=precision)
    assert_same_results(result, orbisca.scatter(sphere, degrees, precision=precision))
    swept = orbisca.sweep(sphere, "radius", ["0.5"], at_rad=RADIANS, precision=precision)
    typed = orbisca.sweep(sphere, "radius", ["0.5"], at=degrees, precision=precision)
    assert same_bits(swept.at, typed.at) and same_bits(swept.S1sq_lo, typed.S1sq_lo)


def test_every_public_function_class_and_attribute_is_documented():
    undocumented = []
    for name in orbisca.__all__:
        item = getattr(orbisca, name)
        if not callable(item):
            continue
        members = vars(item).items() if isinstance(item, type) else ()
        for label, documented in [(name, item)] + [(f"{name}.{a}", v) for a, v in members if not a.startswith("_")]:
            if not (getattr(documented, "__doc__", None) or "").strip():
                undocumented.append(label)
    assert undocumented == []


# The near field: the command line's digits, the same bits whatever the
# threads, and the refusals.
@pytest.mark.parametrize("precision", [p for p in ("dd", "quad") if p in orbisca.precisions])
def test_near_field_is_the_command_lines(programs, tmp_path, precision):
    points = [("0", "0", "0"), ("0.1", "0.2", "0.3"), ("0", "0", "0.525"), ("0.3", "0", "0.6"), ("5", "-3", "20")]
    (tmp_path / "points").write_text("".join(" ".join(p) + "\n" for p in points))
    text = cli(programs, "--field", "--points", tmp_path / "points", "--radius", "0.525", "--index", "1.55",
               "--wavelength", "0.6328", "--precision", precision, "--digits", "all", "-o", "-")
    rows = [line.split(",") for line in text.splitlines() if not line.startswith(("#", "x,"))]
    f = orbisca.field(orbisca.sphere("0.525", "1.55", "0.6328"), points, precision=precision)
    assert f.E.shape == (5, 3) and f.H.shape == (5, 3) and len(f.terms) == 5
    with localcontext() as exact:
        exact.prec = 60
        check_field_rows(rows, f)


def check_field_rows(rows, f):
    for k, row in enumerate(rows):
        for c in range(3):
            for values, lo, first in ((f.E, f.E_lo, 3), (f.H, f.H_lo, 9)):
                re, im = Decimal(row[first + 2 * c]), Decimal(row[first + 2 * c + 1])
                assert abs(Decimal(values[k, c].real) + Decimal(lo[k, c].real) - re) <= abs(re) * Decimal("1e-30") + Decimal("1e-300")
                assert abs(Decimal(values[k, c].imag) + Decimal(lo[k, c].imag) - im) <= abs(im) * Decimal("1e-30") + Decimal("1e-300")
        assert f.E2[k] == pytest.approx(float(row[15]), rel=1e-15)


def test_near_field_threads_and_refusals():
    lens = orbisca.lens(radius="3.9788735772973836", focal=1, mp=6, wavelength="0.5")
    points = np.column_stack([np.linspace(-2, 2, 37), np.full(37, 0.1), np.linspace(3.5, 4.5, 37)])
    one, two = orbisca.field(lens, points, threads=1), orbisca.field(lens, points, threads=2)
    assert np.array_equal(one.E, two.E) and np.array_equal(one.E_lo, two.E_lo) and np.array_equal(one.H_lo, two.H_lo)
    with pytest.raises(ValueError, match="N x 3"):
        orbisca.field(lens, [[0, 0]])
    with pytest.raises(ValueError, match="farther"):
        orbisca.field(lens, [[0, 0, 1e6]])
    with pytest.raises(ValueError, match="dd or quad"):
        if "extended" in orbisca.precisions:
            orbisca.field(lens, [[0, 0, 0]], precision="extended")
        else:
            raise ValueError("dd or quad")
