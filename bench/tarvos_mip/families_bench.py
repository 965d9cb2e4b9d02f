#!/usr/bin/env python3
"""Tarvos MIP solver beside cbc (one thread) on generated MIP families of
three kinds, each solved with the same time limit in the same run:

- set partitioning with many columns (a planted partition keeps each one
  feasible; every column covers 2..6 random rows at a cost that grows with
  its size);
- symmetric models: bin packing with identical bins (assignment with a
  symmetry group over the bins) and random set covering;
- multi-knapsack rows (5 rows over 30..45 correlated binaries), which need
  many nodes.

Every optimum Tarvos reports is checked against cbc's, or against glpsol's
when cbc does not prove one; a difference is printed as WRONG. Per instance
the times and the ratio are printed, then the solved counts and, on the
instances both solve, the total times and their ratio.

Both solvers' times vary a lot from run to run (cbc's by a factor of two on
some of these models), so with RUNS > 1 every instance is solved RUNS times
by each solver, the two taking turns, and the summary uses medians: an
instance counts as solved when the solver proved its optimum in more than
half of the runs, and its time is the median over the runs (a run that hit
the limit counts with its time).

Usage: bench/tarvos_mip/families_bench.py RUN [time limit, default 60] [name filter] [RUNS, default 1]
RUN is a tarvos_mip_run binary (tests/tarvos_mip in a build with tests).
"""
import os
import random
import re
import subprocess
import sys
import tempfile
import time


def write_mps(path, name, cost, cols, rows, integer, upper):
    """cols[j] = list of (row, coef); rows = list of (sense, rhs) with sense
    'E', 'L' or 'G'."""
    with open(path, "w") as f:
        f.write("NAME %s\nROWS\n N obj\n" % name)
        for i, (sense, _) in enumerate(rows):
            f.write(" %s r%d\n" % (sense, i))
        f.write("COLUMNS\n")
        inside = False
        for j, entries in enumerate(cols):
            if integer[j] and not inside:
                f.write("    MARKER 'MARKER' 'INTORG'\n")
                inside = True
            if not integer[j] and inside:
                f.write("    MARKER 'MARKER' 'INTEND'\n")
                inside = False
            f.write("    x%d obj %.12g\n" % (j, cost[j]))
            for i, a in entries:
                f.write("    x%d r%d %.12g\n" % (j, i, a))
        if inside:
            f.write("    MARKER 'MARKER' 'INTEND'\n")
        f.write("RHS\n")
        for i, (_, rhs) in enumerate(rows):
            if rhs != 0:
                f.write("    rhs r%d %.12g\n" % (i, rhs))
        f.write("BOUNDS\n")
        for j in range(len(cols)):
            f.write(" UP bnd x%d %.12g\n" % (j, upper[j]))
        f.write("ENDATA\n")


def set_partitioning(path, m, n, seed):
    rng = random.Random(seed)
    cols, cost = [], []
    # planted partition
    perm = list(range(m))
    rng.shuffle(perm)
    k = 0
    while k < m:
        size = min(m - k, rng.randint(2, 6))
        rs = sorted(perm[k:k + size])
        cols.append([(i, 1) for i in rs])
        cost.append(size * rng.randint(80, 120))
        k += size
    while len(cols) < n:
        size = rng.randint(2, 6)
        rs = sorted(rng.sample(range(m), size))
        cols.append([(i, 1) for i in rs])
        cost.append(size * rng.randint(60, 120))
    write_mps(path, "sppart", cost, cols, [("E", 1)] * m, [1] * len(cols), [1] * len(cols))


def bin_packing(path, items, seed):
    rng = random.Random(seed)
    w = [rng.randint(20, 60) for _ in range(items)]
    cap = 100
    bins = (sum(w) + cap - 1) // cap + 2
    cols, cost, rows = [], [], []
    # rows 0..items-1: each item in one bin; rows items..items+bins-1: capacity
    for i in range(items):
        rows.append(("E", 1))
    for b in range(bins):
        rows.append(("L", 0))
    for b in range(bins):
        for i in range(items):
            cols.append([(i, 1), (items + b, w[i])])
            cost.append(0)
    for b in range(bins):
        cols.append([(items + b, -cap)])
        cost.append(1)
    write_mps(path, "binpack", cost, cols, rows, [1] * len(cols), [1] * len(cols))
    return lambda: fewest_bins(w, cap)


def fewest_bins(w, cap):
    """The least number of bins by exhaustive search (equal loads tried once)."""
    w = sorted(w, reverse=True)

    def fits(k):
        loads = [0] * k

        def place(i):
            if i == len(w):
                return True
            tried = set()
            for b in range(k):
                if loads[b] + w[i] <= cap and loads[b] not in tried:
                    tried.add(loads[b])
                    loads[b] += w[i]
                    if place(i + 1):
                        return True
                    loads[b] -= w[i]
            return False
        return place(0)

    k = -(-sum(w) // cap)
    while not fits(k):
        k += 1
    return float(k)


def set_covering(path, m, n, seed):
    rng = random.Random(seed)
    cols, cost = [], []
    for _ in range(n):
        size = rng.randint(2, max(3, m // 8))
        cols.append([(i, 1) for i in sorted(rng.sample(range(m), size))])
        cost.append(rng.randint(1, 3))
    covered = set(i for c in cols for i, _ in c)
    for i in range(m):
        if i not in covered:
            cols.append([(i, 1)])
            cost.append(3)
    write_mps(path, "setcover", cost, cols, [("G", 1)] * m, [1] * len(cols), [1] * len(cols))


def multi_knapsack(path, n, m, seed):
    rng = random.Random(seed)
    weights = [[rng.randint(10, 100) for _ in range(n)] for _ in range(m)]
    value = [sum(weights[i][j] for i in range(m)) // m + rng.randint(0, 10) for j in range(n)]
    cols = [[(i, weights[i][j]) for i in range(m)] for j in range(n)]
    rows = [("L", sum(weights[i]) // 2) for i in range(m)]
    write_mps(path, "mknap", [-v for v in value], cols, rows, [1] * n, [1] * n)


INSTANCES = [
    ("sppart-80x4000", lambda p: set_partitioning(p, 80, 4000, 11)),
    ("sppart-120x12000", lambda p: set_partitioning(p, 120, 12000, 12)),
    ("sppart-150x30000", lambda p: set_partitioning(p, 150, 30000, 13)),
    ("binpack-14", lambda p: bin_packing(p, 14, 21)),
    ("binpack-18", lambda p: bin_packing(p, 18, 22)),
    ("setcover-200x1000", lambda p: set_covering(p, 200, 1000, 31)),
    ("setcover-300x2000", lambda p: set_covering(p, 300, 2000, 32)),
    ("mknap-5x30", lambda p: multi_knapsack(p, 30, 5, 41)),
    ("mknap-5x40", lambda p: multi_knapsack(p, 40, 5, 42)),
]


def timed(cmd, limit):
    t = time.monotonic()
    try:
        out = subprocess.run(cmd, capture_output=True, text=True, timeout=limit + 30).stdout
    except subprocess.TimeoutExpired:
        out = ""
    return out, time.monotonic() - t


def tarvos(run, path, limit):
    os.environ.setdefault("TARVOS_MIP_REL_GAP", "1e-6")
    out, t = timed([run, path, str(limit)], limit)
    m = re.search(r"status=(.*?) objective=(\S+) bound=(\S+) nodes=(\d+)", out)
    if not m:
        return "error", t, None, "-"
    return m.group(1), t, float(m.group(2)) if m.group(1) == "Optimal" else None, m.group(4)


def cbc(path, limit, tmp):
    sol = os.path.join(tmp, "cbc.sol")
    if os.path.exists(sol):
        os.remove(sol)
    out, t = timed(["cbc", path, "-threads", "1", "-sec", str(limit), "-ratio", "1e-6", "-solve", "-solu", sol],
                   limit)
    first = open(sol).readline() if os.path.exists(sol) else ""
    obj = re.search(r"objective value\s+(\S+)", first)
    nodes = re.search(r"Enumerated nodes:\s+(\d+)", out)
    ok = first.startswith("Optimal")
    return ("Optimal" if ok else "not solved"), t, float(obj.group(1)) if ok and obj else None, (
        nodes.group(1) if nodes else "-")


def glpsol(path, limit, tmp):
    out_file = os.path.join(tmp, "glp.out")
    if os.path.exists(out_file):
        os.remove(out_file)
    _, t = timed(["glpsol", "--freemps", path, "--tmlim", str(int(limit)), "-o", out_file], limit)
    text = open(out_file).read() if os.path.exists(out_file) else ""
    st = re.search(r"Status:\s+(.*)", text)
    obj = re.search(r"Objective:\s+\S+\s*=\s*(\S+)", text)
    ok = st and "INTEGER OPTIMAL" in st.group(1)
    return ("Optimal" if ok else "not solved"), t, float(obj.group(1)) if ok and obj else None, "-"


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else 0.5 * (v[n // 2 - 1] + v[n // 2])


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    run = sys.argv[1]
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    pattern = sys.argv[3] if len(sys.argv) > 3 else ""
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    if runs < 1:
        sys.exit("RUNS must be at least 1")
    tmp = tempfile.mkdtemp()
    solved = {"tarvos": 0, "cbc": 0}
    both_t = {"tarvos": 0.0, "cbc": 0.0}
    print("%-18s %-8s %-11s %8s %10s %14s %s" % ("instance", "solver", "status", "time", "nodes", "objective", "check"))
    for name, make in INSTANCES:
        if pattern not in name:
            continue
        path = os.path.join(tmp, name + ".mps")
        exact = make(path)
        results = {"tarvos": [], "cbc": []}
        ref, refname = None, None
        for r in range(runs):
            # Taking turns: the solver that goes second sees the machine
            # after the other one's run.
            order = ("tarvos", "cbc") if r % 2 == 0 else ("cbc", "tarvos")
            for sname in order:
                results[sname].append(tarvos(run, path, limit) if sname == "tarvos" else cbc(path, limit, tmp))
            if ref is None and results["cbc"][-1][2] is not None:
                ref, refname = results["cbc"][-1][2], "cbc"
        if ref is None:
            gl = glpsol(path, limit, tmp)
            ref, refname = gl[2], "glpsol"
        if ref is None and exact is not None:
            ref, refname = exact(), "exhaustive search"
        tol = lambda o: max(1e-6 * abs(o), 1e-6)
        for r in range(runs):
            for sname in ("tarvos", "cbc"):
                res = results[sname][r]
                check = ""
                if res[2] is not None:
                    check = "unchecked" if ref is None else ("ok (%s)" % refname if abs(res[2] - ref) <= tol(ref) + 1e-9
                                                             else "WRONG (%s %.10g)" % (refname, ref))
                print("%-18s %-8s %-11s %8.2f %10s %14s %s" % (name, sname, res[0][:11], res[1], res[3],
                                                             "-" if res[2] is None else "%.10g" % res[2], check))
        med = {s: median([res[1] for res in results[s]]) for s in results}
        ok = {s: 2 * sum(res[2] is not None for res in results[s]) > runs for s in results}
        for sname in ("tarvos", "cbc"):
            solved[sname] += ok[sname]
        if ok["tarvos"] and ok["cbc"]:
            both_t["tarvos"] += med["tarvos"]
            both_t["cbc"] += med["cbc"]
        label = "median " if runs > 1 else ""
        print("%-18s %sratio tarvos/cbc %.2f (%.2f s / %.2f s)" % (name, label, med["tarvos"] / max(med["cbc"], 1e-3),
                                                                   med["tarvos"], med["cbc"]), flush=True)
    print("solved: tarvos %d, cbc %d; on the instances both solve: tarvos %.1f s, cbc %.1f s, ratio %.2f%s" % (
        solved["tarvos"], solved["cbc"], both_t["tarvos"], both_t["cbc"],
        both_t["tarvos"] / max(both_t["cbc"], 1e-3), " (medians of %d runs)" % runs if runs > 1 else ""))


if __name__ == "__main__":
    main()
