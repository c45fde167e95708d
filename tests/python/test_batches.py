"""Batches: a sequence of wavelengths or radii where one number goes makes a
batch of spheres, whose results are the single runs' stacked on a leading
axis, bit for bit, whatever the jobs."""
import pickle

import numpy as np
import pytest

import orbisca
from test_module import _WithOneValue, assert_same_results, metal, same_bits


def precision_here(name):
    """A precision as a parameter, skipped where this machine lacks it."""
    return pytest.param(name, marks=pytest.mark.skipif(name not in orbisca.precisions, reason=f"no {name} here"))


# Each batch varies the number of orders summed (so a and b are padded), and
# holds decimals a binary64 cannot (so the trailing parts tell the reading
# apart): lenses over the wavelength and the radius, in both models, a real
# homogeneous sphere over its radius on a grid, shells in a medium with a
# dispersive index over the wavelength, and an absorbing sphere over its
# radius.
BATCHES = {
    "lens wavelengths": (lambda: orbisca.lens(5.0, 1.0, 4, np.array(["0.4", "0.55", "0.7"])), [0, "37.5", 180],
                         "physical"),
    "lens radii": (lambda: orbisca.lens(["1.5", 4.0, "2.000000000000000000000000001"], "0.8", 3, "0.6"), [10, 170],
                   "physical"),
    "lens, the dialogue's model": (lambda: orbisca.lens(1.0, 1.0, 1, (0.5, 0.6)), orbisca.grid(0, 180, 5), "dialogue"),
    "sphere radii": (lambda: orbisca.sphere(range(1, 4), "1.33", "0.6328"), orbisca.grid("0", "180", 7), "physical"),
    "shells in a medium": (lambda: orbisca.layers(["0.3", "0.8"], [("1.5", "0.02"), metal], [0.45, "0.6"],
                                                  medium="1.2"), [0, 90], "physical"),
    "absorbing sphere radii": (lambda: orbisca.sphere(np.array([0.2, 1.5, 3.0]), ("1.6", "0.3"), "0.6"), [0, 180],
                               "physical"),
}


@pytest.mark.parametrize("precision", ["dd", precision_here("quad")])
@pytest.mark.parametrize("kind", BATCHES)
def test_batch_is_the_single_runs_bit_for_bit_whatever_the_jobs(kind, precision):
    make, angles, model = BATCHES[kind]
    batch = make()
    one = orbisca.scatter(batch, angles, precision=precision, model=model, jobs=1)
    three = orbisca.scatter(batch, angles, precision=precision, model=model, jobs=3)
    singles = [orbisca.scatter(sphere, angles, precision=precision, model=model) for sphere in batch]
    count, angle_count, lmax = len(batch), len(singles[0].angles), [single.lmax for single in singles]
    assert len(set(lmax)) > 1
    assert (len(one), one.quantity, one.precision) == (count, batch.quantity, precision)
    assert same_bits(one.values, np.array([getattr(sphere, batch.quantity) for sphere in batch]))

    names = orbisca._RESULT_VALUES + (orbisca._ABSORBING_VALUES if hasattr(singles[0], "qabs") else ())
    for name in names + ("shells", "lmax", "start"):
        stacked = getattr(one, name)
        assert same_bits(getattr(three, name), stacked), name
        for k, single in enumerate(singles):
            value = getattr(single, name)
            if name in orbisca._COEFFICIENTS:
                assert stacked.shape == (count, max(lmax)), name
                assert same_bits(stacked[k, :lmax[k]], value), (name, k)
                assert not np.any(stacked[k, lmax[k]:]), (name, k)
            else:
                assert same_bits(stacked[k], value), (name, k)
    for name, shape in [("qext", (count,)), ("lmax", (count,)), ("S1_err", (count, angle_count)),
                        ("angles", (count, angle_count)), ("table", (count, angle_count, 4))]:
        assert getattr(one, name).shape == shape, name
    for k, single in enumerate(singles):
        assert_same_results(single, one[k])
    assert one.digits("qext", all=True) == [single.digits("qext", all=True)[0] for single in singles]
    assert one.digits("S2") == [single.digits("S2") for single in singles]


def test_batch_and_its_results_survive_pickle_bit_for_bit():
    batch = BATCHES["shells in a medium"][0]()
    loaded_batch = pickle.loads(pickle.dumps(batch))
    assert loaded_batch.quantity == "wavelength" and same_bits(loaded_batch.values, batch.values)
    assert [s.layers for s in loaded_batch] == [s.layers for s in batch]
    result = orbisca.scatter(batch, [0, 90])
    loaded = pickle.loads(pickle.dumps(result, protocol=pickle.HIGHEST_PROTOCOL))
    assert type(loaded) is orbisca.BatchResult
    assert sorted(vars(loaded)) == sorted(vars(result))
    for name in vars(result):
        if not name.startswith("_"):
            assert same_bits(getattr(loaded, name), getattr(result, name)), name
    for k in range(len(result)):
        assert_same_results(result[k], loaded[k])
    assert loaded.digits("cabs", all=True) == result.digits("cabs", all=True)
    # The loaded batch computes the same bits.
    assert same_bits(orbisca.scatter(loaded_batch, [0, 90]).S1_lo, result.S1_lo)


# A list or an array of one entry is a batch of one; a number, a 0-d array
# or a numpy scalar is one sphere, as before.
@pytest.mark.parametrize("wavelength,batch", [([0.5], True), (np.array(["0.5"]), True), (np.array(0.5), False),
                                              (np.float64(0.5), False)])
def test_a_batch_is_a_sequence_of_any_length(wavelength, batch):
    sphere = orbisca.sphere(1.0, 1.5, wavelength)
    result = orbisca.scatter(sphere, [0])
    assert isinstance(sphere, orbisca.SphereBatch) == batch
    assert isinstance(result, orbisca.BatchResult) == batch
    assert np.shape(result.qext) == ((1,) if batch else ())
    assert np.shape(result.S1) == ((1, 1) if batch else (1,))


BAD_BATCHES = [
    (lambda: orbisca.lens(5.0, 1.0, 3, np.full((2, 2), 0.5)),
     r"wavelength: a batch takes a sequence of one dimension, read an array of shape \(2, 2\)$"),
    (lambda: orbisca.sphere([[1.0], [2.0]], 1.5, 0.5), r"radius: a batch takes a sequence of one .* \(2, 1\)$"),
    (lambda: orbisca.layers([0.5, 1.0], [1.2, 1.5], []), "wavelength: an empty sequence: a batch takes at least one"),
    (lambda: orbisca.lens([1.0, 2.0], 1.0, 3, [0.5, 0.6]), "lens: radius and wavelength are both sequences: a batch"),
    (lambda: orbisca.sphere([1.0], (1.5, 0.1), np.array([0.5])), "sphere: radius and wavelength are both sequences"),
    (lambda: orbisca.lens(5.0, 1.0, 3, [0.5, 0.6, np.nan]), r"wavelength\[2\]: not a finite number, read nan$"),
    (lambda: orbisca.sphere([1.0, -np.inf], 1.5, 0.5), r"radius\[1\]: not a finite number, read -inf$"),
    (lambda: orbisca.lens(5.0, 1.0, 3, [0.5, "0.6x"]), r"wavelength\[1\]: not a decimal number: '0.6x'$"),
    (lambda: orbisca.lens(5.0, 1.0, 3, [0.5, 0.6 + 0j]), r"wavelength\[1\]: complex values are not supported"),
    (lambda: orbisca.lens(5.0, [1.0, 2.0], 3, 0.5), "focal: one number expected, read a list of length 2$"),
    # Out of the limits, the library's message after the entry's name, when
    # the batch is computed: every sphere checked before any runs.
    (lambda: orbisca.scatter(orbisca.lens(5.0, 1.0, 3, ["0.5", "0.6", "-1"])),
     r"wavelength\[2\]: wavelength out of range: it must lie in 1e-100 \.\.\. 1e\+100 microns \(read -1\)$"),
    (lambda: orbisca.scatter(orbisca.sphere([1.0, 2e6], 1.5, 0.5), [0]), r"radius\[1\]: size parameter .* too large"),
    (lambda: orbisca.scatter(orbisca.sphere([1.0, 0.0], (1.5, 0.1), 0.5), [0]),
     r"radius\[1\]: shell 1: outer radius out of range"),
    (lambda: orbisca.scatter(orbisca.sphere([1.0, 2.0], (1.5, 0.1), 0.5), [0], model="dialogue"),
     "the dialogue's model has no absorbing spheres"),
    (lambda: orbisca.scatter(orbisca.sphere([1.0, 2.0], 1.5, 0.5), [0], jobs=0), "jobs: at least 1"),
    (lambda: orbisca.sweep(orbisca.sphere([1.0, 2.0], 1.5, 0.5), "wavelength", [0.5]),
     "sweep: one sphere expected, read a batch of 2"),
]


@pytest.mark.parametrize("call,message", BAD_BATCHES)
def test_bad_batch_is_refused_naming_the_entry(call, message):
    with pytest.raises(ValueError, match=f"^{message}"):
        call()


def test_non_finite_value_of_a_batch_names_its_entry(monkeypatch):
    scatter_batch = orbisca._core._scatter_batch

    def with_nan(*args):
        runs = scatter_batch(*args)
        return [runs[0], _WithOneValue(runs[1], "S2_err", complex(0, np.nan))]

    monkeypatch.setattr(orbisca._core, "_scatter_batch", with_nan)
    with pytest.raises(FloatingPointError, match=r"^scatter: wavelength\[1\]: the results hold 1 value .* in S2_err$"):
        orbisca.scatter(orbisca.lens(1.0, 1.0, 1, [0.5, 0.6]), [0.0, 180.0])


# One sphere on one thread or several: every value the same bits, a real
# lens with angles in several blocks and an absorbing sphere; a thread
# count below 1 refused.
@pytest.mark.parametrize("sphere", [lambda: orbisca.lens("3", "1", 4, "0.5"),
                                    lambda: orbisca.sphere("0.8", ("1.6", "0.05"), "0.6328", medium="1.33")])
def test_single_run_is_the_same_bits_whatever_the_threads(sphere):
    angles = orbisca.grid(0, 180, 301)
    one = orbisca.scatter(sphere(), angles, threads=1)
    for threads in (2, 5, None):
        assert_same_results(one, orbisca.scatter(sphere(), angles, threads=threads))
    with pytest.raises(ValueError, match="threads: at least 1"):
        orbisca.scatter(sphere(), angles, threads=0)
