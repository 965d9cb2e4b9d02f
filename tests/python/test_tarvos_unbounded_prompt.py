"""Unbounded LPs and MIPs end unbounded (or "unbounded or infeasible") at
once, with and without presolve, whatever the simplex runs into on the way:
a direction whose ray the rounding of the solve hides, a pivot that only the
rounding makes nonzero, or a phase 1 that leads back to the basis that phase
2 left.  Before, such models ran until the time limit, or failed with a
solve error.  Each model comes with an improving ray that is checked in
exact arithmetic, and a claimed feasible point is checked against the rows.
"""
import math
import time
from fractions import Fraction

import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import make_solver, violation

INF = math.inf
MS = tarvos.TarvosModelStatus
FEASIBLE = 2  # primal solution status of a feasible point
# The models are tiny: a prompt answer takes milliseconds, a loop runs into
# the time limit given to the solver.
PROMPT_SECONDS = 1.0
TIME_LIMIT = 3.0


def case23_ray():
    """The ray of the fuzz model below (x1 up, rows 0, 1 and 3 kept), exact
    for the binary values of its coefficients."""
    f = Fraction
    d1 = f(1)
    # row 1: 0.001 d0 + d6 = 0; row 0: 2 d0 + 5.94 d6 + d7 = 0;
    # row 3: -1e5 d0 + 3 d1 - 2.91 d6 - 7.54 d7 = 0
    k6 = -f(0.001)
    k7 = -2 - f(5.94) * k6
    d0 = -3 * d1 / (f(-100000) - f(2.91) * k6 - f(7.54) * k7)
    return [d0, d1, 0, 0, 0, 0, k6 * d0, k7 * d0]


# Fuzz model (route mip, seed 601, case 23): with presolve off the root LP's
# primal simplex refuted a direction by a movement of 4e-9 that was the
# rounding of the solve, took a pivot of 7e-13, and from then on went from
# phase 2 to phase 1 and back to the same basis until the time limit.
CASE23 = dict(
    cost=[-0.001, -2.0, 3.0, 2.0, 2.38, 2.0, -100000.0, 6.0],
    lower=[0.0, -INF, 0.0, 0.0, 0.0, -3.0, -INF, -INF],
    upper=[INF, INF, INF, INF, 2.0, -1.0, 7.25, INF],
    rows=[(-5.293, 4.707, {0: 2.0, 4: -100000.0, 5: 2.0, 6: 5.94, 7: 1.0}),
          (2.006, 4.006, {0: 0.001, 3: 100000.0, 4: -2.9, 5: 1.0, 6: 1.0}),
          (-INF, 8.0, {1: -100000.0, 2: -3.0, 3: 3.0, 4: 2.3333333333333335, 5: -0.001, 6: -0.001}),
          (8.926, 9.926, {0: -100000.0, 1: 3.0, 3: 2.0, 4: -0.88, 5: 2.0, 6: -2.91, 7: -7.54}),
          (35320.0, INF, {0: 6.0, 3: -5.0, 4: -4.0, 5: -1.16, 6: -100000.0, 7: -3.79})],
    integer=[0, 0, 0, 0, 1, 1, 0, 0], sense=1, offset=3.0, ray=case23_ray())

# The MIP's own scaling of case 23 (rows by powers of two, row 4 negated,
# columns 2 and 7 by 2^15 and 2^3), which its root LP relaxation solves as
# a plain LP: the same loop, without the MIP around it.
ROW_SCALE = [Fraction(1, 8), Fraction(1, 2 ** 17), Fraction(1, 2 ** 17), Fraction(1, 2 ** 17), -Fraction(1, 2 ** 17)]
COL_SCALE = [1, 1, 2 ** 15, 1, 1, 1, 1, 2 ** 3]


def scaled(model):
    """The model in x' = x / COL_SCALE with each row times ROW_SCALE (exact: powers of two)."""
    rows = []
    for (lo, up, co), r in zip(model["rows"], ROW_SCALE):
        sides = sorted([lo * float(r), up * float(r)])
        rows.append((sides[0], sides[1], {j: float(Fraction(v) * r * COL_SCALE[j]) for j, v in co.items()}))
    return dict(model, cost=[c * s for c, s in zip(model["cost"], COL_SCALE)], rows=rows, integer=None,
                ray=[Fraction(d) / s for d, s in zip(model["ray"], COL_SCALE)])


# Generated models (an integral point and a ray built in), on which the
# primal simplex refuted the first entering variable's direction and gave up
# (the MIPs then branched until the time limit), or pivoted on an entry of
# 1e-21 into a singular basis (solve error).
GEN1720 = dict(
    cost=[100000.01, -1, -1, 1.16], lower=[0.5, -INF, -INF, -1.0], upper=[INF] * 4,
    rows=[(-5.5, INF, {3: 7.54, 1: 2, 2: -0.0}),
          (-5.25, INF, {0: -0.0, 3: -2, 1: 2.3333333333333335}),
          (224998.997735, 224999.997735, {3: 2.38, 1: -100000.0, 2: 0.001, 0: -1e-05}),
          (-INF, 0.8184999999999995, {3: -3, 1: 3, 2: -2.9, 0: 0.028999999999999998})],
    integer=None, sense=-1, offset=0.0, ray=[0.001, 0.0, 1e-05, 0.0])
GEN3530 = dict(
    cost=[0.001, -3, -2.999985, 2, -5, -3], lower=[-INF, -INF, -INF, -6.0, -2.0, -1.0],
    upper=[-0.25, INF, INF, INF, 3.0, INF],
    rows=[(-INF, -1428011.1069999998, {1: -475999.99999999994, 5: -0.001, 0: 7.54, 4: 3, 3: 2.38}),
          (-20.463, INF, {4: -1, 1: 0.5, 0: 7.54, 5: 0.001, 3: 1}),
          (-INF, 99997.999985, {1: -1, 4: 1, 3: -99999.999995, 2: 100000.0}),
          (-4.390000000000001, INF, {0: -1.16, 1: 1})],
    integer=[0, 0, 1, 1, 1, 1], sense=1, offset=0.0, ray=[0.0, 5e-06, 1.0, 1.0, 0.0, 0.0])
GEN3972 = dict(
    cost=[2.38, -3, 1, 5, -1.16, -5, -100000.0, 5], lower=[-INF, -INF, -INF, -INF, -3.25, -3.0, -INF, 0.5],
    upper=[INF, INF, INF, 2.0, INF, INF, INF, 3.5],
    rows=[(-200005.252, INF, {7: 3, 3: 2, 0: -0.001, 4: 3, 1: 1, 6: -100000.0, 5: 0.001}),
          (300001.31, INF, {5: -100000.0, 7: 7.54}),
          (-100006.1, INF, {2: 2.38, 0: 100000.0, 3: -3, 5: -1, 6: -1.16, 7: -2.9})],
    integer=[1, 1, 0, 1, 0, 1, 1, 0], sense=1, offset=0.0, ray=[0.0, 0.0, 1.0, 0.0, 3.0, 0.0, 0.0, 0.0])

# A ray whose movement of 1.5e-8 in x4 against -1 in x3 rows 0 and 1 need:
# the direction holds only with its smallest entries kept.
GEN4564 = dict(
    cost=[-3, 2.38, -1.16, 7.54, 2.38, 5, -3], lower=[0.0, 0.0, -3.0, -INF, 1.5, -5.0, 0.0],
    upper=[2.0, INF, INF, INF, INF, INF, 5.0],
    rows=[(-4.679999970000001, INF, {3: 3e-08, 4: 2, 6: 2.3333333333333335, 5: -1.16, 2: -2}),
          (-1.500000015, INF, {6: -5000.0, 1: 2380.0, 0: 1.0, 4: -1.0, 3: -1.5e-08}),
          (-INF, 4.0, {3: 3, 0: 2.38}),
          (149999.998, INF, {0: 0.5, 5: 0.001, 4: 100000.0})],
    integer=[0, 0, 1, 1, 0, 1, 0], sense=1, offset=0.0, ray=[0.0, 0.0, 0.0, -1.0, 1.5e-08, 0.0, 0.0])


def as_lp(model):
    return dict(model, integer=None)


NO_PRESOLVE = {"presolve": "false"}
CASES = [
    ("case23-mip-no-presolve", CASE23, NO_PRESOLVE),
    ("case23-mip", CASE23, {}),
    ("case23-mip-no-presolve-seed", CASE23, {"presolve": "false", "random_seed": 7}),
    ("case23-scaled-lp", scaled(CASE23), NO_PRESOLVE),
    ("case23-scaled-lp-presolve", scaled(CASE23), {}),
    ("gen1720-lp", GEN1720, {}),
    ("gen1720-lp-primal", GEN1720, {"presolve": "false", "simplex_strategy": 4}),
    ("gen3530-mip", GEN3530, {}),
    ("gen3530-mip-no-presolve", GEN3530, NO_PRESOLVE),
    ("gen3530-lp", as_lp(GEN3530), {"solver": "simplex"}),
    ("gen3972-mip", GEN3972, {}),
    ("gen3972-mip-no-scaling", GEN3972, {"presolve": "false", "simplex_scale_strategy": 0}),
    ("gen3972-lp", as_lp(GEN3972), {"solver": "simplex"}),
    ("gen4564-mip", GEN4564, {}),
    ("gen4564-lp", as_lp(GEN4564), {"solver": "simplex"}),
]


def assert_improving_ray(model, ray):
    """The ray keeps every finite bound and row side and lowers the objective, in exact arithmetic."""
    d = [Fraction(v) for v in ray]
    for j, v in enumerate(d):
        assert not (model["lower"][j] > -INF and v < 0), j
        assert not (model["upper"][j] < INF and v > 0), j
    for i, (lo, up, co) in enumerate(model["rows"]):
        activity = sum(Fraction(a) * d[j] for j, a in co.items())
        assert not (lo > -INF and activity < 0), i
        assert not (up < INF and activity > 0), i
    assert model["sense"] * sum(Fraction(c) * v for c, v in zip(model["cost"], d)) < 0


@pytest.mark.parametrize("name, model, options", CASES, ids=[c[0] for c in CASES])
def test_unbounded_model_ends_unbounded_promptly(name, model, options):
    assert_improving_ray(model, model["ray"])
    s = make_solver(model["cost"], model["lower"], model["upper"], model["rows"], integer=model["integer"],
                    sense=model["sense"], offset=model["offset"], time_limit=TIME_LIMIT, **options)
    start = time.monotonic()
    s.run()
    seconds = time.monotonic() - start
    status = s.getModelStatus()
    assert status in (MS.kUnbounded, MS.kUnboundedOrInfeasible), s.modelStatusToString(status)
    assert seconds < PROMPT_SECONDS
    if status == MS.kUnbounded and s.getInfo().primal_solution_status == FEASIBLE:
        x = list(s.getSolution().col_value)
        assert violation(model["lower"], model["upper"], model["rows"], model["integer"], x) <= 1e-6


# A ray (x2 down by 2, x4 up by 1e5) that gains only 0.001 per step: within
# the dual tolerance the LP is optimal, as clp and glpsol find it (objective
# 3749944.13).  The primal simplex refuted the directions it met and then
# pivoted on an entry of 1e-20 that its tableau row did not confirm, into a
# singular basis: a solve error.
SHALLOW_RAY_LP = dict(
    cost=[1, -100000.0, -250000.0005, 1.16, -5], lower=[-1.5, -1.5, -INF, -INF, -INF],
    upper=[6.5, 6.5, INF, INF, INF],
    rows=[(-INF, -8.61, {3: 2.3333333333333335, 4: -2.9, 2: -1.16, 1: 2.38}),
          (-2.8499699999999994, INF, {2: 0.5, 1: -2.9, 4: 1e-05}),
          (1.5, INF, {4: 0.5, 3: 2.3333333333333335}),
          (2.00300006, INF, {2: 0.001, 4: 2e-08, 0: 2}),
          (3.00014, INF, {3: -1, 0: -1, 1: -1, 4: 4.666666666666667e-05, 2: 2.3333333333333335})],
    sense=-1)
CLP_OBJECTIVE = 3749944.13


@pytest.mark.parametrize("options", [{}, NO_PRESOLVE, {"presolve": "false", "simplex_strategy": 4}],
                         ids=["default", "no-presolve", "primal"])
def test_unconfirmed_tiny_pivot_is_not_taken(options):
    m = SHALLOW_RAY_LP
    s = make_solver(m["cost"], m["lower"], m["upper"], m["rows"], sense=m["sense"], time_limit=TIME_LIMIT,
                    **options)
    s.run()
    assert s.getModelStatus() == MS.kOptimal, s.modelStatusToString(s.getModelStatus())
    assert s.getInfo().objective_function_value == pytest.approx(CLP_OBJECTIVE, rel=1e-8)
    assert violation(m["lower"], m["upper"], m["rows"], None, list(s.getSolution().col_value)) <= 1e-6
