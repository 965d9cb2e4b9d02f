"""glpsol's points as the fuzz oracles read them (bench/fuzz/peers.py): the
printed report gives six significant digits, and an objective recomputed from
such a point misses the optimum by 1e-5 of its terms, beyond the writers
route's tolerance. The values come from glpsol's plain solution file, which
holds fifteen significant digits, for the simplex, the exact simplex and the MIP search, and
for a column whose long name puts its values on a line of their own.

Route writers, seed 10711, case 408: glpsol reaches the optimum 1.479926745 on
our LP file, the recomputed objective of its printed point was 1.47996, and
the route called the file wrong."""
import math
import os
import shutil
import sys
import tempfile

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import peers, route_writers  # noqa: E402
from bench.fuzz.common import AGREE  # noqa: E402

INF = math.inf
pytestmark = pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol missing")

CASE_408 = {"n": 7, "cost": [-2.0, 9.0, -3.0, 3.0, 2.0, 1.0, 4.0], "lower": [-INF, -3.0, -INF, -INF, 0.5, 2.5, 1.5],
            "upper": [INF, -3.0, 6.25, INF, 0.5, INF, INF],
            "rows": [[-3.0, INF, {"0": 5.0, "1": 9.44, "4": -6.63, "5": 6.0}], [9.0, INF, {"1": 3.0, "3": 9.0, "4": -3.0}],
                     [-INF, -4.0, {"0": 5.31, "2": -2.0, "3": 0.84, "4": 9.0, "5": 2.0, "6": -0.45}],
                     [-INF, 1.0, {"1": -5.0, "2": -4.0, "3": -5.0, "5": 2.0, "6": -4.0}],
                     [-8.0, -8.0, {"0": 5.0, "1": -5.0, "2": -4.43, "3": -4.0, "4": 5.0, "6": 2.0}]],
            "integer": [False] * 7, "sense": 1, "offset": 0.0}

# min x + 2 y + z / 3 over x + y + z >= 2.7 + 1/3 * 1e-3, x - y <= 0.3: the optimum puts z at
# 2.7003333333333335, which six digits print as 2.70033
LP = """Minimize
 obj: x + 2 y + 0.3333333333333333 a_column_with_a_long_name
Subject To
 c1: x + y + a_column_with_a_long_name >= 2.7003333333333335
 c2: x - y <= 0.3
Bounds
 0 <= x <= 10
 0 <= y <= 10
 0 <= a_column_with_a_long_name <= 10
%s
End
"""
NAMES = {"x": 0, "y": 1, "a_column_with_a_long_name": 2}


@pytest.mark.parametrize("extra,general", [((), ""), (("--exact",), ""), (("--nopresol",), "General\n x")],
                         ids=["simplex", "exact", "mip"])
def test_glpsol_points_keep_every_digit(extra, general):
    path = os.path.join(tempfile.mkdtemp(), "digits.lp")
    with open(path, "w") as f:
        f.write(LP % general)
    status, x = peers.glpsol(path, 3, extra=list(extra), colmap=NAMES.get)
    assert status == "optimal"
    # the plain file writes fifteen significant digits
    assert x[:2] == [0.0, 0.0] and abs(x[2] - 2.7003333333333335) < 1e-13, x


def test_the_writers_route_takes_glpsol_at_its_optimum():
    folder = tempfile.mkdtemp()
    expected = route_writers.oracle(CASE_408, folder)
    assert expected["peers"]["glpsol"][0] == "optimal"
    assert abs(expected["peers"]["glpsol"][1] - 1.4799267447279472) < 1e-12, expected
    for variant in ("lp/glpsol", "mps-free/glpsol", "mps-fixed/glpsol"):
        verdict, detail = route_writers.check(CASE_408, variant, expected, folder)
        assert verdict == AGREE, (variant, detail)
