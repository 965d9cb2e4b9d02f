"""The interior point without crossover on small badly scaled LPs whose
optimal iterates no move of one or two columns and no last place mends.

- "pushed_column": the optimum has a column at a bound 1e5 away from the
  iterate beside a reduced cost of 1.2e-7; the iterate met the relative gap
  test (1e-10 of an objective of 1e8) and kept that reduced cost, which no
  row dual of its tight rows removes without breaking the other columns'.
- "cancelling_rows", "big_rows", "equal_rows": rows whose columns off their
  bounds cancel (entries of 1e5 beside values of 4e8, rows of entries 3e9)
  are met only when all those columns move together, least-norm.
- "held_slack": the slack of an inactive row whose dual had vanished was
  held at its value from then on, which made the row an equality for the
  later iterations; the end was imprecise (an objective gap of 0.12 relative
  in the user's terms) with two columns off their bounds beside reduced
  costs of 0.39, one of which belongs on its bound.

Each ended unknown. The answers are judged against the exact rational
simplex of bench/fuzz/exact_mip.py: the model status, the objective, the
point on the rows (activities summed exactly from the rounded products, as
the engine sums them; terms of 3e13 round by 2e-3 each) and
the duals (c - A'y summed exactly against the column duals, and the signs of
the duals of the items at a bound), with the engine's tolerance of 1e-7."""
import math
from fractions import Fraction as Q

import pytest

from conftest import exact_mip_answer
from test_tarvos_wrong_answers import make_solver

TOL = 1e-7
INF = math.inf
R = 2.3333333333333335

# costs, lower and upper bounds, rows (lower, upper, {column: entry}), sense
CASES = {
    "pushed_column": (
        [0.0, 0.0010233333333333333, 0.0, R, 2.0, -1000.0, 1.0],
        [-3.0, -10000.0, -100000.0, 0.0, 0.0, -100000.0, -INF],
        [INF, -9995.0, INF, INF, 1.0, INF, R],
        [(-1.0, INF, {1: 0.12345500000000001, 2: -100000.0, 3: 12345.5, 4: 0.001, 6: -4.0}),
         (1.0, 1.0, {0: R, 1: 1.0, 2: 0.005, 3: 100000.0, 4: 100000.0, 6: 7.0}),
         (0.001, 0.001, {0: 10000.0, 1: 5e-06, 3: 0.5, 4: -10000.0, 5: 0.0025}),
         (-50.0, -50.0, {0: R, 6: 1.0})],
        -1),
    "cancelling_rows": (
        [1.6666666666666667, 1.4285714285714286, R, 0.001, 0.5, 3.3333334333333333, R],
        [0.0, -10000.0, 0.001, -10000.0, 0.0, -10000.0, -INF],
        [0.002, -9999.0, INF, -9999.998, INF, 90000.0, R],
        [(-0.002, -0.001, {0: -4.0, 1: -25000.0, 2: -3.0, 3: 0.005, 4: 1.4285714285714286, 5: -58333.333333333336}),
         (0.0, 0.0, {1: 10000.0, 2: 75000.0, 3: 2.0, 4: -100000.0, 5: 23333.333333333336}),
         (0.001, 0.001, {6: -75000.0, 3: 1.0})],
        -1),
    "big_rows": (
        [0.0, 2.0, 10000.0, 1.0, -1000.0, 10000.0, 0.5, -3.0],
        [-INF, -INF, -3.0, -INF, -10000.0, -INF, -0.001, -INF],
        [R, 10000.0, INF, INF, -9995.0, 2.0, 4.999, R],
        [(-INF, 100000.0, {2: R, 5: 30000.0, 7: -25000.0}),
         (-1.0, -1.0, {1: 30000.0, 3: 0.0025, 4: -0.002, 5: 30000.0, 7: 10000.0}),
         (0.003, 0.003, {0: 75000.0, 1: 100000.0, 4: 0.5, 5: R, 6: 2.0, 7: 1.4285714285714286}),
         (0.003, 0.003, {0: -R, 1: 1.4285714285714286, 6: -25000.0, 7: 75000.0}),
         (-99999.9999999, INF, {1: 3000000000.0, 3: 250.0, 4: -200.0, 5: 3000000000.0, 7: 1000000000.0}),
         (-0.25, -0.25, {5: -75000.0, 0: 1.0})],
        1),
    "equal_rows": (
        [-1000.0, -1.0, -1.0, -3.0, 1.6666666666666667, 1.6666666666666667, -0.0025, 2.0],
        [-INF, -0.002, -INF, -2.0, -0.002, -3.0, -10000.0, -0.001],
        [R, -0.002, 0.0, 3.0, -0.002, INF, -9999.0, 0.0],
        [(1.0, 1.0, {0: 0.0025, 1: -0.001, 4: 30000.0, 5: -0.2857142857142857, 6: -1.0}),
         (-0.003, -0.003, {0: -0.2857142857142857, 1: -100000.0, 2: 1.0, 5: -0.2857142857142857, 6: -100000.0,
                           7: 0.005}),
         (-INF, -0.009000000000000001, {0: 7.0, 1: 1.4285714285714286, 2: -0.002, 3: 7.0, 4: -0.001,
                                        5: 0.3333333333333333}),
         (1.0, 1.0, {1: 0.5, 2: 0.0025, 4: 0.5, 5: 100000.0}),
         (-INF, -0.007000000000000001, {0: -0.6666666666666666, 1: -233333.33333333334, 2: R,
                                        5: -0.6666666666666666, 6: -233333.33333333334, 7: 0.011666666666666667})],
        -1),
    "held_slack": (
        [-3.0, 2.0, -3.0, -1000.0, -1.0, -1000.0, 1.0, -1.0],
        [-3.0, 0.0, -INF, -INF, -0.001, -2.0, 0.0, 0.0],
        [INF, R, 2.0, R, 99999.999, 99998.0, INF, 5.0],
        [(-INF, 2.5, {0: 1.6666666666666667, 1: -10000.0, 2: 100000.0, 3: -0.2857142857142857, 4: -3.0, 6: -0.001,
                      7: 100000.0}),
         (0.001, INF, {0: 1.4285714285714286, 1: 1.0, 2: 0.001, 3: 75000.0, 5: 0.0025}),
         (0.001, 0.001, {1: -3.0, 2: 0.0025, 3: 30000.0, 5: 0.0025, 7: 0.001}),
         (0.001, 0.001, {3: 7.0, 4: -25000.0, 5: 30000.0, 6: -75000.0, 7: 1.0})],
        -1),
    # two more imprecise ends that the polish brings within the check
    "imprecise_big_rows": (
        [1.0, -3.0, 0.3333333333333333, -3.0, 2.0, 0.0, 1.0],
        [-INF, -INF, -2.0, -2.0, -INF, -INF, -INF],
        [0.0, INF, 3.0, -1.0, INF, 2.0, 10000.0],
        [(1.0, 1.0, {0: -3.0, 1: -3.0, 2: 0.005, 3: 12345.5, 4: -4.0, 5: 30000.0, 6: -R}),
         (R, INF, {0: 0.005, 1: 75000.0, 2: 100000.0, 6: R}),
         (-INF, R, {2: 0.001, 3: -4.0, 4: -0.2857142857142857, 5: 12345.5}),
         (-INF, 0.0, {0: -0.001, 1: 75000.0, 5: 12345.5}),
         (-INF, 100000.001, {0: -300000.0, 1: -300000.0, 2: 500.0, 3: 1234550000.0, 4: -400000.0,
                             5: 3000000000.0, 6: -233333.33333333334}),
         (-0.007, -0.007, {2: R, 1: 1.0})],
        -1),
    "imprecise_ranges": (
        [-1.0, -0.2857142857142857, 0.5, 0.5, 1.0, 0.001, 2.0, -3.0],
        [0.0, -3.0, -0.001, 0.0, 0.0, 0.0, -2.0, -0.001],
        [INF, INF, 0.0, INF, INF, INF, -1.998, 4.999],
        [(-0.003, -0.002, {2: 1.6666666666666667, 3: 0.005, 4: 75000.0, 7: 100000.0}),
         (-INF, 0.003, {0: 5.0, 1: 1.0, 2: 1.0, 3: -75000.0, 4: 75000.0, 5: 12345.5, 6: R, 7: 100000.0}),
         (0.003, INF, {0: 30000.0, 2: 0.001, 3: -1.0, 4: R, 6: 0.001, 7: -75000.0}),
         (-50.0, -50.0, {5: -75000.0, 0: 0.0025})],
        -1),
}


def exact_optimum(case):
    cost, lower, upper, rows, sense = case
    a = exact_mip_answer([sense * c for c in cost], lower, upper, rows, [0] * len(cost))
    assert a.status == "optimal"
    return sense * float(a.value)


def item_violation(lo, up, v, d):
    """Bound violation of value v, and the dual d (of a minimisation) against
    its item's place: of the sign of the bound within TOL of v, else zero."""
    p = max(lo - v, v - up, 0.0)
    if lo == up:
        return p
    if v - lo <= TOL:
        q = max(0.0, -d)
    elif up - v <= TOL:
        q = max(0.0, d)
    else:
        q = abs(d)
    return max(p, q)


@pytest.mark.parametrize("presolve", ["true", "false"])
@pytest.mark.parametrize("name", list(CASES))
def test_interior_point_without_crossover_ends_optimal(name, presolve):
    cost, lower, upper, rows, sense = case = CASES[name]
    s = make_solver(cost, lower, upper, rows, sense=sense, solver="ipm", run_crossover="false",
                    presolve=presolve)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    best = exact_optimum(case)
    assert s.getInfo().objective_function_value == pytest.approx(best, rel=1e-9)
    sol = s.getSolution()
    x, z, y = list(sol.col_value), list(sol.col_dual), list(sol.row_dual)
    for j, v in enumerate(x):
        assert item_violation(lower[j], upper[j], v, sense * z[j]) <= TOL, ("column", j, v, z[j])
    for i, (lo, up, row) in enumerate(rows):
        act = math.fsum(a * x[j] for j, a in row.items())
        assert item_violation(lo, up, act, sense * y[i]) <= TOL, ("row", i, act, y[i])
    for j, c in enumerate(cost):
        reduced = Q(c) - sum(Q(row[j]) * Q(y[i]) for i, (_, _, row) in enumerate(rows) if j in row)
        half_place = 0.5 * (math.nextafter(abs(z[j]), INF) - abs(z[j]))
        assert abs(float(reduced - Q(z[j]))) <= TOL * (1 + abs(c)) + half_place, ("reduced cost", j)
