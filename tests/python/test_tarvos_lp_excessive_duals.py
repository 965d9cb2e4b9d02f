"""A badly scaled LP of bench/tarvos_ipm/degenerate_lp_gen.py (family "scaled",
2000 columns, seed 2) that is infeasible in exact arithmetic (glpsol --exact),
though a point meets every row within 2e-10. The dual simplex meets duals near
1e15 ("Dual simplex ratio test failed due to excessive dual values"), inside a
clean-up of the primal simplex too, and its clean-ups end at their limit with
dual infeasibilities. Such a run must end with an honest status: infeasible,
optimal at a point that meets the rows, or unknown -- never a solve error."""
import math
import os
import sys

import pytest

from palvex.zelkor_engine import tarvos

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench", "tarvos_ipm"))
import degenerate_lp_gen as gen  # noqa: E402

MS = tarvos.TarvosModelStatus


@pytest.fixture(scope="module")
def scaled_lp(tmp_path_factory):
    return gen.write_family(str(tmp_path_factory.mktemp("scaled")), "scaled", 2000, 2)


def row_miss(s):
    """Largest amount by which the reported point misses a row or a bound,
    activities recomputed from the model's matrix."""
    lp = s.getLp()
    x = list(s.getSolution().col_value)
    m = lp.a_matrix_
    start, index, value = list(m.start_), list(m.index_), list(m.value_)
    act = [[] for _ in range(lp.num_row_)]
    for j in range(lp.num_col_):
        for k in range(start[j], start[j + 1]):
            act[index[k]].append(value[k] * x[j])
    worst = 0.0
    for i, terms in enumerate(act):
        a = math.fsum(terms)
        worst = max(worst, lp.row_lower_[i] - a, a - lp.row_upper_[i])
    for j in range(lp.num_col_):
        worst = max(worst, lp.col_lower_[j] - x[j], x[j] - lp.col_upper_[j])
    return worst


@pytest.mark.parametrize("presolve", ["false", "true"])
def test_excessive_dual_values_end_honestly(scaled_lp, presolve):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.setOptionValue("presolve", presolve) == tarvos.TarvosStatus.kOk
    assert s.readModel(scaled_lp) == tarvos.TarvosStatus.kOk
    s.run()
    status = s.getModelStatus()
    assert status in (MS.kInfeasible, MS.kOptimal, MS.kUnknown), status
    if status == MS.kOptimal:
        assert row_miss(s) <= 1e-6
