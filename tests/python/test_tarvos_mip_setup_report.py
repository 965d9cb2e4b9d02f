"""The MIP set-up reports the objective's integrality scale only for a model
that goes on to the search: a set-up that ends on a limit or on an
infeasible global domain (found by its own propagation, presolve off) stops
before the scale is reported, and before the model line."""
import math

import pytest
from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import make_solver, violation

INF = math.inf
MS = tarvos.TarvosModelStatus
SCALE_LINE = "Objective function is integral with scale 1\n"
MODEL_LINE = "Solving MIP model with:"

# min x0 + 3 x1, x0 + x1 >= 1, integers in [0, 5]: optimum 1 at (1, 0).
COST, LOWER, UPPER = [1.0, 3.0], [0.0, 0.0], [5.0, 5.0]
COVER = (1.0, INF, {0: 1.0, 1: 1.0})
# 2 x0 = 3 has no integer point: the set-up's propagation rounds x0 to [2, 1].
HALF = (3.0, 3.0, {0: 2.0})

CASES = {
    # name: (rows, options, status, scale line printed, model line printed)
    "search": ([COVER], {}, MS.kOptimal, True, True),
    "node limit at set-up": ([COVER], {"mip_max_nodes": 0}, MS.kSolutionLimit, False, False),
    "infeasible domain at set-up": ([HALF, COVER], {}, MS.kInfeasible, False, False),
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_scale_line_only_for_a_model_that_is_searched(name, tmp_path):
    rows, options, status, scale_line, model_line = CASES[name]
    log = tmp_path / "mip.log"
    s = make_solver(COST, LOWER, UPPER, rows, [1, 1], presolve="false", **options)
    s.setOptionValue("log_file", str(log))
    s.setOptionValue("log_to_console", False)
    s.setOptionValue("output_flag", True)
    s.run()
    assert s.getModelStatus() == status, name
    text = log.read_text()
    assert text.count(SCALE_LINE) == (1 if scale_line else 0), text
    assert (MODEL_LINE in text) == model_line, text
    if status == MS.kOptimal:
        x = list(s.getSolution().col_value)
        assert violation(LOWER, UPPER, rows, [1, 1], x) <= 1e-9
        assert s.getInfo().objective_function_value == 1.0
