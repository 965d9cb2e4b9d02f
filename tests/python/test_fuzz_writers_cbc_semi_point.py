"""The writers fuzz route names the split where cbc, reading our LP file, calls
the model integer infeasible yet ends on a point that meets it with the
optimum (route writers, seed 706, case 1060: a semi-integer column with lower
bound 1 at 0). The point must meet the model itself: a file that held another
model, or a point that breaks a row, stays a disagreement."""
import math
import os
import shutil
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import peers, route_semi  # noqa: E402

S706_C1060 = {
    "n": 2, "cost": [-3.0, 4.0], "lower": [0.0, 1.0], "upper": [4.0, 200000.0],
    "rows": [[4.0, 4.0, {"0": 9.0, "1": 6.0}], [-math.inf, 18.0, {"0": -6.45}]],
    "integer": [False, True], "sense": 1, "offset": 0.0, "semi": [2, 3],
}


def test_last_point_of_a_cbc_solution_file(tmp_path):
    path = str(tmp_path / "m.lp")
    with open(path + ".cbc.sol", "w") as f:
        f.write("Integer infeasible - objective value -1.33333333\n"
                "      0 x1            0.44444444                       0\n"
                "      1 x2                     0                       6\n")
    assert peers.coin_last_point("cbc", path, 2, colmap=lambda name: int(name[1:]) - 1) == [0.44444444, 0.0]
    assert peers.coin_last_point("cbc", str(tmp_path / "none.lp"), 2) is None


@pytest.mark.skipif(not (shutil.which("cbc") and shutil.which("glpsol")), reason="cbc and glpsol")
@pytest.mark.parametrize("rhs, verdict", [(4.0, route_semi.SPLIT), (5.0, None)], ids=["optimum", "other-model"])
def test_cbc_calling_its_own_optimal_point_infeasible_is_a_split(tmp_path, rhs, verdict):
    from bench.fuzz.route_lp import new_solver, run_solver, OPTION_SETS
    from bench.fuzz.route_writers import _plain_oracle
    expected = route_semi.oracle(S706_C1060, str(tmp_path), _plain_oracle)
    assert expected["consensus"][0] == "optimal"
    # "other-model" writes a file whose first row differs from the case: cbc's
    # point then misses the case, and the verdict must not be the split
    case = dict(S706_C1060, rows=[[rhs, rhs, dict(S706_C1060["rows"][0][2])], S706_C1060["rows"][1]])
    word, text = route_semi.writers_check(case, "lp/cbc", expected, str(tmp_path), new_solver, run_solver,
                                          OPTION_SETS, _plain_oracle)
    if verdict is None:
        assert word != route_semi.SPLIT or "calls the point it ends on infeasible" not in text
    else:
        assert word == verdict and "calls the point it ends on infeasible" in text, (word, text)
