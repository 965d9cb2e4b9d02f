"""How the interior point without crossover ends on the generated degenerate
families (degenerate_lp_gen.py): for each LP the last iterations of the IPK
log with its debug columns (step lengths, basis changes, Krylov iterations,
primal and dual fixings), P.res, D.res and mu, then the lines that decide the
status (the check of the user's LP, the dual residual check, the model
status). Each solve runs in a child process, whose standard output carries
the solver's log.

Usage: /path/to/venv/bin/python bench/tarvos_ipm/ipm_end_profile.py OUTDIR [families] [sizes] [seeds] [last]
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import degenerate_lp_gen as gen  # noqa: E402

if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
    sys.exit(__doc__)
OUT = sys.argv[1]
FAMILIES = sys.argv[2].split(",") if len(sys.argv) > 2 else ["dyadic", "dyadicnp"]
SIZES = [int(s) for s in sys.argv[3].split(",")] if len(sys.argv) > 3 else [800, 2000]
SEEDS = range(int(sys.argv[4])) if len(sys.argv) > 4 else range(3)
LAST = int(sys.argv[5]) if len(sys.argv) > 5 else 8

CHILD = r"""
import sys
from palvex.zelkor_engine import tarvos
s = tarvos.LinearSolver()
for key, value in (("solver", "ipm"), ("run_crossover", "false"), ("presolve", "false"), ("log_dev_level", 1)):
    s.setOptionValue(key, value)
s.readModel(sys.argv[1])
s.run()
sys.stdout.flush()
print("status", s.getModelStatus().name, "ipm iterations", s.getInfo().ipm_iteration_count, flush=True)
"""
ITERATION = re.compile(r"^\s+\d\.\d\d \d\.\d\d\s+\d+\s+\d+\s+\d+\s+\d+\s+\d+[ *]")
DECISIVE = ("fails the check", "miss the reduced cost", "Status interior point", "status ", "Ipk: IPM",
            "interior solution")

os.makedirs(OUT, exist_ok=True)
for family in FAMILIES:
    for size in SIZES:
        for seed in SEEDS:
            path = gen.write_family(OUT, family, size, seed)
            log = subprocess.run([sys.executable, "-c", CHILD, path], capture_output=True, text=True).stdout
            lines = log.splitlines()
            print("== %s_%d_%d" % (family, size, seed))
            print("   steps  pivots kktiter P.fixed D.fixed Iter   P.res    D.res            P.obj           D.obj"
                  "        mu")
            for line in [x for x in lines if ITERATION.match(x)][-LAST:]:
                print(line)
            for line in lines:
                if any(key in line for key in DECISIVE):
                    print(line.strip())
