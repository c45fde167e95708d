#!/usr/bin/env python3
"""orbisca.scatter on the largest lens against the program's own run.

Alternates, round by round, a run of the dialogue program on the largest
example (a whole process, user + system time from wait4) and a Python
process that imports the package and calls orbisca.scatter on the same lens
and angles: of that process, the processor time of the scatter call alone
(time.process_time around it) and of the whole process (interpreter, numpy
and the import included).  Both precisions; the first round also checks that
the package's table is the program's OUT.DAT, byte for byte.  Prints medians
and the median of the per-round ratios to the program.

    PYTHON=/usr/bin/python3 bench/python_runs.py build 11
"""
import os
import statistics
import subprocess
import sys
import tempfile

CALL = """
import sys, time
import orbisca
lens = orbisca.lens(58.9, 1.0, 9, 0.5)
start = time.process_time()
r = orbisca.scatter(lens, orbisca.grid(0.0, 180.0), precision=sys.argv[1])
call = time.process_time() - start
if len(sys.argv) > 2:
    open(sys.argv[2], "w", newline="").write(r.table_text())
print(call)
"""


def whole_process(argv, stdin_path=None, env=None):
    """User + system seconds of one process, and its standard output."""
    with open(stdin_path or os.devnull) as stdin:
        process = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.PIPE, env=env)
        out = process.stdout.read()
        _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit(f"{argv[0]} failed (status {status})")
    return usage.ru_utime + usage.ru_stime, out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, rounds = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    example = os.path.join(root, "examples", "largest-512-shells.in")
    python = os.environ.get("PYTHON", sys.executable)
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    for precision, program in [("quad", "orbisca"), ("extended", "orbisca-ext")]:
        runs = {"program": [], "call": [], "python": []}
        with tempfile.TemporaryDirectory() as work:
            os.chdir(work)
            for k in range(rounds):
                seconds, _ = whole_process([os.path.join(build, "apps", program)], example)
                runs["program"].append(seconds)
                argv = [python, "-c", CALL, precision] + (["table.dat"] if k == 0 else [])
                seconds, out = whole_process(argv, env=env)
                runs["call"].append(float(out))
                runs["python"].append(seconds)
                if k == 0 and open("table.dat", "rb").read() != open("OUT.DAT", "rb").read():
                    sys.exit(f"{precision}: the package's table differs from {program}'s OUT.DAT")
            os.chdir(root)
        program_times = runs["program"]
        print(f"{precision}: {program} {statistics.median(program_times) * 1e3:.0f} ms", end="")
        for name in ["call", "python"]:
            ratios = sorted(t / p for t, p in zip(runs[name], program_times))
            label = "orbisca.scatter call" if name == "call" else "whole Python process"
            print(f"; {label} {statistics.median(runs[name]) * 1e3:.0f} ms (ratio {statistics.median(ratios):.3f},"
                  f" quartiles {ratios[len(ratios) // 4]:.3f} … {ratios[3 * len(ratios) // 4]:.3f})", end="")
        print(f"; {rounds} rounds")


if __name__ == "__main__":
    main()
