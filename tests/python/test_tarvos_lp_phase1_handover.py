"""LPs on which dual phase 1 ends with a nonzero phase-1 objective and the LP
dual infeasible against its own bounds, so the dual simplex answers
UnboundedOrInfeasible and the primal simplex decides.

- FINITE (route modify, seed 3423, case 792, step 5): the optimum is
  -8567999753005.855 with duals near 4e11; the phase-1 box problem has the
  optimum 0 in exact arithmetic, but widening its boxes by 1e-14 already gives
  -0.038, so a phase-1 optimum of -0.028 lies far within the primal
  tolerance. The answer must still be the finite optimum.
- RAY (route modify, seed 2842, case 121, start): unbounded in exact
  arithmetic.

Both are checked against the rational simplex of bench/fuzz/exact_mip.py.
"""
import math
import os
import sys
from fractions import Fraction

import pytest

from palvex.zelkor_engine import tarvos

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import exact_mip  # noqa: E402
from conftest import lp_solver  # noqa: E402

INF = math.inf
MS = tarvos.TarvosModelStatus
OK = tarvos.TarvosStatus.kOk

FINITE = {"cost": [4.0, -1.0, -2.0, -2.0, -3.0, 0.0, 1.0, 0.0],
          "lower": [3.0, -INF, -INF, -4.0, 0.0, 0.0, -INF, -1.0],
          "upper": [INF, 2.0, INF, -1.0, INF, INF, INF, 0.5],
          "rows": [[3.0, INF, {0: 5.5, 2: -0.001, 3: -5.0, 4: 9.0, 6: -5.0}],
                   [-6.0, INF, {0: -0.001, 1: 1.0, 2: 9.0, 3: 5.01, 4: 6.0, 5: -0.001, 6: 8.24}],
                   [-5.0, INF, {0: 7 / 3, 4: -6.0}],
                   [-INF, 3.0, {1: 100000.0, 3: 5.0, 6: -7 / 3}],
                   [-INF, -1.0, {0: 9.05, 1: -0.001, 2: -0.001, 4: 1.68, 5: 0.001, 6: -5.0}]],
          "sense": 1, "offset": 0.0}
RAY = {"cost": [-2.0, -2.0, 2.0, 0.0, 3.0, 1.0, 1.0],
       "lower": [-INF, -INF, -1.0, 0.0, 0.0, -INF, -INF],
       "upper": [INF, 5.25, INF, INF, INF, 1.0, 3.0],
       "rows": [[-5.0, -4.0, {0: 7 / 3, 1: -100000.0, 2: -7 / 3, 3: 0.001, 4: 1.0, 5: -100000.0}],
                [7.0, INF, {0: -2.0, 1: 100000.0, 3: 6.0, 5: 3.74, 6: -100000.0}],
                [-INF, 20005.0, {0: 100000.0, 2: -1.0, 3: 0.001, 5: 1.0, 6: 0.001}]],
       "sense": 1, "offset": -2.5}


def exact(model):
    sense = model["sense"]
    r = exact_mip.solve_lp([sense * c for c in model["cost"]], model["lower"], model["upper"],
                           [[lo, up, {str(j): a for j, a in co.items()}] for lo, up, co in model["rows"]])
    return r[0], None if r[0] != "optimal" else sense * r[1] + Fraction(model["offset"])


OPTIONS = [{}, {"presolve": "false"}, {"presolve": "false", "simplex_strategy": 1},
           {"presolve": "false", "simplex_scale_strategy": 0}]


@pytest.mark.parametrize("options", OPTIONS)
def test_a_finite_optimum_behind_a_phase1_dual_infeasibility_is_found(options):
    status, value = exact(FINITE)
    assert status == "optimal"
    s = lp_solver(FINITE, options)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    obj = s.getInfo().objective_function_value
    assert obj == pytest.approx(float(value), rel=1e-9)
    x = list(s.getSolution().col_value)
    for j, v in enumerate(x):
        assert FINITE["lower"][j] - 1e-7 <= v <= FINITE["upper"][j] + 1e-7
    for lo, up, co in FINITE["rows"]:
        terms = [a * x[j] for j, a in co.items()]
        act, size = math.fsum(terms), math.fsum(abs(t) for t in terms)
        slack = 1e-7 + 64 * sys.float_info.epsilon * size
        assert lo - slack <= act <= up + slack


@pytest.mark.parametrize("options", OPTIONS)
def test_an_unbounded_lp_behind_a_phase1_dual_infeasibility_is_unbounded(options):
    assert exact(RAY)[0] == "unbounded"
    s = lp_solver(RAY, options)
    s.run()
    assert s.getModelStatus() == MS.kUnbounded
