"""The semi-variable share of the fuzz's MIP route: an optimum of ours better
than the reference only through a tolerance violation of our point (the exact
simplex with our integer and semi-variable choices fixed reaches no better
than the reference) is named as that known class; a better choice is not."""
import math
import os
import shutil
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_lp, route_semi  # noqa: E402

INF = math.inf
pytestmark = pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol missing")

# route mip, seed 601, case 366: our x2 = -6.8e-7 (within the MIP feasibility
# tolerance) gains 0.068 through the row entry -1e5; the peers' optimum is
# -11.63196387747, ours -11.700110715408881
CASE = {'n': 8, 'cost': [2.0, 3.0, -4.0, 4.0, 1.0, 2.0, -3.0, -3.0],
        'lower': [-1.0, -INF, 0.0, 0.0, -2.0, 0.0, 0.5, 0.0], 'upper': [INF, 5.0, 5.0, INF, 3.0, INF, INF, INF],
        'rows': [[-INF, 8.5, {'1': 9.0, '2': -0.001, '3': -2.0, '4': 5.56, '5': 1.0, '6': -2.13}],
                 [-40000.0, INF, {'0': -0.001, '1': 5.0, '2': 1.0, '3': 2.59, '6': -3.0, '7': -100000.0}],
                 [-9.0, INF, {'1': 100000.0, '2': 4.34, '3': -2.3333333333333335, '4': 2.0, '5': 6.0, '7': -9.3}],
                 [-INF, 1.0, {'0': -3.0, '3': 3.0, '4': -2.3333333333333335, '5': -4.0, '6': 2.0}],
                 [-8.032, -3.032, {'1': 2.0, '2': -100000.0, '3': -3.0, '4': 1.0, '5': 0.001, '6': -3.0, '7': 6.0}]],
        'integer': [True, False, False, False, True, True, False, False], 'sense': 1, 'offset': 0.0,
        'semi': [0, 0, 2, 0, 0, 0, 0, 0]}
OURS = [-1.0, -0.00017281252529467437, -6.815561693523905e-07, 0.0, 3.0, 1.0, 4.5, 0.39986500135255815]
PEERS = -11.63196387747


def test_our_choices_fixed_reach_the_reference_only(tmp_path):
    exact = route_semi.exact_with_our_choices(CASE, OURS, str(tmp_path))
    assert exact == pytest.approx(PEERS, abs=1e-6)
    # another choice of the integers does better or worse, not the same: x4 = 2 instead of 3
    other = route_semi.exact_with_our_choices(CASE, OURS[:4] + [2.0] + OURS[5:], str(tmp_path))
    assert other is None or abs(other - PEERS) > 1e-3


def test_the_tolerance_class_is_named_and_nothing_else(tmp_path):
    route = route_lp.route("mip")
    named = "ours: optimal -11.7; peers: optimal -11.63 [glpsol --exact with our integers and semi-variable " \
            "choices fixed: -11.63, no better than the reference; the rest is our point's tolerance violation]"
    assert route.known(CASE, "passModel/default", named) == \
        "MIP optimum better than the exact one by the tolerance violation of our point"
    assert route.known(CASE, "passModel/default", "ours: optimal -11.7; peers: optimal -11.63") is None


# route mip, seed 673, case 434: our x2 = 6.821 (semi-continuous in [5, 200000]) meets the row
# 5 x2 + ... <= 12.105 exactly and gives -47.821; cbc stops at -47.82, glpsol refuses the model
CASE_673_434 = {'n': 8, 'cost': [-1.0, -1.0, -1.0, 2.0, 0.0, -5.0, -5.0, 1.0],
                'lower': [-2.0, -2.0, 5.0, 4.0, -1.0, 2.0, -3.0, -4.0],
                'upper': [-1.0, -1.0, 200000.0, 7.5, 4.0, 2.0, 6.0, INF],
                'rows': [[-INF, 12.105, {'0': 9.0, '1': -3.0, '2': 5.0, '3': -1.0, '4': 3.0, '5': 3.0, '6': -5.0,
                                         '7': -5.0}]],
                'integer': [True, True, False, True, True, True, True, True], 'sense': 1, 'offset': 0.0,
                'semi': [0, 0, 2, 3, 0, 0, 0, 0]}


@pytest.mark.skipif(shutil.which("cbc") is None, reason="cbc missing")
def test_a_better_point_the_exact_simplex_confirms_is_a_peer_split(tmp_path, monkeypatch):
    from bench.fuzz.common import DISAGREE, SPLIT
    from bench.fuzz.route_lp import OPTION_SETS, new_solver, run_solver
    route = route_lp.route("mip")
    expected = route_semi.oracle(CASE_673_434, str(tmp_path), route._plain_oracle)

    def check():
        return route_semi.check(CASE_673_434, "passModel/gap0", expected, str(tmp_path), new_solver, run_solver,
                                OPTION_SETS, route._plain_oracle)
    if expected["consensus"][1] == pytest.approx(-47.821, abs=1e-7):
        pytest.skip("cbc reaches the optimum here")
    verdict, detail = check()
    assert verdict == SPLIT, detail
    assert "gives exactly our objective: -47.821" in detail
    # our choices fixed giving less than our objective leave the disagreement
    monkeypatch.setattr(route_semi, "exact_with_our_choices", lambda case, x, folder: -47.8205)
    assert check()[0] == DISAGREE
