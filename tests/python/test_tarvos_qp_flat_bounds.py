"""Bound-only QPs whose columns without curvature run to bounds far beyond
the reach of the regularisation. The solver adds 1e-7 to the Hessian's
diagonal, so a column of cost c and no curvature settles near -c / 1e-7 =
1e7 in the regularised program, while the model's optimum puts it at its
bound (1e10 .. 1e12). Resumed on the model's own Hessian from that working
set, the null space carries those flat columns and the reduced Hessian is
singular; the solve must still reach the model's optimum (it was answered
Unknown at the regularised point, its objective 40000 times short). The
optimum is proved in rational arithmetic (bench.fuzz.exact_qp) and the
answer judged by the QP route's oracle and KKT check."""
import math
import os
import sys
import tempfile

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

pytest.importorskip("cvxopt")
from bench.fuzz import exact_qp, route_qp  # noqa: E402
from bench.fuzz.common import AGREE  # noqa: E402

INF = math.inf


def case(cost, lower, upper, factor, sense=1, offset=0.0):
    c = {"n": len(cost), "cost": cost, "lower": lower, "upper": upper, "rows": [], "integer": [False] * len(cost),
         "sense": sense, "offset": offset, "factor": factor}
    route_qp._hessian(c)
    return c


CASES = {
    # route qp, seed 10056, case 102 (maximisation, bounds of 1e12 and 2^40): one curved
    # direction L' x, and x1, x6 without curvature at their bounds; the flat directions
    # inside the curved columns (x0 + x2 at a fixed L' x, ...) run to bounds as well
    "fuzz 10056/102": case([-3.0, 1.0, -5.0, 1.0, -5.0, 1.0, -2.0],
                           [-1e12, 0.0, -INF, -INF, -2.0 ** 40, -2.0 ** 40, -1e12],
                           [INF, 1e12, INF, 3.0, 0.0, 0.0, 1e12],
                           [[-3.0], [0.0], [3.0], [3.0], [-2.0], [-3.0], [0.0]], sense=-1, offset=-2.5),
}


@pytest.mark.parametrize("name", sorted(CASES))
@pytest.mark.parametrize("variant", ["passModel/default", "passModel/dantzig", "file-lp/default"])
def test_flat_columns_reach_their_far_bounds(name, variant):
    # (the LP file adds an empty row: the model's rows do not stop the start at the bounds)
    qp = CASES[name]
    exact = exact_qp.solve(qp)
    assert exact.status == "optimal"
    assert max(abs(float(v)) for v in exact.x) >= 1e10      # far beyond 1 / regularisation
    folder = tempfile.mkdtemp()
    word, obj, x, duals = route_qp.solve(qp, variant, folder)
    assert word == "optimal", word
    assert obj == pytest.approx(float(exact.value), rel=1e-12)
    verdict, detail = route_qp.judge(qp, route_qp.oracle(qp, folder), word, obj, x, duals)
    assert verdict == AGREE, detail
