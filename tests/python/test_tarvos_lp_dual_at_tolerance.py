"""An optimum whose dual infeasibilities are exactly the dual feasibility
tolerance is an optimum.

The simplex methods let a variable enter only when its dual infeasibility
exceeds the tolerance, while the infeasibility counts take those of at least
the tolerance: a basis whose largest dual infeasibility was exactly 1e-7 (a
cost of 1e-7, or the clean-up after postsolve meeting one) ended "optimal"
with one counted dual infeasibility, and the run refused the claim with a
solve error. Each fixture is solved unscaled, where the clean-up after
postsolve met such a dual, and with the default options.
"""
import math

import pytest

from conftest import lp_solver
from palvex.zelkor_engine import tarvos as T
from test_tarvos_lp_unbounded_point import point_breaks

INF = math.inf

MODELS = [
    ("fixed-ratio", {
        "cost": [0.5, 0.0, 2.0, 0.001], "lower": [-0.001, 0.0, 0.0, -INF],
        "upper": [99999.999, 100000.0, 0.001, 7 / 3], "sense": 1,
        "rows": [[-0.002, 0.498, {0: 5.0, 1: 1.0, 3: 10000.0}],
                 [-INF, 0.000498, {0: 0.005, 1: 0.001, 3: 10.0}]]}),
    ("cost-at-tolerance", {
        "cost": [1.0, -1.0, -3.0, 1e-07, -1000.0, 0.0], "lower": [-10000.0, 0.0, -0.001, -INF, 0.0, -INF],
        "upper": [90000.0, 0.002, 4.999, -0.002, 5.0, INF], "sense": 1,
        "rows": [[-INF, -20000.0, {0: 10000.0, 1: 1.0, 5: -3.0, 3: -300000.0}],
                 [0.0, 0.0, {0: 0.005, 1: 5 / 3, 2: -7 / 3, 3: 1e10, 4: 0.5, 5: 100000.0}]]}),
    ("three-rows", {
        "cost": [-0.0025, 0.5, 0.5], "lower": [-INF, -0.001, -INF], "upper": [7 / 3, 0.001, 0.0], "sense": 1,
        "rows": [[-INF, 0.003, {2: 5 / 3}], [-0.002, 0.498, {0: -25000.0, 1: 1.0}],
                 [0.001, 0.001, {1: 5 / 3, 2: -75000.0}]]}),
]
OPTIONS = [("noscale", {"simplex_scale_strategy": 0}), ("default", {})]


@pytest.mark.parametrize("model", [m for _, m in MODELS], ids=[n for n, _ in MODELS])
@pytest.mark.parametrize("options", [o for _, o in OPTIONS], ids=[n for n, _ in OPTIONS])
def test_optimum_with_duals_at_the_tolerance_is_not_refused(model, options):
    s = lp_solver(model, options)
    assert s.run() == T.TarvosStatus.kOk
    status = s.modelStatusToString(s.getModelStatus())
    assert status in ("Optimal", "Unbounded"), status
    sol = s.getSolution()
    assert sol.value_valid
    assert point_breaks(model, [float(v) for v in sol.col_value]) is None
    if status == "Optimal":
        info = s.getInfo()
        assert info.num_dual_infeasibilities == 0
        assert info.max_dual_infeasibility <= 1e-7
