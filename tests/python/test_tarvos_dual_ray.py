"""The dual ray of an LP that the primal simplex proves infeasible in its
phase 1: recorded by the run itself, a Farkas proof for the LP, oriented as
the dual simplex orients its ray."""
import os

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

from conftest import DATA_DIR

OK = tarvos.TarvosStatus.kOk
MS = tarvos.TarvosModelStatus
INFEASIBLE = os.path.join(DATA_DIR, "lp", "infeasible")


def run(path, strategy):
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    assert s.readModel(path) == OK
    assert s.setOptionValue("presolve", "false") == OK
    assert s.setOptionValue("simplex_strategy", strategy) == OK
    assert s.run() == OK
    return s


def farkas_side(s, y):
    """+1 when y'Ax over the column box lies below y'r over the row box, -1
    when above, 0 when the ray proves nothing."""
    lp = s.getLp()
    a = np.zeros((lp.num_row_, lp.num_col_))
    m = lp.a_matrix_
    for j in range(lp.num_col_):
        for k in range(m.start_[j], m.start_[j + 1]):
            a[m.index_[k], j] = m.value_[k]
    y = np.array(y)

    def span(weights, lower, upper):
        tiny = 1e-9 * max(1.0, np.max(np.abs(weights)))
        terms = [(w * l, w * u) if w > 0 else (w * u, w * l) for w, l, u in zip(weights, lower, upper)
                 if abs(w) > tiny]
        return sum(t[0] for t in terms), sum(t[1] for t in terms)

    low, high = span(a.T @ y, lp.col_lower_, lp.col_upper_)
    row_low, row_high = span(y, lp.row_lower_, lp.row_upper_)
    gap = 1e-7 * max([1.0] + [abs(v) for v in (row_low, row_high, low, high) if np.isfinite(v)])
    return 1 if high < row_low - gap else -1 if low > row_high + gap else 0


@pytest.mark.parametrize("name", ["bgprtr", "itest2", "itest6", "klein1", "woodinfe"])
def test_primal_phase_1_infeasibility_gives_a_dual_ray(name):
    path = os.path.join(INFEASIBLE, name + ".mps")
    dual = run(path, 1)
    assert dual.getModelStatus() == MS.kInfeasible
    st, has, dual_ray = dual.getDualRay()
    assert st == OK and has
    orientation = farkas_side(dual, dual_ray)
    assert orientation != 0
    s = run(path, 4)
    assert s.getModelStatus() == MS.kInfeasible
    # the run recorded it: no solve is needed to tell it exists
    assert s.getDualRayExist() == (OK, True)
    st, has, ray = s.getDualRay()
    assert st == OK and has
    assert s.getModelStatus() == MS.kInfeasible
    assert farkas_side(s, ray) == orientation
