"""An infeasibility that presolve finds through amplified tolerances is no
verdict on the model when the model's own solve cannot confirm it.

The fixture joins two independent blocks: the nearly singular rows on which
presolve finds a reduced row infeasible (while a point meets every row within
1e-8), and the LP whose optimum hides behind a reduced cost inside the dual
tolerance (its optimum is -1.00000001018944e28 here, minimised). The model's
own solve ends Unknown on the second block, and the run answered Infeasible:
an LP with an optimum. A model solve stopped by an iteration limit likewise
answered Infeasible, dropping the limit.
"""
import math

import pytest

from conftest import lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T
import test_tarvos_lp_presolve_infeasible_amplified as near
import test_tarvos_simplex_hidden_gain as gain

MS = T.TarvosModelStatus
SHIFT = len(near.NEAR_SINGULAR["cost"])

JOINED = {
    "cost": near.NEAR_SINGULAR["cost"] + [-c for c in gain.COST],
    "lower": near.NEAR_SINGULAR["lower"] + gain.LOWER,
    "upper": near.NEAR_SINGULAR["upper"] + gain.UPPER,
    "rows": near.NEAR_SINGULAR["rows"] + [[lo, up, {j + SHIFT: v for j, v in e.items()}]
                                          for lo, up, e in gain.ROWS],
    "sense": 1,
}
NEAR_POINT = [0.0, -0.0002448961224489796, 0.0004925012312407658, 0.001, -0.0004287867862419603]


def test_the_joined_fixture_is_feasible_with_an_optimum_far_below():
    x = NEAR_POINT + [1e28, 1.0, 0.0, 0.0, 0.0]
    x[SHIFT + 2] = (1.0 + 1e-8 * x[SHIFT] + 3e-9 * x[SHIFT + 1]) / 1e10
    assert lp_point_breaks(JOINED, x) is None
    assert math.fsum(c * v for c, v in zip(JOINED["cost"], x)) < -0.99e28


def run_logged(model, options, tmp_path):
    s = lp_solver(model, options)
    log = tmp_path / "run.log"
    s.setOptionValue("output_flag", True)
    s.setOptionValue("log_to_console", False)
    s.setOptionValue("log_file", str(log))
    status = s.run()
    s.setOptionValue("log_file", "")
    return s, status, log.read_text()


def test_an_unconfirmed_presolve_infeasibility_is_unknown(tmp_path):
    s, status, log = run_logged(JOINED, {}, tmp_path)
    assert "Presolve finds the LP infeasible after reductions that amplify" in log
    model_status = s.getModelStatus()
    assert model_status in (MS.kOptimal, MS.kUnknown), s.modelStatusToString(model_status)
    if model_status == MS.kOptimal:
        assert status == T.TarvosStatus.kOk
        x = [float(v) for v in s.getSolution().col_value]
        assert lp_point_breaks(JOINED, x) is None
        assert s.getInfo().objective_function_value == pytest.approx(-gain.EXACT_OPTIMUM, rel=1e-6)
    else:
        assert status == T.TarvosStatus.kWarning
        assert not s.getSolution().value_valid
        assert not s.getPrimalRay()[1]
        assert "the presolved model's verdict Infeasible is unproven, the model status is Unknown" in log
        assert "verdict Infeasible stands" not in log


@pytest.mark.parametrize("model", [near.NEAR_SINGULAR, JOINED], ids=["near_singular", "joined"])
def test_a_model_solve_stopped_by_its_iteration_limit_keeps_the_limit(model, tmp_path):
    s, status, log = run_logged(model, {"simplex_iteration_limit": 1}, tmp_path)
    assert "Presolve finds the LP infeasible after reductions that amplify" in log
    assert s.modelStatusToString(s.getModelStatus()) == "Iteration limit reached"
    assert status == T.TarvosStatus.kWarning
    assert "verdict Infeasible stands" not in log
