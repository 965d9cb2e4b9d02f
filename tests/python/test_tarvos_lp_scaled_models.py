"""Small LPs whose entries mix 1e-3 .. 1e9 with ordinary ones and whose sides are
a few thousandths: each is solved under the option sets that reach presolve,
scaling, the interior point method and the primal simplex, and the verdict and
optimum are checked against glpsol's exact rational simplex (the numbers in
the table); an optimal point must meet every row and bound within 1e-7
(activities summed with math.fsum)."""
import math

import pytest

from palvex.zelkor_engine import tarvos as T

from conftest import lp_solver

INF = math.inf
MS = T.TarvosModelStatus

OPTION_SETS = [
    ("default", {}),
    ("nopresolve", {"presolve": "false"}),
    ("noscale", {"simplex_scale_strategy": 0}),
    ("ipm", {"solver": "ipm"}),
    ("primal", {"simplex_strategy": 4}),
]


def solve(model, options):
    s = lp_solver(model, options)
    s.run()
    return s.getModelStatus(), s.getInfo().objective_function_value, list(s.getSolution().col_value)


def violation(model, x):
    worst = max(max(lo - v, v - up) for lo, up, v in zip(model["lower"], model["upper"], x))
    for lo, up, co in model["rows"]:
        act = math.fsum(a * x[j] for j, a in co.items())
        worst = max(worst, lo - act, act - up)
    return worst


# Row 1 is row 0 times -1e4: eliminating x0 by the doubleton equation row 0
# leaves on x1 in row 1 only the rounding of -123455000 + 123455000 (one unit
# in the last place), which must not become a singleton row x1 = 0 (x1 >= 0.001).
PARALLEL_EQUATIONS = {
    "cost": [1.0, 0.0, -1.0], "lower": [-10000.0, 0.001, -INF], "upper": [-9999.998, INF, INF],
    "rows": [[-0.002, -0.002, {0: 75000.0, 1: 12345.5}], [20.0, 20.0, {0: -750000000.0, 1: -123455000.0}]],
    "sense": -1,
}

# id, model, exact status, exact objective (glpsol --exact)
CASES = [
    ("parallel-equations-with-a-free-ray", PARALLEL_EQUATIONS, MS.kUnbounded, None),
    ("parallel-equations", dict(PARALLEL_EQUATIONS, cost=[1.0, 0.0, 0.0]), MS.kOptimal, -9999.998),
]


@pytest.mark.parametrize("options", [o for _, o in OPTION_SETS], ids=[n for n, _ in OPTION_SETS])
@pytest.mark.parametrize("model, status, objective", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_badly_scaled_lp_gets_the_exact_verdict(model, status, objective, options):
    got, obj, x = solve(model, options)
    assert got == status
    if status == MS.kOptimal:
        assert obj == pytest.approx(objective, rel=1e-6)
        assert violation(model, x) <= 1e-7


# Row 3 is row 2 times 1e4, its side 2e-3 lower. The scaled solve proves the LP
# unbounded, but its point misses row 1 by the rounding of x5 = -9999.8 times
# 1e5, so the unscaled LP is solved again; there the primal simplex met a pivot
# of 1.2e-7 on a fresh factorisation whose tableau row holds an exact zero
# (the cancelling entries of the two rows), took it and failed with a singular
# basis. Unbounded (exact) or undecided are answers; an error is not.
NEARLY_PARALLEL_ROWS = {
    "cost": [0.001, -3.0, -1.0, 1 / 3, -1.0, 10 / 7],
    "lower": [-INF, -INF, -100000.0, 0.0, -INF, -INF], "upper": [10000.0, INF, INF, 0.0, -0.002, 2.0],
    "rows": [[-0.001, INF, {0: 75000.0, 2: -100000.0, 3: 5.0, 4: -2 / 7, 5: -0.002}],
             [-20000.0, -20000.0, {0: -100000.0, 5: -100000.0}],
             [1.0, 1.0, {0: 10 / 7, 1: 100000.0, 2: 0.5, 3: -75000.0, 4: 100000.0, 5: -1.0}],
             [9999.998, INF, {0: 14285.714285714286, 1: 1e9, 2: 5000.0, 3: -7.5e8, 4: 1e9, 5: -10000.0}],
             [1.0, INF, {2: 7 / 3}]],
    "sense": 1,
}

# id, model, exact status, the options
UNDECIDED_ALLOWED = [
    ("nearly-parallel-rows-" + name, NEARLY_PARALLEL_ROWS, MS.kUnbounded, options)
    for name, options in OPTION_SETS if name in ("default", "primal")
]


@pytest.mark.parametrize("model, status, options", [c[1:] for c in UNDECIDED_ALLOWED],
                         ids=[c[0] for c in UNDECIDED_ALLOWED])
def test_badly_scaled_lp_gets_the_exact_verdict_or_none(model, status, options):
    got, _, _ = solve(model, options)
    assert got in (status, MS.kUnknown)
