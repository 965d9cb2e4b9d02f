"""A MIP whose root LP relaxation gets no answer from the LP solver (no
solved status, no infeasibility, no ray, and no limit behind it) ends at once
with a solve error and says why in the log.  Before, the root was queued
without a bound and the search branched on integer columns with an LP that
failed at every node: on unbounded integer columns until the time limit."""
import math
import time

import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import make_solver

INF = math.inf
MS = tarvos.TarvosModelStatus
ST = tarvos.TarvosStatus
TIME_LIMIT = 3.0
PROMPT_SECONDS = 1.0
MESSAGE = "The LP solver gave no answer for the root LP relaxation"

# Generated, badly scaled model (rows of 1e12): with large_matrix_value
# raised to 1e16 the MIP presolve may turn the first row into one with an
# entry of 5e15, which the LP solver of the relaxation (at its own limit of
# 1e15) refuses as a matrix value, so the root LP relaxation is left empty
# and every LP of the search reports an empty model.
BIG_ENTRY = dict(
    cost=[3.0, 4.0, -2.0, -1.0, 4.0, 0.0, 100000.0],
    lower=[-INF, -INF, -2.0, 2.5, -3.0, -4.0, -INF],
    upper=[INF, -2.0, 4.0, 3.25, INF, -3.0, INF],
    rows=[(1e12, 1.1e13, {0: -5e12, 1: 5e12, 3: 1e9, 5: 2333333333333.3335, 6: 7.04e12}),
          (-7.0, -7.0, {0: 3.0, 1: 0.001, 3: -0.001, 5: 4.0, 6: -100000.0}),
          (-INF, 7.122, {0: 3.21, 1: -2.3333333333333335, 2: 0.001, 3: 6.0, 4: -4.0, 5: 3.0, 6: 100000.0})],
    integer=[1] * 7)


CASES = {
    "unbounded integers": (BIG_ENTRY, {"large_matrix_value": 1e16}),
    "unbounded integers, no heuristics": (BIG_ENTRY, {"large_matrix_value": 1e16, "mip_heuristic_effort": 0.0}),
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_root_lp_without_answer_ends_the_run(name, tmp_path):
    model, options = CASES[name]
    log = tmp_path / "mip.log"
    s = make_solver(**model, **options)
    s.setOptionValue("time_limit", TIME_LIMIT)
    s.setOptionValue("log_file", str(log))
    s.setOptionValue("output_flag", True)
    s.setOptionValue("log_to_console", False)
    start = time.monotonic()
    run_status = s.run()
    seconds = time.monotonic() - start
    assert s.getModelStatus() == MS.kSolveError, name
    assert run_status == ST.kError
    assert seconds < PROMPT_SECONDS, "%s took %.2f s" % (name, seconds)
    text = log.read_text()
    assert MESSAGE in text
    assert "The LP solver refused the LP relaxation (6 columns, 3 rows)" in text
    assert "Status = Solve error" in text
    assert "Time limit" not in text
