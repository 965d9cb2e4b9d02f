"""Convex QPs whose iteration ends with a column without curvature held at a
bound by a multiplier of the wrong sign within the dual tolerance: the cost
-7e-8 of x2 (lower bound 0, a row entry 2e-9) or -3e-9 of x0 (lower bound 1,
rows of entries 1e6 .. 1e10). Released, the column goes far (x2 near 1e9) and
the objective falls to the exact optimum (bench.fuzz.exact_qp, rational active
set); the claim check skipped the flat's LP for such a column and the answers
were Optimal -3.13 against -233.59 and -662.72 against -663.74. The answer is
now the exact optimum; it may never be Optimal short of it."""
import math

import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_qp_rays import solver

INF = math.inf
CASES = {
    "cost_-7e-8_at_0": ({
        "sense": 1,
        "cost": [-3e-09, 1000000.0, -7e-08, 2.0, 1.0],
        "lower": [-1000000.0, 0.0, 0.0, -INF, -1.5],
        "upper": [0.0, 0.0, INF, INF, INF],
        "rows": [(-1.0, 0.0, {0: 5e-09, 2: 2e-09, 3: 1.0, 4: 2.0})],
        "factor": [[2.0, 0.0, 0.0, 0.0], [1.0, -1.0, 3.0, 0.0], [0.0, 0.0, 0.0, 0.0], [0.0, 1.0, 0.5, -2.0],
                   [0.5, 0.5, 0.0, 0.0]],
    }, -2.5, -233.58630952380952),
    "cost_-3e-9_at_1": ({
        "sense": 1,
        "cost": [-3e-09, 1.0, 1.0, 1.0],
        "lower": [1.0, -INF, -INF, -0.5],
        "upper": [INF, INF, INF, 2.25],
        "rows": [(100.0, 100.0, {0: 2.0, 2: -1000000.0, 3: 3000000000.0}),
                 (1e12, 1000001000000.0, {0: -3.0, 1: -1e10, 2: 5e-09, 3: 2e-09})],
        "factor": [[0.0], [0.015625], [-0.03125], [0.03125]],
    }, 0.0, -663.7356058328071),
}


@pytest.mark.parametrize("name", sorted(CASES))
@pytest.mark.parametrize("presolve", ["false", "true"])
def test_column_held_by_a_tolerated_multiplier_is_released(name, presolve):
    case, offset, exact = CASES[name]
    s, _ = solver(case)
    assert s.setOptionValue("presolve", presolve) == tarvos.TarvosStatus.kOk
    s.changeObjectiveOffset(offset)
    s.run()
    status = s.modelStatusToString(s.getModelStatus())
    assert status in ("Unknown", "Optimal")
    if status == "Optimal":
        assert s.getInfo().objective_function_value == pytest.approx(exact, rel=1e-6)


def test_released_column_reaches_the_exact_optimum():
    case, offset, exact = CASES["cost_-7e-8_at_0"]
    s, _ = solver(case)
    s.changeObjectiveOffset(offset)
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    assert s.getInfo().objective_function_value == pytest.approx(exact, rel=1e-9)
    x = list(s.getSolution().col_value)
    lo, up, co = case["rows"][0]
    act = math.fsum(v * x[j] for j, v in co.items())
    assert lo - 1e-7 <= act <= up + 1e-7
    assert all(case["lower"][j] - 1e-7 <= x[j] <= case["upper"][j] + 1e-7 for j in range(len(x)))
