"""orbisca: light scattering by a graded lens or a layered sphere, absorbing
or not and in a medium, in more than double precision.

    >>> import orbisca
    >>> lens = orbisca.lens(radius=5.0, focal=1.0, mp=5, wavelength=0.5)
    >>> r = orbisca.scatter(lens)                  # the 1801 angles 0 ... 180
    >>> r.qext, r.qback, r.S1[900]                  # float64: leading parts
    >>> r.digits("qext")                            # every digit: 32 for "dd"
    >>> drop = orbisca.sphere("0.525", ("1.33", "1e-3"), "0.6328", medium="1.0")
    >>> orbisca.scatter(drop).cabs                  # an absorbing sphere: Qabs, Qpr, C*
    >>> orbisca.scatter(drop, angles_rad=[0.5, 1.0]).angles   # degrees used

Units: lengths (radii, wavelengths) in microns, the wavelength the one in
vacuum; angles in degrees (angles_rad= and at_rad= take radians, see
scatter()); cross sections in square microns; efficiencies, amplitudes and
indices dimensionless.

Numbers of the input: a string or a decimal.Decimal is the decimal number
itself ("0.6328" is 0.6328 to the working precision), a float is its exact
binary64 value (0.6328 is 0.63279999999999997584...).

Conventions: Bohren & Huffman, "Absorption and Scattering of Light by Small
Particles": a_n, b_n (eq. 4.53), S1, S2 (eq. 4.74), Qsca (4.61), Qext
(4.62), Qback (4.82) and the asymmetry parameter g (4.80); the time factor
exp(-i*omega*t), so that a shell's index n + i*kappa absorbs for kappa > 0
(kappa >= 0 always).  energy_check is Qext - Qsca: zero for a lossless
sphere up to rounding, an absorbing sphere's Qabs.

Two models of the sphere.  The physical one (model="physical", the
default): the numbers as given, pi correctly rounded in the working real,
and the series summed until the orders left out are below the rounding (or
`terms` orders).  The dialogue one (model="dialogue"): the computation of
the dialogue programs, bit for bit: binary64 input, pi as the binary32
value 3.1415927410125732, and their series length (real spheres in vacuum
only).

Three precisions, the working real of a run (orbisca.precisions lists this
machine's): the portable double-double ("dd", the default: about 32 digits
on binary64 arithmetic with fused multiply-adds, the same bits on every
machine), a double-double on the x87 unit ("quad", about 32 digits, the
program orbisca's), or the x87 80-bit format ("extended", about 19 digits,
orbisca-ext's); in the dialogue model the same input gives bit for bit what
those programs compute.

Values, _lo and _err: every value reaches numpy as float64, its leading
part; the rest of it is in the array of the same name with "_lo" (S1_lo,
qext_lo, ...): hi + lo is the working real's value exactly.  The name with
"_err" (S1_err, qext_err, ...) is the estimated bound of the error of
hi + lo against the sphere the model describes, from three further runs
with directed rounding (an estimate, not a proof); digits() writes each
value with the digits that bound vouches for.

Absorbing spheres: shells of index n + i*kappa in a medium of real index N
(the wavenumber in the medium 2*pi*N/wl).  A sphere with any kappa > 0 or
a medium N != 1 is an AbsorbingSphere, computed by its own method (the
physical model only), whose results add qabs, qpr (Qext - g*Qsca) and the
cross sections cext, csca, cabs, cback (pi*a^2*Q).  Kappa 0 in vacuum is
the real sphere, computed as before, bit for bit.  A shell's index may be a
function of the wavelength in vacuum (dispersion), evaluated at each
wavelength a sweep computes:

    >>> water = lambda wl: (1.3245 + 0.00309 / wl**2, 1e-8)
    >>> drop = orbisca.sphere("0.5", water, "0.4")
    >>> s = orbisca.sweep(drop, "wavelength", ["0.4", "0.5", "0.6"], at=[0, 180])
    >>> s.qabs, s.S1sq[:, 1], s.digits("qext")

Batches: lens(), layers() and sphere() take a sequence (a list, a tuple or
a 1-D array, of length K >= 1) in place of the wavelength, or of the
radius of a lens or of a homogeneous sphere, and return a SphereBatch of
K spheres, one per entry.  scatter() of a batch computes the spheres
several at a time (jobs=), as sweep() computes its points, and returns a
BatchResult: every value of a single result as an array with a leading
axis of length K (qext of shape (K,), S1 of (K, nangles), ...), entry k bit
for bit scatter(batch[k]) whatever the jobs, and batch_result[k] that
single result.  Unlike a sweep, which keeps the efficiencies and |S|^2, a
batch keeps every value of every run.  One quantity is a sequence at a
time (two at once raise ValueError), and an entry outside the limits
raises ValueError naming it (wavelength[k]: ...):

    >>> batch = orbisca.lens(5.0, 1.0, 5, wavelength=["0.4", "0.5", "0.6"])
    >>> r = orbisca.scatter(batch, [0, 90, 180], jobs=4)
    >>> r.qext.shape, r.S1.shape, r.digits("qext")[2], r[2].table_text()

Pickling: spheres, results, sweeps and batches pickle, every number and
array bit for bit (a sphere keeps its decimals), so that a multiprocessing
pool can map scatter over spheres.  A sphere pickles with its index
functions: one that pickle cannot name (a lambda as above, a function
defined in another) raises pickle.PicklingError; define it at the top level
of a module.
"""

from dataclasses import dataclass
from decimal import Decimal, localcontext

import math

import numpy as np

from . import _core
from ._core import AbsorbingSphere, DDAbsorbingResult, DDResult, Sphere, available_cores, precisions

if "quad" in precisions:
    from ._core import ExtendedAbsorbingResult, ExtendedResult, QuadAbsorbingResult, QuadResult

__version__ = _core.__version__
__all__ = ["lens", "layers", "sphere", "grid", "scatter", "sweep", "field", "Field", "degrees_of_radians", "Grid", "Sphere", "AbsorbingSphere",
           "SphereBatch", "BatchResult", "SweepResult",
           "DDResult", "DDAbsorbingResult", "available_cores", "precisions"] + (
    ["QuadResult", "ExtendedResult", "QuadAbsorbingResult", "ExtendedAbsorbingResult"] if "quad" in precisions else [])
_default = "dd"


def _number(name, value):
    """A number of the input: a str or Decimal as the decimal number it
    writes, a float or an integer as its exact binary64 value.  One number
    only: a sequence or an array of one or more dimensions is refused (a
    0-d array is the number it holds)."""
    if isinstance(value, np.ndarray):
        if value.ndim != 0:
            raise ValueError(f"{name}: one number expected, read an array of shape {value.shape}")
        value = value[()]
    if isinstance(value, (str, np.str_)):
        try:
            return _core.Number.decimal(str(value).strip())
        except ValueError:
            raise ValueError(f"{name}: not a decimal number: {str(value)[:40]!r}") from None
    if isinstance(value, Decimal):
        if not value.is_finite():
            raise ValueError(f"{name}: not a finite number: {value}")
        return _core.Number.decimal(str(value))
    # A complex value is refused even with a zero imaginary part: only a
    # refractive index of a shell is complex (_index), and float() would keep
    # the real part of a numpy complex with no more than a ComplexWarning --
    # the silent loss of a part is the fault, whatever that part holds.
    if isinstance(value, (complex, np.complexfloating)):
        raise ValueError(f"{name}: complex values are not supported here (a real number expected), read {value!r}")
    if isinstance(value, (bool, np.bool_)):
        raise ValueError(f"{name}: a number expected, read {value!r}")
    if isinstance(value, (list, tuple, range)):
        raise ValueError(f"{name}: one number expected, read a {type(value).__name__} of length {len(value)}")
    try:
        return _core.Number(float(value))
    except (TypeError, ValueError):
        raise ValueError(f"{name}: a number expected, read {type(value).__name__} {str(value)[:40]!r}") from None


def _listed(name, values):
    """A sequence of values, or a single value as a sequence of one, as a
    list: the values of one dimension only, so that an array of rows is
    refused rather than flattened."""
    if isinstance(values, (str, np.str_, Decimal)):
        return [values]
    array = np.asarray(values, dtype=object)
    if array.ndim > 1:
        raise ValueError(f"{name}: a sequence of numbers (one dimension) expected, read an array of shape {array.shape}")
    return list(np.atleast_1d(array))


def _numbers(name, values):
    """A sequence (or array, or single value) of numbers."""
    return [_number(name, v) for v in _listed(name, values)]


def lens(radius, focal, mp, wavelength):
    """The graded lens: radius (microns), focal position over the radius,
    2**mp shells of equal thickness, each with the index
    sqrt(1 + f**2 - (r/a)**2)/|f| at its middle radius; the wavelength in
    microns.  Each number a str or Decimal (the decimal number itself) or a
    float (its binary64 value).

    The radius or the wavelength may be a sequence of such numbers (a list,
    a tuple or a 1-D array, of length K >= 1): the result is then a
    SphereBatch of K lenses, one per entry, which scatter() computes into
    arrays with a leading axis of length K."""
    return _batch_or_single("lens", {"radius": radius, "wavelength": wavelength},
                            lambda radius, wavelength: _core._lens(_number("radius", radius), _number("focal", focal),
                                                                   _integer("mp", mp),
                                                                   _number("wavelength", wavelength)))


def layers(radii, indices, wavelength, medium=1.0):
    """A sphere of homogeneous shells from the centre outward: their outer
    radii (increasing, microns) and refractive indices (1 to 512 shells;
    n from 0.01 to 100, kappa from 0 to 100), each a sequence of one
    dimension (an array of rows raises ValueError), the wavelength in vacuum
    (microns) and the medium's real index (0.01 to 100); numbers as for
    lens().  An index is a real number, a complex one n + kappa*j (Python's
    or numpy's: binary64 parts), or the pair (n, kappa) of numbers -- with
    decimal strings, ("1.55", "0.1"), the exact decimal index.  A string is
    a real decimal number.

    An index may also be a function of the wavelength in vacuum (microns,
    a float) that returns the index there in one of those forms (a complex,
    a pair (n, kappa), or a real n): the material's dispersion.  It is called
    on the calling Python thread, here at the sphere's wavelength (the
    sphere's `layers` show its value) and by sweep() at each point's
    wavelength, every point's before any is computed, so that the threads
    that compute the points need no GIL; the numbers it returns are taken
    as any others (a float as its binary64 value, a decimal string
    exactly).  A value that is no index, or not a finite number, raises
    ValueError; an exception of the function itself passes through.

    With every kappa 0, the medium 1 and no index function the sphere is a
    Sphere, computed by the real spheres' method; otherwise an
    AbsorbingSphere.

    The wavelength may be a sequence of numbers (a list, a tuple or a 1-D
    array, of length K >= 1): the result is then a SphereBatch of K
    spheres, one per wavelength (an index function evaluated at each), which
    scatter() computes into arrays with a leading axis of length K.  (radii
    is a sequence already, one radius per shell: sphere() takes a batch of
    radii of the homogeneous sphere.)"""
    return _batch_or_single("layers", {"wavelength": wavelength},
                            lambda wavelength: _layers(radii, indices, wavelength, medium))


def _layers(radii, indices, wavelength, medium):
    radii = _numbers("radii", radii)
    wavelength = _number("wavelength", wavelength)
    medium_index = _number("medium", medium)
    entries = _index_entries(indices)
    functions = tuple(entry if callable(entry) else None for entry in entries)
    shells = [_index("indices", shell, entry) if function is None
              else _index_from_function(function, shell, float(wavelength))
              for shell, (entry, function) in enumerate(zip(entries, functions), start=1)]
    dispersive = any(function is not None for function in functions)
    if not dispersive and _exactly(medium_index, 1) and all(_exactly(kappa, 0) for _, kappa in shells):
        return _core._layers(radii, [n for n, _ in shells], wavelength)
    body = _core._absorbing_layers(radii, [n for n, _ in shells], [kappa for _, kappa in shells], wavelength,
                                   medium_index)
    if dispersive:
        body._dispersion = functions
    return body


def sphere(radius, index, wavelength, medium=1.0):
    """The homogeneous sphere: layers([radius], [index], wavelength, medium).

    The radius (microns) or the wavelength (microns, in vacuum) may be a
    sequence of numbers (a list, a tuple or a 1-D array, of length K >= 1):
    the result is then a SphereBatch of K spheres, one per entry, which
    scatter() computes into arrays with a leading axis of length K."""
    index = _single_index(index)
    return _batch_or_single("sphere", {"radius": radius, "wavelength": wavelength},
                            lambda radius, wavelength: _layers([radius], [index], wavelength, medium))


def _is_batch(value):
    """Whether a number's place holds a sequence of them (a batch): a list,
    a tuple, a range or an array of one or more dimensions.  A 0-d array is
    the number it holds."""
    return isinstance(value, (list, tuple, range)) or (isinstance(value, np.ndarray) and value.ndim != 0)


def _batch_entries(name, values):
    """The entries of a batch: one dimension, at least one entry, each a
    number (a binary64 one finite), refused with the entry's index."""
    array = values if isinstance(values, np.ndarray) else np.asarray(values, dtype=object)
    if array.ndim != 1:
        raise ValueError(f"{name}: a batch takes a sequence of one dimension, read an array of shape {array.shape}")
    if len(array) == 0:
        raise ValueError(f"{name}: an empty sequence: a batch takes at least one value")
    entries = list(array)
    for k, entry in enumerate(entries):
        number = _number(f"{name}[{k}]", entry)
        if not number.text and not math.isfinite(float(number)):
            raise ValueError(f"{name}[{k}]: not a finite number, read {float(number)!r}")
    return entries


def _batch_or_single(what, places, build):
    """build(**places) when every place holds one number; a SphereBatch of
    build() at each entry of the one place that holds a sequence.  Two
    sequences at once are refused: which spheres they stand for (pairs in
    order, or every combination) is not for the package to guess."""
    batched = [name for name, value in places.items() if _is_batch(value)]
    if not batched:
        return build(**places)
    if len(batched) > 1:
        raise ValueError(f"{what}: {' and '.join(batched)} are both sequences: a batch varies one of them "
                         "(for every combination, a batch per value of the other)")
    quantity = batched[0]
    entries = _batch_entries(quantity, places[quantity])
    return SphereBatch(quantity, [float(_number(quantity, entry)) for entry in entries],
                       [build(**{**places, quantity: entry}) for entry in entries])


class SphereBatch:
    """K spheres that differ in one quantity, the wavelength or the radius
    (orbisca.lens, orbisca.layers and orbisca.sphere make one when given a
    sequence for it): scatter() computes them several at a time, as a
    sweep's points, into a BatchResult whose arrays have a leading axis of
    length K.  A batch is a sequence of its spheres (len, indexing,
    iteration); it pickles as its spheres do.

    quantity  "wavelength" (microns, in vacuum) or "radius" (microns)
    values    its value at each sphere, float64 of shape (K,) (the
              binary64 values; each sphere keeps the decimal it was given)
    spheres   the K spheres, a tuple of Sphere or of AbsorbingSphere"""

    def __init__(self, quantity, values, spheres):
        self.quantity = quantity
        self.values = np.asarray(values, dtype=float)
        self.spheres = tuple(spheres)

    def __len__(self):
        """The number of spheres K."""
        return len(self.spheres)

    def __getitem__(self, k):
        """Sphere k (a Sphere or an AbsorbingSphere)."""
        return self.spheres[k]

    def __iter__(self):
        """The spheres in order."""
        return iter(self.spheres)

    def __repr__(self):
        return f"<orbisca batch of {len(self)} spheres over the {self.quantity}, the first {self.spheres[0]!r}>"


def _single_index(index):
    """One index: a sequence other than the pair (n, kappa) is refused."""
    if isinstance(index, list) or (isinstance(index, np.ndarray) and index.ndim != 0):
        raise ValueError(f"index: one index expected, read {type(index).__name__} of {len(index)} values")
    return index


def _index_entries(indices):
    """The indices, one entry per shell: a sequence whose entries include a
    pair (a tuple) is taken entry by entry, every other one as numbers are
    (so that an array of rows is refused)."""
    if isinstance(indices, (list, tuple)) and any(isinstance(n, tuple) for n in indices):
        return list(indices)
    return _listed("indices", indices)


def _index(name, shell, index):
    """A shell's index as the numbers (n, kappa): a pair (n, kappa), a
    complex number (its binary64 parts; numpy's single precision widened
    exactly) or a real number (kappa 0)."""
    if isinstance(index, np.ndarray) and index.ndim == 0:
        index = index[()]
    if isinstance(index, tuple):
        if len(index) != 2:
            raise ValueError(f"{name}: shell {shell}: an index n, a complex n + kappa*j or a pair (n, kappa) "
                             f"expected, read a tuple of length {len(index)}")
        return _number(name, index[0]), _number(name, index[1])
    if isinstance(index, (complex, np.complexfloating)):
        z = complex(index)
        return _core.Number(z.real), _core.Number(z.imag)
    if isinstance(index, (str, np.str_)) and str(index).strip().endswith(("j", "J")):
        raise ValueError(f"{name}: shell {shell}: not a decimal number: {str(index)[:40]!r} "
                         "(a complex index exactly as decimals: the pair (n, kappa) of strings)")
    return _number(name, index), _core.Number(0.0)


def _index_from_function(function, shell, wavelength):
    """A shell's index (n, kappa) at `wavelength` (binary64, microns) from
    the function of the wavelength that gives it."""
    value = function(wavelength)
    where = f"indices: shell {shell}: the index function at the wavelength {wavelength!r}"
    try:
        n, kappa = _index(where, shell, value)
    except ValueError:
        n = kappa = None
    if n is None or not (math.isfinite(float(n)) and math.isfinite(float(kappa))):
        raise ValueError(f"{where} returned {type(value).__name__} {str(value)[:40]!r}: a complex n + kappa*j, "
                         "a pair (n, kappa) or a real n of finite numbers expected")
    return n, kappa


def _exactly(number, value):
    """Whether a number of the input is exactly `value`: its decimal text
    read exactly ("1e-400" is not 0, though its binary64 value is), else its
    binary64 value."""
    return Decimal(number.text) == value if number.text else float(number) == value


@dataclass(frozen=True)
class Grid:
    """`count` scattering angles from `first` to `last` degrees, both ends
    included, evenly spaced (orbisca.grid makes one, checked).  first and
    last are numbers as for lens() (a str or Decimal the decimal itself, a
    float its binary64 value); the physical model forms angle k as
    first + (k-1)*(last - first)/(count - 1) in the working real, exact at
    both ends; the dialogue model as the dialogue programs form their 1801.
    The default: the 1801 angles 0, 0.1, ..., 180."""
    first: object = 0.0
    last: object = 180.0
    count: int = 1801


def grid(first=0.0, last=180.0, count=1801):
    """A Grid of `count` angles from `first` to `last` degrees, both ends
    included; the numbers checked (ValueError for one that is not a number,
    or a count that is not an integer)."""
    _number("first", first), _number("last", last)
    return Grid(first, last, _integer("count", count))


def _terms(terms):
    return 0 if terms is None else _integer("terms", terms)


def scatter(sphere, angles=None, precision=_default, model="physical", terms=None, *, angles_rad=None, jobs=None,
            threads=None):
    """The scattering of `sphere` (orbisca.lens, orbisca.layers or
    orbisca.sphere) at some angles, and its efficiencies; of each sphere of
    a SphereBatch, into a BatchResult (see below).

    angles: None for the 1801 angles from 0 to 180 degrees, a Grid
    (orbisca.grid), or any sequence of angles in degrees (numbers as for
    lens(): a str or Decimal is the decimal number itself, a float its
    binary64 value).

    angles_rad (keyword only, in place of angles): a sequence of angles in
    radians, numbers as for lens().  The library computes in degrees, and an
    angle in radians is an irrational number of degrees: each angle r is
    taken as the decimal number degrees_of_radians() gives, r*180/pi
    rounded to 40 significant digits (from r as given: a float is its exact
    binary64 value, so math.pi/2 is 89.99999999999999649... degrees, not
    90).  That decimal is then read as a typed angle is, to the working
    real's precision: the 40 digits are within 5e-40 (relative) of
    r*180/pi, far inside that reading's rounding, so that the angle
    computed is r within the working real's rounding of a typed angle.  The result's `angles` (and digits("angles")) show the
    degrees computed; the limits of the angles apply to them.  Giving both
    angles and angles_rad raises ValueError.

    precision: "dd" (the default: the portable double-double, about 32
    digits), "quad" (a double-double on the x87 unit, orbisca's) or
    "extended" (the x87 80-bit format, about 19 digits, orbisca-ext's);
    orbisca.precisions lists those this machine has ("dd" alone without the
    x87 unit).  model: "physical" (the default) or "dialogue" (the dialogue
    programs' computation, bit for bit; real spheres in vacuum only).
    terms: the physical model's number of orders (None: the converged
    series).

    Returns a result of the precision (DDResult, QuadResult,
    ExtendedResult); an AbsorbingSphere's (DDAbsorbingResult, ...) is a
    subclass with qabs, qpr, cext, csca, cabs, cback (each with *_lo and
    *_err).  Results pickle, every value bit for bit.  Raises ValueError,
    with orbisca-cli's message, for input outside the limits, and
    FloatingPointError when any value of the result or of its error
    estimate is not a finite number (NaN or infinity) as numpy receives it,
    so that a NaN can never pass for a result.

    A SphereBatch of K spheres (lens(), layers() or sphere() given a
    sequence of wavelengths or radii) returns a BatchResult: every sphere
    computed as scatter() computes it alone, several at a time (jobs: how
    many, None for every core this process may use), so that entry k of
    every array is bit for bit what scatter(batch[k], ...) gives, whatever
    the jobs.  Every sphere is checked before any is computed: ValueError
    naming the entry (wavelength[k] or radius[k]) for one outside the
    limits.  jobs has no effect on a single sphere.

    threads (keyword only): the threads of a single sphere's run, None for
    every core this process may use: the run to nearest and the error
    estimate's further runs side by side, then the angles in fixed blocks,
    so that every value is the same bits whatever the number.  A batch runs
    each sphere on one thread, `jobs` of them at a time; threads has no
    effect there."""
    count = _job_count(jobs)
    thread_count = 0 if threads is None else _integer("threads", threads)
    if threads is not None and thread_count < 1:
        raise ValueError("threads: at least 1 (or None for every core)")
    if angles_rad is not None:
        if angles is not None:
            raise ValueError("scatter: angles (degrees) or angles_rad (radians), not both")
        angles = _degrees_of_radians("angles_rad", angles_rad)
    if angles is None:
        angles = Grid()
    if isinstance(angles, Grid):
        at = ([], _number("first", angles.first), _number("last", angles.last), _integer("count", angles.count))
    else:
        listed = _numbers("angles", angles)
        if not listed:
            raise ValueError("number of angles out of range: it must lie in 1 ... 1000000 (read 0)")
        at = (listed, _core.Number(0.0), _core.Number(180.0), 1801)
    if isinstance(sphere, SphereBatch):
        runs = _core._scatter_batch(list(sphere.spheres), sphere.quantity, *at, precision, model, _terms(terms), count)
        names = _names_of(sphere.spheres[0])
        for k, run in enumerate(runs):
            _check_finite(f"scatter: {sphere.quantity}[{k}]", ((name, getattr(run, name)) for name in names))
        return BatchResult(sphere.quantity, sphere.values, runs)
    result = _core._scatter(sphere, *at, precision, model, _terms(terms), thread_count)
    _check_finite("scatter", ((name, getattr(result, name)) for name in _names_of(sphere)))
    return result


class Field:
    """The near field at N points (orbisca.field): E and H, complex arrays of
    shape (N, 3) (x, y, z components; their leading parts, E_lo and H_lo the
    trailing ones of the double-word), E2 = |E|^2 (float64), terms (the
    orders summed at each point), points (the N x 3 coordinates as float64)
    and size_parameter."""

    def __init__(self, values, points):
        self.E, self.H = values["E"], values["H"]
        self.E_lo, self.H_lo = values["E_lo"], values["H_lo"]
        self.terms = values["terms"]
        self.size_parameter = values["size_parameter"]
        self.points = points
        self.E2 = np.sum(np.abs(self.E) ** 2, axis=1)

    def __len__(self):
        return len(self.E)

    def __repr__(self):
        return f"<orbisca near field at {len(self)} points, size parameter {self.size_parameter:.6g}>"


def field(sphere, points, precision=_default, *, threads=None):
    """E and H of `sphere` (orbisca.lens, orbisca.layers or orbisca.sphere,
    absorbing or not, in a medium or not) at `points`, an N x 3 sequence (or array) of
    x, y, z in microns, the sphere's centre at the origin; numbers as for
    lens() (a str or Decimal the decimal number, a float its binary64
    value).  Returns a Field.

    The convention: time factor exp(-i*omega*t); the incident plane wave
    E = x*exp(ikz) of unit amplitude travelling along +z, H scaled so that
    the incident H is y*exp(ikz); E, H are the total fields (incident plus
    scattered outside the sphere, the field of the shell inside).  A point
    on a boundary belongs to the inner shell.  precision: "dd" (default) or
    "quad"; threads (keyword only): None for every core, the same bits
    whatever the number.  The physical model.  In a medium of index N the
    wavenumber is k = 2*pi*N/wavelength and the incident wave that of the
    medium; inside a shell H carries its index relative to N.  The values are those
    orbisca-cli --field prints: within 2**-80 of each point's largest
    component (or of 1)."""
    rows = np.asarray(points, dtype=object)
    if rows.ndim == 1 and rows.shape[0] == 3:
        rows = rows.reshape(1, 3)
    if rows.ndim != 2 or rows.shape[1] != 3:
        raise ValueError(f"field: points as an N x 3 sequence expected, read shape {rows.shape}")
    coordinates = [[_number(f"points[{i}][{c}]", rows[i, c]) for i in range(rows.shape[0])] for c in range(3)]
    thread_count = 0 if threads is None else _integer("threads", threads)
    if threads is not None and thread_count < 1:
        raise ValueError("threads: at least 1 (or None for every core)")
    values = _core._field(sphere, *coordinates, precision, thread_count)
    as_float = np.array([[float(v) for v in column] for column in coordinates]).T.reshape(-1, 3)
    result = Field(values, as_float)
    _check_finite("field", (("E", result.E), ("H", result.H)))
    return result


def _names_of(sphere):
    """The names of the values a sphere's result hands to numpy."""
    return _RESULT_VALUES + (_ABSORBING_VALUES if isinstance(sphere, AbsorbingSphere) else ())


def _job_count(jobs):
    """The number of points computed at a time: 0 for every core."""
    count = 0 if jobs is None else _integer("jobs", jobs)
    if jobs is not None and count < 1:
        raise ValueError("jobs: at least 1 (or None for every core)")
    return count


# Every number a result hands to numpy: the values, their trailing parts and
# their error estimates.
_RESULT_VALUES = ("x", "angles", "a", "a_lo", "b", "b_lo", "S1", "S1_lo", "S2", "S2_lo", "table",
                  "qext", "qext_lo", "qsca", "qsca_lo", "qback", "qback_lo", "g", "g_lo", "energy_check",
                  "energy_check_lo", "a_err", "b_err", "S1_err", "S2_err", "qext_err", "qsca_err", "qback_err",
                  "g_err", "energy_check_err", "qpr", "qpr_lo", "qpr_err", "cext", "cext_lo", "cext_err", "csca",
                  "csca_lo", "csca_err", "cback", "cback_lo", "cback_err", "wavenumber") + tuple(
    name + suffix for name in ("S11", "S12", "S33", "S34") for suffix in ("", "_lo", "_err"))
# An absorbing sphere's beyond those (its qpr and cross sections are its own).
_ABSORBING_VALUES = tuple(name + suffix for name in ("qabs", "cabs") for suffix in ("", "_lo", "_err"))


def _check_finite(what, named_values):
    """Raises FloatingPointError, as orbisca-cli exits with its status for
    it, when any of the (name, values) pairs holds a value that is not a
    finite number: how many there are and the first name that holds one."""
    count, first = 0, None
    for name, values in named_values:
        bad = int(np.count_nonzero(~np.isfinite(np.asarray(values))))
        if bad and first is None:
            first = name
        count += bad
    if count:
        raise FloatingPointError(f"{what}: the results hold {count} {'value' if count == 1 else 'values'} "
                                 f"that are not finite numbers (NaN or Infinity), the first in {first}")


class SweepResult:
    """The results of a sweep (orbisca.sweep), one row per point, as numpy
    arrays:

    quantity   the quantity swept: "wavelength", "radius" or "focal"
    values     its value at each point (binary64; microns for a wavelength
               in vacuum or a radius, the lens's focal over its radius)
    at         the angles of S1sq and S2sq, degrees (binary64)
    precision  the working real: "dd", "quad" or "extended"
    x          each point's size parameter 2*pi*N*a/wl
    lmax       the orders summed; start, where the downward recurrence
               started
    qext, qsca, qback, g, energy_check
               the efficiencies (Bohren & Huffman 4.62, 4.61, 4.82), the
               asymmetry parameter (4.80) and Qext - Qsca
    S1sq, S2sq |S1|^2 and |S2|^2 at the angles `at` (absolute, not
               normalised), an array of points x angles

    A sweep of an AbsorbingSphere adds qabs, qpr (Qext - g*Qsca) and the
    cross sections cext, csca, cabs, cback (pi*a^2*Q, square microns); its
    energy_check is its qabs.  Every value has *_lo, the trailing parts
    (value + value_lo is the working real's value exactly), and *_err, the
    estimated bound of its error.  It pickles, every array bit for bit."""

    def __init__(self, quantity, at, precision, columns):
        self.quantity = quantity
        self.at = np.asarray(at, dtype=float)
        self.precision = precision
        self._named = tuple(name[:-len("_err")] for name in columns if name.endswith("_err"))
        for name, column in columns.items():
            setattr(self, name, column)

    def __len__(self):
        """The number of points."""
        return len(self.values)

    def digits(self, name, all=False):
        """The named value of every point as text, as orbisca-cli's sweep
        rows print it: the significant digits its error estimate vouches
        for, or with all=True a (digits, error) pair per value (--digits
        all).  For S1sq and S2sq a list per point, one entry per angle of
        `at`."""
        if name not in self._named:
            raise ValueError(f"digits: {', '.join(self._named)} expected, read {str(name)[:40]!r}")
        hi = np.asarray(getattr(self, name))
        texts = _core._digits(self.precision, hi.ravel().tolist(), np.ravel(getattr(self, name + "_lo")).tolist(),
                              np.ravel(getattr(self, name + "_err")).tolist(), all)
        if hi.ndim == 1:
            return texts
        width = hi.shape[1]
        return [texts[k * width:(k + 1) * width] for k in range(hi.shape[0])]

    def __repr__(self):
        return f"<orbisca {self.precision} sweep of {self.quantity}: {len(self)} points, {len(self.at)} angles>"


class BatchResult:
    """The results of a SphereBatch of K spheres (orbisca.scatter returns
    it): every value of a single sphere's result (DDResult, ...) as an array
    with a leading axis of length K, entry k the value of sphere k bit for
    bit, with its *_lo and *_err in the same shape:

    quantity, values   what the batch varies, "wavelength" or "radius", and
                       its value at each sphere (float64, microns), (K,)
    precision          the working real: "dd", "quad" or "extended"
    x, shells, lmax, start
                       (K,): float64, then int
    qext, qsca, qback, g, energy_check
                       (K,) float64 (an absorbing sphere's batch adds
                       qabs, qpr, cext, csca, cabs, cback)
    angles             (K, nangles) degrees; S1, S2 (K, nangles) complex128
    table              (K, nangles, 4)
    a, b               (K, max(lmax)) complex128: the orders of sphere k
                       at [k, :lmax[k]], zeros beyond (their _lo and _err
                       zeros too: no values of a run)

    Units and meanings as the single results' (lengths in microns, angles
    in degrees, cross sections in square microns; see DDResult).  A batch
    result is a sequence of the single results too: result[k] is sphere k's
    (with its table_text() and write_table()), len() is K.  It pickles,
    every array bit for bit."""

    def __init__(self, quantity, values, runs):
        self.quantity = quantity
        self.values = np.asarray(values, dtype=float)
        self._runs = tuple(runs)
        first = self._runs[0]
        self.precision = first.precision
        names = _RESULT_VALUES + (_ABSORBING_VALUES if hasattr(first, "qabs") else ())
        for name in names + ("shells", "lmax", "start"):
            per_run = [getattr(run, name) for run in self._runs]
            if name in _COEFFICIENTS:
                setattr(self, name, _padded(per_run))
            else:
                setattr(self, name, np.stack([np.asarray(v) for v in per_run]))

    def __len__(self):
        """The number of spheres K."""
        return len(self._runs)

    def __getitem__(self, k):
        """The result of sphere k, as scatter() returns a single sphere's."""
        return self._runs[k]

    def __iter__(self):
        """The single results in order."""
        return iter(self._runs)

    def digits(self, name, all=False):
        """The named value of every sphere as text, as the single results'
        digits() writes it: for a value of one number per sphere (qext, ...)
        a list of K texts, for an array (S1, a, angles, ...) a list of K
        lists (a and b of each sphere's lmax entries); with all=True a
        (digits, error) pair in place of each text."""
        texts = [run.digits(name, all) for run in self._runs]
        return [t[0] for t in texts] if np.ndim(getattr(self._runs[0], name)) == 0 else texts

    def __reduce__(self):
        return BatchResult, (self.quantity, self.values, self._runs)

    def __repr__(self):
        return (f"<orbisca {self.precision} results of a batch of {len(self)} spheres over the {self.quantity}, "
                f"{self.angles.shape[1]} angles>")


# The values of one entry per order: as many as the sphere's lmax.
_COEFFICIENTS = ("a", "a_lo", "a_err", "b", "b_lo", "b_err")


def _padded(arrays):
    """Arrays of one dimension, of different lengths, as the rows of one
    array, zeros after each."""
    out = np.zeros((len(arrays), max(len(a) for a in arrays)), dtype=np.asarray(arrays[0]).dtype)
    for k, a in enumerate(arrays):
        out[k, :len(a)] = a
    return out


def sweep(sphere, quantity, values, at=None, precision=_default, jobs=None, model="physical", terms=None, *,
          at_rad=None):
    """The sphere with `quantity` ("wavelength", "radius" or "focal", the
    last two for a lens) set to each of `values` in turn (numbers as for
    lens()), every point computed as scatter computes it, several at a time
    (jobs; None for every core this process may use), so that the results
    are the same whatever the jobs.  Returns a SweepResult.

    at: the angles in degrees of S1sq and S2sq (None or () for none);
    at_rad (keyword only, in place of at): the angles in radians, taken as
    the degrees degrees_of_radians() gives, as scatter(angles_rad=...)
    takes them; giving both raises ValueError.  precision, model and terms
    as for scatter().

    Every point is checked before any is computed; Ctrl-C stops the sweep
    (KeyboardInterrupt) once the points under way are done.  Raises
    ValueError as scatter does, and FloatingPointError when any value of
    any point (or its error estimate) is not a finite number.

    An AbsorbingSphere (or a sphere in a medium) sweeps "wavelength", its
    index functions (see layers()) evaluated at each point's wavelength
    before any point is computed, or "radius", the outer radius of a
    homogeneous sphere (a sphere of several layers raises ValueError); its
    S1sq and S2sq are |S1|^2 and |S2|^2 of a run at the angles `at`, their
    errors 2|S|*|dS| + |dS|^2 and the square's rounding, the digits of
    orbisca-cli's sweep rows."""
    # The quantity names the values in messages only once it is known to be
    # one of the three (the library refuses any other, quoted).
    listed = _numbers(quantity if quantity in ("wavelength", "radius", "focal") else "values", values)
    if at_rad is not None:
        if at is not None:
            raise ValueError("sweep: at (degrees) or at_rad (radians), not both")
        angles = _numbers("at_rad", _degrees_of_radians("at_rad", at_rad))
    else:
        angles = _numbers("at", () if at is None else at)
    count = _job_count(jobs)
    if isinstance(sphere, SphereBatch):
        raise ValueError(f"sweep: one sphere expected, read a batch of {len(sphere)} (scatter() computes a batch)")
    if isinstance(sphere, AbsorbingSphere):
        columns = _core._absorbing_sweep(sphere, quantity, listed, _indices_of_points(sphere, quantity, listed),
                                         angles, precision, count, model, _terms(terms))
    else:
        columns = _core._sweep(sphere, quantity, listed, angles, precision, count, model, _terms(terms))
    _check_finite("sweep", columns.items())
    return SweepResult(quantity, [float(a) for a in angles], precision, columns)


def _indices_of_points(sphere, quantity, values):
    """The indices of the shells with an index function at each point of a
    wavelength sweep (None for the others), or [] when none changes."""
    functions = getattr(sphere, "_dispersion", ())
    if quantity != "wavelength" or not functions:
        return []
    return [[None if function is None else _index_from_function(function, shell, float(wavelength))
             for shell, function in enumerate(functions, start=1)] for wavelength in values]


# pi to 100 significant digits: r*180/pi formed with it to 80 digits is
# within 1e-79 (relative) of the exact value, far inside the 40 digits kept.
_PI = Decimal("3.141592653589793238462643383279502884197169399375105820974944592307816406286208998628034825342117068")


def degrees_of_radians(radians):
    """The angles in degrees that scatter(angles_rad=...) and
    sweep(at_rad=...) compute for angles in radians: for each angle r (a
    number as for lens(): a str or Decimal the decimal number itself, a
    float its exact binary64 value), r*180/pi rounded to 40 significant
    digits (formed in decimal to 80 digits, pi to 100), as a decimal
    string.  Passed as angles= they give the same results bit for bit."""
    return _degrees_of_radians("radians", radians)


def _degrees_of_radians(name, radians):
    if isinstance(radians, Grid):
        raise ValueError(f"{name}: a sequence of angles in radians expected; a Grid is in degrees (angles=)")
    with localcontext() as context:
        context.prec = 80
        return [_significant_digits(_decimal_of(r) * 180 / _PI, 40) for r in _numbers(name, radians)]


def _significant_digits(value, count):
    """A Decimal as the decimal text of `count` significant digits (a zero
    as 0, or -0 with its sign)."""
    if value.is_zero():
        return "-0" if value.is_signed() else "0"
    return f"{value:.{count - 1}e}"


def _decimal_of(number):
    """A number of the input as the exact Decimal it stands for."""
    return Decimal(number.text) if number.text else Decimal(float(number))


def _integer(name, value):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise ValueError(f"{name}: an integer expected, read {value!r}")
    return int(value)
