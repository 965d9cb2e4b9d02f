"""The parallel dual simplex variants SIP (simplex_strategy 2) and PAMI (3)
against the serial dual (1) at 1, 2 and 4 threads, on the shared netlib LPs
on generated block LPs of several thousand rows and on the generated
transportation, multicommodity and staircase LPs of lp_generators.py, idle
and beside a busy load (one spinning process per thread of the run, bounded
in time). Every optimum is checked: netlib against netlib-optima.csv, the
generated LPs against clp's.

Each (strategy, threads) pair runs in its own process, since the engine's
task scheduler keeps the worker count it was created with. Times are medians
of the repeats; ratios are against the serial dual in the same load.

With PALVEX_BASELINE set to a folder holding another build of the palvex
package (a copy of an installed `palvex` folder), every run is repeated right
after with that build under the same load, and a second table gives the
baseline's times and the ratios of this build to it.

Usage: /path/to/venv/bin/python bench/tarvos_simplex/parallel_dual_bench.py [repeats] [busy: 0/1/both] [sets]
(sets: a comma-separated choice of netlib, block, gen; all by default)
"""
import json
import multiprocessing as mp
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NETLIB = os.path.join(ROOT, "..", "shared", "data", "lp", "netlib")
REPEATS = int(sys.argv[1]) if len(sys.argv) > 1 else 3
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lp_generators  # noqa: E402

LOADS = {"0": [False], "1": [True]}.get(sys.argv[2] if len(sys.argv) > 2 else "both", [False, True])
SETS = sys.argv[3].split(",") if len(sys.argv) > 3 else ["netlib", "block", "gen"]
BASELINE = os.environ.get("PALVEX_BASELINE")

CHILD = r'''
import json, statistics, sys, time
from palvex.zelkor_engine import tarvos
paths, strategy, threads, repeats = json.loads(sys.argv[1])
out = {}
for p in paths:
    times, status = [], None
    for _ in range(repeats):
        s = tarvos.LinearSolver()
        s.setOptionValue("output_flag", False)
        s.readModel(p)
        s.setOptionValue("presolve", "false")
        s.setOptionValue("simplex_strategy", strategy)
        s.setOptionValue("threads", threads)
        s.setOptionValue("simplex_max_concurrency", max(threads, 1))
        t = time.perf_counter(); s.run(); times.append(time.perf_counter() - t)
        status = s.getModelStatus().name
        objective = s.getInfo().objective_function_value
    out[p] = (statistics.median(times), status, objective)
print(json.dumps(out))
'''


def block_lp(path, blocks, size, seed):
    """A block-angular LP: independent transportation-like blocks tied by a few linking rows."""
    import random
    rnd = random.Random(seed)
    rows, cols = [], []
    nrow = 0
    entries = {}
    cost = {}
    for b in range(blocks):
        base_r = nrow
        for i in range(size):
            rows.append(("R%d_%d" % (b, i), "G", rnd.randint(1, 20)))
        nrow += size
        for j in range(2 * size):
            c = "X%d_%d" % (b, j)
            cols.append(c)
            cost[c] = rnd.randint(1, 30)
            picked = set(rnd.sample(range(size), 3))
            picked.add(j % size)  # every row has entries
            for i in picked:
                entries[(rows[base_r + i][0], c)] = rnd.randint(1, 9)
    for k in range(4):
        rows.append(("L%d" % k, "L", 50 * blocks * size))
        for c in rnd.sample(cols, len(cols) // 3):
            entries[("L%d" % k, c)] = 1
    by_col = {}
    for (r, c), v in entries.items():
        by_col.setdefault(c, []).append((r, v))
    with open(path, "w") as f:
        f.write("NAME BLOCK\nROWS\n N obj\n")
        for name, kind, _ in rows:
            f.write(" %s %s\n" % (kind, name))
        f.write("COLUMNS\n")
        for c in cols:
            f.write("    %s obj %d\n" % (c, cost[c]))
            for r, v in by_col.get(c, []):
                f.write("    %s %s %d\n" % (c, r, v))
        f.write("RHS\n")
        for name, _, rhs in rows:
            f.write("    RHS %s %d\n" % (name, rhs))
        f.write("ENDATA\n")


def spin(seconds):
    end = time.time() + seconds
    while time.time() < end:
        pass


def run(paths, strategy, threads, package_dir=None):
    env = dict(os.environ)
    if package_dir:
        env["PYTHONPATH"] = package_dir + os.pathsep + env.get("PYTHONPATH", "")
    out = subprocess.run([sys.executable, "-c", CHILD, json.dumps([paths, strategy, threads, REPEATS])],
                         capture_output=True, text=True, check=True, env=env).stdout
    return json.loads(out)


def report(name, paths, results, optima, tag=""):
    serial = {t: sum(v[0] for v in results[(1, t)].values()) for t in (1, 2, 4)}
    for strategy, label in ((1, "dual"), (2, "SIP"), (3, "PAMI")):
        tot = [sum(v[0] for v in results[(strategy, t)].values()) for t in (1, 2, 4)]
        bad = [p for t in (1, 2, 4) for p, v in results[(strategy, t)].items() if wrong(v, optima, p)]
        print("%-8s %-6s %8.3f %8.3f %8.3f   %5.2f %5.2f %5.2f        %5.2f %5.2f %5.2f%s" %
              (name, label + tag, tot[0], tot[1], tot[2], tot[0] / serial[1], tot[1] / serial[1],
               tot[2] / serial[1], tot[0] / serial[1], tot[1] / serial[2], tot[2] / serial[4],
               "   WRONG or not optimal: %d" % len(bad) if bad else ""))
    if name in ("block", "gen"):
        for p in paths:
            print("   %s: serial %.3f s (4 thr %.3f s), SIP/4 %.3f s, PAMI/4 %.3f s" %
                  (os.path.basename(p), results[(1, 1)][p][0], results[(1, 4)][p][0], results[(2, 4)][p][0],
                   results[(3, 4)][p][0]))


def clp_objective(path):
    out = subprocess.run(["clp", path, "-dualsimplex"], capture_output=True, text=True).stdout
    m = re.findall(r"Optimal objective +([-+0-9.eE]+)", out)
    return float(m[-1]) if m else float("nan")


def reference_optima(netlib, generated):
    optima = {}
    with open(os.path.join(NETLIB, "..", "netlib-optima.csv")) as f:
        for line in f.readlines()[1:]:
            if line.strip():
                name, value = line.strip().split(",")
                optima[os.path.join(NETLIB, name + ".mps")] = float(value)
    for p in generated:
        optima[p] = clp_objective(p)
    return optima


def wrong(result, optima, path):
    _, status, objective = result
    if os.path.basename(path) == "e226.mps":
        return status != "kOptimal"  # the netlib value leaves out the objective offset
    reference = optima.get(path)
    return status != "kOptimal" or (reference is not None and abs(objective - reference) > 1e-6 * (1 + abs(reference)))


def main():
    tmp = tempfile.mkdtemp()
    blocks = []
    for k, (nb, size) in enumerate([(20, 200), (40, 150)]):
        p = os.path.join(tmp, "block%d_%dx%d.mps" % (k, nb, size))
        block_lp(p, nb, size, 7 + k)
        blocks.append(p)
    netlib = sorted(os.path.join(NETLIB, f) for f in os.listdir(NETLIB) if f.endswith(".mps"))
    generated = lp_generators.generate(tmp)
    sets = {name: paths for name, paths in (("netlib", netlib), ("block", blocks), ("gen", generated))
            if name in SETS}
    optima = reference_optima(netlib, blocks + generated)
    for busy in LOADS:
        print("== load: %s" % ("busy (one spinning process per thread)" if busy else "idle"))
        print("%-8s %-6s %8s %8s %8s   %-23s  %s" % ("set", "strat", "1 thr", "2 thr", "4 thr", "ratio to serial 1 thr",
                                                    "ratio to serial, same threads and load"))
        for name, paths in sets.items():
            results, baseline = {}, {}
            for strategy in (1, 2, 3):
                for threads in (1, 2, 4):
                    spinners = []
                    if busy:
                        spinners = [mp.Process(target=spin, args=(600,)) for _ in range(threads)]
                        for sp in spinners:
                            sp.start()
                    try:
                        results[(strategy, threads)] = run(paths, strategy, threads)
                        if BASELINE:
                            baseline[(strategy, threads)] = run(paths, strategy, threads, BASELINE)
                    finally:
                        for sp in spinners:
                            sp.terminate()
                            sp.join()
            report(name, paths, results, optima)
            if BASELINE:
                report(name, paths, baseline, optima, "(b)")
                for strategy, label in ((1, "dual"), (2, "SIP"), (3, "PAMI")):
                    ratio = [sum(v[0] for v in results[(strategy, t)].values()) /
                             sum(v[0] for v in baseline[(strategy, t)].values()) for t in (1, 2, 4)]
                    print("%-8s %-6s this build / baseline at 1, 2, 4 threads: %5.2f %5.2f %5.2f" %
                          (name, label, ratio[0], ratio[1], ratio[2]))


if __name__ == "__main__":
    main()
