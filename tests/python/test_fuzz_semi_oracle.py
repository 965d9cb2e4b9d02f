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
