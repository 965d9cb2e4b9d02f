"""Where the interior point without crossover ends other than optimal on the
generated degenerate LP families (degenerate_lp_gen.py): per LP and presolve
setting whose answer is not kOptimal, the model status, the IPM iterations
of the whole run and, for every interior-point solve of the run (the solve
of the presolved LP, the repeat of an imprecise or stalled end in the other
form, the solve of the original LP after a postsolved point that fails), the
measures of its end as the solver reports them (debug "info." lines): form
(primal or dual), IPM status, iterations, absolute and relative primal and
dual residuals, relative objective gap, complementarity and the largest row
dual; then the deciding log lines (the check of the user's LP, postsolved
duals that miss their reduced costs, infeasibility verdicts).

The netlib-like families gangeslike and woodwlike (gen.ROW_FAMILIES) are
named explicitly; their size is the number of rows (500 to 2000 meant).

Usage: /path/to/venv/bin/python bench/tarvos_ipm/ipm_unknown_end_measures.py OUTDIR [sizes] [seeds] [families]
"""
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import degenerate_lp_gen as gen  # noqa: E402

args = sys.argv[1:]
if not args:
    sys.exit(__doc__)
OUT = args[0]
SIZES = [int(s) for s in args[1].split(",")] if len(args) > 1 else [60, 200, 800, 2000]
SEEDS = range(int(args[2])) if len(args) > 2 else range(3)
FAMILIES = args[3].split(",") if len(args) > 3 else list(gen.FAMILIES)

# One run in a child process: the solver's debug lines go to its standard output.
CHILD = r"""
import sys
from palvex.zelkor_engine import tarvos
s = tarvos.LinearSolver()
for k, v in (("output_flag", True), ("log_dev_level", 1), ("solver", "ipm"),
             ("run_crossover", "false"), ("presolve", sys.argv[2])):
    s.setOptionValue(k, v)
s.readModel(sys.argv[1])
s.run()
print("RESULT", s.getModelStatus().name, s.getInfo().ipm_iteration_count)
"""
FIELDS = ("dualized", "status_ipm", "iter", "abs_presidual", "rel_presidual", "abs_dresidual",
          "rel_dresidual", "rel_objgap", "complementarity", "normy")
DECIDING = ("fails the check", "Postsolved duals miss", "Ipk: IPM", "Ipk: no progress", "Ipk: imprecise",
            "Postsolved interior point")
STATUS = {"1": "optimal", "2": "imprecise", "3": "primal infeas", "4": "dual infeas", "7": "iter limit",
          "8": "no progress", "9": "failed"}


def run(path, presolve):
    out = subprocess.run([sys.executable, "-c", CHILD, path, presolve], capture_output=True, text=True).stdout
    result = re.search(r"RESULT (\S+) (-?\d+)", out)
    solves = []
    for block in out.split("    info.status ")[1:]:
        f = dict(re.findall(r"info\.(\w+)\s+(\S+)", block))
        solves.append(f)
    lines = []
    for line in out.splitlines():
        if any(key in line for key in DECIDING):
            line = line.replace("WARNING: ", "").strip()
            if not lines or lines[-1] != line:
                lines.append(line)
    return (result.group(1) if result else "crash", int(result.group(2)) if result else -1), solves, lines


def measure(task):
    name, path = task
    rows = []
    for presolve in ("true", "false"):
        (status, iterations), solves, lines = run(path, presolve)
        if status == "kOptimal":
            continue
        text = ["%-16s presolve %-5s %-11s it %4d" % (name, presolve, status, iterations)]
        for f in solves:
            text.append("    %s form: %-13s it %3s  P.res %s / %s  D.res %s / %s  gap %s  compl %s  |y| %s" % (
                "dual" if f.get("dualized") == "1" else "primal", STATUS.get(f.get("status_ipm"), f.get("status_ipm")),
                f.get("iter"), f.get("abs_presidual"), f.get("rel_presidual"), f.get("abs_dresidual"),
                f.get("rel_dresidual"), f.get("rel_objgap"), f.get("complementarity"), f.get("normy")))
        text += ["    | " + line for line in lines]
        rows.append("\n".join(text))
    return rows


os.makedirs(OUT, exist_ok=True)
tasks = []
for fam in FAMILIES:
    for size in SIZES:
        for seed in SEEDS:
            path = gen.write_family(OUT, fam, size, seed)
            tasks.append((os.path.basename(path)[:-4], path))
count = 0
with ThreadPoolExecutor(3) as pool:
    for rows in pool.map(measure, tasks):
        for row in rows:
            print(row, flush=True)
            count += row.startswith(tuple(t[0] for t in tasks))
print("\n%d runs of %d LPs (presolve on and off) end other than optimal" % (count, len(tasks)))
