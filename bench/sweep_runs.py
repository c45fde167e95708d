#!/usr/bin/env python3
"""Times a sweep of orbisca-cli against itself and against one process per point.

A sweep of COUNT points of a lens of 128 shells (mp = 7) with size parameters
from 50 to 150 (radius 3.98 ... 11.94 microns at 0.5 microns), run in rounds:
--jobs 1, --jobs 2, and the same points as one orbisca-cli process each (the
efficiencies and |S|^2 at 180 degrees, the row's numbers), in turn, each
round's wall times taken together.  Prints the median wall time of each and
the medians of the per-round ratios, which hold still through the host's
slow and quick phases.

    bench/sweep_runs.py build [rounds] [count]      (default 7 rounds, 200 points)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build, rounds = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 7
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    cli = os.path.abspath(os.path.join(build, "apps", "orbisca-cli"))
    first, last = 3.9788736, 11.936621
    lens = ["--focal", "1", "--mp", "7", "--wavelength", "0.5"]
    sweep = [cli] + lens + ["--sweep", "radius", f"{first}:{last}:{count}", "--at", "180", "--output", "sweep.csv"]
    radii = [repr(first + (last - first) * (n / (count - 1))) for n in range(count)]

    def timed(commands):
        start = time.perf_counter()
        for command in commands:
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        return time.perf_counter() - start

    runs = {"jobs 1": [sweep + ["--jobs", "1"]], "jobs 2": [sweep + ["--jobs", "2"]],
            "one process per point": [[cli] + lens + ["--radius", r, "--angles", "180", "--efficiencies"] for r in radii]}
    times = {name: [] for name in runs}
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        for _ in range(rounds):
            for name, commands in runs.items():
                times[name].append(timed(commands))
    for name, values in times.items():
        print(f"{name}: median wall {statistics.median(values):.3f} s (min {min(values):.3f}, {rounds} rounds)")
    one = times["jobs 1"]
    for name in ("jobs 2", "one process per point"):
        ratios = sorted(o / t for o, t in zip(one, times[name]))
        print(f"jobs 1 / {name}: median {statistics.median(ratios):.3f} "
              f"(quartiles {ratios[len(ratios) // 4]:.3f} ... {ratios[(3 * len(ratios)) // 4]:.3f})")


if __name__ == "__main__":
    main()
