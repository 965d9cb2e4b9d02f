"""Why the interior point without crossover ends unknown on generated degenerate
LPs (degenerate_lp_gen.py), presolve off. None of these LPs has a point that
meets its equality rows and lies strictly inside its inequality rows and
column bounds (the "inner margin" below, from clp, is 0): rows whose side
equals the least or largest activity their columns' bounds allow (forcing
rows, found again after the columns they fix are fixed) and parallel rows
whose ranges meet in a point hold implicit equalities. Their optimal row
duals then form an unbounded set, which the iterations follow: the row duals
of the answer reach 1e8-1e11, where the rounding of c - A'y on the columns
off their bounds comes near or above the engine's absolute tolerance of 1e-7
and noise in the dual directions blocks the dual steps.

Per LP, for the LP as generated ("as is") and for the same LP with those
implicit equalities made explicit ("merged": each group of parallel rows
reduced to one row with the intersection of their ranges, the columns of the
forcing rows fixed at the value every feasible point gives them, and rows
whose columns are all fixed made free; the optimum is unchanged, other
implicit equalities may remain):
  status, IPM iterations, objective error against the known optimum (for the
  exact families), largest |row dual|, rows with |dual| > 1e5 and how many of
  them are forcing rows, the rounding level of the reduced costs
  eps * max_j sum_i |a_ij y_i| over the columns off their bounds, and the
  number of items and the largest violation of the check of the answer
  (values and row activities within bounds, column and row duals of the sign
  of the bound the item lies on, small elsewhere; tolerance 1e-7).

Usage: /path/to/venv/bin/python bench/tarvos_ipm/degenerate_dual_growth.py OUTDIR [families] [sizes] [seeds]
"""
import os
import re
import subprocess
import sys
from fractions import Fraction

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import degenerate_lp_gen as gen  # noqa: E402
from palvex.zelkor_engine import tarvos  # noqa: E402

if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
    sys.exit(__doc__)
OUT = sys.argv[1]
FAMILIES = sys.argv[2].split(",") if len(sys.argv) > 2 else ["dyadic"]
SIZES = [int(s) for s in sys.argv[3].split(",")] if len(sys.argv) > 3 else [800, 2000]
SEEDS = range(int(sys.argv[4])) if len(sys.argv) > 4 else range(3)
TOL = 1e-7
EPS = np.finfo(float).eps


def rows_of(lp):
    a = lp.a_matrix_
    rows = [[] for _ in range(lp.num_row_)]
    for j in range(lp.num_col_):
        for k in range(a.start_[j], a.start_[j + 1]):
            rows[a.index_[k]].append((j, a.value_[k]))
    return rows


def inner_margin(family, size, seed):
    """The largest t <= 1 such that a point meets the equality rows and lies
    at least t inside every inequality row and every finite column bound
    (clp's dual simplex on that LP): 0 when the LP has no point strictly
    inside, which leaves its optimal row duals unbounded."""
    rows, senses, rhs, cost, lower, upper = gen.make_lp(family, size, seed)
    n = len(cost)
    t = n
    aux_rows, aux_senses, aux_rhs = [], [], []
    for r, sense, b in zip(rows, senses, rhs):
        row = dict(r)
        if sense != "E":
            row[t] = 1.0 if sense == "L" else -1.0
        aux_rows.append(row)
        aux_senses.append(sense)
        aux_rhs.append(b)
    for j in range(n):
        if lower[j] != -float("inf"):
            aux_rows.append({j: 1.0, t: -1.0})
            aux_senses.append("G")
            aux_rhs.append(lower[j])
        if upper[j] != float("inf"):
            aux_rows.append({j: 1.0, t: 1.0})
            aux_senses.append("L")
            aux_rhs.append(upper[j])
    path = os.path.join(OUT, "inner.mps")
    gen.write_mps(path, "inner", aux_rows, aux_senses, aux_rhs, [0.0] * n + [-1.0],
                  [-1e30] * n + [0.0], [float("inf")] * n + [1.0])  # -1e30: no lower bound for clp
    sol = os.path.join(OUT, "inner.sol")
    subprocess.run(["clp", path, "-dualsimplex", "-solution", sol], capture_output=True, text=True)
    with open(sol) as f:
        m = re.match(r"Optimal - objective value\s+(\S+)", f.readline())
    return -float(m.group(1)) if m else float("nan")


def parallel_rows(lp, rows):
    """Groups of parallel rows: the first row of each takes the intersection
    of their ranges (in its own units) and the others become free."""
    groups = {}
    for i, row in enumerate(rows):
        if row:
            j0, v0 = min(row)
            groups.setdefault(tuple(sorted((j, Fraction(v) / Fraction(v0)) for j, v in row)), []).append((i, v0))
    sides = {}
    for group in groups.values():
        if len(group) < 2:
            continue
        first, f0 = group[0]
        lo, up = -float("inf"), float("inf")
        for i, v0 in group:
            a, b = lp.row_lower_[i] / v0 * f0, lp.row_upper_[i] / v0 * f0
            lo, up = max(lo, min(a, b)), min(up, max(a, b))
        sides[first] = (lo, up)
        for i, _ in group[1:]:
            sides[i] = (-float("inf"), float("inf"))
    return sides


def forcing(lp, rows, sides):
    """Forcing rows and the values they fix, repeated until nothing changes."""
    lo, up = list(lp.col_lower_), list(lp.col_upper_)
    found, fixed = set(), {}
    changed = True
    while changed:
        changed = False
        for i, row in enumerate(rows):
            if i in found:
                continue
            low = [lo[j] if v > 0 else up[j] for j, v in row]
            high = [up[j] if v > 0 else lo[j] for j, v in row]
            row_lo, row_up = sides.get(i, (lp.row_lower_[i], lp.row_upper_[i]))
            for side, ends in ((row_up, low), (row_lo, high)):
                if abs(side) == float("inf") or any(abs(e) == float("inf") for e in ends):
                    continue
                if sum(Fraction(v) * Fraction(e) for (_, v), e in zip(row, ends)) == Fraction(side):
                    found.add(i)
                    for (j, _), e in zip(row, ends):
                        if lo[j] != up[j]:
                            fixed[j] = e
                            lo[j] = up[j] = e
                            changed = True
                    break
    # a row whose columns are all fixed holds by itself: its dual would be free
    for i, row in enumerate(rows):
        if row and all(lo[j] == up[j] for j, _ in row):
            sides[i] = (-float("inf"), float("inf"))
    return found, fixed


def solve(path, fixed, sides):
    s = tarvos.LinearSolver()
    for key, value in (("output_flag", False), ("solver", "ipm"), ("run_crossover", "false"),
                       ("presolve", "false")):
        s.setOptionValue(key, value)
    s.readModel(path)
    for j, v in fixed.items():
        s.changeColBounds(j, v, v)
    for i, (lo, up) in sides.items():
        s.changeRowBounds(i, lo, up)
    s.run()
    return s


def figures(s, rows, forcing_rows):
    lp, sol = s.getLp(), s.getSolution()
    n, m = lp.num_col_, lp.num_row_
    x, y, z = np.array(sol.col_value), np.array(sol.row_dual), np.array(sol.col_dual)
    lo, up = np.array(lp.col_lower_), np.array(lp.col_upper_)
    activity, terms = np.zeros(m), np.zeros(n)
    for i, row in enumerate(rows):
        for j, v in row:
            activity[i] += v * x[j]
            terms[j] += abs(v * y[i])
    off = (np.abs(x - lo) > TOL) & (np.abs(x - up) > TOL)
    floor = EPS * terms[off].max(initial=0.0)

    def items(lower, upper, v, d):
        return np.maximum(*gen.item_violations(lower, upper, v, d, TOL))

    # the answer's own column duals (the exact residual c - A'y - z is the
    # bench's dual residual check, left out here)
    worst = np.concatenate([items(lo, up, x, z), items(lp.row_lower_, lp.row_upper_, activity, y)])
    big = set(np.nonzero(np.abs(y) > 1e5)[0].tolist())
    return abs(y).max(initial=0.0), len(big), len(big & forcing_rows), floor, int((worst > TOL).sum()), worst.max()


os.makedirs(OUT, exist_ok=True)
print("%-15s %-6s %-9s %5s %8s %9s %6s %6s %8s %6s %8s" % ("name", "form", "status", "it", "obj err", "max|y|",
                                                          "|y|>1e5", "forc.", "rc floor", "failed", "worst"))
for fam in FAMILIES:
    for size in SIZES:
        for seed in SEEDS:
            path = gen.write_family(OUT, fam, size, seed)
            optimum = gen.exact_optimum(fam, size, seed) if fam in gen.EXACT_FAMILIES else None
            probe = tarvos.LinearSolver()
            probe.setOptionValue("output_flag", False)
            probe.readModel(path)
            lp = probe.getLp()
            rows = rows_of(lp)
            sides = parallel_rows(lp, rows)
            num_parallel = len(sides)
            forcing_rows, fixed = forcing(lp, rows, sides)
            name = os.path.basename(path)[:-4]
            for form, fix, side in (("as is", {}, {}), ("merged", fixed, sides)):
                s = solve(path, fix, side)
                obj = s.getInfo().objective_function_value
                err = abs(obj - optimum) / max(1.0, abs(optimum)) if optimum is not None else float("nan")
                ymax, nbig, nforcing, floor, failed, worst = figures(s, rows, forcing_rows)
                print("%-15s %-6s %-9s %5d %8.1e %9.2e %6d %6d %8.1e %6d %8.1e" %
                      (name, form, s.getModelStatus().name[1:], s.getInfo().ipm_iteration_count, err, ymax, nbig,
                       nforcing, floor, failed, worst), flush=True)
            print("%-15s %d parallel rows merged, %d forcing rows fix %d columns, %d rows freed in all; "
                  "inner margin of the LP as is %.3g" %
                  ("", num_parallel, len(forcing_rows), len(fixed), sum(1 for lo, up in sides.values() if lo == -up),
                   inner_margin(fam, size, seed)), flush=True)
