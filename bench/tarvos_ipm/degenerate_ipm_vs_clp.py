"""Interior point without crossover on generated degenerate LP families
(degenerate_lp_gen.py: bounded columns mostly at bounds, tied rows and costs,
duplicated/parallel rows, staircases), presolve on and off, beside clp's
barrier without crossover (clp FILE -crossover off -barrier) in the same run.

Our answer counts as right when its model status is kOptimal and its objective
agrees with clp's within a relative 1e-6.

Usage: /path/to/venv/bin/python bench/tarvos_ipm/degenerate_ipm_vs_clp.py OUTDIR [sizes] [seeds] [families]
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import degenerate_lp_gen as gen  # noqa: E402
from palvex.zelkor_engine import tarvos  # noqa: E402

OUT = sys.argv[1]
SIZES = [int(s) for s in sys.argv[2].split(",")] if len(sys.argv) > 2 else [60, 200, 800, 2000]
SEEDS = range(int(sys.argv[3])) if len(sys.argv) > 3 else range(3)
FAMILIES = sys.argv[4].split(",") if len(sys.argv) > 4 else gen.FAMILIES


def tarvos_run(path, presolve):
    s = tarvos.LinearSolver()
    options = {"output_flag": False, "solver": "ipm", "run_crossover": "false", "presolve": presolve}
    for key, value in options.items():
        s.setOptionValue(key, value)
    s.readModel(path)
    t = time.perf_counter()
    s.run()
    t = time.perf_counter() - t
    return s.getModelStatus().name, s.getInfo().objective_function_value, s.getInfo().ipm_iteration_count, t


def clp_run(path):
    t = time.perf_counter()
    out = subprocess.run(["clp", path, "-crossover", "off", "-barrier"], capture_output=True, text=True).stdout
    t = time.perf_counter() - t
    m = re.search(r"Optimal objective (\S+)", out)
    return (float(m.group(1)) if m else None), t


def rel(a, b):
    return abs(a - b) / max(1.0, abs(b))


os.makedirs(OUT, exist_ok=True)
print("%-16s %-10s %4s %9s %-10s %4s %9s %16s %8s" %
      ("name", "pre on", "it", "s", "pre off", "it", "s", "clp obj", "clp s"))
good = {"on": 0, "off": 0}
total = 0
for fam in FAMILIES:
    for size in SIZES:
        for seed in SEEDS:
            path = gen.write_family(OUT, fam, size, seed)
            ref, tc = clp_run(path)
            res = {}
            for key, pre in (("on", "true"), ("off", "false")):
                st, obj, it, t = tarvos_run(path, pre)
                ok = ref is not None and st == "kOptimal" and rel(obj, ref) <= 1e-6
                good[key] += ok
                res[key] = ("%s%s" % (st[1:], "" if ok or st != "kOptimal" else "!"), it, t)
            total += ref is not None
            print("%-16s %-10s %4d %9.4f %-10s %4d %9.4f %16.9g %8.4f" %
                  (os.path.basename(path)[:-4], *res["on"], *res["off"], ref if ref is not None else float("nan"), tc))
print()
print("right (kOptimal, objective within 1e-6 of clp): presolve on %d/%d, off %d/%d" %
      (good["on"], total, good["off"], total))
