"""The writers route of the differential fuzz (bench/fuzz/route_writers.py):
where our reader's answer on our own file of an LP differs from the peers'
consensus, it stands only when glpsol's exact simplex finds that answer on
the model and on our file alike; otherwise it stays a disagreement."""
import math
import os
import shutil
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_writers  # noqa: E402
from bench.fuzz.common import AGREE, DISAGREE, SPLIT  # noqa: E402

INF = math.inf
pytestmark = pytest.mark.skipif(any(shutil.which(p) is None for p in ("glpsol", "clp", "cbc")),
                                reason="glpsol, clp or cbc missing")

# writers route, seed 4056, case 775: x0 is free with cost -0.001 and stands only in a
# row without sides and in row 3 (>=) with +1e5, so x0 -> +inf is a ray: the LP is
# unbounded. clp, cbc and glpsol answer optimal -624937.5 (in their scaling the slope
# is below their dual tolerance).
CASE_775 = {'n': 5, 'cost': [-0.001, 2.0, 2.0, 1.0, -100000.0], 'lower': [-INF, 0.0, 2.0, -0.5, -INF],
            'upper': [INF, INF, 2.0, 1.25, 6.25],
            'rows': [[-8.0, INF, {'1': 2.3333333333333335, '2': -4.0, '3': -3.0, '4': 5.0}],
                     [-INF, INF, {'0': -2.0, '1': -3.0, '2': 7.91, '4': -1.0}],
                     [-50000.0, -49990.0, {'1': -1.0, '2': 1.0, '3': 100000.0, '4': 6.0}],
                     [-7.0, INF, {'0': 100000.0, '1': 4.0, '2': -1.0, '3': -3.92, '4': 8.27}]],
            'integer': [False] * 5, 'sense': 1, 'offset': 0.0}


def test_an_unbounded_lp_the_peers_call_optimal_is_settled_by_the_exact_simplex(tmp_path):
    expected = route_writers.oracle(CASE_775, str(tmp_path))
    assert expected["consensus"][0] == "optimal"        # the peers' misreading the judge must see through
    for fmt in ("lp", "mps-free", "mps-fixed"):
        verdict, detail = route_writers.check(CASE_775, fmt + "/ours", expected, str(tmp_path))
        assert verdict == SPLIT, detail
        assert "glpsol --exact on the model and on our file: unbounded, as ours" in detail, detail


@pytest.mark.parametrize("cost0", [0.0, 0.001], ids=["flat", "rising"])
def test_an_unbounded_answer_on_a_bounded_near_copy_stays_a_disagreement(tmp_path, monkeypatch, cost0):
    # the same rows with x0's cost 0 or +0.001: bounded (row 3 holds x0 from below)
    case = dict(CASE_775, cost=[cost0] + CASE_775["cost"][1:])
    expected = route_writers.oracle(case, str(tmp_path))
    assert expected["consensus"][0] == "optimal"
    read_with = route_writers.read_with
    monkeypatch.setattr(route_writers, "read_with", lambda reader, fmt, path, c: (
        ("unbounded", None) if reader == "ours" else read_with(reader, fmt, path, c)))
    verdict, detail = route_writers.check(case, "lp/ours", expected, str(tmp_path))
    assert verdict == DISAGREE, detail


def test_a_wrong_file_is_not_excused_by_the_exact_simplex_on_the_model(tmp_path, monkeypatch):
    # our file read as unbounded matches the model, but a file that holds another
    # model (the exact simplex on it answers otherwise) is no excuse
    expected = route_writers.oracle(CASE_775, str(tmp_path))
    monkeypatch.setattr(route_writers, "exact_file_status", lambda *a: ("optimal", None))
    verdict, detail = route_writers.check(CASE_775, "lp/ours", expected, str(tmp_path))
    assert verdict == DISAGREE, detail


# route lp, seed 10390, case 74 (maximisation): on the oracle's own file clp answers optimal
# 11.53, cbc and glpsol unbounded; glpsol --exact: unbounded. Our writer's file, read back by
# our reader, is unbounded: that agrees; the peers' split alone decided nothing.
WRITERS_PEERS_APART = {"n": 4, "cost": [0.0, -4.0, -3.1, 4.0], "lower": [-math.inf] * 3 + [0.0],
                       "upper": [4.25, 5.25, math.inf, math.inf],
                       "rows": [[-3.36, math.inf, {"0": -9.72, "1": -4.13, "2": 9.0, "3": -1.0}],
                                [-math.inf, 3.914, {"0": -1.68, "1": 4.0, "3": 6.32}],
                                [-3.0, 7.0, {"0": -2.0, "1": 3.0, "2": -1.0, "3": 0.2}],
                                [-math.inf, 6.0, {"0": 1.0, "1": 9.0, "2": 4.0, "3": 3.0}]],
                       "integer": [False] * 4, "sense": -1, "offset": 3.0}


@pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol missing")
def test_a_split_of_the_peers_is_settled_by_the_exact_simplex(tmp_path):
    expected = {"peers": {"clp": ["optimal", 11.530539338], "cbc": ["unbounded", None],
                          "glpsol": ["unbounded", None]}, "consensus": None}
    verdict, detail = route_writers.check(WRITERS_PEERS_APART, "lp/ours", expected, str(tmp_path))
    assert verdict == AGREE, detail
    assert expected["exact"] == ("unbounded", None)


# writers route, seed 765, case 17: glpsol without presolve calls our LP file unbounded;
# glpsol --exact finds the optimum -199938195.51986 (with the offset 3), as ours. The
# exact point's listing keeps six digits (x1 = 100004000 for 100004100.96), which moves
# the objective by 202: the judge takes the raw solution file's every digit.
CASE_765_17 = {'n': 8, 'cost': [-3.0, -2.0, -3.0, -5.0, 0.0, 2.0, 4.0, -3.0],
               'lower': [-INF, 0.0, 0.0, -INF, -INF, 1.0, -3.0, -4.0],
               'upper': [5.25, INF, 3.0, INF, INF, 1.0, INF, INF],
               'rows': [[70000.0, 70000.0, {'0': 4.0, '2': -1.15, '3': -5.0}],
                        [-0.498, INF, {'0': 2.0, '1': -0.001, '5': 100000.0, '6': -0.001, '7': -1.0}],
                        [-INF, -19999.0, {'0': 100000.0, '2': 100000.0, '5': 3.0}],
                        [-INF, 40000.5, {'0': 0.001, '1': 4.0, '2': -9.45, '3': 9.0, '4': 2.3333333333333335,
                                         '6': 6.0}],
                        [6.0, 6.0, {'1': 100000.0, '4': 6.0, '6': 6.31, '7': -0.001}],
                        [-3.0, INF, {'3': -8.79, '6': 2.3333333333333335}]],
               'integer': [False] * 8, 'sense': 1, 'offset': 3.0}


def test_a_peer_status_on_our_file_is_settled_by_every_digit_of_the_exact_point(tmp_path):
    expected = {"peers": {"clp": ["optimal", -199938193.59994], "cbc": ["optimal", -199938193.59994]},
                "consensus": ("optimal", -199938195.51986)}
    verdict, detail = route_writers.check(CASE_765_17, "lp/glpsol", expected, str(tmp_path))
    assert verdict == SPLIT, detail
    assert "glpsol --exact on that file: optimal" in detail, detail


# writers route, seed 765, case 163 (a MIP): the rational branch and bound gives -42, as
# ours and cbc; glpsol reaches -39.600777 on the oracle's own LP file and on each of our
# files alike. A peer optimum other than the one it finds on the oracle's file stays a
# disagreement: that file may hold another model.
CASE_765_163 = {'n': 8, 'cost': [0.0, 1.0, 1.0, -1.0, -5.0, 0.0, 0.0, -1.0],
                'lower': [-INF, -2.0, 1.0, -3.0, 2.0, 0.0, -INF, -INF],
                'upper': [INF, 2.0, 5.0, 3.0, 7.0, INF, INF, 3.0],
                'rows': [[40000.0, 40002.0, {'0': -2.0, '3': 2.3333333333333335, '4': 9.0, '6': 1.0,
                                             '7': -100000.0}],
                         [-INF, -8.5, {'0': 100000.0, '1': -0.001, '2': -100000.0, '4': -2.0,
                                       '5': 2.3333333333333335, '6': 2.3333333333333335, '7': -2.57}],
                         [-9.0, INF, {'0': 3.0, '1': -4.0, '3': 100000.0, '6': -3.0}]],
                'integer': [True] * 5 + [False] * 3, 'sense': 1, 'offset': 0.0}


@pytest.mark.parametrize("on_own_file, verdict", [(-39.600777, SPLIT), (-40.5, DISAGREE)],
                         ids=["same-optimum-on-the-oracle-file", "another-optimum"])
def test_a_peer_mip_optimum_is_excused_only_by_its_own_answer_on_the_oracle_file(tmp_path, on_own_file,
                                                                                 verdict):
    peers = {"cbc": ["optimal", -41.9999967], "glpsol": ["optimal", on_own_file]}
    expected = {"peers": peers, "consensus": None, "exact": ("optimal", -42.0)}
    got, detail = route_writers.check(CASE_765_163, "mps-free/glpsol", expected, str(tmp_path))
    assert got == verdict, detail
