#!/usr/bin/env python3
"""The largest lens in the three working reals, whole processes in turn.

Each round runs orbisca and orbisca-ext on the largest example (58.9 µm,
f = 1, 512 shells, X = 740, 1801 angles; the table to OUT.DAT) and
orbisca-cli --precision dd on the same lens and angles (the table to a file),
in a scratch directory, and takes the user + system time of every process
from wait4.  Prints the medians and the median of the per-round ratios to
orbisca.

    bench/precision_runs.py build 21 [--fma-off build-without-fma]
"""
import os
import statistics
import subprocess
import sys
import tempfile


def processor_time(argv, stdin_path):
    with open(stdin_path) as stdin:
        process = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit(f"{argv[0]} failed (status {status})")
    return usage.ru_utime + usage.ru_stime


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__)
    build, rounds = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    example = os.path.join(root, "examples", "largest-512-shells.in")
    lens = ["--radius", "58.9", "--focal", "1", "--mp", "9", "--wavelength", "0.5", "--output", "dd.dat"]
    runs = {
        "orbisca": [os.path.join(build, "apps", "orbisca")],
        "orbisca-ext": [os.path.join(build, "apps", "orbisca-ext")],
        "orbisca-cli --precision dd": [os.path.join(build, "apps", "orbisca-cli"), "--precision", "dd", *lens],
    }
    if len(sys.argv) == 5:
        other = os.path.abspath(sys.argv[4])
        runs["dd without -mfma"] = [os.path.join(other, "apps", "orbisca-cli"), "--precision", "dd", *lens]
    times = {name: [] for name in runs}
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        for _ in range(rounds):
            for name, argv in runs.items():
                times[name].append(processor_time(argv, example))
        os.chdir(root)
    base = times["orbisca"]
    for name, t in times.items():
        ratios = sorted(a / b for a, b in zip(t, base))
        print(f"{name}: median {statistics.median(t) * 1e3:.0f} ms, ratio to orbisca {statistics.median(ratios):.3f}"
              f" (quartiles {ratios[len(ratios) // 4]:.3f} … {ratios[3 * len(ratios) // 4]:.3f})")
    print(f"{rounds} rounds")


if __name__ == "__main__":
    main()
