"""Interior point without crossover through tarvos.LinearSolver (presolve on
and off) beside clp's barrier without crossover (clp FILE -crossover off
-barrier), in the same run, on the shared netlib LPs.

For each LP: the model status and seconds of each run, clp's verdict and its
seconds (wall time of the clp process, its start included, and the time clp
itself reports). Totals: optimal counts and the ratios of the summed times.

Usage: /path/to/venv/bin/python bench/tarvos_ipm/ipm_nocrossover_vs_clp.py [netlib dir] [repeats]
"""
import os
import re
import statistics
import subprocess
import sys
import time

from palvex.zelkor_engine import tarvos

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DIR = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "..", "shared", "data", "lp", "netlib")
REPEATS = int(sys.argv[2]) if len(sys.argv) > 2 else 3


def tarvos_run(path, presolve):
    times, status = [], None
    for _ in range(REPEATS):
        s = tarvos.LinearSolver()
        s.setOptionValue("output_flag", False)
        s.readModel(path)
        s.setOptionValue("solver", "ipm")
        s.setOptionValue("run_crossover", "false")
        s.setOptionValue("presolve", presolve)
        t = time.perf_counter()
        s.run()
        times.append(time.perf_counter() - t)
        status = s.getModelStatus().name
        iterations = s.getInfo().ipm_iteration_count
    return status, statistics.median(times), iterations


def clp_run(path):
    walls, own, verdict = [], [], "?"
    for _ in range(REPEATS):
        t = time.perf_counter()
        out = subprocess.run(["clp", path, "-crossover", "off", "-barrier"], capture_output=True, text=True).stdout
        walls.append(time.perf_counter() - t)
        m = re.search(r"Optimal objective .*? time ([0-9.]+)", out)
        verdict = "Optimal" if m else ("Stopped" if "Stopped" in out else "other")
        m2 = re.findall(r"time ([0-9.]+)", out)
        own.append(float(m2[-1]) if m2 else float("nan"))
    return verdict, statistics.median(walls), statistics.median(own)


names = sorted(f for f in os.listdir(DIR) if f.endswith(".mps"))
print("%-10s %-12s %8s %4s %-12s %8s %4s %-8s %8s %8s" %
      ("name", "trvs pre on", "s", "it", "trvs pre off", "s", "it", "clp", "wall s", "own s"))
tot = {"on": 0.0, "off": 0.0, "clp": 0.0, "clp_own": 0.0}
opt = {"on": 0, "off": 0, "clp": 0}
for f in names:
    path = os.path.join(DIR, f)
    s_on, t_on, i_on = tarvos_run(path, "true")
    s_off, t_off, i_off = tarvos_run(path, "false")
    v, w, o = clp_run(path)
    tot["on"] += t_on
    tot["off"] += t_off
    tot["clp"] += w
    tot["clp_own"] += o
    opt["on"] += s_on == "kOptimal"
    opt["off"] += s_off == "kOptimal"
    opt["clp"] += v == "Optimal"
    print("%-10s %-12s %8.4f %4d %-12s %8.4f %4d %-8s %8.4f %8.4f" %
          (f[:-4], s_on, t_on, i_on, s_off, t_off, i_off, v, w, o))
n = len(names)
print()
print("optimal: tarvos presolve on %d/%d, presolve off %d/%d, clp %d/%d" % (opt["on"], n, opt["off"], n, opt["clp"], n))
print("total seconds: tarvos on %.3f, off %.3f; clp wall %.3f, clp own %.3f" %
      (tot["on"], tot["off"], tot["clp"], tot["clp_own"]))
print("ratio tarvos(on)/clp wall %.2f, tarvos(on)/clp own %.2f, tarvos(off)/clp own %.2f" %
      (tot["on"] / tot["clp"], tot["on"] / max(tot["clp_own"], 1e-9), tot["off"] / max(tot["clp_own"], 1e-9)))
