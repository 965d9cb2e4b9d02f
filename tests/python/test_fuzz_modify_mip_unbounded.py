"""The modify fuzz route settles "we say unbounded, the peers optimal" on a MIP by
exact arithmetic: a relaxation that glpsol --exact calls unbounded and a peer
point whose integers leave an exactly feasible LP make the MIP unbounded. On
route modify, seed 3423, case 944 (after its first step) cbc stops "optimal" at
x1 = -2.5e13, x4 = -1.2e10; the direction x1 -2000, x4 -1 (x4 integer) is an
improving ray, checked here in rationals, so ours is right. Fixing the integers
alone would hide that ray, since it moves the integer column x4."""
import os
import shutil
import sys
from fractions import Fraction

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_lp, route_modify  # noqa: E402

INF = float("inf")

S3423_C944 = {
    "n": 8, "cost": [4.14, 0.001, 1.0, 2.0, -5.0, -5.0, 3.0, 4.0],
    "lower": [-INF, -INF, 0.0, -3.0, -INF, 0.0, 3.5, -4.0], "upper": [INF, INF, 1.0, 6.0, 0.0, INF, 7.25, -4.0],
    "rows": [[-INF, -5.383, {"1": 9.0, "3": -5.0, "4": -5.0, "5": -2.3333333333333335, "6": -0.001, "7": -2.0}],
             [-4.0, -4.0, {"0": 2.3333333333333335, "2": 7.36, "3": 100000.0, "5": 2.3333333333333335,
                           "7": 2.3333333333333335}],
             [-2.174, INF, {"0": -0.001, "1": -0.001, "4": 2.0, "5": 2.3333333333333335, "6": -0.43,
                            "7": -100000.0}]],
    "integer": [True, False, True, True, True, False, False, True], "sense": -1, "offset": 3.0, "hess": None,
}

needs_peers = pytest.mark.skipif(not (shutil.which("glpsol") and shutil.which("cbc")), reason="glpsol and cbc")


def test_the_direction_is_an_improving_ray_exactly():
    d = {1: Fraction(-2000), 4: Fraction(-1)}            # integral, moves no bounded column the wrong way
    for lo, up, co in S3423_C944["rows"]:
        move = sum(Fraction(a) * d.get(int(j), 0) for j, a in co.items())
        assert (lo == -INF or move >= 0) and (up == INF or move <= 0)
    gain = sum(Fraction(S3423_C944["cost"][j]) * v for j, v in d.items())
    assert S3423_C944["sense"] * gain < 0                   # a maximisation that grows along d
    assert S3423_C944["lower"][1] == -INF and S3423_C944["lower"][4] == -INF


@needs_peers
@pytest.mark.parametrize("bounded, expected", [(False, True), (True, False)], ids=["unbounded", "x1-bounded"])
def test_mip_exactly_unbounded(tmp_path, bounded, expected):
    model = dict(S3423_C944, lower=list(S3423_C944["lower"]))
    if bounded:
        model["lower"][1] = -50.0                        # no ray left: x1 bounded, x4 bounded by row 0 then
    assert route_modify.mip_exactly_unbounded(model, str(tmp_path)) == expected
