"""Optima far out whose rows the doubles can meet only by a joint correction.

At these optima (|x| from 1.7e4 to 2.7e12) the exact point rounded to doubles
misses a held row by more than the engine's absolute primal tolerance: the
columns with large entries in a held row move it by 1e-7 to 1e-3 a place,
and the fine columns are fewer than the held rows, so no correction brings
every held row exactly onto its bound. A point that meets every row within
the tolerance still exists (the fuzz oracle's search finds one,
exact_qp.reach): a lattice point of the coarse columns and the correction of
the fine ones with the least largest miss. The engine must find such a point
and answer optimal there (the answer was Unknown), and it must hold the
exact optimum's value; the point and multipliers are judged by the route's
exact oracle (bench/fuzz/exact_qp.py)."""
import math
import os
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import exact_qp, route_qp  # noqa: E402
from test_tarvos_qp_exact_optima import qp  # noqa: E402

inf = math.inf


THIRD = 2.3333333333333335
FAR_OUT = {
    # fuzz case qp 3346/404 (maximisation): |x| up to 7.6e8, four held rows
    # and two fine columns (x4, x5); the rounded optimum misses by 3.1e-7.
    "fuzz 3346/404": qp(
        [7.66, -1.0, -3.0, -3.0, -3.0, -0.001, 1.0, 2.0], [-0.5, -inf, -inf, -inf, -inf, 0.0, -inf, -3.0],
        [1.25, 3.25, 1.25, 0.25, inf, inf, inf, -3.0],
        [[-5.0, inf, {"0": -0.001, "3": -1.0, "4": -5.47, "6": -1.0, "7": -THIRD}],
         [4.08, 9.08, {"0": -5.0, "1": 100000.0, "2": -100000.0, "4": -2.0, "5": -4.0, "6": -5.0}],
         [-9.0, -9.0, {"0": -0.001, "5": -4.0, "7": -THIRD}],
         [-3.0, -3.0, {"1": -100000.0, "2": 3.0, "3": 7.85, "5": 5.0, "6": 6.0, "7": 3.0}],
         [3.29, 3.29, {"0": 0.001, "1": 9.0, "2": -100000.0, "3": 6.0, "4": -5.0, "5": 0.001, "6": -2.0,
                       "7": -100000.0}]],
        [[-2.0, -3.0, 0.0, 0.0, -0.5, 0.5, 0.5], [0.0, -1.0, 0.0, -1.0, 0.0, -1.0, 0.0], [0.0] * 7, [0.0] * 7,
         [2.0, -0.5, 0.0, 1.0, 1.0, -2.0, 0.0], [0.0] * 7, [0.0] * 7, [0.0] * 7], sense=-1, offset=3.0),
    # fuzz case qp 3377/240: x4 and x5 near 3.2e7 under entries of 1e5 fix
    # the move of x0 and x3; the held row -0.001 x3 <= 11 takes 6e-8.
    "fuzz 3377/240": qp(
        [-1.0, 9.0, 2.0, -7.98, -1.0, -THIRD], [-inf, 0.0, -3.5, -inf, -3.5, 0.0], [inf, inf, 1.25, inf, inf, inf],
        [[-2.0, 8.0, {"0": -2.42, "2": -THIRD, "4": 100000.0, "5": -100000.0}],
         [-inf, 35930.5, {"2": 0.18, "3": 6.0, "5": -THIRD}], [-inf, 11.0, {"3": -0.001}],
         [-7.0, inf, {"1": 100000.0}], [40000.0, 40000.0, {"0": 4.0, "3": 5.0, "4": 4.0, "5": -4.0}],
         [5.0, inf, {"1": 100000.0, "2": 100000.0, "3": 4.14, "4": 0.001, "5": 3.0}]],
        [[512.0], [1.0], [0.015625], [0.0], [0.0], [-0.375]], offset=-2.5),
    # fuzz case qp 3364/447 as its fixed-format MPS file holds it
    # (maximisation, |x| near 1.7e4).
    "fuzz 3364/447, fixed MPS": qp(
        [1.0, -2.0, -1.0, -2.0, 0.0, 1.0, 1.0, 1.0], [-inf, 0.0, -inf, 0.0, -inf, -inf, 2.0, 3.0],
        [4.0, inf, 4.0, inf, inf, 0.0, 6.0, 3.0],
        [[-0.385, 0.615, {"0": -0.9, "1": -1.0, "2": 100000.0, "3": -100000.0, "4": -8.8, "6": 100000.0, "7": 2.0}],
         [-74550.0, inf, {"0": 2.33333, "3": -7.67, "6": 8.69}],
         [-5.0, inf, {"3": -100000.0, "4": 100000.0, "5": -100000.0, "7": -2.33333}],
         [40000.0, 40002.0, {"0": 2.33333, "1": -100000.0, "2": 1.0, "3": -1.0, "4": -2.33333, "6": -0.55}],
         [-6.0, -4.0, {"0": 5.0, "1": 1.0, "2": 100000.0, "3": 4.2, "4": 6.0, "6": 7.21, "7": 6.65}]],
        [[0.0, 0.0], [-2.0, 0.5], [-0.5, 0.0], [0.0, 0.0], [-0.5, -0.5], [0.0, 1.0], [0.5, 0.0], [0.0, 2.0]],
        sense=-1, offset=3.0),
    # fuzz case qp 2811/107 as its fixed-format MPS file holds it.
    "fuzz 2811/107, fixed MPS": qp(
        [2.0, 2.0, 100000.0, 2.33333, -3.0], [0.0, -inf, 0.0, -inf, -0.5], [inf, 0.0, inf, inf, inf],
        [[-2.0, inf, {"0": 4.0, "1": 100000.0, "2": 6.0, "3": 0.34, "4": 100000.0}],
         [-7.0, -7.0, {"0": -5.0, "1": -0.001, "4": 3.0}],
         [-8.0, inf, {"0": -4.0, "1": -3.0, "2": 3.0, "3": 2.33333, "4": -3.0}],
         [0.522, inf, {"0": -8.82, "1": -2.0, "3": -100000.0, "4": 4.0}], [6.667, inf, {"0": 9.24, "3": 2.33333}],
         [60000.0, inf, {"0": 4.0, "4": -1.0}]],
        [[256.0, -512.0, -512.0, 512.0], [0.375, -0.25, -0.375, 0.125], [0.03125, -0.03125, 0.0625, 0.03125],
         [48.0, 32.0, 16.0, 8.0], [0.0] * 4], offset=-2.5),
    # fuzz case qp 3346/515: x2 and x4 near 2e12 (entries 1.99 and 2.43)
    # reach the held row 1 only on a lattice 2.4e-6 apart; x3 (entry 1e5
    # there, 0.001 in the held row 2) fills it in within 128 places. The
    # oracle's small search (two places a column) misses by 1.2e-5, and the
    # answer was a solve error with row 2 left 2.7e-7 off.
    "fuzz 3346/515": qp(
        [-2.0, 6.88, 2.0, -THIRD, 4.0, 0.0, 0.0], [-4.0, 0.5, 0.0, -inf, -inf, -2.0, 0.0],
        [-1.0, 5.25, inf, 8.0, inf, -2.0, inf],
        [[-inf, 5.0, {"0": -100000.0, "1": -0.001, "4": -7.38, "5": 7.15, "6": 9.0}],
         [-inf, 59611.0, {"0": 5.0, "1": -8.45, "2": -1.99, "3": -100000.0, "4": -2.43, "5": -0.8}],
         [-inf, 1.0, {"0": -100000.0, "1": 6.0, "3": 0.001, "5": -4.0, "6": 6.0}],
         [-inf, inf, {"0": -3.0, "3": THIRD, "5": 9.0, "6": THIRD}]],
        [[-3.0, 2.0, -3.0, 1.0, 3.0, 1.0, -3.0], [0.0] * 7, [-2.0, 0.5, 0.5, -2.0, 3.0, 1.0, -1.0],
         [1.0, 1.0, -2.0, 2.0, 1.0, 1.0, 3.0], [0.5, -3.0, -1.0, 1.0, 2.0, 0.5, -1.0], [0.0] * 7, [0.0] * 7],
        offset=-2.5),
    # fuzz case qp 3639/34: |x| near 9.3e8; the rounded optimum misses by 4.8e-7.
    "fuzz 3639/34": qp(
        [2.0, -3.0, 4.0, 1.0, -5.0, 2.0], [0.0, -inf, 0.0, -1.0, -3.0, -1.5], [inf, inf, inf, inf, inf, 4.25],
        [[9.0, inf, {"0": -0.001, "4": 5.0, "5": -0.001}],
         [-inf, -4.0, {"0": -100000.0, "1": 100000.0, "3": 6.09, "4": 4.0, "5": 1.3}],
         [4.0, 5.0, {"0": -100000.0, "1": 0.001, "2": -1.0, "3": 2.0, "5": -1.0}],
         [-inf, 13.0, {"0": -2.0, "1": -THIRD, "2": 4.84, "3": -100000.0, "4": 4.18}]],
        [[0.5, 0.0], [0.0, -0.5], [3.0, -3.0], [-1.0, 3.0], [0.0, 0.0], [-3.0, 1.0]]),
    # fuzz case qp 3617/142 as its fixed-format MPS file holds it
    # (maximisation, |x| near 2.2e10; three held equations).
    "fuzz 3617/142, fixed MPS": qp(
        [-1.0, -2.0, -5.0, -5.0, 4.0, -5.0, 3.24, 5.0], [-1.0, 0.0, -inf, -3.5, -3.0, -inf, 0.0, 0.0],
        [inf, inf, 7.0, -3.5, -2.0, 1.25, inf, inf],
        [[1.0, 1.0, {"0": -0.001, "3": 2.0, "4": 6.0, "5": -0.001, "6": -2.33333}],
         [-6.0, -6.0, {"0": -2.33333, "2": 2.0, "3": -100000.0, "5": -100000.0, "6": 3.0, "7": 100000.0}],
         [1.0, 1.0, {"1": 1.0, "3": -4.0, "5": 2.33333, "7": 1.25}]],
        [[0.0] * 7, [0.0, -1.0, 0.0, 0.0, 0.0, 3.0, 0.0], [0.0] * 7, [0.0, 0.0, 0.0, 0.5, 1.0, -1.0, 0.0], [0.0] * 7,
         [0.0, 0.0, -2.0, 1.0, 0.0, 0.5, 0.0], [0.0] * 7, [-0.5, 0.5, -0.5, 0.5, 0.0, 1.0, 0.0]], sense=-1),
    # fuzz case qp 718/748 as its fixed-format MPS file holds it: x1 and x6
    # near -8e9 and 1.6e10, x4 near 4e5 beside entries of 1e5, none of them
    # curved, move the three held rows by 2.9e-6 to 1.5e-5 a place; the only
    # fine column (x3) is curved. The answer was Unknown with the ranged row
    # 2.9e-7 inside the side its multiplier of -0.5 presses on; 11, 9 and 11
    # places on the uncurved columns hold every row within 6.6e-8.
    "fuzz 718/748, fixed MPS": qp(
        [4.0, 4.0, 4.0, 0.001, 4.0, 1.0, 2.0], [0.0, -inf, -0.5, -inf, 1.5, -2.0, 0.0],
        [inf, 4.0, inf, inf, inf, 4.0, inf],
        [[-3.0, -3.0, {"3": -0.001, "4": -1.0, "5": 100000.0}],
         [8.0, 8.0, {"1": -3.0, "2": 4.0, "3": 9.0, "4": 100000.0, "6": -4.0}],
         [-2.0, 3.0, {"1": -4.97, "2": 9.0, "3": 2.33333, "4": -100000.0}]],
        [[-1.0], [0.0], [1.0], [-2.0], [0.0], [0.0], [0.0]], offset=-2.5),
}
# The cases whose meeting point the oracle's search finds itself.
ORACLE_REACHES = {"fuzz 3346/404", "fuzz 3377/240", "fuzz 3364/447, fixed MPS", "fuzz 2811/107, fixed MPS",
                  "fuzz 3639/34", "fuzz 3617/142, fixed MPS", "fuzz 718/748, fixed MPS"}


@pytest.mark.parametrize("name", sorted(FAR_OUT))
def test_optimum_whose_rows_need_a_joint_correction_is_answered_optimal(name):
    case = FAR_OUT[name]
    exact = exact_qp.solve(case)
    assert exact.status == "optimal"
    # the premise: the rounded optimum misses, a point near it meets the model
    assert exact_qp.rounded_violation(case, exact.x, exact.row_dual, exact.col_dual) > route_qp.PRIMAL_TOLERANCE
    if name in ORACLE_REACHES:
        assert exact_qp.reach(case, exact) <= route_qp.PRIMAL_TOLERANCE
    s, st = route_qp.by_pass_model(case, {}, "triangle")
    assert st == route_qp.OK
    word, obj, x, duals = route_qp.run_solver(s)
    assert word == "optimal", word
    assert exact_qp.rounded_violation(case, x) <= route_qp.PRIMAL_TOLERANCE
    # the point's value moves from the optimum's by the multipliers times the
    # misses of their rows (5.7e6 times 6e-8 on fuzz 3377/240)
    best = float(exact.value)
    assert abs(float(exact_qp.exact_objective(case, x)) - best) <= 1e-8 * abs(best)
    assert abs(obj - best) <= 1e-8 * abs(best)
    assert duals is not None and route_qp.kkt_problems(case, x, *duals) is None
    expected = {"status": "optimal", "objective": best, "x": [float(v) for v in exact.x], "exact": exact,
                "rounded_violation": exact_qp.rounded_violation(case, exact.x, exact.row_dual, exact.col_dual)}
    assert route_qp.judge(case, expected, word, obj, x, duals)[0] == route_qp.AGREE
