#!/usr/bin/env python3
"""One run on one thread and on two, whole processes in turn.

Each round runs, on the largest lens (a = 56 µm, f = 1, 512 shells,
X = 703.7) and a mid lens (a = 8 µm, f = 1, 128 shells, X = 100.5), 1801
angles, the table to a file: orbisca-cli --precision dd with --threads 1
and --threads 2 (and --threads 1 of another build, if given), and orbisca on
the largest example for scale.  Processor time (user + system, from wait4)
and wall time of every process; prints the medians and the median of the
per-round ratios.  Pin the processes to two cores to measure a 2-core
machine on a larger one:

    taskset -c 0,1 bench/thread_runs.py build 15 [--old OLD_BUILD]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def timed(argv, stdin_path=None):
    """(processor seconds, wall seconds) of one process."""
    stdin = open(stdin_path) if stdin_path else subprocess.DEVNULL
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if stdin_path:
        stdin.close()
    if status != 0:
        sys.exit(f"{' '.join(argv)} failed (status {status})")
    return usage.ru_utime + usage.ru_stime, wall


def main():
    args = sys.argv[1:]
    old = None
    if "--old" in args:
        k = args.index("--old")
        old = os.path.abspath(args[k + 1])
        del args[k:k + 2]
    if len(args) != 2:
        sys.exit(__doc__)
    build, rounds = os.path.abspath(args[0]), int(args[1])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    example = os.path.join(root, "examples", "largest-512-shells.in")
    lenses = {"largest": ["--radius", "56", "--focal", "1", "--mp", "9", "--wavelength", "0.5"],
              "mid": ["--radius", "8", "--focal", "1", "--mp", "7", "--wavelength", "0.5"]}
    runs = {"orbisca (largest example)": ([os.path.join(build, "apps", "orbisca")], example)}
    for lens, sphere in lenses.items():
        for threads in (1, 2):
            cli = [os.path.join(build, "apps", "orbisca-cli"), "--precision", "dd", *sphere, "--output", "dd.csv"]
            runs[f"{lens}, dd, {threads} thread(s)"] = (cli + ["--threads", str(threads)], None)
        if old:
            runs[f"{lens}, dd, other build"] = (
                [os.path.join(old, "apps", "orbisca-cli"), "--precision", "dd", *sphere, "--output", "dd.csv"], None)
    cpu = {name: [] for name in runs}
    wall = {name: [] for name in runs}
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        for _ in range(rounds):
            for name, (argv, stdin) in runs.items():
                c, w = timed(argv, stdin)
                cpu[name].append(c)
                wall[name].append(w)
        os.chdir(root)

    def ratio(a, b):
        r = sorted(x / y for x, y in zip(a, b))
        return f"{statistics.median(r):.3f} (quartiles {r[len(r) // 4]:.3f} … {r[3 * len(r) // 4]:.3f})"

    base = "orbisca (largest example)"
    for name in runs:
        line = (f"{name}: processor {statistics.median(cpu[name]) * 1e3:.0f} ms, wall "
                f"{statistics.median(wall[name]) * 1e3:.0f} ms; processor / orbisca's {ratio(cpu[name], cpu[base])}")
        if name.endswith("2 thread(s)"):
            one = name.replace("2 thread(s)", "1 thread(s)")
            line += f"; wall / one thread's {ratio(wall[name], wall[one])}"
        if name.endswith("other build"):
            one = name.replace("other build", "1 thread(s)")
            line += f"; processor / this build's one thread {ratio(cpu[name], cpu[one])}"
        print(line)
    print(f"{rounds} rounds")


if __name__ == "__main__":
    main()
