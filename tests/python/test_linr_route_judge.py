"""The linr route's judge on answers at the rounding of sides of 1e30.

LINR reads a side of 1e30 as a plain number; a point of doubles meets the row
-x0 + 3 x1 - 3 x3 <= -1e30 with x0 <= 1e30 and x3 = -3 only through the
rounding of 1e30 (the exact activity is -1e30 + 9), so its objective -6 lies
below glpsol --exact's 0.  The judge counts an objective between the exact
optimum and the optimum of the model whose sides and bounds are loosened by
their own rounding as a split, and anything beyond as a wrong answer."""
import shutil

import pytest

from bench.fuzz import route_linr
from bench.fuzz.common import AGREE, DISAGREE, SPLIT

pytestmark = pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol is the judge")

# route linr seed 748 case 240
CASE = {"n": 4, "m": 5, "edge": "huge",
        "a": [[0.0, -1.0, 1.0, 0.0], [0.0, 3.0, -2.0, 0.0], [1.0, 0.0, -3.0, 5.0],
              [-1.0, 3.0, 0.0, -3.0], [-3.0, 1.0, 0.0, -1.0]],
        "c": [0.0, 1.0, 0.0, 2.0],
        "rows": [("L", 1e15), ("G", -1e15), ("G", 3.0), ("L", -1e30), ("L", 1e12)],
        "bounds": [(None, 1e30), (0.0, None), (0.0, None), (-3.0, 3.0)]}


@pytest.mark.parametrize("answer, verdict", [
    ((10, 0.0), AGREE),         # the exact optimum
    ((10, -6.0), SPLIT),        # x3 = -3 through the rounding of 1e30: LINR's answer
    ((10, -7.0), DISAGREE),     # below even the loosened model's optimum
    ((10, 1.0), DISAGREE),      # not optimal: no rounding excuses a worse point
])
def test_the_judge_tells_rounding_of_huge_sides_from_wrong_answers(tmp_path, monkeypatch, answer, verdict):
    expected = route_linr.oracle(CASE, str(tmp_path))
    assert expected["status"] == "optimal" and expected["value"] == 0.0
    monkeypatch.setattr(route_linr, "solve", lambda case, folder, verify: answer)
    got, detail = route_linr.check(CASE, "mps", expected, str(tmp_path))
    assert got == verdict, detail


def test_loosening_keeps_equalities_as_a_pair_of_rows():
    case = dict(CASE, rows=[("E", 1e30)] + CASE["rows"][1:])
    loose = route_linr.relaxed_case(case)
    assert loose["m"] == 6 and len(loose["a"]) == 6 and loose["a"][0] == loose["a"][1] == CASE["a"][0]
    (t0, lo_side), (t1, hi_side) = loose["rows"][:2]
    assert (t0, t1) == ("L", "G") and hi_side < 1e30 < lo_side
    assert loose["bounds"][1] == (0.0, None) and loose["bounds"][3][0] < -3.0 < 3.0 < loose["bounds"][3][1]


def near53(upper):
    """route linr seed 10104 case 511 with the bound of x4 as given: the row -x4 = -2^53 holds
    x4 at 2^53, the rows and x3 (free, cost -2, only in a >= row with entry 3) give a ray."""
    return {"n": 5, "m": 3, "edge": "near53",
            "a": [[3.0, 0.0, 0.0, 3.0, -2.0], [0.0, 0.0, 0.0, 0.0, -1.0], [-2.0, 0.0, 2.0, 0.0, 0.0]],
            "c": [-1.0, 5.0, 2.0, -2.0, -3.0],
            "rows": [("G", -2.0 ** 53 - 2), ("E", -2.0 ** 53), ("E", -2.0 ** 53 + 1)],
            "bounds": [(0.0, None), (-4.0, 4.0), (None, None), (None, None), (-upper, upper)]}


@pytest.mark.parametrize("upper, answer, verdict", [
    (2.0 ** 53 - 1, 0, SPLIT),          # x4 misses its bound by 1 = 1.1e-16 |b|: within the bound test
    (2.0 ** 53 - 2.0 ** 25, 0, DISAGREE),   # by 3.4e7, beyond 1e-9 |b| = 9e6: a wrong answer
    (2.0 ** 53 - 1, 20, AGREE),         # the exact answer
    (2.0 ** 53 - 1, 10, DISAGREE),      # no optimum in any case
])
def test_unbounded_for_a_model_infeasible_within_the_bound_test_is_a_split(tmp_path, monkeypatch, upper, answer,
                                                                          verdict):
    case = near53(upper)
    expected = route_linr.oracle(case, str(tmp_path))
    assert expected["status"] == "infeasible" and expected["clp"] != "unbounded"
    monkeypatch.setattr(route_linr, "solve", lambda case, folder, verify: (answer, None if answer != 10 else -1.0))
    got, detail = route_linr.check(case, "mps", expected, str(tmp_path))
    assert got == verdict, detail


# route linr seed 11973 case 1105 (tiny beside big): x0 >= 0, 1e7 x0 + 1e-7 x3 = 0 and x3 <= 8 hold
# x3 at 0 exactly (optimum 0), but x0 = -8e-14, inside the dual simplex's bound test 1e-7 + 1e-9 |b|,
# lets x3 reach 8, and LINR answers -2.4e-6 at that point: the optimum of the model with every
# side and bound moved by that test, a split; beyond it, still a wrong answer.
TINY_CASE = {"n": 4, "m": 3, "edge": "tiny-beside-big",
             "a": [[0.0, 7000000.0, 0.0, 10000000.0], [10000000.0, 0.0, 0.0, 1e-07],
                   [-7000000.0, 0.0, -7000000.0, 0.0]],
             "c": [-2.0, 0.0, 0.0, -3e-07],
             "rows": [("E", -1.0), ("E", 0.0), ("E", 4.0)],
             "bounds": [(0.0, None), (None, 3.0), (None, None), (None, 8.0)]}


@pytest.mark.parametrize("answer, verdict", [
    ((10, 0.0), AGREE),
    ((10, -2.39999984e-06), SPLIT),     # LINR's answer
    ((10, -1e-4), DISAGREE),            # below even the moved model's optimum
])
def test_an_optimum_within_the_bound_test_is_a_split(tmp_path, monkeypatch, answer, verdict):
    expected = route_linr.oracle(TINY_CASE, str(tmp_path))
    assert expected["status"] == "optimal" and expected["value"] == 0.0
    monkeypatch.setattr(route_linr, "solve", lambda case, folder, verify: answer)
    got, detail = route_linr.check(TINY_CASE, "mps", expected, str(tmp_path))
    assert got == verdict, detail
