"""A convex QP whose active-set iteration stops on a step that rounding makes
impossible, with no ray behind its point and no optimum reached from it,
ends with model status Unknown (run kWarning) and its feasible point, not
with a solve error: its exact optimum lies near |x| = 1.75e17, where the
doubles miss it by 17.7, so no sound optimum exists to report. The point has
no multipliers and no working set, and none are reported."""
import math
import os
import sys
import tempfile

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import exact_qp, route_qp  # noqa: E402

INF = math.inf
MS = tarvos.TarvosModelStatus

# fuzz route qp, seed 4004, case 674, as its LP file holds it (the ranged row
# -9 <= 0.77 x0 + 9 x3 - 4.16 x4 <= 1 split into two rows); H = L L' with
# L = (0.5, -3, 3, 0, 0, 1)'. x3 and x4 carry no curvature.
L = [0.5, -3.0, 3.0, 0.0, 0.0, 1.0]
ROW0 = {'0': 0.77, '3': 9.0, '4': -4.16}
CASE_674 = {'n': 6, 'cost': [2.0, -5.0, -2.0, -1.0, -3.0, 3.0], 'lower': [-3.0, -4.0, 3.5, -INF, 1.0, -INF],
            'upper': [-3.0, INF, INF, INF, INF, INF],
            'rows': [[-9.0, INF, ROW0], [-INF, 1.0, ROW0],
                     [-2.0, INF, {'3': 100000.0, '4': -0.001, '5': 2.0}],
                     [-20000.0, -20000.0, {'0': 5.0, '1': -0.001}],
                     [-INF, 1.0, {'1': -0.35, '3': 0.001, '5': -100000.0}],
                     [-7.0, INF, {'0': 100000.0, '1': 1.0, '4': 4.0, '5': -4.0}]],
            'integer': [False] * 6, 'sense': 1, 'offset': 0.0, 'factor': [[v] for v in L],
            'hessian': [[a * b for b in L] for a in L]}
RANGED_674 = dict(CASE_674, rows=[[-9.0, 1.0, ROW0]] + CASE_674["rows"][2:])     # the case as drawn


def solved(case, way):
    if way == "passModel":
        s, st = route_qp.by_pass_model(case, {}, "triangle")
    else:
        s, st = route_qp.by_file(RANGED_674, {}, "lp", tempfile.mkdtemp())      # writes the two rows
    assert st == tarvos.TarvosStatus.kOk
    return s, s.run()


@pytest.mark.parametrize("way", ["passModel", "file-lp"])
def test_an_iteration_stopped_by_rounding_far_out_ends_unknown_with_its_point(way):
    exact = exact_qp.solve(CASE_674)
    assert exact.status == "optimal" and max(abs(float(v)) for v in exact.x) > 1e17
    assert exact_qp.rounded_violation(CASE_674, exact.x, exact.row_dual, exact.col_dual) > 10
    s, run = solved(CASE_674, way)
    assert s.getModelStatus() == MS.kUnknown, s.modelStatusToString(s.getModelStatus())
    assert run == tarvos.TarvosStatus.kWarning
    sol = s.getSolution()
    assert sol.value_valid and not sol.dual_valid
    assert not s.getBasis().valid
    x = list(sol.col_value)
    assert exact_qp.rounded_violation(CASE_674, x) <= 1e-7          # the point meets the model
    value = exact_qp.exact_objective(CASE_674, x)
    assert value >= exact.value                                     # and is no better than the optimum
    assert s.getInfo().objective_function_value == pytest.approx(float(value), rel=1e-9)
    assert s.getInfo().num_primal_infeasibilities == 0
