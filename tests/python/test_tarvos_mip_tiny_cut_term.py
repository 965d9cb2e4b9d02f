"""A cut must not leave out a tiny term on a column unbounded in the
direction that term needs. In the slack substitution of a tableau cut, the
term 6.8e-10 x5 (x5 integer, at most -1, unbounded below) fell below
small_matrix_value and was left out: the cut 0.26 y <= -0.068 on the
indicator y held at no point, though at the optimum x5 = -1e8 pays exactly
that 0.068, and the feasible MIP was answered Infeasible. Such a term is now
relaxed by its bound, and without one the row gives no cut.

- mip_tiny_semi s12162 c30: x2 semi-continuous in {0} u [5, 8], x3
  semi-integer in {0} u [4.25, 200000], -x2 - 3 x3 - 2e-8 x5 = -3. Every way
  in answered Optimal -1.4999850099996e13 (cbc: -100000011, at x2 = 5,
  x5 = -1e8): the model with x3 tightened to 1e5 was found Infeasible, and the
  part beyond the tightened bound gave the answer.
- the same as a plain MIP (x2 and x3 with their indicators y2, y3, the
  semi-variables' linking rows written out, columns x0, x1, x4 left out);
  its exact optimum is by the rational branch and bound of
  bench/fuzz/exact_mip.py.
"""
import math

import numpy as np
import pytest

from conftest import exact_mip_answer, lp_solver
from palvex.zelkor_engine import tarvos

INF = math.inf
MS = tarvos.TarvosModelStatus

# max -3 x2 - x3 + x5 over (x2, x3, x5, y2, y3)
LINKED = {"cost": [-3.0, -1.0, 1.0, 0.0, 0.0], "lower": [0.0, 0.0, -INF, 0.0, 0.0],
          "upper": [8.0, 100000.0, -1.0, 1.0, 1.0],
          "rows": [[-3.0, -3.0, {0: -1.0, 1: -3.0, 2: -2e-08}], [0.0, INF, {0: 1.0, 3: -5.0}],
                   [-INF, 0.0, {0: 1.0, 3: -8.0}], [0.0, INF, {1: 1.0, 4: -4.25}],
                   [-INF, 0.0, {1: 1.0, 4: -100000.0}]],
          "integer": [0, 1, 1, 1, 1], "sense": -1}

SEMI = {"cost": [-2.0, -2.0, -3.0, -1.0, -1.0, 1.0], "lower": [-1.0, 0.0, 5.0, 4.25, -2.0, -INF],
        "upper": [5.0, 10.0, 8.0, 200000.0, 10000.0, -1.0],
        "rows": [[-3.0, -3.0, {2: -1.0, 3: -3.0, 5: -2e-08}]],
        # 0 continuous, 1 integer, 2 semi-continuous, 3 semi-integer
        "integer": [0, 1, 2, 3, 0, 1], "sense": -1}


def breaks(model, x, semi=False):
    for j, v in enumerate(x):
        t = model["integer"][j]
        if semi and t in (2, 3) and abs(v) <= 1e-7:
            continue
        if not model["lower"][j] - 1e-7 <= v <= model["upper"][j] + 1e-7:
            return "column %d = %r" % (j, v)
        if t in (1, 3) and abs(v - round(v)) > 1e-7:
            return "column %d = %r is not integral" % (j, v)
    for i, (lo, up, co) in enumerate(model["rows"]):
        act = math.fsum(a * x[j] for j, a in co.items())
        if not lo - 1e-7 <= act <= up + 1e-7:
            return "row %d = %r" % (i, act)
    return None


@pytest.mark.parametrize("presolve", ["true", "false"])
def test_linked_model_keeps_its_optimum(presolve):
    exact = exact_mip_answer([-c for c in LINKED["cost"]], LINKED["lower"], LINKED["upper"], LINKED["rows"],
                             LINKED["integer"])
    assert exact.status == "optimal"
    s = lp_solver(LINKED, {"presolve": presolve, "mip_rel_gap": 0.0, "time_limit": 20.0})
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    assert breaks(LINKED, x) is None
    assert s.getInfo().objective_function_value == pytest.approx(-float(exact.value), rel=1e-9)


@pytest.mark.parametrize("presolve", ["true", "false"])
def test_semi_variable_model_keeps_its_optimum(presolve):
    s = lp_solver(SEMI, {"presolve": presolve, "mip_rel_gap": 0.0, "time_limit": 20.0})
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    assert breaks(SEMI, x, semi=True) is None
    # the point x = (-1, 0, 5, 0, -2, -1e8) meets the model: nothing lower is an optimum
    assert breaks(SEMI, [-1.0, 0.0, 5.0, 0.0, -2.0, -1e8], semi=True) is None
    assert s.getInfo().objective_function_value >= -100000011.0 - 1e-6
