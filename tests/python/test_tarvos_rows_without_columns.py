"""A model with rows but no columns: every row's activity is 0, so a row whose
sides leave out 0 makes the model infeasible (it answered kModelEmpty, which
the framework adapter reports as an optimum); rows that admit 0 leave it
empty. The same rows beside one column answer as the count of columns
suggests."""
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

MS = tarvos.TarvosModelStatus
NONE_I = np.array([], dtype=np.int32)
NONE_D = np.array([], float)


@pytest.mark.parametrize("rows, expected", [
    ([(1.0, 3.0)], MS.kInfeasible),
    ([(-math.inf, -1.0)], MS.kInfeasible),
    ([(-1.0, 3.0), (2e-7, math.inf)], MS.kInfeasible),     # beyond the feasibility tolerance
    ([(-1.0, 3.0), (0.0, 0.0)], MS.kModelEmpty),
    ([(5e-8, 1.0)], MS.kModelEmpty),                        # within the tolerance
    ([], MS.kModelEmpty),
], ids=["above", "below", "second-row", "admits-zero", "within-tolerance", "no-rows"])
@pytest.mark.parametrize("presolve", ["true", "false"])
def test_rows_without_columns(rows, expected, presolve):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.setOptionValue("presolve", presolve)
    for lo, up in rows:
        assert s.addRow(lo, up, 0, NONE_I, NONE_D) == tarvos.TarvosStatus.kOk
    assert s.run() == tarvos.TarvosStatus.kOk
    assert s.getModelStatus() == expected
    # the row activities of the only point are 0: the verdict is the rows' own
    assert (expected == MS.kInfeasible) == any(lo > 1e-7 or up < -1e-7 for lo, up in rows)
