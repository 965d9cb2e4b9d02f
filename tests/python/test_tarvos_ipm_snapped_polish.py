"""The interior point without crossover on scaled_60_1 of
bench/tarvos_ipm/degenerate_lp_gen.py, presolve off. Its row duals grow to
8e6 along an unbounded set of optimal duals and the iterations stall with a
column 6.5e-7 below its upper bound beside a dual of -9.3e-5, rows 5.7e-7
and 5.8e-6 off their rhs beside duals of 1e-5: the point failed the check of
the user's LP by 9.3e-5 and the answer was unknown (in both forms). Put on
the bounds its duals ask for, as the transfer of an optimal point does, it
leaves one row 5.4e-7 beyond its rhs, which a column off its bounds with a
zero dual takes back. The answer is judged by numpy on the user's LP and its
objective against clp's dual simplex."""
import os
import re
import shutil
import subprocess
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "bench", "tarvos_ipm"))
sys.path.insert(0, os.path.dirname(__file__))
import degenerate_lp_gen as gen  # noqa: E402
from test_tarvos_ipm_degenerate import TOL, solve, violations  # noqa: E402


def clp_optimum(path, tmp_path):
    sol = str(tmp_path / "clp.sol")
    subprocess.run(["clp", path, "-dualsimplex", "-solution", sol], capture_output=True, text=True, check=True)
    with open(sol) as f:
        m = re.match(r"Optimal - objective value\s+(\S+)", f.readline())
    assert m, "clp finds no optimum"
    return float(m.group(1))


@pytest.mark.skipif(shutil.which("clp") is None, reason="needs clp")
@pytest.mark.parametrize("presolve", ["false", "true"])
def test_point_snapped_onto_its_bounds_with_its_rows_mended_is_optimal(tmp_path, presolve):
    path = gen.write_family(str(tmp_path), "scaled", 60, 1)
    s = solve(path, presolve)
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    primal, worst = violations(s)
    assert primal <= TOL * 1.0001
    assert worst <= TOL * 1.0001
    optimum = clp_optimum(path, tmp_path)
    objective = s.getInfo().objective_function_value
    assert abs(objective - optimum) <= 1e-6 * max(1.0, abs(optimum))
