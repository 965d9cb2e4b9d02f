"""An infeasibility that presolve finds only after substituting through a
nearly singular pair of rows is no verdict on the model.

Rows 1 and 3 are parallel to within the rounding of their entries (row 3 is
1e5 times row 1 but for the last bits, its side 100.001 against 100): their
substitution leaves a coefficient of 1e-11 on x3, and presolve finds the
reduced row infeasible, while x3 = 0.001 meets every row of the model within
1e-8. The model is solved itself, and its optimum meets every row.
"""
import math

import pytest

from conftest import lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T

INF = math.inf

NEAR_SINGULAR = {
    "cost": [-1.0, -2333.3333332333336, -1.0, -1000.0, 0.0],
    "lower": [0.0, -INF, -INF, 0.001, -INF],
    "upper": [1.0, INF, 10000.0, INF, INF],
    "rows": [[0.0, 0.0, {0: -75000.0, 2: -2 / 7, 3: 1 / 3, 4: 0.005, 1: 7 / 9}],
             [0.001, 0.001, {3: 7 / 3, 1: 5.4444444444444455}],
             [0.0, 0.0, {0: -2 / 7, 1: 5.4444444444444455, 2: 0.001, 3: 7 / 3, 4: 7 / 3}],
             [100.001, 100.001, {3: 233333.33333333334, 1: 544444.4444444445}]],
    "sense": 1,
}

OPTIONS = [
    ("default", {}),
    ("presolve", {"presolve": "true"}),
    ("noscale", {"simplex_scale_strategy": 0}),
    ("ipm", {"solver": "ipm"}),
    ("primal", {"simplex_strategy": 4}),
]


def test_the_fixture_has_a_point_within_the_tolerances():
    x = [0.0, -0.0002448961224489796, 0.0004925012312407658, 0.001, -0.0004287867862419603]
    assert lp_point_breaks(NEAR_SINGULAR, x) is None


@pytest.mark.parametrize("options", [o for _, o in OPTIONS], ids=[n for n, _ in OPTIONS])
def test_presolve_infeasibility_through_amplified_tolerances_is_settled_by_the_model(options):
    s = lp_solver(NEAR_SINGULAR, options)
    assert s.run() == T.TarvosStatus.kOk
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    sol = s.getSolution()
    x = [float(v) for v in sol.col_value]
    assert sol.value_valid
    assert lp_point_breaks(NEAR_SINGULAR, x) is None
    objective = math.fsum(c * v for c, v in zip(NEAR_SINGULAR["cost"], x))
    assert s.getInfo().objective_function_value == pytest.approx(objective, rel=1e-9)
