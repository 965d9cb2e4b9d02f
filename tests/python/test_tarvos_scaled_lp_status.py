"""Badly scaled LPs (rows of entries near 1e12) that are unbounded (glpsol
--exact), whose simplex solve met the unbounded direction but held it for no
primal ray: the row activities along it, of entries near 1e12, miss zero by
their rounding, far more than any absolute bound on the movement of a row.
They were answered optimal; each is unbounded, its ray checked in exact
arithmetic on the stored doubles and its point feasible. In the last one the
primal clean-up of an optimum, which follows reduced costs inside the dual
feasibility tolerance, ends on a primal ray: that ray was dropped and the
optimum kept."""
import math
import shutil
import subprocess

import pytest

from palvex.zelkor_engine import tarvos as T
from test_tarvos_scaled_unbounded_proof import assert_unbounded_answer, solver

INF = math.inf

# name, sense, cost, lower, upper, rows as (lower, upper, {column: value})
MODELS = [
    ("two-free-columns", 1, [4.0, 2.0], [-INF, -INF], [INF, INF],
     [(-4000000000000.0, -4000000000000.0, {0: 4940000000000.0, 1: 6000000000000.0}),
      (7000000000000.0, INF, {0: -8220000000000.001})]),
    ("equation-and-ray-row", 1, [-2.0, 2.0], [-INF, -INF], [INF, INF],
     [(6000000000000.0, INF, {1: -2333333333333.3335}),
      (-3000000000000.0, -3000000000000.0, {0: 2000000000000.0, 1: 9000000000000.0})]),
    ("ranged-row", 1, [-2.0, 3.0, -2.0], [-INF, -INF, -INF], [INF, INF, 8.0],
     [(-2000000000000.0, INF, {1: 6000000000000.0, 2: -4000000000000.0}),
      (7000000000000.0, 17000000000000.0, {0: -2510000000000.0, 1: 9960000000000.0, 2: 1370000000000.0})]),
    ("maximise-with-unit-row", -1, [1.95, -1.0, 2.0], [-INF, -INF, -INF], [INF, INF, INF],
     [(3.0, 3.0, {0: 8.52, 1: 3.44}), (8000000000000.0, INF, {2: -9120000000000.0}),
      (-INF, 13000000000000.0, {0: -1840000000000.0, 1: -3000000000000.0, 2: 8660000000000.0})]),
    ("mixed-row-sizes", 1, [0.0, -2.0, 1.0, 0.0], [-INF, -INF, -INF, -INF], [INF, -3.5, INF, INF],
     [(-INF, -3000000000000.0, {1: -4000000000000.0, 2: 3770000000000.0}),
      (-INF, 2000000000000.0, {0: -3000000000000.0, 1: 610000000000.0, 2: -3000000000000.0, 3: -4000000000000.0}),
      (6.424, 6.424, {0: 4.0, 2: -2.0, 3: -4.0})]),
    ("clean-up-meets-a-ray", -1, [-2.0, 2.0], [-INF, -INF], [5.0, 8.25],
     [(-4000000.0, INF, {0: -100000000000.0, 1: -1000.0}), (-INF, 4000000.0, {0: 330000.0, 1: 2333333.3333333335})]),
]


@pytest.mark.parametrize("model", MODELS, ids=[m[0] for m in MODELS])
@pytest.mark.parametrize("options", [{}, {"presolve": "false"}, {"simplex_unscaled_solution_strategy": 0}],
                         ids=["default", "no-presolve", "scaled-only"])
def test_a_badly_scaled_unbounded_lp_is_unbounded(model, options, tmp_path):
    s = solver(model)
    for key, value in options.items():
        assert s.setOptionValue(key, value) == T.TarvosStatus.kOk
    assert_unbounded_answer(model, s)
    if shutil.which("glpsol"):
        path = str(tmp_path / "model.mps")
        assert s.writeModel(path) != T.TarvosStatus.kError
        out = subprocess.run(["glpsol", "--freemps", path, "--exact"], capture_output=True, text=True,
                             timeout=60).stdout
        assert "PROBLEM HAS UNBOUNDED SOLUTION" in out
