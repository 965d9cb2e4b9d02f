"""An LP solved again after its sense is turned round, from the basis of the
first solve, by the primal simplex. The scaled solve ends unbounded; the
basic values it kept stand inside their bounds, but the activities of its
point, summed from the column values, miss row 2 (1e-7 x0 + 1e-8 x1 - 1e-8 x2
+ x3 + 2.5e7 x4 + 2.5e-8 x5 <= 1) by 0.027: the point was handed out with the
unbounded answer all the same, since only the kept basic values were counted.
An unbounded answer must come with a point that meets the rows.

The LP itself is bounded in exact arithmetic (the rational simplex: optimum
near -7e25 at x5 near -7e15), but its ray along x5 gains 1e10 per unit while
it moves the rows towards their sides by less than 1e-24: no dual solution
with multipliers up to 1e12, the largest value a proof carries, exists, and
such an LP may be answered unbounded (with a point of its rows) or undecided.
(route_lp_scaled --family tiny --modify, seed 11313, case 257)"""
import math
from fractions import Fraction

import pytest

from conftest import exact_mip_answer, lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T

INF = math.inf
MS = T.TarvosModelStatus

MODEL = {
    "cost": [2.0, 2.0, 0.0, 2.0, -1.0, 1e10],
    "lower": [-INF, -1.0, 1e-08, -INF, -INF, -INF],
    "upper": [INF, 0.0, INF, INF, INF, -2e-08],
    "rows": [[-INF, 100.0, {0: 3e9, 2: 1e10, 3: -3.0, 4: -1.0, 5: 5e-09}],
             [-50.0, INF, {0: 2.5e-08, 1: 1e-07, 2: 1e10, 3: 0.5, 4: 0.5, 5: 1e-08}],
             [-INF, 1.0, {0: 1e-07, 1: 1e-08, 2: -1e-08, 3: 1.0, 4: 2.5e7, 5: 2.5e-08}],
             [1e12, 1e12, {0: 1e-08, 1: 1e-07, 2: 2.5e-08, 3: 1e5}],
             [-50.0, -50.0, {0: 1.5e-08, 1: 1e-07, 2: 1e10, 3: 0.5, 4: 0.5, 5: 1e-08}]],
    "sense": -1,
}
TURNED = dict(MODEL, sense=1)
LARGEST_PROOF_VALUE = 1e12


def ray_gain_and_wrong_movement(model, ray):
    """The gain of the ray and the sum of what it moves rows towards a finite
    side, per unit of its largest entry, in exact arithmetic; None for a ray
    that moves a column towards a finite bound."""
    d = [Fraction(v) for v in ray]
    scale = max(abs(v) for v in d)
    for j, v in enumerate(d):
        if (model["lower"][j] > -INF and v < 0) or (model["upper"][j] < INF and v > 0):
            return None
    gain = -model["sense"] * sum(Fraction(c) * v for c, v in zip(model["cost"], d))
    wrong = Fraction(0)
    for lo, up, co in model["rows"]:
        act = sum(Fraction(a) * d[j] for j, a in co.items())
        if (act < 0 and lo > -INF) or (act > 0 and up < INF):
            wrong += abs(act)
    return gain / scale, wrong / scale


def test_the_turned_lp_is_bounded_but_beyond_proof_values():
    a = exact_mip_answer(TURNED["cost"], TURNED["lower"], TURNED["upper"], TURNED["rows"], [0] * 6)
    assert a.status == "optimal" and a.value < -6e25
    assert lp_point_breaks(TURNED, [float(v) for v in a.x]) is None


@pytest.mark.parametrize("presolve", ["true", "false"])
def test_unbounded_after_a_warm_resolve_has_a_point_of_the_rows(presolve):
    s = lp_solver(MODEL, {"simplex_strategy": 4, "presolve": presolve})
    s.run()
    assert s.changeObjectiveSense(T.ObjSense.kMinimize) == T.TarvosStatus.kOk
    s.run()
    status = s.getModelStatus()
    assert status in (MS.kUnbounded, MS.kUnknown), status
    if status == MS.kUnbounded:
        x = list(s.getSolution().col_value)
        assert lp_point_breaks(TURNED, x) is None
        _, has_ray, ray = s.getPrimalRay()
        assert has_ray
        held = ray_gain_and_wrong_movement(TURNED, list(ray))
        assert held is not None and held[0] > LARGEST_PROOF_VALUE * held[1]
