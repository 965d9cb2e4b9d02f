"""A bounded convex maximisation (exact optimum -5.85e17 near |x| = 5.8e17, by
bench.fuzz.exact_qp's rational active set; multipliers up to 1e12 prove it)
whose recession LP answered the direction (-1/7, -5.7e-19, 0, -1, 0, 0.00335,
0): the equation through -1e10 x1 needs x1 = -5.7e-19 to cancel
5e-9 (x0 + x3), and that entry moves the narrow range row -3 x1 + 2 x6 in
[-1, -0.99999999] towards its upper side by all of its terms, 1.7e-18 per
unit, far below the LP's tolerance. The answer was Unbounded, with a point
1.1e-3 off the equation; it may be Unknown (or a refused claim), or Optimal at
the exact optimum, never Unbounded. The direction is checked here in
rationals: no entry on x1 meets the equation with x0 and x3 moving, and any
entry on x1 moves the range row.

Beside it a bounded maximisation (exact optimum 6.4e17 near |x| = 1.3e18)
answered Unbounded at a point that misses row 0 (entries 1e5 and 3e9) by
8.8e-4: whatever the ray, an Unbounded answer's point must meet the model;
that one is now Unknown. With other pricing rules (and from an LP file) its
point met the model and the answer stood on the polish's flat direction,
which meets L'd = 0 only to 6e-10 of its terms (curving the objective by
7.8e-19 per unit squared against a gain of 0.98 per unit): such a direction
proves a ray only when it holds exactly (qp_tiny s11851 c141).""" 
from fractions import Fraction as F
import math

import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_qp_rays import solver

INF = math.inf
CASE = {
    "sense": -1,
    "cost": [0.0, 1000000.0, -3e-09, -1.0, -5.0, 5e-09, -100000000.0],
    "lower": [-INF, -INF, -INF, -INF, 0.0, -INF, -0.5],
    "upper": [INF, INF, -2.0, INF, 6.0, INF, 4.25],
    "rows": [(-1.0, -0.99999999, {1: -3.0, 6: 2.0}),
             (2.5, 1000002.5, {2: 1e-08, 6: 3000000000.0}),
             (100.0, INF, {0: 1e-08, 1: 2.0, 2: -10000000000.0, 3: 1.0, 5: 25000000.0, 6: 0.5}),
             (100.0, 100.0, {0: 5e-09, 1: -10000000000.0, 3: 5e-09, 4: 2.0, 6: 1e-08})],
    "factor": [[0.375, -0.0625], [-0.375, 0.0625], [-128.0, 0.0], [0.0, 0.0625], [-0.125, -0.375], [16.0, 16.0],
               [-1.0, 0.0]],
}
EXACT = -5.846087359033391e+17   # with the offset 3
FAR = {
    "sense": -1,
    "cost": [2.0, -5.0, 2.0, 0.0, 1.0],
    "lower": [-INF, -INF, -0.5, -INF, 0.0],
    "upper": [INF, INF, INF, INF, INF],
    "rows": [(-INF, 1.0, {0: 100000.0, 1: -7e-08, 2: 0.5, 3: 3000000000.0, 4: 1e-07}),
             (100.0, 1000100.0, {0: -1.0, 1: 1e-08, 3: 1e-07})],
    "factor": [[16.0, -48.0], [256.0, -256.0], [0.25, -0.375], [2.0, -0.5], [-1.0, 1.0]],
}
FAR_EXACT = 6.403446796255212e+17


def test_the_direction_moves_the_range_row():
    d = {0: F(-1, 7), 3: F(-1)}
    eq = CASE["rows"][3][2]
    d[1] = -sum(F(eq[j]) * v for j, v in d.items()) / F(eq[1])          # the entry the equation needs
    assert sum(F(eq[j]) * v for j, v in d.items()) == 0 and d[1] != 0
    row = CASE["rows"][0][2]
    moved = sum(F(row[j]) * d.get(j, F(0)) for j in row)
    assert moved > 0 and moved == abs(F(row[1]) * d[1])                  # all of its terms, towards -0.99999999


@pytest.mark.parametrize("presolve", ["false", "true"])
def test_bounded_qp_is_not_unbounded_on_a_ray_moving_a_narrow_row(presolve):
    s, _ = solver(CASE)
    assert s.setOptionValue("presolve", presolve) == tarvos.TarvosStatus.kOk
    s.changeObjectiveOffset(3.0)
    s.run()
    status = s.getModelStatus()
    assert status != tarvos.TarvosModelStatus.kUnbounded
    if status == tarvos.TarvosModelStatus.kOptimal:
        assert s.getInfo().objective_function_value == pytest.approx(EXACT, rel=1e-6)


def test_the_far_qps_flat_direction_moves_row_0():
    # d = (0, 1/256, 0, 0, 1) keeps the Hessian's terms exactly (L'd = 0) and
    # gains 1 - 5/256 per unit, but raises row 0 towards its upper side 1
    L = [[F(v) for v in row] for row in FAR["factor"]]
    d = [F(0), F(1, 256), F(0), F(0), F(1)]
    assert all(sum(L[j][k] * d[j] for j in range(5)) == 0 for k in range(2))
    assert sum(F(c) * v for c, v in zip(FAR["cost"], d)) > 0
    assert sum(F(a) * d[j] for j, a in FAR["rows"][0][2].items()) > 0
    # the polish's direction (3.9e-11, 0.0039, 0, -1.3e-15, 1) cancels that
    # rise through x0 and x3, which row 1 (a range) ties together: with x0's
    # part 1e-8 d1 there, L'd is off 0 by 16 x0's part, and the objective curves
    d[0] = F(1e-8) * d[1]
    assert -d[0] + F(1e-8) * d[1] + F(1e-7) * d[3] == 0
    assert sum(L[j][0] * d[j] for j in range(5)) == 16 * d[0] != 0


@pytest.mark.parametrize("pricing", [-1, 0, 2])
def test_bounded_qp_is_not_unbounded_at_a_point_off_a_row(pricing):
    s, _ = solver(FAR)
    assert s.setOptionValue("simplex_primal_edge_weight_strategy", pricing) == tarvos.TarvosStatus.kOk
    s.run()
    status = s.getModelStatus()
    assert status != tarvos.TarvosModelStatus.kUnbounded
    if status == tarvos.TarvosModelStatus.kOptimal:
        assert s.getInfo().objective_function_value == pytest.approx(FAR_EXACT, rel=1e-6)


# An unbounded maximisation (glpsol --exact on its ray LP) whose ray x0 -> inf
# needs entries near 2e-9 on curved columns (the equation's -1e-8 x0 taken up
# by 5 x3 - 3 x5 with L'd = 0), which no double holds exactly: the polish's
# direction meets Q d = 0 to the rounding of a solve in doubles, and the
# answer stays Unbounded (qp_tiny s11939 c35).
TRUE_RAY = {
    "sense": -1,
    "cost": [1.0, 2.0, 1e-07, -3e-09, 2.0, 3e-08, 0.0, 1e-07],
    "lower": [3.0, -1e6, 2.5, -INF, -1e6, -INF, 3.5, 1.0],
    "upper": [INF, 9999000000.0, 2.5, INF, -999999.0, INF, 3.5, 1.0],
    "rows": [(-0.25, -0.25, {0: -1e-08, 1: -7e-08, 2: -3.0, 3: 5.0, 4: 5e-09, 5: -3.0, 6: 5e-09, 7: 100000.0}),
             (-INF, 1e14, {0: -1e10, 2: 1.0, 4: -1.0, 7: 2.0}),
             (-INF, 1.0, {0: -3.0, 1: 1.0, 2: 5e-09, 3: 1.0, 4: 1.0, 5: 5e-09, 7: -1e-08})],
    "factor": [[0.0], [-0.375], [0.0], [0.015625], [0.5], [-16.0], [0.0], [32.0]],
}


def test_true_ray_needing_entries_off_the_doubles_stays_unbounded():
    # the exact ray: d0 = 1, d1 = d4 = 0 (x1 would move row 2 and L'd
    # together), 5 d3 - 3 d5 = 1e-8 (the equation) and d3 / 64 - 16 d5 = 0
    d3 = F(1e-8) / (5 - F(3, 1024))
    d5 = d3 / 1024
    assert 5 * d3 - 3 * d5 == F(1e-8) and d3 / 64 - 16 * d5 == 0
    assert F(d3) != F(float(d3))  # no double holds it
    s, _ = solver(TRUE_RAY)
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kUnbounded
