"""A MIP's integer column with a fractional bound ends at an integer value.

min -x over the integer x in [-1, 2.5] with the row 8.45 x >= -1.7945 has the
optimum x = 2 (the integers of [-0.2124, 2.5]). With presolve the run answers
optimal at x = 2.5 (its log: "Solution with objective ... has untransformed
violations: ... integrality = 0.5"): presolve's singleton row rounded only the
bound it tightened, and the column, left without entries, was fixed at 2.5. Such bounds arise from user_bound_scale on a MIP (route modify,
seed 3429, case 682: the bounds [-2, 5] of an integer column halved)."""
import pytest

from conftest import lp_solver
from palvex.zelkor_engine import tarvos as T

INF = float("inf")
MODEL = {"cost": [-1.0], "lower": [-1.0], "upper": [2.5], "rows": [[-1.7945, INF, {0: 8.45}]], "integer": [1],
         "sense": 1}


@pytest.mark.parametrize("options", [
    pytest.param({"presolve": "false"}, id="no-presolve"),
    pytest.param({}, id="presolve"),
    pytest.param({"mip_rel_gap": "0"}, id="presolve-gap0"),
])
def test_integer_column_ends_integral(options):
    s = lp_solver(MODEL, options)
    s.run()
    assert s.getModelStatus() == T.TarvosModelStatus.kOptimal
    x = s.getSolution().col_value[0]
    # the integers that the row and the bounds leave are 0, 1 and 2; the cost -x takes the largest
    feasible = [v for v in range(-1, 3) if 8.45 * v >= -1.7945]
    assert x == max(feasible) == 2
