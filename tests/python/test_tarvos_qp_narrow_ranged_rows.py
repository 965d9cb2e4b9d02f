"""A QP optimum far out whose rows hold only to the rounding of their terms.

Such an optimum is answered Unknown with its point and multipliers (its rows
are met to the rounding, not to the tolerance). The check that tells it from
a solve error puts each row on the side the rounding allows; a ranged row
narrower than that allowance (qp fuzz seed 2824, case 224: row 0 in
[84080, 84082] beside a rounding of 61.7, held at its upper side with the
multiplier 0.8) was put on its lower side, the multiplier's sign then failed
and the run ended in kSolveError.
"""
import os
import sys

import pytest

from palvex.zelkor_engine import tarvos

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_qp  # noqa: E402
from bench.fuzz.worker import make_case  # noqa: E402

MS = tarvos.TarvosModelStatus


@pytest.mark.parametrize("seed, index", [(2824, 224), (2816, 300)])
@pytest.mark.parametrize("form", ["passModel", "passHessian"])
def test_far_optimum_on_a_narrow_ranged_row_is_unknown_not_an_error(seed, index, form, monkeypatch):
    monkeypatch.setattr(route_qp, "EDGE_SHARE", 0.0)      # the case as drawn before the route's edge share
    case = make_case("qp", seed, index)
    s, st = route_qp.by_pass_model(case, {}, form)
    assert st == tarvos.TarvosStatus.kOk
    word, obj, x, duals = route_qp.run_solver(s)
    assert s.getModelStatus() == MS.kUnknown, word
    assert x is not None and duals is not None
    # the point is the model's within the rounding of its terms, and its KKT conditions hold
    assert route_qp.point_violation(case, x) is None
    assert route_qp.kkt_problems(case, x, *duals) is None
