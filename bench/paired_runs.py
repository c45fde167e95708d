#!/usr/bin/env python3
"""Compares builds of one program on the largest case by whole processes.

Runs the builds in turn (A, B, ..., A, B, ...), each on the largest example
in a scratch directory, and takes the user + system time of every process
from wait4 (microseconds, unlike /usr/bin/time). Prints per build the median
user and system times and the minimum, lower quartile, median and mean of
their sum, and for every build after the first the median of the pairwise
ratios to the first: the host's slow and quick phases meet both builds of a
round alike, so the ratio holds still where the times do not.

    bench/paired_runs.py orbisca 15 old-build new-build [more builds]
"""
import os
import statistics
import sys
import tempfile


def run_once(executable, input_path):
    """One process in the current directory (the scratch one): posix_spawn, so
    that no copy of this script's memory is charged to it."""
    actions = [(os.POSIX_SPAWN_OPEN, 0, input_path, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    pid = os.posix_spawn(executable, [executable], os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        sys.exit(f"{executable} failed (status {status})")
    return usage.ru_utime, usage.ru_stime


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    program, rounds, builds = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    input_path = os.path.join(root, "examples", "largest-512-shells.in")
    executables = [os.path.abspath(os.path.join(b, "apps", program)) for b in builds]
    times = {b: [] for b in builds}
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        for _ in range(rounds):
            for build, executable in zip(builds, executables):
                times[build].append(run_once(executable, input_path))
        os.chdir(root)
    ms = 1e3
    for build in builds:
        user = [u for u, _ in times[build]]
        system = [s for _, s in times[build]]
        total = sorted(u + s for u, s in times[build])
        print(f"{build}: user {statistics.median(user) * ms:.1f} ms, system {statistics.median(system) * ms:.1f} ms;"
              f" user + system min {total[0] * ms:.1f}, lower quartile {total[len(total) // 4] * ms:.1f},"
              f" median {statistics.median(total) * ms:.1f}, mean {statistics.mean(total) * ms:.1f} ms")
    first = [u + s for u, s in times[builds[0]]]
    for build in builds[1:]:
        ratios = sorted((u + s) / f for (u, s), f in zip(times[build], first))
        print(f"{build} / {builds[0]}: median ratio {statistics.median(ratios):.3f}"
              f" (quartiles {ratios[len(ratios) // 4]:.3f} … {ratios[3 * len(ratios) // 4]:.3f}, {rounds} rounds)")


if __name__ == "__main__":
    main()
