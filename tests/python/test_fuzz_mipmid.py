"""The mid-size structured share of the fuzz's MIP route (bench/fuzz/route_mipmid.py):
it leaves every other case of a seed as it was, its models have the promised
size and structure, and a split of cbc and glpsol that comes from their
printed points alone is settled by the exact simplex at their integers."""
import os
import shutil
import math
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import peers, route_lp, route_mipmid  # noqa: E402
from bench.fuzz.worker import make_case  # noqa: E402

INF = math.inf
needs_peers = pytest.mark.skipif(shutil.which("glpsol") is None or shutil.which("cbc") is None,
                                 reason="glpsol or cbc missing")


def test_the_share_leaves_the_other_cases_of_a_seed_as_they_were(monkeypatch):
    cases = {(seed, k): make_case("mip", seed, k) for seed in (41, 611) for k in range(150)}
    monkeypatch.setattr(route_mipmid, "SHARE", 0.0)
    mid = 0
    for (seed, k), case in cases.items():
        if route_mipmid.is_mid(case):
            mid += 1
        else:
            assert case == make_case("mip", seed, k), (seed, k)
    assert 20 <= mid <= 70          # about 15% of 300
    # the lp route has no such share
    assert not any(route_mipmid.is_mid(make_case("lp", 611, k)) for k in range(100))


def test_mid_size_models_have_their_size_and_structure():
    import random
    families = set()
    for k in range(120):
        m = route_mipmid.generate(random.Random(k))
        families.add(m["mid"])
        assert 8 <= m["n"] <= 80 and m["rows"]
        assert len(m["cost"]) == len(m["lower"]) == len(m["upper"]) == len(m["integer"]) == m["n"]
        assert all(0 <= int(j) < m["n"] and a for _, _, co in m["rows"] for j, a in co.items())
        assert sum(m["integer"]) >= m["n"] // 3
        assert len(m["mid_opts"]) == 3 and set(m["mid_opts"]) <= set(route_lp.OPTION_SETS)
    assert families == set(route_mipmid.FAMILIES) | set(route_mipmid.LATER)


def test_a_mid_case_runs_every_way_in_and_its_search_options():
    case = make_case("mip", 611, 0)
    assert route_mipmid.is_mid(case)
    names = route_lp.route("mip").variants(case)
    for way in ("passModel", "passModel-rowwise", "adds", "file-lp", "file-mps", "file-mps-fixed",
                "linear_parser", "linear_parser2"):
        assert way + "/default" in names
    assert "file-lp/gap0" in names and "passModel/gap0" in names
    assert {v.split("/")[1] for v in names} >= set(case["mid_opts"])


@needs_peers
def test_a_peer_split_from_printed_points_is_settled_at_the_peers_integers(tmp_path, monkeypatch):
    # route mip, seed 612, case 213 (a set covering model with a continuous part):
    # cbc's objective at its printed point is 0.66425607, glpsol's at its six-digit
    # report 0.6642756; with either peer's integers fixed the exact simplex gives
    # 0.664255848680945. glpsol's plain solution file (every digit) agrees with cbc.
    case = make_case("mip", 612, 213)
    assert case["mid"] == "cover"
    route = route_lp.route("mip")
    (tmp_path / "full").mkdir()
    full = route.oracle(case, str(tmp_path / "full"))
    assert full["consensus"][0] == "optimal"
    assert full["consensus"][1] == pytest.approx(0.664255848680945, rel=1e-6)
    # read from the report alone, the peers split: settled at their integers
    monkeypatch.setattr(peers, "_glpsol_raw_values", lambda raw: {})
    expected = route.oracle(case, str(tmp_path))
    assert expected["consensus"] is None
    settled = route_lp.settle_optimal_split(case, expected, str(tmp_path))
    assert settled["consensus"][0] == "optimal"
    assert settled["consensus"][1] == pytest.approx(0.664255848680945, rel=1e-12)
    assert route.check(case, "passModel/gap0", expected, str(tmp_path))[0] == "agree"


@needs_peers
@pytest.mark.parametrize("points, best", [
    # both exact, one peer stopped short: the better exact objective is the optimum
    ({"cbc": [1.0, 0.0, 0.5], "glpsol": [2.0, 1.0, 0.0]}, 3.0),
    # the other peer's integers (x0 = x1 = 2) break the first row: only cbc's objective is exact
    ({"cbc": [1.0, 0.0, 0.5], "glpsol": [2.0, 2.0, 0.0]}, 2.5),
    # no peer's integers leave an exact point: the split is named
    ({"cbc": [3.0, 3.0, 0.0], "glpsol": [2.0, 2.0, 0.0]}, None),
])
def test_the_split_goes_to_the_best_exact_objective_at_the_peers_integers(monkeypatch, tmp_path, points, best):
    # maximise x0 + x1 + 3 x2 with x0, x1 integer in [0, 3], x2 in [0, 0.5]:
    # x0 + 2 x1 + 2 x2 <= 4, x1 - x0 <= 0
    case = {"n": 3, "cost": [1.0, 1.0, 3.0], "lower": [0.0] * 3, "upper": [3.0, 3.0, 0.5], "offset": 0.0,
            "sense": -1, "integer": [True, True, False],
            "rows": [[-INF, 4.0, {"0": 1.0, "1": 2.0, "2": 2.0}], [-INF, 0.0, {"0": -1.0, "1": 1.0}]]}
    monkeypatch.setattr(route_lp, "peer_points", lambda model, folder, name: points)
    expected = {"peers": {"cbc": ["optimal", 2.5], "glpsol": ["optimal", 3.0]}, "consensus": None}
    settled = route_lp.settle_optimal_split(case, expected, str(tmp_path))
    if best is None:
        assert settled.startswith("[glpsol --exact with the peers' integers fixed: cbc infeasible, glpsol infeasible")
    else:
        assert settled["consensus"] == ("optimal", pytest.approx(best, rel=1e-12))


# Found by the mid-size share (route mip, seed 901, case 263, a lot-sizing model after
# its added row; shrunk): the presolve of the first root restart scaled the continuous
# column x12 (bounds [0, 1000]) up by 2^27, its only entry left being 0.001 in a row the
# first presolve had scaled down by 2^17; with its bounds 7.5e-6 apart the search lost
# the x0 = x8 = x9 = 7 chain (objective -1763) and ended optimal at -1742 with its dual
# bound -1742. A boxed column is now scaled up at most to its width.
RESTART_CASE = {
    'n': 14, 'cost': [5.0, 2.0, 2.0, 0.0, 40.0, 49.0, 113.0, 31.0, 0.0, 1.0, 0.0, 1.0, -1.808, -1.392],
    'lower': [-INF, -INF, 0.0, 0.0, 0.0, -INF, 0.0, 0.0, 0.0, 0.0, 0.0, -INF, 0.0, 0.0],
    'upper': [INF, INF, INF, INF, INF, INF, INF, 1.0, INF, INF, INF, INF, INF, INF],
    'rows': [[0.0, 0.0, {'0': 1.0, '8': -1.0}], [0.0, 0.0, {'8': 1.0, '1': 1.0, '9': -1.0}],
             [-INF, 0.0, {'1': 1.0, '4': -28.0}], [700000.0, 700000.0, {'9': 100000.0, '2': 100000.0, '10': -1.0}],
             [-INF, 0.0, {'2': 1.0, '5': -28.0}], [12.0, 12.0, {'11': 1.0, '3': 1.0}],
             [-INF, 10.0, {'12': 0.001, '13': 100000.0, '3': 1.0}], [-INF, 100000.0, {'12': 100.0, '13': 1.0}],
             [-5.0, INF, {'4': -1.0, '6': 1.0, '7': 1.0, '8': -1.0, '11': 1.0}]],
    'integer': [False, False, False, False, True, True, True, True, False, False, False, False, False, False],
    'sense': 1, 'offset': 0.0}
OPTIMUM = -1763.0     # cbc and glpsol; x0 = x8 = x9 = 7, x3 = 9, x11 = 3, x12 = 1000, the rest 0


@pytest.mark.parametrize("options", [{}, {"mip_allow_restart": False}, {"presolve": "false"},
                                     {"restart_presolve_reduction_limit": 2}, {"mip_rel_gap": 0.0}])
def test_the_lot_sizing_optimum_survives_the_restart(options):
    s, st = route_lp.by_pass_model(RESTART_CASE, options)
    word, obj, x = route_lp.run_solver(s)
    assert word == "optimal" and obj == pytest.approx(OPTIMUM, rel=1e-4)
    assert peers.violation(RESTART_CASE, x) is None


@needs_peers
def test_a_peer_calling_a_feasible_mip_infeasible_is_refuted_by_the_others_exact_point(monkeypatch, tmp_path):
    # route mip, seeds 901 and 909 of the mid-size share: cbc answers two sparse models
    # infeasible whose glpsol integers leave an exact point (the model as in the test above)
    case = {"n": 3, "cost": [1.0, 1.0, 3.0], "lower": [0.0] * 3, "upper": [3.0, 3.0, 0.5], "offset": 0.0,
            "sense": -1, "integer": [True, True, False],
            "rows": [[-INF, 4.0, {"0": 1.0, "1": 2.0, "2": 2.0}], [-INF, 0.0, {"0": -1.0, "1": 1.0}]]}
    monkeypatch.setattr(route_lp, "peer_points", lambda model, folder, name: {"glpsol": [2.0, 1.0, 0.0]})
    expected = {"peers": {"cbc": ["infeasible", None], "glpsol": ["optimal", 3.0]}, "consensus": None}
    settled = route_lp.settle_optimal_split(case, expected, str(tmp_path))
    assert settled["consensus"] == ("optimal", pytest.approx(3.0, rel=1e-12))
    assert "cbc answered infeasible" in next(iter(settled["peers"]))


# Found by the mid-size share (route mip, seed 912, case 167 with mip_lifting_for_probing
# 1, a sparse model; shrunk to 19 columns): cbc and glpsol find the optimum 1.125, we
# too by default and without presolve. With mip_lifting_for_probing 0, 1 or 2 probing
# found two rows strict for both values of one binary, partly through their own integer
# rounding, and lifting deleted both: the presolved model lost them and the run ended
# infeasible.
LIFTING_CASE = {
    'n': 19, 'cost': [0.0] * 7 + [3.0] + [0.0] * 7 + [5.0, 0.0, -3.0, 0.0],
    'lower': [0.0, 0.0, 0.0, -3.0, -INF, 2.0, 0.0, 1.0, -INF, 2.0, -INF, -1.0, -2.5, -1.0, -1.0, -1.0, -3.0, -2.5,
              -3.0],
    'upper': [4.5, 1.0, 1.0, 9.0, INF, 7.0, 1.0, 2.0, INF, INF, INF, INF, 2.0, 10.0, 6.0, 7.0, 1.0, 2.0, 4.0],
    'rows': [[-50.4375, -50.4375, {'12': -2.5, '18': 16.5}],
             [-INF, 57.25, {'0': 4.5, '13': 4.0, '18': 1.0, '9': 7.0, '16': -9.0}],
             [-27.5, -26.5, {'18': 10.5, '8': 1.5, '10': 1.0}], [3.875, 3.875, {'17': 3.0, '4': -2.0, '13': -1.5}],
             [-16.0, -16.0, {'1': 11.0, '14': -3.0, '3': -4.5}], [-9.0, -9.0, {'10': 2.0, '11': 7.0}],
             [-INF, -83.9375, {'7': 1.5, '13': -13.5, '4': -2.0, '17': -9.0}],
             [-INF, -61.25, {'9': -9.0, '5': -2.0, '3': -5.0}],
             [-2.5, -1.5, {'8': -2.0, '3': -2.0, '0': 1.0, '6': 11.0}],
             [-11.0, INF, {'4': 4.5, '2': 2.0, '17': 4.0, '15': -13.5}]],
    'integer': [False, True, True, True, True, True, True, False, True, True, True, True, False, True, True, True,
                True, False, True],
    'sense': -1, 'offset': 0.0}


@pytest.mark.parametrize("options", [{}, {"presolve": "false"}, {"mip_lifting_for_probing": 0},
                                     {"mip_lifting_for_probing": 1}, {"mip_lifting_for_probing": 2}])
def test_the_sparse_optimum_with_lifting_for_probing(options):
    s, st = route_lp.by_pass_model(LIFTING_CASE, options)
    word, obj, x = route_lp.run_solver(s)
    assert word == "optimal" and obj == pytest.approx(1.125, abs=1e-6)
    assert peers.violation(LIFTING_CASE, x) is None


# Row 0 of each model holds strictly once the binary x2 is fixed either way, but for
# x2 = 1 only through its own rounding (x0 = 0 leaves 2 x1 >= 3, so x1 >= 2): a row that
# probing finds strict for both values of a column is not implied by the other rows.
# Rows 1 and 2 give x2 = 0 => x0 >= 2 and x2 = 1 => x0 = 0; minimise 0.5 x0 + 2 x1 - 5 x2
# (x0 continuous in [0, 3], x1 integer in [0, 3]); cbc and glpsol: -1 at (0, 2, 1).
# Without row 0 the point (0, 0, 1) of objective -5 looks feasible.
def _self_rounding_case(row0):
    return {'n': 3, 'cost': [0.5, 2.0, -5.0], 'lower': [0.0, 0.0, 0.0], 'upper': [3.0, 3.0, 1.0],
            'rows': [row0, [2.0, INF, {'0': 1.0, '2': 2.0}], [-INF, 3.0, {'0': 1.0, '2': 3.0}]],
            'integer': [False, True, True], 'sense': 1, 'offset': 0.0}


SELF_ROUNDING_ROWS = {
    "greater-equal row without the binary": [3.0, INF, {'0': 2.0, '1': 2.0}],
    "less-equal row without the binary": [-INF, -3.0, {'0': -2.0, '1': -2.0}],
    "greater-equal row with the binary": [2.0, INF, {'0': 2.0, '1': 2.0, '2': -1.0}],
}


@pytest.mark.parametrize("lifting", [0, 1, 2])
@pytest.mark.parametrize("shape", sorted(SELF_ROUNDING_ROWS))
def test_a_row_strict_for_both_values_through_its_own_rounding_stays(shape, lifting):
    case = _self_rounding_case(SELF_ROUNDING_ROWS[shape])
    s, st = route_lp.by_pass_model(case, {"mip_lifting_for_probing": lifting})
    word, obj, x = route_lp.run_solver(s)
    assert word == "optimal" and obj == pytest.approx(-1.0, abs=1e-9), (shape, word, obj)
    assert peers.violation(case, x) is None
