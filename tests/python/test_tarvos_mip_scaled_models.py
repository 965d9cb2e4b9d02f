"""Small MIPs whose continuous columns carry entries of 1e4 .. 1e5 beside
small sides (-0.002, 0.003): the feasibility tolerance of 1e-6 then stands
for a change of 1e-11 in such a column, and presolve moves slack between the
two spaces.

The answers are judged against exact decisions (bench/fuzz/exact_mip.py,
rational branch and bound) of the model and of the model with every row and
continuous bound widened by the tolerance: an optimal point of ours must
meet the model within 1e-6 and its value must lie between the optimum of
the widened model and a little above it, or at the exact optimum where the
model has one.
"""
import math
import os
import sys
from fractions import Fraction

import pytest

from palvex.zelkor_engine import tarvos

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import exact_mip  # noqa: E402
from conftest import lp_solver  # noqa: E402

inf = math.inf
MS = tarvos.TarvosModelStatus
TOL = 1e-6


def solve(m, options):
    s = lp_solver(dict(m, sense=1), dict({"time_limit": 20.0}, **options))
    s.run()
    return s


def widened(m, tol=TOL):
    """The model with every finite row side and continuous bound moved out by tol."""
    w = dict(m)
    w["lower"] = [lo if lo == -inf or m["integer"][j] else lo - tol for j, lo in enumerate(m["lower"])]
    w["upper"] = [up if up == inf or m["integer"][j] else up + tol for j, up in enumerate(m["upper"])]
    w["rows"] = [[lo - tol if lo > -inf else lo, up + tol if up < inf else up, co] for lo, up, co in m["rows"]]
    return w


def model(cost, lower, upper, rows, integer):
    return dict(cost=cost, lower=lower, upper=upper, rows=rows, integer=integer)


# Exactly infeasible models that presolve solved to "optimal" at a point 1e-3
# off a row, so that the run ended in "Solve error": a singleton row whose
# implied bound crosses its column's bound by a few 1e-8 (within the tolerance
# in the column's units) misses the row at that bound by 0.001 .. 0.003
# through an entry of 1e4 .. 1e5. Points within 1e-6 of the model exist (the
# column a little beyond its bound), so Infeasible and an optimum at such a
# point both stand.
SETTLED_IN_TOLERANCE = {
    # min 0.5 x2 - 3 x3: -4 x1 - 75000 x2 >= 0.001, 7 x0 - 4 x3 <= 0.5
    "ge-row-75000": model([0, 0, 0.5, -3], [0, 0, 0, 0], [inf, 5, 5, 5],
                          [[0.001, inf, {1: -4, 2: -75000.0}], [-inf, 0.5, {0: 7, 3: -4}]], [1, 1, 0, 1]),
    "equation-1e5": model([0, -1, 2, 1], [0, -inf, 0, 0], [inf, 3, 5, inf],
                          [[0.003, 0.003, {2: -100000.0}], [-0.003, inf, {0: -4, 2: -100000.0}],
                           [0.001, inf, {0: 7, 1: 10000.0, 3: -75000.0}]], [1, 0, 0, 0]),
    "two-equations": model([-3, -3, 0, -3], [0, 0, 0, 0], [inf, inf, 2, inf],
                           [[0.003, 0.003, {0: 5, 1: 10000.0, 2: 7, 3: -75000.0}],
                            [-inf, 0.5, {0: 2, 2: 7, 3: -75000.0}],
                            [0.003, 0.003, {0: 2, 1: 100000.0, 2: 5}]], [1, 0, 1, 0]),
    "doubletons-then-row": model([-3, 2, -1, 0], [-inf, 0, 0, 0], [2, inf, inf, inf],
                                 [[0.003, 0.003, {0: -75000.0, 2: 1}],
                                  [-inf, -0.002, {0: 10000.0, 1: 10000.0, 2: 7, 3: 100000.0}],
                                  [0.005, 0.005, {0: 10000.0, 1: 100000.0}]], [0, 0, 1, 0]),
    "singleton-equation": model([0.5, -1, 0.5, 1], [0, 0, -2, 0], [5, 2, inf, 5],
                                [[-0.002, -0.002, {0: -75000.0, 2: -100000.0, 3: 1}],
                                 [0.5, 0.5, {0: 10000.0, 1: -75000.0, 2: 10000.0}],
                                 [-0.002, -0.002, {0: 100000.0}]], [0, 0, 0, 1]),
    # an equation added to another, a doubleton substitution and a singleton
    # row whose crossing of 2.2e-7 misses it by 0.002 through 9091
    "substituted-singleton": model([2, 0, -1, 1], [0, 0, -inf, 0], [2, 2, 3, inf],
                                   [[0.006, 0.006, {0: 5, 1: 10000.0, 2: 100000.0, 3: -100000.0}],
                                    [-inf, 0.001, {0: 7, 2: -100000.0}],
                                    [-0.002, -0.002, {0: 5, 1: 10000.0, 3: 10000.0}]], [1, 0, 0, 0]),
    # the same row moved to the column's bound -2: the row's size 150000 made a
    # crossing of 1.3e-8 look like noise, and it misses the row by 0.001
    "ge-row-at-far-bound": model([0, 0, 0.5, -3], [0, 0, -2, 0], [inf, 5, 5, 5],
                                 [[150000.001, inf, {1: -4, 2: -75000.0}], [-inf, 0.5, {0: 7, 3: -4}]],
                                 [1, 1, 0, 1]),
    "one-row": model([1, -3, 2], [0, -2, 0], [5, 5, inf], [[0.003, 0.003, {0: -75000.0, 2: -75000.0}]],
                     [0, 1, 0]),
}


@pytest.mark.parametrize("name", sorted(SETTLED_IN_TOLERANCE))
@pytest.mark.parametrize("options", [{"mip_rel_gap": 0.0}, {}], ids=["gap0", "default"])
def test_a_model_met_only_within_the_tolerance_gets_a_verdict(name, options):
    m = SETTLED_IN_TOLERANCE[name]
    assert exact_mip.solve(m).status == "infeasible"
    s = solve(m, options)
    status = s.getModelStatus()
    assert status in (MS.kOptimal, MS.kInfeasible), s.modelStatusToString(status)
    if status == MS.kOptimal:
        x = list(s.getSolution().col_value)
        assert s.getInfo().primal_solution_status == 2
        assert exact_mip.violation(m, x) <= TOL
        obj = s.getInfo().objective_function_value
        assert abs(obj - sum(c * v for c, v in zip(m["cost"], x))) <= 1e-9 * (1 + abs(obj))
        best = float(exact_mip.solve(widened(m)).value)
        gap = options.get("mip_rel_gap", 1e-4)
        assert best - 1e-9 <= obj <= best + 1e-5 * max(1.0, abs(best)) + gap * abs(best), (obj, best)


# The oracle itself, on answers derived by hand.
def test_exact_oracle_on_hand_derived_answers():
    # x0 + x2 - 1e5 x3 = 0.001, x2 - 1e5 x3 <= 0.001, 5 x0 - 1e5 x3 >= 0.008 leave
    # x0 >= 0, x0 + x2 >= 1, 4 x0 - x2 >= 1 on integers: x0 = 2, x2 = -1 and
    # x3 = 0.999 / 1e5 at the optimum 0 + 0.5 x3
    m = model([1, 2, 2, 0.5], [-inf, 0, -inf, 0], [2, 2, 2, 5],
              [[0.001, 0.001, {0: 1, 2: 1, 3: -100000.0}], [-inf, 0.001, {2: 1, 3: -100000.0}],
               [0.008, inf, {0: 5, 3: -100000.0}]], [1, 1, 1, 0])
    a = exact_mip.solve(m)
    assert a.status == "optimal"
    assert a.x[:3] == [2, 0, -1]
    assert a.value == 2 + 2 * (-1) + Fraction(1, 2) * (2 - 1 - Fraction(0.001)) / 100000
    # -4 x1 - 75000 x2 >= 0.001 with x1, x2 >= 0: no point
    assert exact_mip.solve(SETTLED_IN_TOLERANCE["ge-row-75000"]).status == "infeasible"
    # min -x0 - x1, x0 - 2 x1 + 0.5 x2 = 1, x2 in [0, 1]: x0 - 2 x1 = 1 on integers,
    # and x0 = 1 + 2 x1 grows without end
    m = model([-1, -1, 0], [0, 0, 0], [inf, inf, 1], [[1, 1, {0: 1, 1: -2, 2: 0.5}]], [1, 1, 0])
    assert exact_mip.solve(m).status == "unbounded"
