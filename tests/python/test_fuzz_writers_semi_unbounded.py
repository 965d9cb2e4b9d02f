"""The writers fuzz route settles "we say unbounded, the peers infeasible" on a
model with semi-variables by exact arithmetic: our point of the model with a zero
objective picks a piece (each semi-variable 0 or within its bounds); glpsol
--exact finding that piece feasible with its integers fixed and its relaxation
unbounded makes the model unbounded. On route writers, seed 3424, case 980 cbc
calls the model infeasible; the rational point and ray below show it unbounded."""
import os
import shutil
import sys
from fractions import Fraction

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_writers  # noqa: E402

INF = float("inf")

S3424_C980 = {
    "n": 6, "cost": [-2.0, 0.0, 3.0, -2.0, 0.0, 4.0], "lower": [5.25, -2.0, -INF, 0.0, 0.0, -2.0],
    "upper": [200000.0, 3.0, INF, INF, 2.0, 5.0],
    "rows": [[30000.0, INF, {"1": 100000.0, "2": 0.001, "4": 0.001, "5": 9.0}],
             [-1.0, INF, {"0": 100000.0, "1": 100000.0, "2": 9.0, "4": 5.0, "5": -1.0}],
             [-7.494, -7.494, {"0": 6.0, "1": -2.0, "2": 1.6, "4": 1.0, "5": -2.0}],
             [-3.0, INF, {"1": -0.001, "4": -4.0, "5": -4.0}]],
    "integer": [False, True, True, True, True, True], "sense": 1, "offset": 0.0, "semi": [2, 0, 0, 0, 0, 0],
}


def test_a_rational_point_and_ray_show_the_model_unbounded():
    x = [None, Fraction(1), Fraction(-30), Fraction(0), Fraction(0), Fraction(0)]
    x[0] = (Fraction(-7.494) + 2 * x[1] - Fraction(1.6) * x[2] - x[4] + 2 * x[5]) / 6   # row 2 exactly
    assert Fraction(5.25) <= x[0] <= 200000                                            # semi-variable on
    for lo, up, co in S3424_C980["rows"]:
        act = sum(Fraction(a) * x[int(j)] for j, a in co.items())
        assert (lo == -INF or act >= Fraction(lo)) and (up == INF or act <= Fraction(up))
    # column 3: integer, no upper bound, in no row, cost -2 in a minimisation
    assert all("3" not in co for _, _, co in S3424_C980["rows"]) and S3424_C980["upper"][3] == INF
    assert S3424_C980["sense"] * S3424_C980["cost"][3] < 0


@pytest.mark.skipif(not shutil.which("glpsol"), reason="glpsol")
@pytest.mark.parametrize("upper3, expected", [(INF, True), (10.0, False)], ids=["unbounded", "column-3-bounded"])
def test_semi_unbounded_exactly(tmp_path, upper3, expected):
    case = dict(S3424_C980, upper=list(S3424_C980["upper"]))
    case["upper"][3] = upper3
    assert route_writers.semi_unbounded_exactly(case, str(tmp_path)) == expected


@pytest.mark.skipif(not shutil.which("glpsol"), reason="glpsol")
def test_glpsol_reads_our_lp_file_without_its_objective_constant(tmp_path):
    # min 2 x0 - x1 + 7.5 with x0 + x1 >= 3, x1 <= 2, x >= 0: x = (1, 2), objective 7.5
    case = {"n": 2, "cost": [2.0, -1.0], "lower": [0.0, 0.0], "upper": [INF, 2.0],
            "rows": [[3.0, INF, {"0": 1.0, "1": 1.0}]], "integer": [False, False], "sense": 1, "offset": 7.5}
    path, _ = route_writers.write(case, "lp", str(tmp_path))
    stripped = route_writers.without_lp_constant(path)
    assert stripped != path and "7.5" in open(path).read() and "7.5" not in open(stripped).read()
    status, x = route_writers.read_with("glpsol", "lp", stripped, case)
    assert status == "optimal" and x == pytest.approx([1.0, 2.0])
    assert route_writers.check(case, "lp/glpsol", {"consensus": ["optimal", 7.5], "peers": {"cbc": ["optimal", 7.5]}},
                               str(tmp_path)) == ("agree", "")
