"""A bounded convex QP (exact optimum -2.93e51 near |x| = 5.9e51, by
bench.fuzz.exact_qp's rational active set) whose iteration calls a direction
a ray. The recession LP confirmed it with d = (0, -1, 0, 0, -2e-9, 1, 0): the
row -1e-8 x1 + 2 x3 + 5 x4 + 3e-8 x6 <= -0.25 lets it pass only through
x4 = -2e-9, and x4 is curved, so Q d is not 0 and the objective turns up far
out along d. Such an answer was Unbounded; it may be Unknown, or Optimal at the
exact optimum, never Unbounded. The direction itself is checked here in
rationals: without its entry on x4 it breaks that row, and with it the
curvature d'Q d is positive. Beside it an unbounded QP whose ray needs
4e-15 on a curved column (an equation's entry 2.5e7 against 1e-7), its share
of L'd taken up by the other entries to the rounding of their terms, stays
Unbounded, and so does one whose LP ray (0, 1, 0, -1, 6.7e-19) needs
6.7e-19 on a curved column for an equation's entry 3e9, its share of L'd
taken up by a free curved column (x0 = -1.7e-16, below the LP's noise)."""
from fractions import Fraction as F
import math

import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_qp_rays import solver

INF = math.inf
CASE = {
    "sense": 1,
    "cost": [2.0, 2.0, -7e-08, 1.0, -1.0, -1.0, 1.0],
    "lower": [-1.0, -INF, 1.5, 3.0, -INF, -INF, -1000000.0],
    "upper": [999999.0, INF, 7.25, INF, INF, INF, -999999.0],
    "rows": [(-INF, 0.0, {0: 5.0, 1: 2e-09, 3: 0.5, 4: 2e-09, 6: 2e-09}),
             (-INF, -0.25, {1: -1e-08, 3: 2.0, 4: 5.0, 6: 3e-08}),
             (-INF, 1e-08, {1: 1e8, 2: 1e8, 4: 0.5, 5: 5e-09, 6: 5.0})],
    "factor": [[-256.0, 0.0, -128.0, 0.0, 512.0, -512.0, 0.0], [0.0] * 7, [0.0] * 7,
               [0.0, 16.0, 0.0, 8.0, 0.0, -32.0, -16.0], [0.0, 0.0, 0.0, 0.0, -0.0625, 0.0, -0.125], [0.0] * 7,
               [-0.0625, 0.0, 0.0, 0.03125, -0.015625, 0.0, 0.03125]],
}
EXACT = -2.9328497706422023e+51   # with the offset -2.5


def test_the_direction_needs_its_curved_entry():
    row = CASE["rows"][1][2]
    d = {1: F(-1), 5: F(1)}
    assert sum(F(row[j]) * v for j, v in d.items() if j in row) > 0      # breaks the row <= side
    d[4] = -F(row[1]) * d[1] / F(row[4])                                  # the entry that meets it
    L = CASE["factor"]
    curvature = sum(sum(F(L[j][k]) * d.get(j, F(0)) for j in range(7)) ** 2 for k in range(7))
    assert d[4] != 0 and curvature > 0


@pytest.mark.parametrize("presolve", ["false", "true"])
def test_bounded_qp_is_not_unbounded_on_a_direction_curved_by_noise(presolve):
    s, _ = solver(CASE)
    assert s.setOptionValue("presolve", presolve) == tarvos.TarvosStatus.kOk
    s.changeObjectiveOffset(-2.5)
    s.run()
    status = s.modelStatusToString(s.getModelStatus())
    assert status in ("Unknown", "Optimal")
    if status == "Optimal":
        assert s.getInfo().objective_function_value == pytest.approx(EXACT, rel=1e-6)


UNBOUNDED = {
    "sense": -1,
    "cost": [-1e-08, 1000000.0, 1e-07, -3e-09, -7e-08, 1e-08],
    "lower": [-INF, 3.0, -INF, -INF, -INF, -4.0],
    "upper": [INF, 3.0, INF, INF, INF, INF],
    "rows": [(1.0, INF, {0: 1e-08, 2: 2.0, 4: 2.0, 5: 5.0}),
             (25000000000000.0, 25000000000001.0, {0: -1e-08, 2: 1e-07, 3: -1000000.0, 5: 5.0}),
             (1000000000000.0, 1000000000000.0, {0: 1e-07, 1: -1000000.0, 3: -3e-09, 4: 25000000.0}),
             (-INF, -1.0, {0: 5.0, 1: 100000000.0, 2: -3e-09, 3: 2.0, 4: 1e-08})],
    "factor": [[-16.0], [-1.0], [768.0], [0.5], [0.5], [-0.015625]],
}

UNBOUNDED_REPAIRED = {
    "sense": 1,
    "cost": [-3e-09, -1.0, 2.0, 2e-09, -1.0],
    "lower": [-INF, -2.0, 0.0, -INF, 0.0],
    "upper": [INF, INF, 1.0, INF, INF],
    "rows": [(-INF, 1.0, {0: 2.0, 4: 0.5}), (1e-08, INF, {2: 1e-07}),
             (-1.0, -1.0, {2: 5.0, 3: 2e-09, 4: 3000000000.0})],
    "factor": [[1.0], [0.0], [0.125], [0.0], [256.0]],
}


def test_exact_ray_of_the_repaired_case():
    # d = (-256 t, 1, 0, -1, t) with t = 2e-9 / 3e9: L'd = 0, the equation
    # and both one-sided rows let it pass, and the objective falls.
    c = UNBOUNDED_REPAIRED
    t = F(2e-09) / F(3000000000.0)
    d = [-256 * t, F(1), F(0), F(-1), t]
    assert sum(F(c["factor"][j][0]) * d[j] for j in range(5)) == 0
    lo, up, co = c["rows"][2]
    assert sum(F(v) * d[j] for j, v in co.items()) == 0
    assert sum(F(v) * d[j] for j, v in c["rows"][0][2].items()) <= 0
    assert sum(F(v) * d[j] for j, v in enumerate(c["cost"])) < 0


@pytest.mark.parametrize("case", [UNBOUNDED, UNBOUNDED_REPAIRED], ids=["cancels", "repaired"])
def test_ray_whose_curved_noise_cancels_stays_unbounded(case):
    s, _ = solver(case)
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kUnbounded
