"""The simplex method through tarvos.LinearSolver on the shared netlib LPs
beside clp's dual and primal simplex (clp FILE -dualsimplex / -primalsimplex)
in the same run: per LP the median seconds of each, the objective check
against netlib-optima.csv, and the total time ratios.

Tarvos runs with its defaults (presolve on, the dual simplex) and with
presolve off; clp's times are those it reports itself (its own clock, without
process start) and the wall time of its process.

Usage: /path/to/venv/bin/python bench/tarvos_simplex/simplex_vs_clp.py [repeats]
"""
import os
import re
import statistics
import subprocess
import sys
import time

from palvex.zelkor_engine import tarvos

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "..", "shared", "data", "lp")
REPEATS = int(sys.argv[1]) if len(sys.argv) > 1 else 5
OPTIMA = {}
with open(os.path.join(DATA, "netlib-optima.csv")) as f:
    for line in f.readlines()[1:]:
        if line.strip():
            name, value = line.strip().split(",")
            OPTIMA[name] = float(value)


def ours(path, presolve):
    times = []
    for _ in range(REPEATS):
        s = tarvos.LinearSolver()
        s.setOptionValue("output_flag", False)
        s.setOptionValue("presolve", presolve)
        t = time.perf_counter()
        s.readModel(path)
        t_read = time.perf_counter()
        s.run()
        times.append(time.perf_counter() - t_read)
    info = s.getInfo()
    objective = info.objective_function_value
    if os.path.basename(path) == "e226.mps":
        objective -= s.getLp().offset_
    return statistics.median(times), s.getModelStatus().name, objective


def clp(path, method):
    own, wall = [], []
    for _ in range(REPEATS):
        t = time.perf_counter()
        out = subprocess.run(["clp", path, method], capture_output=True, text=True).stdout
        wall.append(time.perf_counter() - t)
        m = re.findall(r"time ([0-9.]+)", out)
        own.append(float(m[-1]) if m else float("nan"))
    return statistics.median(own), statistics.median(wall)


names = sorted(f[:-4] for f in os.listdir(os.path.join(DATA, "netlib")) if f.endswith(".mps"))
print("%-10s %9s %9s %9s %9s %9s   %s" % ("name", "trvs", "trvs np", "clp dual", "clp prim", "clp wall", "check"))
tot = [0.0] * 5
for n in names:
    path = os.path.join(DATA, "netlib", n + ".mps")
    t_on, status, objective = ours(path, "true")
    t_off, status_off, _ = ours(path, "false")
    d_own, d_wall = clp(path, "-dualsimplex")
    p_own, _ = clp(path, "-primalsimplex")
    ok = status == "kOptimal" and abs(objective - OPTIMA[n]) <= 1e-6 * (1 + abs(OPTIMA[n]))
    for k, v in enumerate((t_on, t_off, d_own, p_own, d_wall)):
        tot[k] += v
    print("%-10s %9.4f %9.4f %9.4f %9.4f %9.4f   %s" % (n, t_on, t_off, d_own, p_own, d_wall,
                                                       "ok" if ok else "WRONG %s %g" % (status, objective)))
print()
print("totals (s): tarvos %.3f, tarvos presolve off %.3f, clp dual %.3f, clp primal %.3f, clp dual wall %.3f" %
      tuple(tot))
print("ratios: tarvos/clp dual %.2f, tarvos/clp primal %.2f, tarvos(presolve off)/clp dual %.2f" %
      (tot[0] / tot[2], tot[0] / tot[3], tot[1] / tot[2]))
print("note: clp reports its time in steps of 1 ms (2 ms on the smallest LPs)")
