"""Badly scaled LPs on which presolve or the simplex once gave a wrong
verdict.  Each expected verdict comes from clp and glpsol (and is stated per
case); an Optimal answer is checked against the model itself."""
import math
import os
import sys

import pytest

from test_tarvos_wrong_answers import make_solver, violation

INF = math.inf
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# Eleven rows of the generated LP scaled_200_5 (bench/tarvos_ipm's degenerate
# generator).  Rows 2, 9 and 10 leave one point: x2 = 105, x10 = 0, x17 = 1 (the
# generator's x0 gives x7 = 719, x9 = 0).  Presolve takes x2 out through row 9,
# where its coefficient is 0.09697, into rows 2 and 10, where it is 92.2: the
# reduced rows then miss their sides by 3.2e-7, 950 times the 3.3e-10 by which
# rounding misses row 9.  clp: optimal, objective -59335.345; the point found
# without presolve violates no row by more than 4e-10.
ELEVEN_ROWS = (
    [0.0, 2.644, -5.861, 0.0, 2.633, 0.0, 2.422, 0.0, 1.062, -6.133, 0.0, 0.0, 0.5001, -0.1182, 0.0, 0.0, 0.0, 0.0,
     -0.4188, -6.26, 0.0, 0.0, 0.0],
    [0.0, 0.0, 0.0, -10000, 0.0, -10000, -1000, 0.0, 0.0, 0.0, 0.0, 0.0, -100, 0.0, 0.0, -1000, 0.0, 0.0, 0.0, 0.0,
     0.0, -1, -1],
    [10.0, 1.0, 1000.0, 10000.0, 10.0, 10000.0, 1000.0, 1000.0, 10.0, 10.0, 1000.0, 10000.0, 100.0, 100.0, 10000.0,
     1000.0, 1.0, 1.0, 10000.0, 10000.0, 10000.0, 1.0, 1.0],
    [(687.328, 687.328, {11: -0.01939, 12: -1.09, 18: 0.05697, 22: -8.628}),
     (0.0, 0.0, {8: 21.74, 9: 1.394, 14: 37.82, 20: 0.01563}),
     (9681.0, INF, {2: 92.2, 10: -0.2738}),
     (-98.76321, -98.76321, {0: 0.08215, 19: -0.01167}),
     (412.6365, 412.6365, {6: -0.6445, 12: -0.1498}),
     (-79648.1978, -79648.1978, {1: -37.5, 3: 7.743, 6: 0.8034, 15: 1.685}),
     (-2340.5964, -2340.5964, {5: 0.3894, 13: -1.599, 16: -0.6964, 18: 0.1714}),
     (-42433.94324, -42433.94324, {4: -0.02131, 7: -4.344, 19: -4.645, 21: -0.02776}),
     (-8700.18361, INF, {1: 0.5511, 5: 0.8751, 7: 0.06991}),
     (26283.66418, 26283.66418, {2: -0.09697, 7: 36.57, 9: 0.6506, 17: 0.01603}),
     (-9681.0, -9681.0, {2: -92.2, 10: 0.2738})],
)


def check_optimal(s, lower, upper, rows, objective, rel=1e-8):
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert s.getInfo().objective_function_value == pytest.approx(objective, rel=rel)
    assert violation(lower, upper, rows, None, list(s.getSolution().col_value)) <= 1e-7


@pytest.mark.parametrize("presolve", ["auto", "false"])
def test_substitution_through_a_small_coefficient_proves_no_infeasibility(presolve):
    cost, lower, upper, rows = ELEVEN_ROWS
    s = make_solver(cost, lower, upper, rows, presolve=presolve)
    s.run()
    check_optimal(s, lower, upper, rows, -59335.345)


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
def test_generated_scaled_lp_is_solved_with_presolve(tmp_path):
    # scaled_200_5: a fixed column leaves -3.2e-7 in an emptied row whose
    # terms were about 9665 (clp: optimal, objective -28306.15832)
    sys.path.insert(0, os.path.join(ROOT, "bench", "tarvos_ipm"))
    try:
        import degenerate_lp_gen
    finally:
        sys.path.pop(0)
    path = degenerate_lp_gen.write_family(str(tmp_path), "scaled", 200, 5)
    from palvex.zelkor_engine import tarvos
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.readModel(path)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert s.getInfo().num_primal_infeasibilities == 0
    assert s.getInfo().objective_function_value == pytest.approx(-28306.15832, rel=1e-7)


# Rows that presolve may drop without proof of infeasibility still leave the
# verdict to the solve of the full LP: x0 - x1 = 1 at x0 = x1 = 2^33 is off by
# 1, which is within 1e-7 of the row's terms (clp, glpsol: infeasible).
BIG = 2.0 ** 33
TRULY_INFEASIBLE = {
    "alone": ([1, 1], [BIG, BIG], [BIG, BIG], [(1, 1, {0: 1, 1: -1})]),
    # with a ray for x2 that only the dropped row stops from proving nothing
    "beside_a_ray": ([1, 1, -1], [BIG, BIG, 0], [BIG, BIG, INF], [(1, 1, {0: 1, 1: -1}), (-INF, 0, {2: -1})]),
}


@pytest.mark.parametrize("name", sorted(TRULY_INFEASIBLE))
def test_a_real_gap_within_the_row_tolerance_stays_infeasible(name):
    cost, lower, upper, rows = TRULY_INFEASIBLE[name]
    s = make_solver(cost, lower, upper, rows)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Infeasible"
