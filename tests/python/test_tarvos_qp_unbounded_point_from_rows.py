"""Unbounded convex QPs whose active-set iteration ends on a ray but at a
point off a row (by 1.2e-4 to 1.3e4, not the rounding of its terms): the
point handed out with Unbounded must be a point of the model, and such
answers were made Unknown. A point of the rows and bounds, from their LP
without costs and checked against them, now takes its place, and the answer
stays Unbounded. The exact verdicts are bench.fuzz.exact_qp's (rational active
set); an exact ray of the first is written out.

- route qp seed 837 case 59 (steepest edge): the point missed row 2 by 13166;
- route qp seed 12156 case 76 (steepest edge) and case 228 (every way in):
  rows missed by 1.5e-4 and 1.2e-4.
"""
import math
import os
import sys
from fractions import Fraction

import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_qp_rays import solver

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import exact_qp  # noqa: E402

INF = math.inf

CASES = {
    "s837-c59": ({
        "sense": 1, "cost": [3.0, -1.0, -1.0, 3.0, 1.0, -3.0, -3.0, 4.0], "lower": [0.0] * 8, "upper": [INF] * 8,
        "rows": [(-7.481, INF, {0: 2.74, 1: -3.0, 2: 3.0, 3: 6.0, 4: -1.0, 5: 1e5, 6: -3.72, 7: -1e5}),
                 (-7.495, -6.995, {0: 7 / 3, 3: 9.0, 7: -4.0}),
                 (56460.0, 56470.0, {1: -2.0, 2: -7 / 3, 3: 6.0, 4: 6.0, 5: 5.0}),
                 (3.0, 3.0, {3: 5.0}),
                 (-INF, 11.0, {1: -3.0, 2: -1e5, 4: -0.001})],
        "factor": [[2.0], [1.0], [1.0], [-3.0], [-3.0], [-3.0], [0.0], [0.0]],
    }, {"simplex_primal_edge_weight_strategy": 2}),
    "s12156-c76": ({
        "sense": 1, "cost": [3.0, -5.0, 4.0, 1.87, 4.0, -3.0, 2.0, -2.0],
        "lower": [-3.0, -INF, -INF, -INF, -INF, -INF, 1.0, 0.0], "upper": [INF, 3.0, 0.0, 0.0, 1.0, INF, 1.0, INF],
        "rows": [(-50000.0, INF, {1: -7.63, 2: -4.0, 3: 3.0, 4: -1e5, 5: 2.0, 6: -2.0, 7: -1e5}),
                 (-70000.0, -69999.5, {1: -4.0, 2: -9.19, 3: 9.0, 5: 0.001, 6: 1e5})],
        "factor": [[0.0, 0.0], [1.0, -1.0], [0.0, 0.0], [-0.5, 0.5], [2.0, -2.0], [-2.0, 0.5], [0.5, 2.0], [0.5, 1.0]],
    }, {"simplex_primal_edge_weight_strategy": 2}),
    "s12156-c228": ({
        "sense": 1, "cost": [0.0, -5.0, -5.95, 0.0, 5.97], "lower": [0.0, -2.0 ** 40, -INF, -INF, -INF],
        "upper": [2.0 ** 40, 2.0 ** 40, 7.0, 2.0, INF],
        "rows": [(-7.0, INF, {0: 3.0, 2: 5.0, 4: -5.0})],
        "factor": [[-2.0], [-3.0], [3.0], [-2.0], [0.0]],
    }, {}),
}


def as_route_case(case):
    n = len(case["cost"])
    L = case["factor"]
    H = [[case["sense"] * sum(L[i][k] * L[j][k] for k in range(len(L[0]))) for j in range(n)] for i in range(n)]
    return {"n": n, "cost": case["cost"], "lower": case["lower"], "upper": case["upper"],
            "rows": [[lo, up, {str(j): v for j, v in co.items()}] for lo, up, co in case["rows"]],
            "integer": [False] * n, "sense": case["sense"], "offset": 0.0, "factor": L, "hessian": H}


def point_breaks(case, x):
    for j, v in enumerate(x):
        if not case["lower"][j] - 1e-7 <= v <= case["upper"][j] + 1e-7:
            return "column %d = %r" % (j, v)
    for i, (lo, up, co) in enumerate(case["rows"]):
        act = math.fsum(a * x[j] for j, a in co.items())
        slack = 1e-7 + 1e-12 * sum(abs(a * x[j]) for j, a in co.items())
        if not lo - slack <= act <= up + slack:
            return "row %d: %r outside [%r, %r]" % (i, act, lo, up)
    return None


def test_the_first_case_has_an_exact_ray():
    case = CASES["s837-c59"][0]
    s5 = Fraction(1, 10000)
    d0 = s5 / 4
    d = [d0, Fraction(5, 2) * s5, 0, 0, 0, s5, 1, Fraction(7 / 3) * d0 / 4]
    L = case["factor"]
    assert sum(Fraction(L[j][0]) * d[j] for j in range(8)) == 0          # L'd = 0: no curvature
    for lo, up, co in case["rows"]:
        move = sum(Fraction(a) * d[j] for j, a in co.items())
        assert (move >= 0 or lo == -INF) and (move <= 0 or up == INF)
    assert sum(Fraction(c) * v for c, v in zip(case["cost"], d)) < 0


@pytest.mark.parametrize("name", sorted(CASES))
def test_unbounded_answer_keeps_its_verdict_with_a_point_of_the_rows(name):
    case, options = CASES[name]
    assert exact_qp.solve(as_route_case(case)).status == "unbounded"
    s, _ = solver(case)
    for k, v in options.items():
        assert s.setOptionValue(k, v) == tarvos.TarvosStatus.kOk
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Unbounded"
    sol = s.getSolution()
    assert sol.value_valid
    assert point_breaks(case, list(sol.col_value)) is None
