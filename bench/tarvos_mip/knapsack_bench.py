#!/usr/bin/env python3
"""Tarvos MIP solver on single-row 0/1 knapsacks of 100 to 10,000 items
beside glpsol and cbc (one thread) in the same run.

The knapsacks are generated with a fixed seed in two families, weight
uniform in 1..1000 and capacity half the total weight: "weak" (value =
weight + uniform in -100..100, at least 1) and "uncorrelated" (value uniform
in 1..1000), and written as MPS files. For each size the
script prints every solver's status, time and objective, checks the optima
against each other, and prints the ratios to glpsol and cbc.

Usage: bench/tarvos_mip/knapsack_bench.py RUN [time limit, default 60] [sizes...]
RUN is a tarvos_mip_run binary (tests/tarvos_mip in a build with tests).
"""
import os
import random
import re
import subprocess
import sys
import tempfile
import time


def write_knapsack(path, n, seed, family="weak"):
    rng = random.Random(seed)
    weights = [rng.randint(1, 1000) for _ in range(n)]
    if family == "weak":
        values = [max(1, w + rng.randint(-100, 100)) for w in weights]
    else:
        values = [rng.randint(1, 1000) for _ in weights]
    cap = sum(weights) // 2
    with open(path, "w") as f:
        f.write("NAME knap%d\nROWS\n N obj\n L cap\nCOLUMNS\n" % n)
        f.write("    MARKER 'MARKER' 'INTORG'\n")
        for j in range(n):
            # maximise value: minimise its negative
            f.write("    x%d obj %d cap %d\n" % (j, -values[j], weights[j]))
        f.write("    MARKER 'MARKER' 'INTEND'\nRHS\n    rhs cap %d\nBOUNDS\n" % cap)
        for j in range(n):
            f.write(" UP bnd x%d 1\n" % j)
        f.write("ENDATA\n")


def timed(cmd, limit):
    t = time.monotonic()
    try:
        out = subprocess.run(cmd, capture_output=True, text=True, timeout=limit + 30).stdout
    except subprocess.TimeoutExpired:
        out = ""
    return out, time.monotonic() - t


def tarvos(run, path, limit):
    # proven to the optimum, as glpsol and cbc do
    os.environ["TARVOS_MIP_REL_GAP"] = "0"
    out, t = timed([run, path, str(limit)], limit)
    m = re.search(r"status=(.*?) objective=(\S+) bound=(\S+) nodes=(\d+)", out)
    if not m:
        return "error", t, None, "-"
    return m.group(1), t, float(m.group(2)) if m.group(1) == "Optimal" else None, m.group(4)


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


def cbc(path, limit, tmp):
    sol = os.path.join(tmp, "cbc.sol")
    if os.path.exists(sol):
        os.remove(sol)
    out, t = timed(["cbc", path, "-threads", "1", "-sec", str(limit), "-solve", "-solu", sol], limit)
    first = open(sol).readline() if os.path.exists(sol) else ""
    obj = re.search(r"objective value\s+(\S+)", first)
    nodes = re.search(r"Enumerated nodes:\s+(\d+)", out)
    ok = first.startswith("Optimal")
    return ("Optimal" if ok else "not solved"), t, float(obj.group(1)) if ok and obj else None, (
        nodes.group(1) if nodes else "-")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    run = sys.argv[1]
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    sizes = [int(s) for s in sys.argv[3:]] or [100, 300, 1000, 3000, 10000]
    tmp = tempfile.mkdtemp()
    print("%-13s %-7s %-8s %-11s %8s %10s %14s" % ("family", "items", "solver", "status", "time", "nodes", "objective"))
    for family, n in [(f, n) for f in ("weak", "uncorrelated") for n in sizes]:
        path = os.path.join(tmp, "knap%d.mps" % n)
        write_knapsack(path, n, 20261219 + n, family)
        res = {"tarvos": tarvos(run, path, limit), "glpsol": glpsol(path, limit, tmp), "cbc": cbc(path, limit, tmp)}
        objs = {k: v[2] for k, v in res.items() if v[2] is not None}
        agree = len(set(round(o, 6) for o in objs.values())) <= 1
        for k, (st, t, obj, nodes) in res.items():
            print("%-13s %-7d %-8s %-11s %8.2f %10s %14s" % (family, n, k, st, t, nodes,
                                                          "-" if obj is None else "%.10g" % obj))
        print("%-13s %-7d ratios tarvos/glpsol %.2f, tarvos/cbc %.2f; optima %s" % (
            family, n, res["tarvos"][1] / max(res["glpsol"][1], 1e-3), res["tarvos"][1] / max(res["cbc"][1], 1e-3),
            "agree" if agree else "DIFFER"))


if __name__ == "__main__":
    main()
