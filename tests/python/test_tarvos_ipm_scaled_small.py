"""The interior point without crossover on small badly scaled LPs (entries
from 0.001 to 1e5). On the first, with an optimum of values 5.6e8, the
iterates met the rows to 1e-7 only through the last places of the large
values while an inactive row kept a dual of 3.6e-7 beside a slack of 144;
no move of the values mends such a dual. On the second, row duals of 4e8
beside entries 5 put the reduced costs of the columns off their bounds on a
grid of 3e-7, and only the last places of the row duals bring them within
1e-7 of zero. Both ended unknown. Each optimum is proved here in rational
arithmetic from its basis on the LP's doubles (the peers disagree among
themselves by 7e-7 relative); the returned point is judged on the rows as
the engine judges it, the activities summed from the rounded products.
An infeasible LP of the same kind stalled with a primal residual of 37.6
that scaled bounds of 4e8 made look feasible, and ended unknown."""
import math
import shutil
import subprocess
from fractions import Fraction as Q

import pytest

from test_tarvos_wrong_answers import make_solver

TOL = 1e-7
R = 2.3333333333333335
INF = math.inf

# An LP: costs, lower and upper bounds, rows (lower, upper, {column: entry}),
# sense (1 minimise, -1 maximise), offset; an optimal basis: the columns at
# a bound (value), the rows at a bound (value) and the basic columns.
SCALED = dict(
    cost=[2.0, 2.0, 3.0, -5.0, -3.0, 2.0, -1.0],
    lower=[-INF, 0.0, -3.0, -INF, 0.5, 0.0, -3.0],
    upper=[INF, INF, 2.0, 3.25, 2.25, INF, -2.0],
    rows=[(5.0, 5.0, {0: 9.0, 1: -5.0, 3: 9.0, 4: 5.0, 5: 1.0, 6: R}),
          (-8.0, -8.0, {5: -0.001}),
          (20190.0, INF, {0: 5.0, 1: 2.0, 2: -R, 3: -R, 4: 5.0}),
          (-5.0, -4.5, {1: R, 2: 4.0, 3: 2.05, 4: R, 5: -100000.0, 6: 4.0}),
          (-0.001, INF, {0: R, 1: -R, 4: -100000.0}),
          (-6.0, INF, {4: -3.0}),
          (-0.041, INF, {3: -100000.0})],
    sense=1, offset=3.0,
    at_bound={2: 2.0, 4: 0.5, 6: -2.0}, tight={0: 5.0, 1: -8.0, 3: -5.0, 4: -0.001},
    basic=[0, 1, 3, 5])
LARGE_DUALS = dict(
    cost=[0.0, -1.0, 4.0, -100000.0, -0.001, 4.0, -9.88],
    lower=[0.0, 0.0, 0.5, 0.0, -INF, 3.5, 0.5],
    upper=[INF, INF, 5.25, 1.0, INF, 3.5, INF],
    rows=[(6.0, 6.0, {0: -5.0, 1: 7.47, 2: 100000.0, 3: 4.0, 5: -3.23, 6: -0.001}),
          (50000.0, 50000.5, {0: -7.42, 1: 100000.0, 5: 0.001}),
          (5.0, INF, {0: -3.0, 1: 5.0, 2: R}),
          (3.0, 3.5, {0: -R, 1: 9.3, 2: -4.0, 3: 100000.0, 4: -1.0, 5: 5.64})],
    sense=-1, offset=0.0,
    at_bound={0: 0.0, 3: 0.0, 5: 3.5}, tight={0: 6.0, 1: 50000.5, 2: 5.0, 3: 3.5},
    basic=[1, 2, 4, 6])
INFEASIBLE = dict(
    cost=[-5.0, -2.0, -5.0, 3.0],
    lower=[0.0, -INF, -INF, -INF],
    upper=[INF, 4.0, 3.0, 4.0],
    rows=[(-9.0, 1.0, {1: -100000.0, 2: -4.0, 3: 4.0}),
          (-INF, 80001.0, {2: -0.001}),
          (8.0, 8.0, {0: 100000.0, 1: 9.0, 2: -100000.0, 3: 0.001}),
          (0.0, 5.0, {0: -3.0, 2: 3.0}),
          (-INF, 35410.0, {2: 5.0, 3: -6.04}),
          (9.0, INF, {0: 9.0, 1: 2.0}),
          (9.0, INF, {0: -9.6, 1: 0.001, 2: 6.0, 3: -0.001})],
    sense=-1, offset=0.0)
# A row dual of 5.8e4 beside an entry of 1e5 gives a column at its bound a
# reduced cost of 5.8e9, whose recomputation in double arithmetic rounds by
# 1.3e-6; the solve in the other form that met the check of the user's LP
# was refused for that rounding, which cannot change the column's verdict.
HUGE_REDUCED_COST = dict(
    cost=[5.19, -5.0, -1.0, 1.0, 2.0, 0.0, -5.0, 0.0],
    lower=[0.0, -INF, -1.0, -INF, 0.0, -INF, 0.0, -INF],
    upper=[INF, INF, 5.0, -3.0, INF, INF, 6.0, INF],
    rows=[(-3.0, -3.0, {2: -4.0, 5: 2.0}),
          (-60150.0, INF, {3: -7.48, 4: -R}),
          (2.0, 2.0, {1: 8.07, 3: R, 4: 0.001, 6: 2.0, 7: -100000.0}),
          (-INF, 7.0, {0: 1.0, 1: 3.0, 2: -R, 3: 2.0, 4: R, 5: 2.95, 6: 0.001, 7: 4.0}),
          (-6.107, INF, {1: -5.0, 6: -100000.0, 7: 6.92}),
          (-3.0, -2.5, {2: 8.86, 7: -3.0}),
          (-INF, 7.5, {1: -100000.0, 7: 6.0})],
    sense=-1, offset=0.0,
    at_bound={4: 0.0, 6: 0.0}, tight={0: -3.0, 2: 2.0, 3: 7.0, 4: -6.107, 5: -3.0, 6: 7.5},
    basic=[0, 1, 2, 3, 5, 7])
OPTIMAL = {"scaled": SCALED, "large_duals": LARGE_DUALS, "huge_reduced_cost": HUGE_REDUCED_COST}
OPTIONS = {"presolve": {"solver": "ipm", "run_crossover": "false"},
           "no_presolve": {"solver": "ipm", "run_crossover": "false", "presolve": "false"}}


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


def exact_optimum(lp):
    """The objective of the LP's basis, with its primal and dual feasibility
    checked exactly on the LP's doubles."""
    rows, basic, tight, at_bound = lp["rows"], lp["basic"], lp["tight"], lp["at_bound"]
    entry = lambda i, j: Q(rows[i][2].get(j, 0.0))  # noqa: E731
    cost = [lp["sense"] * Q(c) for c in lp["cost"]]  # minimised
    rhs = [Q(v) - sum(entry(i, j) * Q(x) for j, x in at_bound.items()) for i, v in tight.items()]
    x = {**{j: Q(v) for j, v in at_bound.items()},
         **dict(zip(basic, rational_solve([[entry(i, j) for j in basic] for i in tight], rhs)))}
    for j, (lo, up) in enumerate(zip(lp["lower"], lp["upper"])):
        assert (lo == -INF or x[j] >= Q(lo)) and (up == INF or x[j] <= Q(up))
    for lo, up, row in rows:
        act = sum(Q(a) * x[j] for j, a in row.items())
        assert (lo == -INF or act >= Q(lo)) and (up == INF or act <= Q(up))
    # row duals from the basic columns: sum_i y_i a_ij = c_j
    y = dict(zip(tight, rational_solve([[entry(i, j) for i in tight] for j in basic],
                                       [cost[j] for j in basic])))
    for i, v in tight.items():
        lo, up, _ = rows[i]
        assert lo == up or (y[i] >= 0 if v == lo else y[i] <= 0)
    for j, v in at_bound.items():
        reduced = cost[j] - sum(y[i] * entry(i, j) for i in tight)
        lo, up = lp["lower"][j], lp["upper"][j]
        assert lo == up or (reduced >= 0 if v == lo else reduced <= 0)
    return float(sum(Q(c) * x[j] for j, c in enumerate(lp["cost"])) + Q(lp["offset"]))


def lp_file(path, lp):
    term = lambda a, j: "%s %r x%d" % ("-" if a < 0 else "+", abs(a), j)  # noqa: E731
    lines = ["minimize" if lp["sense"] == 1 else "maximize",
             " obj: " + " ".join(term(c, j) for j, c in enumerate(lp["cost"])), "subject to"]
    for i, (lo, up, row) in enumerate(lp["rows"]):
        expr = " ".join(term(a, j) for j, a in row.items())
        if lo == up:
            lines.append(" r%d: %s = %r" % (i, expr, lo))
            continue
        if lo > -INF:
            lines.append(" r%dl: %s >= %r" % (i, expr, lo))
        if up < INF:
            lines.append(" r%du: %s <= %r" % (i, expr, up))
    lines.append("bounds")
    for j, (lo, up) in enumerate(zip(lp["lower"], lp["upper"])):
        lines.append(" %s <= x%d <= %s" % ("-inf" if lo == -INF else repr(lo), j,
                                           "+inf" if up == INF else repr(up)))
    path.write_text("\n".join(lines + ["end", ""]))


def solve(options, lp):
    s = make_solver(lp["cost"], lp["lower"], lp["upper"], lp["rows"], sense=lp["sense"],
                    offset=lp["offset"], **options)
    s.run()
    return s


def glpsol_exact(tmp_path, lp):
    if shutil.which("glpsol") is None:
        pytest.skip("glpsol is not installed")
    path = tmp_path / "model.lp"
    lp_file(path, lp)
    return subprocess.run(["glpsol", "--exact", "--lp", str(path)], capture_output=True, text=True,
                          timeout=60).stdout


def test_exact_optimum_agrees_with_glpsol_exact(tmp_path):
    # glpsol reads the decimal texts exactly (0.001 is not the double 0.001);
    # on this LP the two optima agree to 1e-12
    out = glpsol_exact(tmp_path, SCALED)
    assert "OPTIMAL SOLUTION FOUND" in out
    objval = float(out.rsplit("objval =", 1)[1].split()[0])
    assert abs(objval + SCALED["offset"] - exact_optimum(SCALED)) <= 1e-12 * abs(objval)


@pytest.mark.parametrize("options", OPTIONS.values(), ids=list(OPTIONS))
@pytest.mark.parametrize("lp", OPTIMAL.values(), ids=list(OPTIMAL))
def test_interior_point_without_crossover_ends_optimal(lp, options):
    s = solve(options, lp)
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    optimum = exact_optimum(lp)
    assert abs(s.getInfo().objective_function_value - optimum) <= 1e-9 * abs(optimum)
    x = list(s.getSolution().col_value)
    for j, v in enumerate(x):
        assert lp["lower"][j] - TOL <= v <= lp["upper"][j] + TOL, (j, v)
    for i, (lo, up, row) in enumerate(lp["rows"]):
        act = math.fsum(a * x[j] for j, a in row.items())
        assert lo - TOL <= act <= up + TOL, (i, act)


def test_infeasible_lp_is_infeasible_by_glpsol_exact(tmp_path):
    assert "PROBLEM HAS NO FEASIBLE SOLUTION" in glpsol_exact(tmp_path, INFEASIBLE)


# A stalled run whose primal residual stays at 37.6 while its dual objective
# runs to 5e16 is a primal infeasibility, however large the scaled bounds.
@pytest.mark.parametrize("options", OPTIONS.values(), ids=list(OPTIONS))
def test_interior_point_without_crossover_finds_infeasible(options):
    s = solve(options, INFEASIBLE)
    assert s.modelStatusToString(s.getModelStatus()) == "Infeasible"
