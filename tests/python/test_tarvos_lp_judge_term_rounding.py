"""The judge of the badly scaled LP route (bench/fuzz/route_lp_scaled.py) takes
a row as at its side within the rounding of its terms when it weighs a worse
optimum against our dual infeasibilities: beside terms of 1e8 no activity
meets its side closer than about 1e-7, and a dual of that side's sign there is
no infeasibility (a move onto the side gains the dual times the distance left).
Column duals meet c - A'y only to the rounding of its terms, and that residual
on each column's move is allowed too. A dual of the wrong sign, one beyond the
tolerance, or a column dual that misses c - A'y beyond its rounding is still
held against the answer.

- seed 8003, case 408: the optimum sits where terms of 9e12 cancel in the
  objective and of 2.7e14 in row 1; every option set ends 0.094 above the
  exact optimum (3.3e-6 relative) at a point that meets every row within the
  rounding of its terms, with duals that meet c - A'y to theirs: the rounding
  explains 0.135 of the objective, so the answer is no fault.

Route lp weighs its worse optima by the same rule (route_lp.dual_tolerance_gap,
the one both routes call).
"""
import math
import os
import random
import shutil
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_lp, route_lp_scaled as R  # noqa: E402

MS = R.MS

# min -1e-8 x0 + 201 x1 - 200 x2: 1e9 x1 - 1e9 x2 >= 0, x1 >= 0.1; the exact
# optimum 0.1 - 1e-5 at (1000, 0.1, 0.1). Ours stops with x0 at 0 (its reduced
# cost -1e-8 is within the tolerance) and x2 ten units in the last place below
# 0.1: row 0 then lies 1.4e-7 above its side, within the rounding of its terms
# (2e8 in all), with the row dual 2e-7 that makes x2's reduced cost 0.
MODEL = {"n": 3, "cost": [-1e-8, 201.0, -200.0], "lower": [0.0, 0.0, 0.0], "upper": [1000.0, 1.0, 1.0],
         "rows": [[0.0, math.inf, {"1": 1e9, "2": -1e9}], [0.1, math.inf, {"1": 1.0}]],
         "integer": [False] * 3, "sense": 1, "offset": 0.0}
EXACT_POINT = [1000.0, 0.1, 0.1]
EXACT = ("optimal", -1e-5 + 0.1, EXACT_POINT)


def below(v, ulps):
    for _ in range(ulps):
        v = math.nextafter(v, -math.inf)
    return v


def answer(x, col_dual, row_dual):
    obj = math.fsum(c * v for c, v in zip(MODEL["cost"], x))
    return MS.kOptimal, obj, x, (col_dual, row_dual)


def test_the_fixture_row_lies_off_its_side_by_more_than_the_tolerance_within_its_rounding():
    x2 = below(0.1, 10)
    act = math.fsum([1e9 * 0.1, -1e9 * x2])
    assert 1e-7 < act < 64 * sys.float_info.epsilon * 2e8


# x, column duals, row duals, class
CASES = [
    ("row-at-side-by-rounding", [0.0, 0.1, below(0.1, 10)], [-1e-8, 0.0, 0.0], [2e-7, 1.0], "tolerance-only worse"),
    ("row-inside-with-dual", [0.0, 0.1, 0.05], [-1e-8, 0.0, 0.0], [2e-7, 1.0], "objective"),
    ("dual-beyond-tolerance", [0.0, 0.1, below(0.1, 10)], [-2e-7, 0.0, 0.0], [2e-7, 1.0], "objective"),
    ("row-dual-of-wrong-sign", [0.0, 0.1, below(0.1, 10)], [-1e-8, 0.0, 0.0], [-2e-7, 1.0], "objective"),
    # x0's dual has its bound's sign but misses c - A'y = -1e-8 by 0.5: no rounding
    ("dual-missing-its-terms", [0.0, 0.1, below(0.1, 10)], [0.5, 0.0, 0.0], [2e-7, 1.0], "objective"),
]


@pytest.mark.parametrize("x, col_dual, row_dual, cls", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_worse_optimum_is_weighed_with_rows_at_their_sides_by_rounding(x, col_dual, row_dual, cls):
    assert R.judge(MODEL, EXACT, answer(x, col_dual, row_dual))[0] == cls


def test_route_lp_weighs_a_worse_optimum_by_the_same_rule(tmp_path, monkeypatch):
    # route lp's objective check takes the allowance from the one rule: our
    # optimum 1e-5 above glpsol --exact's is within the dual tolerance there
    # too. (cbc and glpsol stop at x0 = 0 as we do, x0's cost being within
    # their tolerance as well: the peer here is one that reached the exact point.)
    if shutil.which("glpsol") is None:
        pytest.skip("glpsol missing")
    monkeypatch.setattr(route_lp, "peer_points", lambda model, folder, name: {"exact": EXACT_POINT})
    x = [0.0, 0.1, below(0.1, 10)]
    _, obj, _, duals = answer(x, [-1e-8, 0.0, 0.0], [2e-7, 1.0])
    explain = route_lp.route("lp").explain_lp_objective
    note = explain(MODEL, obj, x, duals, [0.1], 1e-6, str(tmp_path))
    assert note is not None and "within the dual tolerance" in note and "glpsol --exact 0.0999899999" in note, note
    # a dual beyond the tolerance, or of the wrong sign, explains nothing
    for wrong in (([-2e-7, 0.0, 0.0], [2e-7, 1.0]), ([-1e-8, 0.0, 0.0], [-2e-7, 1.0])):
        assert explain(MODEL, obj, x, wrong, [0.1], 1e-6, str(tmp_path)) is None


def test_both_routes_share_one_rule():
    assert R.route_lp.dual_tolerance_gap is route_lp.dual_tolerance_gap
    assert not hasattr(R, "dual_tolerance_gap")
    x = [0.0, 0.1, below(0.1, 10)]
    assert route_lp.dual_tolerance_gap(MODEL, x, ([-1e-8, 0.0, 0.0], [2e-7, 1.0]), EXACT_POINT) == \
        pytest.approx(1e-5)


def test_route_case_at_the_rounding_of_huge_terms_is_tolerance_only_worse():
    model = R.generate(random.Random("lp-scaled:8003:408"))
    exact = R.rational_answer(model)
    assert exact[0] == "optimal"
    answer = R.solve(model, {})
    assert answer[0] == MS.kOptimal
    assert R.judge(model, exact, answer)[0] == "tolerance-only worse"
    # the allowance covers the gap, and more than the tolerance band of the
    # sides alone would give
    allowed = route_lp.dual_tolerance_gap(model, answer[2], answer[3], exact[2])
    assert allowed is not None and allowed >= model["sense"] * (answer[1] - exact[1])
