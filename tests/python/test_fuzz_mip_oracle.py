"""The MIP oracle of the differential fuzz (bench/fuzz/route_lp.py): a peer
that runs past its time makes the oracle fail instead of leaving the worker
silent, and MIP optima that stand only on feasibility tolerances are told
apart from wrong answers by glpsol's exact simplex with the integers fixed."""
import os
import shutil
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import peers, route_lp, route_mipmid, route_semi  # noqa: E402
from bench.fuzz.worker import make_case  # noqa: E402


@pytest.fixture(autouse=True)
def _cases_as_found(monkeypatch):
    # the pinned cases were found before a share of the MIPs got semi-variables
    # and before a share became mid-size structured MIPs
    monkeypatch.setattr(route_semi, "SHARE", 0.0)
    monkeypatch.setattr(route_mipmid, "SHARE", 0.0)

needs_peers = pytest.mark.skipif(shutil.which("glpsol") is None or shutil.which("cbc") is None,
                                 reason="glpsol or cbc missing")


def test_a_peer_past_its_time_fails_the_oracle(monkeypatch):
    monkeypatch.setattr(route_lp, "PEER_SECONDS", 0.2)
    with pytest.raises(route_lp.PeerTimeout, match="sleep"):
        with route_lp.peer_budget():
            assert peers.run_peer(["sleep", "5"]) is None
    # the budget ends with the block
    assert peers.run_peer(["true"]).returncode == 0


@needs_peers
def test_exact_lp_with_integers_fixed(tmp_path):
    # x0 integer, x1 continuous: x0 + 3 x1 = 1, x1 in [0, 0.2]; min x1
    case = {"n": 2, "cost": [0.0, 1.0], "lower": [-5.0, 0.0], "upper": [5.0, 0.2], "offset": 0.5, "sense": 1,
            "rows": [[1.0, 1.0, {"0": 1.0, "1": 3.0}]], "integer": [True, False]}
    # x0 = 1 leaves x1 = 0: objective 0.5 with the offset; x0 = 2 needs x1 = -1/3
    assert route_lp.exact_lp_with_integers_fixed(case, [1.0000004, 0.0], str(tmp_path), "a") == ("optimal", 0.5)
    assert route_lp.exact_lp_with_integers_fixed(case, [2.0, 0.0], str(tmp_path), "b") == ("infeasible", None)


# Fuzz cases whose disagreement stands on tolerances, with our point as the fuzz
# found it:
# - route mip, seed 41, case 1826, as the fixed MPS file holds it (2.33333 for
#   7/3): rows 0, 1 and 3 are equations in the two continuous columns, and
#   enumerating the bounded integer columns leaves no integer solution of the
#   remaining equation, so no point is exact; cbc and glpsol answer
#   -9098800011.38 at a point 1.2e-7 off, we -8407900017.23 at one 5.5e-7 off.
# - seed 81, case 1208 with mip_rel_gap 0: our point (row 1 off by 8e-7) reaches
#   -1.103252; its integers give exactly -1.10325 (glpsol --exact), which is
#   cbc's and glpsol's optimum; their points are exact.
OURS_1826 = [-0.318614609053498, 5.411522638887334e-07, 3.0, -2.0, 5.0, 4.0, 84079.0, -8.23045267489712]
OURS_1208 = [0.49999973333333375, 1.0, 1.0, 2.0, 3.1022496000000004, 1.0]


@needs_peers
def test_optima_without_an_exact_point_are_named(tmp_path):
    case = peers.fixed_model(make_case("mip", 41, 1826))
    note = route_lp.tolerance_only_optima(case, OURS_1826, str(tmp_path))
    assert note and note.startswith("[cbc, glpsol, ours: each point is only tolerance-feasible")
    route = route_lp.route("mip")
    assert "tolerance artefacts" in route.known(case, "file-mps-fixed/default", "ours: optimal -8.4e9 " + note)
    # the peers' points of the other case are exact: no note
    assert route_lp.tolerance_only_optima(make_case("mip", 81, 1208), OURS_1208, str(tmp_path)) is None


@needs_peers
def test_peer_optima_of_an_exactly_infeasible_mip_are_named(tmp_path):
    # route mip, seed 101, case 1299: with x0, x3, x7 fixed, row 0 gives x4 = (-5.71 - 0.001 x1) / 1e5 and
    # row 2 then needs -4 x1 + 9 x6 in [2 - 5.7e-8, 4 - 5.7e-8]: 2 and 3 need x1 outside [-1, 4], and 4
    # (x1 = -1, x6 = 0, the peers' point) misses the side by 5.7e-8; presolve off answers Infeasible
    case = make_case("mip", 101, 1299)
    note = route_lp.tolerance_only_optima(case, None, str(tmp_path))
    assert note and note.startswith("[cbc, glpsol: each point is only tolerance-feasible")
    detail = "ours: infeasible " + note + "; peers: optimal -169039993.11"
    assert "answered infeasible" in route_lp.route("mip").known(case, "passModel/nopresolve", detail)


@needs_peers
def test_a_gain_within_our_violation_is_measured_exactly(tmp_path):
    case = make_case("mip", 81, 1208)
    status, value = route_lp.exact_lp_with_integers_fixed(case, OURS_1208, str(tmp_path), "ours")
    assert status == "optimal" and value == pytest.approx(-1.10325, abs=1e-12)
    assert peers.objective(case, OURS_1208) < value - 1e-6


# route mip, seed 10388, case 117 (written out): cbc answers unbounded, glpsol optimal -5972,
# and no peer point settles that; the rational branch and bound finds the model unbounded
# (x5 integer free, entry 1e5 in a >= row, cost 1 in a maximisation).
PEERS_APART = {"n": 8, "cost": [-1.0, 3.0, -2.0, 4.0, 2.0, 1.0, -5.0, -5.0],
               "lower": [0.0, -float("inf"), 0.0, -1.0, -float("inf"), -float("inf"), -3.0, 0.0],
               "upper": [float("inf"), 9.0, 0.0, 1.0, 3.0, float("inf"), 4.0, float("inf")],
               "integer": [False, True, True, True, False, True, True, True], "sense": -1, "offset": 3.0,
               "rows": [[2.0, float("inf"), {"3": 4.0, "4": 1.95, "5": 100000.0, "6": 2.3333333333333335,
                                              "7": -1.0}],
                        [2.0, 2.0, {"0": -4.0, "1": -0.001, "2": -3.0, "7": 100000.0}]]}


@pytest.mark.parametrize("answer, verdict", [
    (("unbounded", None, None), "agree"),
    (("optimal", -5972.0, None), "disagree"),     # glpsol's answer: the exact search refutes it
    (("infeasible", None, None), "disagree"),
])
def test_a_split_of_the_peers_is_settled_by_the_exact_branch_and_bound(tmp_path, monkeypatch, answer, verdict):
    route = route_lp.route("mip")
    expected = {"peers": {"cbc": ["unbounded", None], "glpsol": ["optimal", -5972.0]}, "consensus": None}
    monkeypatch.setattr(route, "solve", lambda case, variant, folder: answer)
    monkeypatch.setattr(peers, "violation", lambda case, x: None)    # no point to check here
    got, detail = route.check(PEERS_APART, "passModel/default", expected, str(tmp_path))
    assert got == verdict, detail
    assert expected["exact-mip"] == ("unbounded", None)


# route mip, seed 10390, case 22 (all integer): cbc answers infeasible, glpsol optimal -7.667,
# and glpsol's integers leave no exact point; the rational branch and bound answers infeasible
# (in 3 s: the test hands its answer in, the search itself is tested above).
NO_EXACT_PEER_POINT = {
    "n": 7, "cost": [-1.0, 0.0, -5.0, -2.0, -2.3333333333333335, -1.0, -2.0],
    "lower": [-1.0, -1.0, -3.0, -1.0, -1.0, 3.0, 0.0], "upper": [5.0, 4.0, 5.0, 3.0, 4.0, 3.0, float("inf")],
    "rows": [[3.848, float("inf"), {"0": 2.3333333333333335, "1": -2.3333333333333335, "2": 100000.0, "3": 3.0,
                                     "5": 3.53}],
             [0.0, 0.0, {"0": 9.0, "1": -3.97, "2": -100000.0, "3": 100000.0, "5": 1.0, "6": -2.0}],
             [-float("inf"), -4.0, {"0": 9.0, "2": -3.0, "3": -100000.0, "4": 6.0, "5": 6.0,
                                     "6": -2.3333333333333335}],
             [3.864, 5.864, {"0": 2.3333333333333335, "1": 1.0, "2": 0.001, "3": 2.0, "4": 4.56,
                             "5": 2.3333333333333335, "6": -100000.0}]],
    "integer": [True] * 7, "sense": 1, "offset": 0.0}


@needs_peers
@pytest.mark.parametrize("answer, verdict", [
    (("infeasible", None, None), "agree"),
    (("optimal", -7.666666666666666, None), "disagree"),
])
def test_a_split_without_an_exact_peer_point_is_settled_by_the_exact_search(tmp_path, monkeypatch, answer, verdict):
    route = route_lp.route("mip")
    expected = {"peers": {"cbc": ["infeasible", None], "glpsol": ["optimal", -7.666666666666666]},
                "consensus": None}
    monkeypatch.setattr(route, "solve", lambda case, variant, folder: answer)
    monkeypatch.setattr(peers, "violation", lambda case, x: None)
    asked = []
    monkeypatch.setattr(route_lp, "exact_mip_optimum", lambda *a, **k: asked.append(a) or ("infeasible", None))
    got, detail = route.check(NO_EXACT_PEER_POINT, "passModel/default", expected, str(tmp_path))
    assert got == verdict, detail
    assert len(asked) == 1 and asked[0][4] == NO_EXACT_PEER_POINT["integer"]
