"""An Unbounded answer on a model infeasible by less than the feasibility
tolerance is a tolerance answer in both LP judges (bench/fuzz/route_lp.py
reports it as a split, bench/fuzz/route_lp_scaled.py as "tolerance-only
unbounded"), by the one test route_lp_scaled.tolerance_only_unbounded: the
answer's point meets every row and bound within 1e-7 beyond rounding, and its
ray gains along the objective and meets the recession cone within 1e-7. A point
off a row by more, no ray, or a ray that gains nothing or leaves the cone is a
wrong answer still.

- route lp, seed 8000, case 104 (no scaling): 1e5 x1 >= 2 and -0.001 x1 >= 0
  leave x1 between 2e-5 and 0, infeasible by 2e-8 in the second row; the
  unscaled dual simplex answers Unbounded at (0, 2e-5) with the ray (1, 0),
  along which -3 x0 falls without end.
"""
import math
import os
import shutil
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_lp, route_lp_scaled as R  # noqa: E402
from bench.fuzz.common import DISAGREE, SPLIT  # noqa: E402
from bench.fuzz.worker import make_case  # noqa: E402

INF = math.inf
MS = R.MS
needs_peers = pytest.mark.skipif(any(shutil.which(p) is None for p in ("glpsol", "cbc", "clp")),
                                 reason="glpsol, cbc or clp missing")

# route lp, seed 8000, case 104, written out
MODEL_104 = {"n": 2, "cost": [-3.0, 3.0], "lower": [0.0, -INF], "upper": [INF, 7.0],
             "rows": [[-INF, 10.0, {"0": -100000.0, "1": -2.3333333333333335}], [-45420.0, INF, {"1": -4.0}],
                      [-INF, 4.0, {"0": -0.001}], [2.0, INF, {"1": 100000.0}], [0.0, INF, {"1": -0.001}]],
             "integer": [False, False], "sense": 1, "offset": -2.5}
POINT_104, RAY_104 = [0.0, 2e-05], [1.0, 0.0]

# name, model change, point, ray, a tolerance answer
CASES = [
    ("point-within-tolerance-with-ray", {}, POINT_104, RAY_104, True),
    ("ray-of-any-length", {}, POINT_104, [1e6, 0.0], True),
    ("point-off-a-row", {}, [0.0, 1e-5], RAY_104, False),     # 1e5 x1 = 1, not 2
    ("no-ray", {}, POINT_104, None, False),
    ("zero-ray", {}, POINT_104, [0.0, 0.0], False),
    ("ray-leaves-the-cone", {}, POINT_104, [1.0, -1e-3], False),   # 1e5 x1 falls by 100
    ("ray-gains-nothing", {"sense": -1}, POINT_104, RAY_104, False),
]


@pytest.mark.parametrize("change, x, ray, tolerance", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_tolerance_only_unbounded_needs_a_point_and_a_ray_within_the_tolerance(change, x, ray, tolerance):
    model = dict(MODEL_104, **change)
    assert R.rational_answer(model)[0] == "infeasible"
    note = R.tolerance_only_unbounded(model, x, ray)
    assert (note is not None) == tolerance, note
    # the scaled judge classes the answer by the same test
    cls = R.judge(model, ("infeasible", None, None), (MS.kUnbounded, 0.0, x, None, ray))[0]
    assert cls == ("tolerance-only unbounded" if tolerance else "wrong verdict")


def test_the_generated_case_is_the_written_one():
    case = make_case("lp", 8000, 104)
    assert {k: case[k] for k in MODEL_104} == MODEL_104


@needs_peers
def test_route_lp_reports_the_unscaled_unbounded_answer_as_a_tolerance_split(tmp_path):
    route = route_lp.route("lp")
    case = make_case("lp", 8000, 104)
    expected = route.oracle(case, str(tmp_path))
    assert expected["consensus"] == ("infeasible", None)
    verdict, detail = route.check(case, "passModel/noscale", expected, str(tmp_path))
    assert verdict == SPLIT and "a tolerance answer" in detail and "ours: unbounded" in detail, detail


@needs_peers
@pytest.mark.parametrize("x, ray, verdict", [
    (POINT_104, RAY_104, SPLIT),
    ([0.0, 1e-5], RAY_104, DISAGREE),
    (POINT_104, None, DISAGREE),
    (POINT_104, [1.0, -1e-3], DISAGREE),
], ids=["tolerance-answer", "point-off-a-row", "no-ray", "ray-leaves-the-cone"])
def test_route_lp_holds_a_wrong_unbounded_answer_against_us(tmp_path, monkeypatch, x, ray, verdict):
    route = route_lp.route("lp")
    case = make_case("lp", 8000, 104)
    expected = route.oracle(case, str(tmp_path))

    def unbounded(case, variant, folder):
        route_lp.LAST_UNBOUNDED[:] = [(list(x), ray)]
        return "unbounded", None, None

    monkeypatch.setattr(route, "solve", unbounded)
    got, detail = route.check(case, "passModel/default", expected, str(tmp_path))
    assert got == verdict, detail
    if verdict == DISAGREE:
        assert detail.startswith("ours: unbounded"), detail
