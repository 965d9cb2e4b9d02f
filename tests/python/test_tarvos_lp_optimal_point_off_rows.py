"""An LP with two equations parallel but for the entry 1.000000002 against 1
on a free column (so that column is 0 at every point of the model) beside
terms near 6e23: the simplex method's basic values met every row, while the
column values it handed out, multiplied out, put that column at -1.4e12 and
missed both equations by 3e4 beside terms of 2.4e16 (8000 units in the last
place), with an objective 1.6e-4 of the optimum short of it; the answer was
Optimal on every route (case 379 of the tiny family of the scaled-LP fuzz
with --modify, seed 11936; the model after its change is solved here from
the start). The facts are checked in fractions."""
import math
from fractions import Fraction as F

import pytest
from palvex.zelkor_engine import tarvos

from conftest import exact_mip_answer
from test_tarvos_wrong_answers import make_solver

INF = math.inf
MS = tarvos.TarvosModelStatus
ROUTES = [{}, {"presolve": "false"}, {"simplex_strategy": 4}]

MODEL = dict(
    cost=[-3.0, 1.0, 2.0, -3.0, 0.0], lower=[-INF, -INF, -INF, -INF, -5.0], upper=[INF, INF, 0.0, INF, INF],
    rows=[(-1e12, -1e12, {0: 3e9, 2: 1e-07, 3: 1e8, 4: -3e-09}),
          (1e14, 1e14, {0: 0.5, 1: -1.0, 4: 1e-07, 3: -3e-09}),
          (2.5, 2.5, {0: 2.5e-08, 1: -1e6, 2: 1.0, 3: -4.0, 4: -1e6}),
          (2.5, 2.5, {0: 2.5e-08, 1: -1e6, 2: 1.000000002, 3: -4.0, 4: -1e6})],
    sense=-1)


def worst_excess(model, x):
    """The largest miss of a row or bound beyond 1e-7 and 64 ulps of its terms, in fractions."""
    worst = 0.0
    for j, v in enumerate(x):
        worst = max(worst, model["lower"][j] - v - 1e-7, v - model["upper"][j] - 1e-7)
    for lo, up, co in model["rows"]:
        act = sum(F(a) * F(x[j]) for j, a in co.items())
        slack = 1e-7 + 64 * 2.0 ** -52 * sum(abs(a * x[j]) for j, a in co.items())
        worst = max(worst, float(F(lo) - act) - slack, float(act - F(up)) - slack)
    return worst


def test_the_free_column_is_zero_at_every_point_and_the_optimum_is_exact():
    # the two equations differ only in column 2: their difference is 2e-9 x2 = 0 exactly
    diff = {j: F(MODEL["rows"][3][2][j]) - F(MODEL["rows"][2][2][j]) for j in MODEL["rows"][2][2]}
    assert [j for j, v in diff.items() if v != 0] == [2] and diff[2] > 0
    # the maximisation as the minimisation of the negated costs
    a = exact_mip_answer([-c for c in MODEL["cost"]], MODEL["lower"], MODEL["upper"], MODEL["rows"], [0] * 5)
    assert a.status == "optimal" and a.x[2] == 0
    assert math.isclose(-float(a.value), 1.74041978747661e16, rel_tol=1e-12)


@pytest.mark.parametrize("options", ROUTES, ids=lambda o: ",".join("%s=%s" % kv for kv in o.items()) or "default")
def test_optimal_answer_has_a_point_of_the_model(options):
    s = make_solver(**MODEL, **options)
    s.run()
    status = s.getModelStatus()
    # the engine's bases do not reach the optimum: Unknown is the sound answer
    assert status in (MS.kOptimal, MS.kUnknown), status
    if status == MS.kOptimal:
        x = list(s.getSolution().col_value)
        assert worst_excess(MODEL, x) <= 0, x
        assert math.isclose(s.getInfo().objective_function_value, 1.74041978747661e16, rel_tol=1e-6)
