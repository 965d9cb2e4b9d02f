"""The interior point without crossover on a small badly scaled LP (entries
from 0.001 to 1e5, an optimum with values of 5.6e8). The iterates met the
rows to 1e-7 only through the last places of the large values while an
inactive row kept a dual of 3.6e-7 beside a slack of 144; no move of the
values mends such a dual, and the end was reported unknown. The optimum is
proved here in rational arithmetic from its basis (the peers disagree among
themselves by 7e-7 relative); the returned point is judged on the rows as
the engine judges it, the activities summed from the rounded products.
An infeasible LP of the same kind stalled with a primal residual of 37.6
that scaled bounds of 4e8 made look feasible, and ended unknown."""
import math
import shutil
import subprocess
from fractions import Fraction as Q

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

TOL = 1e-7
R = 2.3333333333333335
INF = math.inf

# columns: cost, lower, upper; rows: lower, upper, {column: entry}
COST = [2.0, 2.0, 3.0, -5.0, -3.0, 2.0, -1.0]
LOWER = [-INF, 0.0, -3.0, -INF, 0.5, 0.0, -3.0]
UPPER = [INF, INF, 2.0, 3.25, 2.25, INF, -2.0]
OFFSET = 3.0
ROWS = [
    (5.0, 5.0, {0: 9.0, 1: -5.0, 3: 9.0, 4: 5.0, 5: 1.0, 6: R}),
    (-8.0, -8.0, {5: -0.001}),
    (20190.0, INF, {0: 5.0, 1: 2.0, 2: -R, 3: -R, 4: 5.0}),
    (-5.0, -4.5, {1: R, 2: 4.0, 3: 2.05, 4: R, 5: -100000.0, 6: 4.0}),
    (-0.001, INF, {0: R, 1: -R, 4: -100000.0}),
    (-6.0, INF, {4: -3.0}),
    (-0.041, INF, {3: -100000.0}),
]
# the optimal basis: columns at a bound, rows at a bound, the basic columns
AT_BOUND = {2: UPPER[2], 4: LOWER[4], 6: UPPER[6]}
TIGHT = {0: 5.0, 1: -8.0, 3: -5.0, 4: -0.001}
BASIC = [0, 1, 3, 5]


def rational_solve(a, b):
    """Gauss-Jordan elimination over the rationals."""
    k = len(b)
    m = [row[:] + [rhs] for row, rhs in zip(a, b)]
    for p in range(k):
        pivot = next(r for r in range(p, k) if m[r][p] != 0)
        m[p], m[pivot] = m[pivot], m[p]
        for r in range(k):
            if r != p and m[r][p] != 0:
                f = m[r][p] / m[p][p]
                m[r] = [u - f * v for u, v in zip(m[r], m[p])]
    return [m[r][k] / m[r][r] for r in range(k)]


def exact_optimum():
    """The objective of the basis, with its primal and dual feasibility
    checked exactly on the LP's doubles."""
    entry = lambda i, j: Q(ROWS[i][2].get(j, 0.0))  # noqa: E731
    rhs = [Q(v) - sum(entry(i, j) * Q(x) for j, x in AT_BOUND.items()) for i, v in TIGHT.items()]
    basic = rational_solve([[entry(i, j) for j in BASIC] for i in TIGHT], rhs)
    x = {**{j: Q(v) for j, v in AT_BOUND.items()}, **dict(zip(BASIC, basic))}
    for j in range(len(COST)):
        assert (LOWER[j] == -INF or x[j] >= Q(LOWER[j])) and (UPPER[j] == INF or x[j] <= Q(UPPER[j]))
    for lo, up, row in ROWS:
        act = sum(Q(a) * x[j] for j, a in row.items())
        assert (lo == -INF or act >= Q(lo)) and (up == INF or act <= Q(up))
    # row duals from the basic columns: sum_i y_i a_ij = c_j
    y = dict(zip(TIGHT, rational_solve([[entry(i, j) for i in TIGHT] for j in BASIC],
                                       [Q(COST[j]) for j in BASIC])))
    assert y[3] >= 0 and y[4] >= 0  # rows at their lower bound
    for j, bound in AT_BOUND.items():
        reduced = Q(COST[j]) - sum(y[i] * entry(i, j) for i in TIGHT)
        assert reduced >= 0 if bound == LOWER[j] else reduced <= 0
    return sum(Q(c) * x[j] for j, c in enumerate(COST)) + Q(OFFSET)


SCALED = (COST, LOWER, UPPER, ROWS, 1, OFFSET)
# an LP without a feasible point (maximised), with entries from 0.001 to 1e5
INFEASIBLE = (
    [-5.0, -2.0, -5.0, 3.0], [0.0, -INF, -INF, -INF], [INF, 4.0, 3.0, 4.0],
    [(-9.0, 1.0, {1: -100000.0, 2: -4.0, 3: 4.0}),
     (-INF, 80001.0, {2: -0.001}),
     (8.0, 8.0, {0: 100000.0, 1: 9.0, 2: -100000.0, 3: 0.001}),
     (0.0, 5.0, {0: -3.0, 2: 3.0}),
     (-INF, 35410.0, {2: 5.0, 3: -6.04}),
     (9.0, INF, {0: 9.0, 1: 2.0}),
     (9.0, INF, {0: -9.6, 1: 0.001, 2: 6.0, 3: -0.001})],
    -1, 0.0)


def lp_file(path, model=SCALED):
    cost, lower, upper, rows, sense, _ = model
    term = lambda a, j: "%s %r x%d" % ("-" if a < 0 else "+", abs(a), j)  # noqa: E731
    lines = ["minimize" if sense == 1 else "maximize",
             " obj: " + " ".join(term(c, j) for j, c in enumerate(cost)), "subject to"]
    for i, (lo, up, row) in enumerate(rows):
        expr = " ".join(term(a, j) for j, a in row.items())
        if lo == up:
            lines.append(" r%d: %s = %r" % (i, expr, lo))
            continue
        if lo > -INF:
            lines.append(" r%dl: %s >= %r" % (i, expr, lo))
        if up < INF:
            lines.append(" r%du: %s <= %r" % (i, expr, up))
    lines.append("bounds")
    for j, (lo, up) in enumerate(zip(lower, upper)):
        lines.append(" %s <= x%d <= %s" % ("-inf" if lo == -INF else repr(lo), j,
                                           "+inf" if up == INF else repr(up)))
    path.write_text("\n".join(lines + ["end", ""]))


def solve(options, model=SCALED):
    cost, lower, upper, rows, sense, offset = model
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    for key, value in options.items():
        s.setOptionValue(key, value)
    start, index, value = [], [], []
    for j in range(len(cost)):
        start.append(len(index))
        for i, (_, _, row) in enumerate(rows):
            if j in row:
                index.append(i)
                value.append(row[j])
    s.passModel(len(cost), len(rows), len(index), 1, sense, offset, np.array(cost), np.array(lower),
                np.array(upper), np.array([r[0] for r in rows]), np.array([r[1] for r in rows]),
                np.array(start, dtype=np.int32), np.array(index, dtype=np.int32), np.array(value),
                np.zeros(len(cost), dtype=np.int32))
    s.run()
    return s


def glpsol_exact(tmp_path, model):
    if shutil.which("glpsol") is None:
        pytest.skip("glpsol is not installed")
    path = tmp_path / "model.lp"
    lp_file(path, model)
    return subprocess.run(["glpsol", "--exact", "--lp", str(path)], capture_output=True, text=True,
                          timeout=60).stdout


def test_exact_optimum_agrees_with_glpsol_exact(tmp_path):
    out = glpsol_exact(tmp_path, SCALED)
    assert "OPTIMAL SOLUTION FOUND" in out
    objval = float(out.rsplit("objval =", 1)[1].split()[0])
    assert abs(objval + OFFSET - float(exact_optimum())) <= 1e-12 * abs(objval)


OPTIONS = [{"solver": "ipm", "run_crossover": "false"},
           {"solver": "ipm", "run_crossover": "false", "presolve": "false"}]


@pytest.mark.parametrize("options", OPTIONS)
def test_interior_point_without_crossover_ends_optimal(options):
    s = solve(options)
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    optimum = float(exact_optimum())
    assert abs(s.getInfo().objective_function_value - optimum) <= 1e-9 * abs(optimum)
    x = list(s.getSolution().col_value)
    for j, v in enumerate(x):
        assert LOWER[j] - TOL <= v <= UPPER[j] + TOL, (j, v)
    for i, (lo, up, row) in enumerate(ROWS):
        act = math.fsum(a * x[j] for j, a in row.items())
        assert lo - TOL <= act <= up + TOL, (i, act)


def test_infeasible_lp_is_infeasible_by_glpsol_exact(tmp_path):
    assert "PROBLEM HAS NO FEASIBLE SOLUTION" in glpsol_exact(tmp_path, INFEASIBLE)


# A stalled run whose primal residual stays at 37.6 while its dual objective
# runs to 5e16 is a primal infeasibility, however large the scaled bounds.
@pytest.mark.parametrize("options", OPTIONS)
def test_interior_point_without_crossover_finds_infeasible(options):
    s = solve(options, INFEASIBLE)
    assert s.modelStatusToString(s.getModelStatus()) == "Infeasible"
