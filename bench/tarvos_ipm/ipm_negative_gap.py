"""Where the negative objective gap of a stalled interior point without
crossover comes from, computed from the returned point alone (no solver
figure reused): for each generated LP (degenerate_lp_gen.py) and presolve
setting that does not end optimal, the primal objective c'x, the dual
objective of the returned row and column duals (each dual times the bound
of its sign, a dual on an infinite side reported), the gap P - D split
into the duals times the signed distance of each row activity and value
from the side its dual belongs to (negative where the point violates that
side; rows, then columns) and the rounding term (c - A'y - z)'x, the largest
row and column violation, and two optima of clp's dual simplex: of the LP
and of the LP relaxed by exactly the point's own violations.

A dual-feasible point gives D <= optimum; a point that violates its rows
and bounds by v may reach the optimum of the LP relaxed by v, below the
optimum; P < D then says no more than that.

Usage: /path/to/venv/bin/python bench/tarvos_ipm/ipm_negative_gap.py OUTDIR family size,size seed,seed [presolve,...]
"""
import os
import re
import subprocess
import sys

import numpy as np
import scipy.sparse as sp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import degenerate_lp_gen as gen  # noqa: E402
from palvex.zelkor_engine import tarvos  # noqa: E402

if len(sys.argv) < 5:
    sys.exit(__doc__)
OUT, FAMILY = sys.argv[1], sys.argv[2]
SIZES = [int(s) for s in sys.argv[3].split(",")]
SEEDS = [int(s) for s in sys.argv[4].split(",")]
PRESOLVE = sys.argv[5].split(",") if len(sys.argv) > 5 else ["false", "true"]


def clp_optimum(path):
    out = subprocess.run(["clp", path, "-dualsimplex"], capture_output=True, text=True, cwd=OUT).stdout
    found = re.search(r"Optimal objective\s+(\S+)", out)
    return float(found.group(1)) if found else float("nan")


def bound_of_sign(lower, upper, dual):
    side = np.where(dual > 0, lower, upper)
    return np.where(dual == 0, 0.0, side)


def measure(path, presolve):
    s = tarvos.LinearSolver()
    for key, value in (("output_flag", False), ("solver", "ipm"), ("run_crossover", "false"),
                       ("presolve", presolve)):
        s.setOptionValue(key, value)
    s.readModel(path)
    s.run()
    status = s.getModelStatus().name
    if status == "kOptimal":
        return status, None
    lp, sol = s.getLp(), s.getSolution()
    m, n = lp.num_row_, lp.num_col_
    a = lp.a_matrix_
    A = sp.csc_matrix((a.value_, a.index_, a.start_), shape=(m, n))
    x, y, z = np.array(sol.col_value), np.array(sol.row_dual), np.array(sol.col_dual)
    c = np.array(lp.col_cost_)
    lo, up = np.array(lp.col_lower_), np.array(lp.col_upper_)
    rlo, rup = np.array(lp.row_lower_), np.array(lp.row_upper_)
    act = A @ x
    rside, cside = bound_of_sign(rlo, rup, y), bound_of_sign(lo, up, z)
    infinite = int((~np.isfinite(rside)).sum() + (~np.isfinite(cside)).sum())
    rside, cside = np.where(np.isfinite(rside), rside, act), np.where(np.isfinite(cside), cside, x)
    P = c @ x + lp.offset_
    D = y @ rside + z @ cside + lp.offset_
    rows, cols, rounding = y @ (act - rside), z @ (x - cside), (c - A.T @ y - z) @ x
    rviol = np.maximum.reduce([rlo - act, act - rup, np.zeros(m)])
    cviol = np.maximum.reduce([lo - x, x - up, np.zeros(n)])
    # the LP relaxed by the point's own violations
    for j in np.nonzero(cviol > 0)[0]:
        s.changeColBounds(int(j), min(lo[j], x[j]), max(up[j], x[j]))
    for i in np.nonzero(rviol > 0)[0]:
        s.changeRowBounds(int(i), min(rlo[i], act[i]), max(rup[i], act[i]))
    relaxed = os.path.join(OUT, os.path.basename(path)[:-4] + "_relaxed_" + presolve + ".mps")
    s.writeModel(relaxed)
    return status, dict(P=P, D=D, rows=rows, cols=cols, rounding=rounding, infinite=infinite,
                        rviol=rviol.max(initial=0), cviol=cviol.max(initial=0),
                        ymax=abs(y).max(initial=0), zmax=abs(z).max(initial=0), relaxed=clp_optimum(relaxed))


os.makedirs(OUT, exist_ok=True)
print("%-20s %-5s %-9s %15s %15s %9s %9s %9s %9s %8s %8s %8s %8s %15s %15s %4s" % (
    "name", "pres", "status", "P", "D", "P-D", "y.viol", "z.viol", "rc'x", "row vio", "col vio", "max|y|",
    "max|z|", "clp optimum", "clp relaxed", "inf"))
for size in SIZES:
    for seed in SEEDS:
        path = gen.write_family(OUT, FAMILY, size, seed)
        name = os.path.basename(path)[:-4]
        optimum = clp_optimum(path)
        for presolve in PRESOLVE:
            status, f = measure(path, presolve)
            if f is None:
                print("%-20s %-5s %-9s" % (name, presolve, status[1:]), flush=True)
                continue
            print("%-20s %-5s %-9s %15.6f %15.6f %9.2e %9.2e %9.2e %9.2e %8.1e %8.1e %8.1e %8.1e %15.6f %15.6f %4d" % (
                name, presolve, status[1:], f["P"], f["D"], f["P"] - f["D"], f["rows"], f["cols"], f["rounding"],
                f["rviol"], f["cviol"], f["ymax"], f["zmax"], optimum, f["relaxed"], f["infinite"]), flush=True)
