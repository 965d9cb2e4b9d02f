"""The first-order LP solver's timing block (developer log level): the matrix
products and the updates count their calls, the residual computation has
its line but keeps neither time nor calls. The optimum is checked too."""
import math
import re

from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import make_solver, violation

INF = math.inf
MS = tarvos.TarvosModelStatus

# min -x0 - x1, x0 + x1 <= 4, x0 - x1 = 1, x >= 0: optimum -4 at (2.5, 1.5).
COST, LOWER, UPPER = [-1.0, -1.0], [0.0, 0.0], [INF, INF]
ROWS = [(-INF, 4.0, {0: 1.0, 1: 1.0}), (1.0, 1.0, {0: 1.0, 1: -1.0})]


def timing_calls(text):
    """The call counts of the timing block's lines, by name."""
    found = re.findall(r"^\s*(Ax|Aty|ComputeResiduals|UpdateIterates) (\S+) in (\d+) calls$", text, re.M)
    return {name: (float(seconds), int(calls)) for name, seconds, calls in found}


def test_residual_timing_is_reported_but_not_kept(tmp_path):
    log = tmp_path / "pdhg.log"
    s = make_solver(COST, LOWER, UPPER, ROWS, solver="pdhg", log_dev_level=1)
    s.setOptionValue("log_file", str(log))
    s.setOptionValue("log_to_console", False)
    s.setOptionValue("output_flag", True)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    assert violation(LOWER, UPPER, ROWS, [0, 0], x) <= 1e-6
    assert abs(s.getInfo().objective_function_value + 4.0) <= 1e-6
    calls = timing_calls(log.read_text())
    assert set(calls) == {"Ax", "Aty", "ComputeResiduals", "UpdateIterates"}, log.read_text()
    assert calls["ComputeResiduals"] == (0.0, 0)
    iterations = s.getInfo().pdhg_iteration_count
    assert iterations > 0
    assert calls["UpdateIterates"][1] == iterations
    # every step and every evaluated iterate's averages take a product
    assert calls["Ax"][1] > iterations and calls["Aty"][1] > iterations
