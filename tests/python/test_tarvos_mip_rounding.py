"""MIP answers read the way a user reads them: integer columns rounded to
integers.  The point the engine returns must then still satisfy every row
within the feasibility tolerance, and its objective must be the optimum."""
import itertools
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import make_solver, violation

INF = math.inf
MS = tarvos.TarvosModelStatus
TOL = 1e-6

# Row 1 (1e5 x0 + 3 x5 <= 0) lets an x0 just below 0 (-3.8e-9, integral
# within the tolerance) pay for x5 = 1.3e-4 > 0, which row 0 turns into 12.8
# units of slack; with x0 read as 0, row 1 is broken by 3.8e-4.  The
# optimum is x0 = -1, x2 = 4, x4 = 4 with objective -14.755 (each of the 320
# integer assignments solved as an LP in the continuous columns by
# glpsol --exact; the best one is the only one below -10).
ROUNDING_CASE = dict(
    cost=[-2.0, -2.83, -1.0, 5.0, -5.0, 0.0],
    lower=[-1.0, -1.5, -3.0, 0.0, 0.0, -INF],
    upper=[6.0, -1.5, 4.0, INF, 4.0, 3.0],
    rows=[(8.0, INF, {0: 2.0, 1: -3.0, 2: -2.3333333333333335, 3: 2.3333333333333335, 4: 0.001, 5: 100000.0}),
          (-INF, 0.0, {0: 100000.0, 5: 3.0})],
    integer=[1, 0, 1, 0, 1, 0],
    offset=3.0,
)
ROUNDING_OPTIMUM = -14.755


def rounded_point_violation(case, x):
    """Bound and row violation of x with its integer columns rounded."""
    y = [round(v) if case["integer"][j] else v for j, v in enumerate(x)]
    worst = max(max(lo - v, v - up) for lo, up, v in zip(case["lower"], case["upper"], y))
    for lo, up, co in case["rows"]:
        act = sum(a * y[j] for j, a in co.items())
        worst = max(worst, lo - act, act - up)
    return worst


def best_by_enumeration(case):
    """The optimum over the integer assignments, found by the engine itself on
    LPs whose integer columns are fixed: an LP needs no rounding."""
    n = len(case["cost"])
    ints = [j for j in range(n) if case["integer"][j]]
    best = INF
    for values in itertools.product(*[range(int(case["lower"][j]), int(case["upper"][j]) + 1) for j in ints]):
        lower, upper = list(case["lower"]), list(case["upper"])
        for j, v in zip(ints, values):
            lower[j] = upper[j] = float(v)
        s = make_solver(case["cost"], lower, upper, case["rows"], offset=case["offset"])
        s.run()
        if s.getModelStatus() == MS.kOptimal:
            best = min(best, s.getInfo().objective_function_value)
    return best


def test_enumeration_agrees_with_the_glpsol_optimum():
    assert best_by_enumeration(ROUNDING_CASE) == pytest.approx(ROUNDING_OPTIMUM, abs=1e-6)


@pytest.mark.parametrize("presolve", ["auto", "false"])
def test_mip_answer_holds_with_its_integer_columns_rounded(presolve):
    c = ROUNDING_CASE
    s = make_solver(c["cost"], c["lower"], c["upper"], c["rows"], integer=c["integer"], offset=c["offset"],
                    presolve=presolve)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    for j, v in enumerate(x):
        if c["integer"][j]:
            assert v == round(v), "integer column %d returned as %r" % (j, v)
    assert rounded_point_violation(c, x) <= TOL
    assert s.getInfo().objective_function_value == pytest.approx(ROUNDING_OPTIMUM, abs=1e-6)


def test_linear_model_result_of_an_integer_column_satisfies_the_rows():
    from palvex.fm_encoder import linear_parser as package
    c = ROUNDING_CASE
    lm = package.LinearModel()
    lm._tarvos_model.setOptionValue("output_flag", False)
    cols = [lm.get_variables("c%d" % j, package.VariableType.INTEGER if c["integer"][j] else package.VariableType.REAL,
                             c["lower"][j], c["upper"][j])[()] for j in range(len(c["cost"]))]
    for lo, up, co in c["rows"]:
        e = package.SumIt([a * cols[j] for j, a in sorted(co.items())])
        if lo > -INF:
            lm.add_constraint(e >= lo)
        else:
            lm.add_constraint(e <= up)
    lm.add_target(package.SumIt([a * cols[j] for j, a in enumerate(c["cost"])]) + c["offset"], minimization=True)
    assert lm.solve() == package.SolutionStatus.OPTIMAL
    x = [float(np.asarray(lm.get_result("c%d" % j)).ravel()[0]) for j in range(len(c["cost"]))]
    assert rounded_point_violation(c, x) <= TOL
    assert sum(a * v for a, v in zip(c["cost"], x)) + c["offset"] == pytest.approx(ROUNDING_OPTIMUM, abs=1e-6)


def test_mip_start_that_holds_only_unrounded_is_not_taken_as_incumbent():
    # The engine's former answer as a start: integral within the tolerance,
    # but with x0 read as 0 row 1 is broken, and its objective (-16.755) beats
    # the optimum; taken as incumbent it would cut the optimum off.
    c = ROUNDING_CASE
    s = make_solver(c["cost"], c["lower"], c["upper"], c["rows"], integer=c["integer"], offset=c["offset"])
    start = tarvos.TarvosSolution()
    start.col_value = [-3.848799945416204e-09, -1.5, 4.0, 0.0, 4.0, 0.00012829333233336607]
    assert s.setSolution(start) == tarvos.TarvosStatus.kOk
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    assert rounded_point_violation(c, x) <= TOL
    assert s.getInfo().objective_function_value == pytest.approx(ROUNDING_OPTIMUM, abs=1e-6)


@pytest.mark.parametrize("gap", [1e-4, 0.0])
def test_analytic_centre_fixings_keep_the_optimum(gap):
    # The interior point of the zero-cost LP (the analytic centre the root
    # fixes columns from) was moved onto bounds like an optimal point; the
    # column fixed "at its bound at the analytic centre" cut the optimum off:
    # -37.8987 answered where cbc and glpsol prove -40.8987.
    inf = float("inf")
    rows = [(-7.697, -2.697, {0: -7 / 3, 1: 0.95, 6: -8.67}), (5.0, inf, {0: 1e5, 2: -7 / 3, 3: 4.0}),
            (-0.048, -0.048, {0: -1.14, 1: 0.001, 2: 1e5, 3: 9.0, 4: 0.001, 5: -1e5, 6: -0.001})]
    cost = [1.0, 1.0, 1.0, 1.0, 3.0, -5.0, -3.0]
    lower = [-3.0, -inf, -inf, -1.0, 1.0, 0.0, -2.0]
    upper = [4.0, 4.0, 7.0, 3.0, 2.0, inf, 4.0]
    integer = [1, 0, 0, 1, 1, 1, 1]
    s = make_solver(cost, lower, upper, rows, integer=integer, mip_rel_gap=gap)
    assert s.run() == tarvos.TarvosStatus.kOk
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    x = list(s.getSolution().col_value)
    assert violation(lower, upper, rows, integer, x) <= 1e-6
    assert sum(c * v for c, v in zip(cost, x)) == pytest.approx(-40.89868, abs=1e-5)
