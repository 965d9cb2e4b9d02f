"""Fingerprint of the interior point on the shared netlib LPs: for every LP,
crossover on and off, presolve on and off, the model status, the objective
to 12 significant digits and the interior-point and crossover iteration
counts, one line per run. Two runs of different builds are compared with
diff; any change in a line is a change of the netlib results.

Usage: /path/to/venv/bin/python bench/tarvos_ipm/ipm_netlib_fingerprint.py [netlib dir]
"""
import os
import sys

from palvex.zelkor_engine import tarvos

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DIR = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "..", "shared", "data", "lp", "netlib")

for f in sorted(f for f in os.listdir(DIR) if f.endswith(".mps")):
    for crossover in ("true", "false"):
        for presolve in ("true", "false"):
            s = tarvos.LinearSolver()
            for key, value in (("output_flag", False), ("solver", "ipm"), ("run_crossover", crossover),
                               ("presolve", presolve)):
                s.setOptionValue(key, value)
            s.readModel(os.path.join(DIR, f))
            s.run()
            info = s.getInfo()
            print("%-10s crossover %-5s presolve %-5s %-16s %.12g ipm %d crossover %d simplex %d" %
                  (f[:-4], crossover, presolve, s.getModelStatus().name, info.objective_function_value,
                   info.ipm_iteration_count, info.crossover_iteration_count, info.simplex_iteration_count),
                  flush=True)
