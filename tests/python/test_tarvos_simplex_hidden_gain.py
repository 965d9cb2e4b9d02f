"""An optimal basis whose reduced costs hide, inside the dual feasibility
tolerance, a gain that the primal clean-up can neither take nor refute is no
proven optimum: without scaling, a basis with a row dual of -2.01e-8 on a row
that may fall without limit was answered Optimal at 2.0e10, while the LP's
optimum is 1.00000001018944e28 (the point x0 = 1e28 keeps every row)."""
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

INF = math.inf
OK = tarvos.TarvosStatus.kOk
MS = tarvos.TarvosModelStatus

# maximise x0 + 2 x1 - x2 + 1e10 x3 + x4
COST = [1.0, 2.0, -1.0, 1e10, 1.0]
LOWER = [0.0, 1.0, 0.0, -1e6, 0.0]
UPPER = [INF, 1.0, 1e10, 9.999e9, 1e-7]
ROWS = [(-INF, -1.0, {0: -1e10, 1: -1e6, 3: 2.5e7, 4: -1e-8}),
        (1.0, 1.0, {0: -1e-8, 1: -3e-9, 2: 1e10, 3: 0.5, 4: 2.5e-8})]
# The optimum, from the LP solved exactly in rational arithmetic.
EXACT_OPTIMUM = 1.00000001018944e28


def solver(**options):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    for key, value in options.items():
        s.setOptionValue(key, value)
    s.changeObjectiveSense(tarvos.ObjSense.kMaximize)
    s.addVars(len(COST), np.array(LOWER), np.array(UPPER))
    s.changeColsCost(len(COST), np.arange(len(COST), dtype=np.int32), np.array(COST))
    for lower, upper, entries in ROWS:
        index = np.array(sorted(entries), dtype=np.int32)
        s.addRow(lower, upper, len(index), index, np.array([entries[k] for k in sorted(entries)]))
    return s


def test_the_exact_optimum_point_keeps_the_rows():
    # x0 = 1e28 with x1 = 1, x3 = 0, x4 = 0 and x2 from row 1: an independent
    # check that the LP's optimum lies far beyond 2e10.
    x = [1e28, 1.0, 0.0, 0.0, 0.0]
    x[2] = (1.0 + 1e-8 * x[0] + 3e-9 * x[1]) / 1e10
    assert x[2] <= UPPER[2] * (1 + 1e-12)
    row0 = sum(v * x[j] for j, v in ROWS[0][2].items())
    assert row0 <= ROWS[0][1]
    assert sum(c * v for c, v in zip(COST, x)) > 0.99e28


@pytest.mark.parametrize("options", [{"simplex_scale_strategy": 0},
                                     {"simplex_scale_strategy": 0, "presolve": "off"},
                                     {}])
def test_an_unrefuted_hidden_gain_is_no_optimum(options):
    s = solver(**options)
    s.run()
    status = s.getModelStatus()
    assert status in (MS.kOptimal, MS.kUnknown), status
    if status == MS.kOptimal:
        objective = s.getInfo().objective_function_value
        assert objective == pytest.approx(EXACT_OPTIMUM, rel=1e-6), objective
