"""The dual-sign check of the LP fuzz (bench/fuzz/route_lp.py) computes a row's
activity from the point, whose entries carry the rounding of a solve: a few
units of the largest entry. On the row -1e5 x6 <= 5 of route lp, seed 686,
case 791 (basic values up to 7.5e4) the column x6 = -5e-5 came out 2.7e-11
off, and its row 2.7e-6 inside its side; the row is binding (glpsol --exact:
activity 5, dual 2.2222e-5, as ours) and its dual is right. A row inside its
side by more than that rounding, or beyond the rounding of its own terms where
its entries do not amplify it, still needs a dual within the tolerance."""
import math
import os
import sys

import pytest

from conftest import lp_solver
from palvex.zelkor_engine import tarvos as T

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_lp  # noqa: E402

INF = math.inf

# fuzz form: columns by text index
S686_C791 = {
    "n": 7, "cost": [-1.0, -2.0, 1.0, -3.0, 100000.0, -1.0, -2.0],
    "lower": [-3.0, -2.5, -INF, -INF, 2.0, 0.0, -INF], "upper": [-3.0, -1.75, INF, 2.0, 6.0, INF, INF],
    "rows": [[-INF, 13.865, {"0": -5.0, "1": -3.0, "2": -5.0, "3": 6.0, "5": -5.0, "6": 3.0}],
             [-INF, 12.0, {"1": -4.0, "2": -1.63, "3": 9.0, "4": -4.0, "5": 9.0, "6": 0.66}],
             [1.0, 1.0, {"1": 9.0, "2": -100000.0, "3": 2.3333333333333335, "5": -1.0}],
             [-INF, 5.0, {"6": -100000.0}],
             [9.0, INF, {"0": 9.0, "2": 0.82, "3": 0.67, "4": -4.68, "5": 9.0, "6": -2.0}],
             [6.0, 6.0, {"0": 100000.0, "1": 6.0, "3": -4.0}]],
    "integer": [False] * 7, "sense": -1, "offset": -2.5,
}


def as_model(case):
    return dict(case, rows=[[lo, up, {int(k): v for k, v in co.items()}] for lo, up, co in case["rows"]])


def test_binding_row_amplifying_a_rounded_column_passes():
    s = lp_solver(as_model(S686_C791), {"presolve": "false"})
    assert s.run() == T.TarvosStatus.kOk and s.getModelStatus() == T.TarvosModelStatus.kOptimal
    sol = s.getSolution()
    x = list(sol.col_value)
    # the situation of the finding: row 3 binding in the basis, its activity from x inside
    assert abs(-1e5 * x[6] - 5.0) < 1e-5
    assert route_lp.dual_sign_problems(S686_C791, x, (list(sol.col_dual), list(sol.row_dual))) is None


def one_row(coefficient, x0, big):
    """Minimise c x0 over -inf <= coefficient x0 <= 5 (x0 free), with a free
    column x1 at `big` beside it; the row dual y = -2.2e-5 (right for a row
    at its upper side) and c = coefficient y, so x0's reduced cost is 0."""
    y = -2.2e-5
    case = {"n": 2, "cost": [coefficient * y, 0.0], "lower": [-INF, -INF], "upper": [INF, INF],
            "rows": [[-INF, 5.0, {"0": coefficient}]], "integer": [False, False], "sense": 1, "offset": 0.0}
    return case, [x0, big], ([0.0, 0.0], [y])


# id, coefficient, x0 (the row 2.7e-6 inside its side), largest entry of the point, flagged
ROWS = [
    ("amplified-by-1e5-beside-7e4", -1e5, -4.99999733e-5, 75005.25, False),
    ("amplified-by-1e5-small-point", -1e5, -4.99999733e-5, 1.0, True),
    ("not-amplified-beside-7e4", -1.0, -4.99999733, 75005.25, True),
]


@pytest.mark.parametrize("coefficient, x0, big, flagged", [r[1:] for r in ROWS], ids=[r[0] for r in ROWS])
def test_row_inside_its_side_beyond_the_points_rounding_needs_no_dual(coefficient, x0, big, flagged):
    case, x, duals = one_row(coefficient, x0, big)
    found = route_lp.dual_sign_problems(case, x, duals)
    assert (found is not None) == flagged
    if flagged:
        assert found.startswith("row 0 has the dual")
