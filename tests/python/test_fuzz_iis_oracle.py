"""The IIS oracle of the differential fuzz (bench/fuzz/route_iis.py): a bound
of an IIS whose removal leaves a system the peers call infeasible is a wrong
IIS only when the system has no point even within the primal feasibility
tolerance; a point that misses a bound by less than that is one the deletion
filter's own solves may rightly find."""
import math
import os
import shutil
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_iis  # noqa: E402
from bench.fuzz.common import DISAGREE, SPLIT  # noqa: E402

INF = math.inf
pytestmark = pytest.mark.skipif(shutil.which("glpsol") is None or shutil.which("clp") is None,
                                reason="glpsol or clp missing")


def system(level):
    # 0.001 x0 - 0.001 x1 - 1e5 x2 >= level, x0 <= 1, x1 >= 3, x2 >= 0: short by
    # 0.002 + level, which x2 = -2e-8 (within the tolerance) makes up when level is 0
    return {"n": 3, "cost": [0.0] * 3, "lower": [-INF, 3.0, 0.0], "upper": [1.0, INF, INF],
            "rows": [[level, INF, {"0": 0.001, "1": -0.001, "2": -100000.0}]],
            "integer": [False] * 3, "sense": 1, "offset": 0.0}


@pytest.mark.parametrize("level, expected", [(0.0, SPLIT), (0.5, DISAGREE)])
def test_infeasible_only_beyond_the_tolerance_is_a_reducible_iis(tmp_path, level, expected):
    verdict = route_iis.stays_infeasible(system(level), str(tmp_path), "lower bound of row 0")
    assert verdict is not None and verdict[0] == expected


def test_a_feasible_system_is_no_verdict(tmp_path):
    model = system(0.0)
    model["upper"][0] = 5.0
    assert route_iis.stays_infeasible(model, str(tmp_path), "upper bound of column 0") is None


def test_relaxed_moves_only_finite_sides_out():
    r = route_iis.relaxed(system(0.0), 0.5)
    assert (r["lower"], r["upper"]) == ([-INF, 2.5, -0.5], [1.5, INF, INF])
    assert r["rows"][0][:2] == [-0.5, INF]
