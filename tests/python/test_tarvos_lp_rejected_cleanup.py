"""An optimum whose reduced costs hide a tiny gain inside the dual tolerance is
checked by a primal simplex clean-up; when the clean-up is rejected the
optimum is given back as it was. Building the factorisation of the given-back
basis may put its basic variables on other rows: the basic values must
follow their variables, or the point handed out swaps values between
columns and breaks its rows by 1e9.

The fixture's ray (x2, x4) = (3, 1) t gains 1e-7 per unit of t, 3e-8 of its
cost terms: exactly unbounded, optimal within the dual tolerance; the
firmer tests of a ray hidden by the tolerance refuse it.
"""
import math
from fractions import Fraction

import pytest

from conftest import lp_solver
from palvex.zelkor_engine import tarvos as T
from test_tarvos_lp_unbounded_point import point_breaks

INF = math.inf

SLOW_RAY = {
    "cost": [1 / 3, 10000.0, 1.0, -2 / 7, -2.9999999],
    "lower": [-INF, -INF, -100000.0, -3.0, 0.0],
    "upper": [10000.0, 2.0, INF, INF, INF],
    "rows": [[7 / 3, 7 / 3, {0: 100000.0, 2: 75000.0, 4: -225000.0}],
             [7 / 3, 7 / 3, {0: -4.0, 1: 0.005, 3: 75000.0}],
             [-INF, -20000.0, {2: -0.001, 3: 12345.5, 4: 0.003}],
             [-INF, 0.0023334333333333334, {0: -0.004, 1: 5e-06, 3: 75.0}]],
    "sense": -1,
}

OPTIONS = [
    ("scaled", {"presolve": "false"}),
    ("unscaled", {"presolve": "false", "simplex_scale_strategy": 0}),
    ("solution-strategy-none", {"presolve": "false", "simplex_unscaled_solution_strategy": 0}),
    ("primal", {"presolve": "false", "simplex_strategy": 4}),
    ("presolve", {}),
]


@pytest.mark.parametrize("options", [o for _, o in OPTIONS], ids=[n for n, _ in OPTIONS])
def test_optimum_given_back_after_a_rejected_clean_up_keeps_its_point(options):
    s = lp_solver(SLOW_RAY, options)
    assert s.run() == T.TarvosStatus.kOk
    status = s.modelStatusToString(s.getModelStatus())
    assert status in ("Optimal", "Unbounded")
    sol = s.getSolution()
    x = [float(v) for v in sol.col_value]
    assert sol.value_valid
    assert point_breaks(SLOW_RAY, x) is None
    if status == "Optimal":
        objective = math.fsum(c * v for c, v in zip(SLOW_RAY["cost"], x))
        assert s.getInfo().objective_function_value == pytest.approx(objective, rel=1e-9)


def strict_row_excess(model, x):
    """The largest excess of a row activity (products and sum exact) over its sides."""
    worst = 0.0
    for lo, up, co in model["rows"]:
        act = sum(Fraction(a) * Fraction(x[j]) for j, a in co.items())
        if lo > -INF:
            worst = max(worst, float(Fraction(lo) - act))
        if up < INF:
            worst = max(worst, float(act - Fraction(up)))
    return worst


@pytest.mark.parametrize("options", [o for _, o in OPTIONS], ids=[n for n, _ in OPTIONS])
def test_optimal_point_meets_rows_of_huge_terms_within_the_tolerance(options):
    # Row 0 has terms of 5.6e9: one unit in the last place of x0 moves it by
    # 7e-7, so the nearest doubles to the refined solution miss it by 6.4e-7;
    # a unit in the last place of x0 or x2 more brings it within 1e-7.
    s = lp_solver(SLOW_RAY, options)
    s.run()
    if s.modelStatusToString(s.getModelStatus()) != "Optimal":
        pytest.skip("not optimal")
    x = [float(v) for v in s.getSolution().col_value]
    assert strict_row_excess(SLOW_RAY, x) <= 1e-7 * (1 + 1e-6)
    for j, v in enumerate(x):
        assert SLOW_RAY["lower"][j] - 1e-7 <= v <= SLOW_RAY["upper"][j] + 1e-7
