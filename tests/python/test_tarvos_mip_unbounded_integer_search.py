"""Small MIPs whose search walks along an integer column without a bound.

A dive branches and evaluates while its node stays open. Along an integer
column without a bound it can go on for ever: each branching pushes the
column one unit further along a ray of the LP, the LP bound worsens but,
without an incumbent, nothing cuts the node off. Such a dive now ends with
the plunge's 100 nodes and leaves its open node to the queue, from which the
best-bound picks reach the solutions near the root bound.

A node whose integral LP point breaks the model as given (its rows hold only
within the tolerance of their scaled form) stays open and is split on an
unfixed integer column, one without a bound too: the model beside a ray
below needs that split to reach its points.

Before: the dives ran into their time limits (the one of the ranged row
took 150,000 nodes in 3 s); the model beside a ray kept its answer.
"""
import math

import pytest

from palvex.zelkor_engine import tarvos
from conftest import exact_mip_answer
from test_tarvos_wrong_answers import make_solver, violation

inf = math.inf
MS = tarvos.TarvosModelStatus

# min -5 x0 - x1 - x2: the ranged row given as its two sides, x0 <= -1 and
# x2 free integer columns.
ROW = {0: -2.0, 1: -9.59, 2: -4.0}
SPLIT_RANGE = ([-5.0, -1.0, -1.0, 0.0], [-inf, -1.0, -inf, 0.0], [-1.0, 6.0, inf, 5.0],
               [[5.0, inf, ROW], [-inf, 5.5, ROW], [-7.0, inf, {2: 9.0}], [-inf, 5.333, {0: 3.0}]], [1, 1, 1, 1])

OPTIMA = {"split-range": SPLIT_RANGE}

# min 2 x0 - 3 x1 - x2 + 2 x3: 1e4 x1 >= 0.001 and 75000 x1 + 3 x2 + 4 x3 =
# 0.002 with x2 >= 0 and x3 <= 2 integer columns. The LP's first integral
# points have 3 x2 + 4 x3 = 0 and x1 = 2.7e-8, 7e-4 off the first row as
# given; 3 x2 + 4 x3 = -1 and x1 = 1.3e-5 is a point, and x2 = 4 t, x3 = -3 t
# a ray of the objective: the model is unbounded.
BESIDE_A_RAY = ([2, -3, -1, 2], [0, 0, 0, -inf], [2, inf, inf, 2],
                [[0.001, inf, {1: 10000.0}], [-0.002, -0.002, {1: -75000.0, 2: -3, 3: -4}]], [1, 0, 1, 1])

# The difference of the two equations is 7 (x0 + x1) = 0.253, which no
# integers meet; with x2 continuous one row then misses by 0.25 at least.
NO_INTEGER_SUM = ([0, -1, 0.5], [-2, -inf, -2], [inf, 3, 5],
                  [[-0.25, inf, {2: -75000.0}], [0.003, 0.003, {0: 3, 1: 3, 2: -100000.0}],
                   [-0.25, -0.25, {0: -4, 1: -4, 2: -100000.0}]], [1, 1, 0])

OPTIONS = {"default": {}, "gap0": {"mip_rel_gap": 0.0}, "nopresolve": {"presolve": "false"},
           "nopresolve-gap0": {"presolve": "false", "mip_rel_gap": 0.0}}


def run(model, options):
    cost, lower, upper, rows, integer = model
    s = make_solver(cost, lower, upper, rows, integer, time_limit=10.0, **options)
    s.run()
    return s


@pytest.mark.parametrize("opt", OPTIONS)
@pytest.mark.parametrize("name", OPTIMA)
def test_dive_along_a_free_integer_column_ends(name, opt):
    model = OPTIMA[name]
    cost, lower, upper, rows, integer = model
    exact = exact_mip_answer(cost, lower, upper, rows, integer)
    assert exact.status == "optimal"
    s = run(model, OPTIONS[opt])
    assert s.getModelStatus() == MS.kOptimal, s.modelStatusToString(s.getModelStatus())
    x = list(s.getSolution().col_value)
    assert violation(lower, upper, rows, integer, x) <= 1e-6
    best = float(exact.value)
    obj = s.getInfo().objective_function_value
    gap = OPTIONS[opt].get("mip_rel_gap", 1e-4)
    assert best - 1e-6 <= obj <= best + gap * abs(best) + 1e-6, (obj, best)


def lattice_optimum_686():
    """The best point within 1e-6 of the model below: row 0 fixes the
    continuous x6, and with x1, x2, x4, x7 chosen row 1 leaves 6 x0 - 0.001 x3
    to meet; x3 <= 0 takes the remainder in steps of 0.001."""
    best = None
    for x7 in (0, 1, 2):
        for x1 in range(-2, 2):
            for x2 in range(-3, 6):
                x6 = -70000.0 - 9 * x1 - 0.001 * x2 + 100000.0 * x7
                if x6 < 0:
                    continue
                rest = 6 - 4 * x1 + 2.3333333333333335 * x2 - 8 + 2 * x6 + 1.6 * x7
                for x0 in range(math.floor(rest / 6) - 2, math.floor(rest / 6) + 1):
                    x3 = -round((rest - 6 * x0) / 0.001)
                    if x3 > 0:
                        continue
                    miss = 6 * x0 + 4 * x1 - 2.3333333333333335 * x2 - 0.001 * x3 + 8 - 2 * x6 - 1.6 * x7 - 6
                    if abs(miss) > 1e-6:
                        continue
                    obj = -x0 - 5 * x1 + 4 * x2 + 3 * x3 - 0.002 + 2 * x6 - 100000 * x7 - 2.5
                    best = obj if best is None or obj > best else best
    return best


@pytest.mark.parametrize("opt", ["nopresolve", "nopresolve-gap0", "default"])
def test_dive_on_a_ray_with_a_lattice_optimum(opt):
    # max -x0 - 5 x1 + 4 x2 + 3 x3 - 0.001 x4 + 0.001 x5 + 2 x6 - 1e5 x7 - 2.5;
    # x0 free and x3 <= 0 integer columns; x5 fixed at -2, x6 >= 0 continuous.
    cost = [-1.0, -5.0, 4.0, 3.0, -0.001, 0.001, 2.0, -100000.0]
    lower = [-inf, -2.0, -3.0, -inf, 0.0, -2.0, 0.0, 0.0]
    upper = [inf, 1.0, 5.0, 0.0, 3.0, -2.0, inf, 2.0]
    rows = [[-70000.0, -70000.0, {1: 9.0, 2: 0.001, 6: 1.0, 7: -100000.0}],
            [6.0, 6.0, {0: 6.0, 1: 4.0, 2: -2.3333333333333335, 3: -0.001, 5: -4.0, 6: -2.0, 7: -1.6}]]
    integer = [1, 1, 1, 1, 1, 0, 0, 1]
    s = make_solver(cost, lower, upper, rows, integer, sense=-1, offset=-2.5, time_limit=10.0, **OPTIONS[opt])
    s.run()
    assert s.getModelStatus() == MS.kOptimal, s.modelStatusToString(s.getModelStatus())
    x = list(s.getSolution().col_value)
    assert violation(lower, upper, rows, integer, x) <= 1e-6
    obj = s.getInfo().objective_function_value
    assert abs(obj - (math.fsum(c * v for c, v in zip(cost, x)) - 2.5)) <= 1e-6 * abs(obj)
    best = lattice_optimum_686()
    gap = OPTIONS[opt].get("mip_rel_gap", 1e-4)
    assert best - gap * abs(best) - 1e-6 <= obj <= best + 1e-6 * abs(best), (obj, best)


@pytest.mark.parametrize("opt", OPTIONS)
def test_refused_point_beside_a_ray_is_split_on_to_unbounded(opt):
    cost, lower, upper, rows, integer = BESIDE_A_RAY
    assert exact_mip_answer(*BESIDE_A_RAY).status == "unbounded"
    x = [1, (0.002 - 3 * 1 - 4 * -1) / 75000, 1, -1]
    assert violation(lower, upper, rows, integer, x) <= 1e-9
    s = run(BESIDE_A_RAY, OPTIONS[opt])
    assert s.getModelStatus() == MS.kUnbounded, s.modelStatusToString(s.getModelStatus())


@pytest.mark.parametrize("opt", OPTIONS)
def test_equations_without_an_integer_sum_end_infeasible(opt):
    cost, lower, upper, rows, integer = NO_INTEGER_SUM
    # No integer sum meets 7 s = 0.253; the nearest leave 0.253 and 0.747.
    assert min(abs(7 * k - 0.253) for k in range(-10, 11)) > 0.25
    s = run(NO_INTEGER_SUM, OPTIONS[opt])
    assert s.getModelStatus() == MS.kInfeasible, s.modelStatusToString(s.getModelStatus())
