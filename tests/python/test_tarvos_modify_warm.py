"""Model changes between runs on one solver: what was set is what is read back
and what the next (warm) run solves, checked against a fresh solver given the
changed model."""
import math

import numpy as np
import pytest

from conftest import lp_solver
from palvex.zelkor_engine import tarvos

OK = tarvos.TarvosStatus.kOk
MS = tarvos.TarvosModelStatus
I32 = np.int32
INF = math.inf


def solver(n, cost, lower, upper, rows=(), diag=None):
    """A quiet solver holding min cost.x over the rows [(lo, up, {j: a})] and the
    bounds, with the diagonal Hessian diag when given."""
    s = lp_solver({"cost": list(cost), "lower": list(lower), "upper": list(upper), "rows": list(rows), "sense": 1})
    if diag is not None:
        nz = [j for j in range(n) if diag[j]]
        hs = [sum(1 for k in nz if k < j) for j in range(n + 1)]
        assert s.passHessian(n, len(nz), 1, np.array(hs, dtype=I32), np.array(nz, dtype=I32),
                             np.array([diag[j] for j in nz], float)) == OK
    return s


def hessian_diagonal(s):
    h = s.getModel().hessian_
    d = [0.0] * h.dim_
    for j in range(h.dim_):
        for el in range(h.start_[j], h.start_[j + 1]):
            if h.index_[el] == j:
                d[j] += h.value_[el]
    return d


# Each fixture: a QP whose Hessian holds an explicit zero on its diagonal (the
# normal form's entry for a column without a diagonal term, or one a column
# addition brings) and a user cost scale that only halves or doubles the
# nonzero values.
QP_SCALE_CASES = [
    # (diagonal passed, columns added afterwards, user_cost_scale)
    pytest.param([2.0, 0.0], 0, -2, id="zero-diagonal-passed-scale-down"),
    pytest.param([2.0, 0.0, 4.0], 0, 1, id="zero-diagonal-passed-scale-up"),
    pytest.param([2.0], 1, -2, id="column-added-scale-down"),
]


@pytest.mark.parametrize("diag, added, scale", QP_SCALE_CASES)
def test_user_cost_scale_of_a_hessian_with_zero_diagonal_entries(diag, added, scale):
    n = len(diag)
    s = solver(n, [1.0] * n, [-3.0] * n, [3.0] * n, rows=[(-INF, 4.0, {j: 1.0 for j in range(n)})], diag=diag)
    assert s.run() == OK
    for _ in range(added):
        assert s.addVar(-1.0, 2.0) == OK
        diag = diag + [0.0]
    before = hessian_diagonal(s)
    assert before == diag
    assert s.setOptionValue("user_cost_scale", scale) == OK
    assert s.getOptionValue("user_cost_scale")[1] == scale
    f = 2.0 ** scale
    assert hessian_diagonal(s) == [v * f for v in diag]
    assert list(s.getLp().col_cost_) == [f] * n + [0.0] * added
    # the scaled QP is solved as a fresh solver solves it
    assert s.run() == OK and s.getModelStatus() == MS.kOptimal
    fresh = solver(len(diag), [f] * n + [0.0] * added, [-3.0] * n + [-1.0] * added, [3.0] * n + [2.0] * added,
                   rows=[(-INF, 4.0, {j: 1.0 for j in range(n)})], diag=[v * f for v in diag])
    assert fresh.run() == OK and fresh.getModelStatus() == MS.kOptimal
    assert s.getInfo().objective_function_value == pytest.approx(fresh.getInfo().objective_function_value,
                                                                 rel=1e-7, abs=1e-9)


# QPs whose first run ends unbounded at a point with every constraint inactive:
# the next run on the same solver (nothing changed, or only the objective
# offset) starts from that point and must decide the QP as the first run did.
UNBOUNDED_QP_CASES = [
    pytest.param([(-INF, 8.0, {})], None, id="empty-row"),
    pytest.param([(-INF, 8.0, {1: 1.0})], None, id="row-on-the-curved-column"),
    pytest.param([(-INF, 8.0, {1: 1.0})], ("offset", 2.0), id="offset-changed"),
    pytest.param([(-INF, 8.0, {1: 1.0})], ("sense", None), id="same-sense-passed"),
]


@pytest.mark.parametrize("rows, change", UNBOUNDED_QP_CASES)
def test_rerun_of_an_unbounded_qp_stays_unbounded(rows, change):
    s = solver(2, [1.0, 0.0], [-INF, -INF], [INF, INF], rows=rows, diag=[0.0, 4.0])
    assert s.run() == OK and s.getModelStatus() == MS.kUnbounded
    if change and change[0] == "offset":
        assert s.changeObjectiveOffset(change[1]) == OK
    elif change:
        assert s.changeObjectiveSense(tarvos.ObjSense.kMinimize) == OK
    for _ in range(2):
        assert s.run() == OK
        assert s.getModelStatus() == MS.kUnbounded


# An LP whose matrix the simplex scales (entries from 0.31 to 9), solved once
# with the default scaling; min of its negated objective, as it was drawn.
SCALED_ROWS = [(-INF, 0.768, {2: 3.96, 3: 6.0, 4: -1.32, 5: -3.0, 7: 5.0}),
               (-INF, 10.738, {0: 4.0, 1: 4.0, 4: -7.02, 5: -7.8, 6: -2.0, 7: 2.59}),
               (-7.0, -7.0, {0: 6.0, 1: -5.2, 3: -1.0, 7: 6.64}),
               (-2.0, -2.0, {1: 9.0, 4: -4.0, 5: 4.72}),
               (-INF, 17.575, {0: 4.67, 1: -1.38, 5: -1.8, 6: -2.5, 7: 9.0}),
               (-INF, 10.0, {0: 4.0, 2: 6.0, 3: -3.0, 5: 7.08, 6: -1.0, 7: 2.0})]
SCALED_LP = dict(n=8, cost=[5.0, 3.0, 1.0, -3.0, 3.0, 1.0, -1.0, 0.0],
                 lower=[-INF, -1.0, -1.0, 0.0, 0.0, -INF, 3.5, 0.0], upper=[5.0, INF, -1.0, 3.0, INF, INF, 3.5, INF],
                 rows=SCALED_ROWS)


@pytest.mark.parametrize("strategy", [0, 4])
def test_rerun_after_a_change_of_the_scale_strategy(strategy):
    s = solver(**SCALED_LP)
    assert s.run() == OK and s.getModelStatus() == MS.kOptimal
    first = s.getInfo().objective_function_value
    assert s.setOptionValue("simplex_scale_strategy", strategy) == OK
    assert s.run() == OK and s.getModelStatus() == MS.kOptimal
    assert s.getInfo().objective_function_value == pytest.approx(first, rel=1e-9)
    x = s.getSolution().col_value
    for lo, up, co in SCALED_ROWS:
        act = sum(a * x[j] for j, a in co.items())
        assert lo - 1e-6 <= act <= up + 1e-6


# After a QP run the kept basis is the QP solver's active set, with more basic
# entries than rows; an LP solve of the same columns (the QP's LP part with a
# named solver) must not take it.
@pytest.mark.parametrize("change", [
    pytest.param(lambda s: s.setOptionValue("solver", "ipm"), id="ipm-solves-the-lp-part"),
    pytest.param(lambda s: s.setOptionValue("solver", "simplex"), id="simplex-solves-the-lp-part"),
])
def test_lp_solve_after_a_qp_run_does_not_take_its_active_set(change):
    rows = [(-4.0, -4.0, {0: -4.0, 1: -3.0, 2: 9.0, 4: 5.0}), (9.0, INF, {0: 3.0, 1: 2.18})]
    s = solver(5, [-2.0, 1.0, 0.0, 0.0, -3.0], [-4.0, -2.5, 3.5, 0.0, -INF], [INF, 2.25, INF, INF, INF], rows=rows,
               diag=[0.0, 4.0, 0.5, 1.0, 0.0])
    assert s.run() == OK and s.getModelStatus() == MS.kUnbounded
    b = s.getBasis()
    assert sum(1 for v in list(b.col_status) + list(b.row_status) if v == tarvos.TarvosBasisStatus.kBasic) > 2
    change(s)
    assert s.run() == OK
    assert s.getModelStatus() == MS.kUnbounded      # column 4 is free with cost -3 and no curvature


# An option change re-judges the kept solution; it must not turn the verdict
# of an unbounded QP (whose last point meets the tolerances) into an optimum.
@pytest.mark.parametrize("option, value", [("time_limit", 100.0), ("output_flag", False)])
def test_option_change_keeps_an_unbounded_verdict(option, value):
    s = solver(2, [1.0, 0.0], [-INF, -INF], [INF, INF], rows=[(-INF, 8.0, {1: 1.0})], diag=[0.0, 4.0])
    assert s.run() == OK and s.getModelStatus() == MS.kUnbounded
    assert s.setOptionValue(option, value) == OK
    assert s.getModelStatus() == MS.kUnbounded
