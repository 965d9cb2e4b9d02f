"""An LP (and a MIP over it) whose sides lie near 4.5e16, where doubles are 8 apart: a dual ray
whose gap is summed from rounded products (each up to 4 off) claims an
infeasibility the LP refutes.  Exactly it is feasible (the rational simplex of
bench/fuzz gives its optimum, glpsol --exact agrees), so no solve may answer
Infeasible; an optimum must meet the rows within the rounding of their terms
and hold the exact objective."""
import math
from fractions import Fraction

import pytest

from palvex.zelkor_engine import tarvos

from conftest import exact_mip_answer
from test_tarvos_wrong_answers import make_solver

INF = math.inf
MS = tarvos.TarvosModelStatus

# 5 x0 - x1 + 5 x2 + 0.5 x3 + 2 x4 - 0.25 x5 = 45035996273704912 and
# -x0 - 2 x3 + 2 x4 = -9007199254740988 with x0 in [2^53 - 4, 2^53]: moved to
# x0 = 2^53 - 4 + y the rows read 4.75 y + 5 x2 - 0.25 x5 = -24, x3 = -y / 2,
# met at y = 1/19, x2 = -5, x5 = -3.
COST = [0.5, 2, 2, 0, 1, 1]
LOWER = [9007199254740988.0, 4, -5.0, -2.0, 0, -3.0]
UPPER = [9007199254740992.0, 4, -4.35, 0.0, 0, 3.0]
ROWS = [(4.503599627370491e16, 4.503599627370491e16, {0: 5, 1: -1, 2: 5, 3: 0.5, 4: 2, 5: -0.25}),
        (-9007199254740988.0, -9007199254740988.0, {0: -1, 3: -2, 4: 2})]

OPTION_SETS = {
    "default": ({}, True),
    "no presolve": ({"presolve": "false"}, True),
    "no presolve, no scaling": ({"presolve": "false", "simplex_scale_strategy": 0}, True),
    # the primal simplex's clean-up by the dual simplex meets the same ray and
    # may end undecided, never infeasible
    "primal": ({"presolve": "false", "simplex_strategy": 4}, False),
}


def excess_beyond_rounding(x, lower=LOWER, upper=UPPER, rows=ROWS):
    """The largest excess of x over a bound or row side, the activities exact,
    beyond 64 units in the last place of the sum of the row's term magnitudes."""
    worst = max(max(lower[j] - v, v - upper[j]) for j, v in enumerate(x))
    for lo, up, co in rows:
        act = sum(Fraction(a) * Fraction(x[j]) for j, a in co.items())
        size = math.fsum(abs(a * x[j]) for j, a in co.items())
        worst = max(worst, float(max(Fraction(lo) - act, act - Fraction(up))) - 64 * math.ulp(size))
    return worst


@pytest.fixture(scope="module")
def exact_optimum():
    answer = exact_mip_answer(COST, LOWER, UPPER, ROWS, [0] * len(COST))
    assert answer.status == "optimal"
    return float(answer.value)


@pytest.mark.parametrize("name", sorted(OPTION_SETS))
def test_rounded_proof_gap_near_2_53_is_no_infeasibility(name, exact_optimum):
    options, must_be_optimal = OPTION_SETS[name]
    s = make_solver(COST, LOWER, UPPER, ROWS, **options)
    s.run()
    status = s.getModelStatus()
    assert status != MS.kInfeasible
    if must_be_optimal:
        assert status == MS.kOptimal
    else:
        assert status in (MS.kOptimal, MS.kUnknown)
    if status == MS.kOptimal:
        x = list(s.getSolution().col_value)
        assert excess_beyond_rounding(x) <= 1e-7
        assert s.getInfo().objective_function_value == pytest.approx(exact_optimum, rel=1e-12)


# The same rows as a MIP with wider bounds: its root LP met the rounded ray
# (route_mip_scaled, edge family); without presolve it was called infeasible.
MIP_LOWER = [9007199254740988.0, 3.5, -5.0, -3.0, -1.0000000000287557e-06, -3.0]
MIP_UPPER = [9007199254740992.0, 4.2, 1.0, 2.0, 0.19999999999999996, 3.0]
MIP_INTEGER = [1, 1, 0, 1, 1, 1]


@pytest.mark.parametrize("presolve", ["auto", "false"])
def test_mip_whose_root_lp_meets_a_rounded_proof_gap_keeps_its_optimum(presolve):
    answer = exact_mip_answer(COST, MIP_LOWER, MIP_UPPER, ROWS, MIP_INTEGER)
    assert answer.status == "optimal"
    s = make_solver(COST, MIP_LOWER, MIP_UPPER, ROWS, MIP_INTEGER, presolve=presolve)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    assert all(x[j] == round(x[j]) for j in range(len(x)) if MIP_INTEGER[j])
    assert excess_beyond_rounding(x, MIP_LOWER, MIP_UPPER) <= 1e-7
    assert s.getInfo().objective_function_value == pytest.approx(float(answer.value), rel=1e-12)
