"""A convex QP whose regularised optimum hands the resumption on the model's
own Hessian a working set with an active row that, within the factor's pivot
tolerance, depends on the other members of the basis (fuzz route qp_tiny,
seed 11548, case 123: rows with entries of 1e5 beside 3e-9 and 7e-8). The
factor's build put a column bound in that row's place; the row kept its place
in the working set without a basis position, the next direction scattered its
move to position -1 and the process aborted in free(). The run is made in a
child process; its answer is checked against the exact rational optimum and
by an exact KKT check of its point and multipliers."""
import json
import math
import os
import subprocess
import sys
from fractions import Fraction

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import exact_qp  # noqa: E402

INF = math.inf
L = [[-0.5, 2.0], [0.0, 0.0], [1.0, 0.0], [-2.0, -3.0], [1.0, 0.0], [0.0, 0.0], [1.0, 0.5]]
CASE = {"n": 7, "cost": [1.0, 0.0, 0.0, -1e8, 1e6, -1.0, -1.0],
        "lower": [0.0, 0.0, -INF, 0.0, 0.0, -INF, -INF],
        "upper": [INF, 1e10, INF, 2.0, INF, INF, 6.25],
        "rows": [[100.0, 100.0, {"0": -3.0, "1": -1.0, "3": 100000.0, "5": 0.5}],
                 [-INF, -1.0, {"0": -1.0, "2": -7e-08, "4": -1.0, "5": -3.0}],
                 [0.0, INF, {"0": -7e-08, "1": -3e-09, "3": 5.0, "4": -1e-08, "6": 5.0}]],
        "integer": [False] * 7, "sense": 1, "offset": -2.5, "factor": L,
        "hessian": [[sum(a * b for a, b in zip(L[i], L[j])) for j in range(7)] for i in range(7)]}

CHILD = r"""
import json, sys
sys.path.insert(0, sys.argv[1])
from bench.fuzz import route_qp
case = json.loads(sys.argv[2])
for key in ("lower", "upper"):
    case[key] = [float(v) for v in case[key]]
case["rows"] = [[float(lo), float(up), co] for lo, up, co in case["rows"]]
s, st = route_qp.by_pass_model(case, {"output_flag": False}, sys.argv[3])
assert st == route_qp.OK, st
s.run()
sol = s.getSolution()
print(json.dumps({"status": s.modelStatusToString(s.getModelStatus()), "x": list(sol.col_value),
                  "row_dual": list(sol.row_dual), "col_dual": list(sol.col_dual)}))
"""


@pytest.mark.parametrize("form", ["triangle", "passHessian"])
def test_a_dependent_active_row_of_the_resumed_working_set(form):
    run = subprocess.run([sys.executable, "-c", CHILD, ROOT, json.dumps(CASE), form], capture_output=True,
                         text=True, timeout=60)
    assert run.returncode == 0, run.stderr[-2000:]
    got = json.loads(run.stdout.strip().splitlines()[-1])
    assert got["status"] == "Optimal"
    exact = exact_qp.solve(CASE)
    assert exact.status == "optimal"
    value = exact_qp.exact_objective(CASE, got["x"])
    assert float(value) == pytest.approx(float(exact.value), rel=1e-9, abs=1e-9)
    assert exact_qp.rounded_violation(CASE, got["x"]) <= 1e-7
    assert exact_qp.kkt_failure(CASE, got["x"], got["row_dual"], got["col_dual"], slack=Fraction(1, 10 ** 6)) is None
