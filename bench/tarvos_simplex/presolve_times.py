"""LP presolve time alone (LinearSolver.presolve(), the model already read)
on the shared netlib LPs and the generated LPs: per LP the median seconds of
REPEATS runs, the rows/columns/nonzeros before and after, and the totals.

Usage: /path/to/venv/bin/python bench/tarvos_simplex/presolve_times.py [repeats]
"""
import os
import statistics
import sys
import tempfile
import time

from palvex.zelkor_engine import tarvos

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lp_generators  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "..", "shared", "data", "lp")
REPEATS = int(sys.argv[1]) if len(sys.argv) > 1 else 5


def presolve_time(path):
    times = []
    for _ in range(REPEATS):
        s = tarvos.LinearSolver()
        s.setOptionValue("output_flag", False)
        s.readModel(path)
        t = time.perf_counter()
        s.presolve()
        times.append(time.perf_counter() - t)
    lp = s.getPresolvedLp()
    return statistics.median(times), (s.getNumRow(), s.getNumCol(), s.getNumNz()), \
        (lp.num_row_, lp.num_col_, len(lp.a_matrix_.value_))


def report(paths):
    total = 0.0
    for path in paths:
        t, before, after = presolve_time(path)
        total += t
        print("%-22s %9.4f  %6d %6d %7d -> %6d %6d %7d" % ((os.path.basename(path)[:-4], t) + before + after))
    print("total presolve (s): %.4f" % total)
    return total


names = sorted(n[:-4] for n in os.listdir(os.path.join(DATA, "netlib")) if n.endswith(".mps"))
print("== shared netlib LPs")
report([os.path.join(DATA, "netlib", n + ".mps") for n in names])
print("== generated LPs")
report(lp_generators.generate(tempfile.mkdtemp()))
