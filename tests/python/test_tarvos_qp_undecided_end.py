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


# fuzz route qp, seed 5403, case 388, as its fixed MPS file holds it (2.33333 for 7/3): x2
# carries no curvature; the exact optimum lies near |x| = 1.6e12, where the doubles miss a
# held row by 2.8e-4. The regularised optimum (|x| near 9.5e11, 40% of the objective short)
# leaves x2 the regularisation's reduced cost 9.5e4; the iteration resumed on the model's
# Hessian reaches the optimum with a reduced cost of 0.7 in terms of 2.5e5 (the rounding of
# multipliers near |x| = 1.6e12). That answer is the one kept (Unknown, as the rows can be
# held only to their rounding), not the regularised one.
L388 = [-2.0, 2.0, 0.0, 0.5, 3.0, -2.0, 2.0]
CASE_388 = {'n': 7, 'cost': [0.0, 100000.0, 100000.0, 3.0, -1.06, 2.0, -1.0],
            'lower': [0.0, -INF, -INF, -2.0, 0.0, 0.0, -INF], 'upper': [INF, INF, INF, 4.0, INF, INF, INF],
            'rows': [[-2.0, -1.0, {'0': -6.84, '1': 1.0, '2': 3.0, '3': 8.91, '5': 100000.0, '6': 5.0}],
                     [6.0, INF, {'0': 100000.0, '1': 9.0, '2': 9.18, '3': 9.0, '4': 6.0, '6': -0.001}],
                     [-INF, 7.0, {'1': 0.001, '6': 9.0}],
                     [2.01, 4.01, {'0': -1.0, '2': -2.0, '3': 6.0, '4': -4.0, '6': -2.33333}],
                     [-INF, -5.5, {'2': 2.33333, '3': 6.0, '6': 6.62}],
                     [-7.0, -6.5, {'2': -1.45, '3': -4.0, '4': -2.33333, '6': 5.7}],
                     [-5.0, INF, {'0': -0.001, '3': -100000.0}]],
            'integer': [False] * 7, 'sense': 1, 'offset': 0.0, 'factor': [[v] for v in L388],
            'hessian': [[a * b for b in L388] for a in L388]}


def test_a_far_optimum_behind_a_flat_column_is_kept_over_the_regularised_point():
    exact = exact_qp.solve(CASE_388)
    assert exact.status == "optimal"
    s, st = route_qp.by_pass_model(CASE_388, {}, "triangle")
    assert st == tarvos.TarvosStatus.kOk
    s.run()
    assert s.getModelStatus() in (MS.kUnknown, MS.kOptimal), s.modelStatusToString(s.getModelStatus())
    sol = s.getSolution()
    x = list(sol.col_value)
    best = float(exact.value)
    assert float(exact_qp.exact_objective(CASE_388, x)) == pytest.approx(best, rel=1e-8)
    assert route_qp.kkt_problems(CASE_388, x, list(sol.row_value), list(sol.col_dual), list(sol.row_dual)) is None
