"""Presolve and postsolve through tarvos.LinearSolver: the status, the
presolved model, writing it, and postsolving a solution of the presolved
model back onto the model in either objective sense."""
import os

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

from test_tarvos import NETLIB, OK, small_solver

PS = tarvos.TarvosPresolveStatus
INF = tarvos.kTarvosInf
MS = tarvos.TarvosModelStatus


def postsolve_empty(s):
    """Postsolves the empty solution of a model presolved to empty (values and duals valid)."""
    empty = tarvos.TarvosSolution()
    empty.value_valid = True
    empty.dual_valid = True
    return s.postsolve2(empty)


def test_small_lp_reduces_to_empty_and_postsolves_to_optimum():
    s = small_solver()
    assert s.presolve() == OK
    assert s.getModelPresolveStatus() == PS.kReducedToEmpty
    lp = s.getPresolvedLp()
    assert lp.num_col_ == 0 and lp.num_row_ == 0
    assert postsolve_empty(s) == OK
    # the model's own KKT measurement: primal and dual feasible with the model's dual signs
    assert s.getModelStatus() == MS.kOptimal
    sol = s.getSolution()
    assert len(sol.col_value) == 3 and len(sol.row_dual) == 2
    cost = [1.0, -2.0, 0.5]
    assert sum(c * x for c, x in zip(cost, sol.col_value)) == pytest.approx(-4.0)


def test_maximising_the_small_lp_is_found_unbounded():
    # x2 has no upper bound and only loosens its row: maximising 0.5 x2 is unbounded
    s = small_solver()
    assert s.changeObjectiveSense(tarvos.ObjSense.kMaximize) == OK
    assert s.presolve() == OK
    assert s.getModelPresolveStatus() == PS.kUnboundedOrInfeasible
    # the undecided verdict is presolve's alone: the model status waits for a run
    assert s.getModelStatus() == MS.kNotset
    assert s.run() == OK and s.getModelStatus() in (MS.kUnbounded, MS.kUnboundedOrInfeasible)


def test_maximisation_duals_take_the_models_signs():
    # maximise -x0 + 2 x1 - 0.5 x2: the negated small LP, optimum 4
    s = small_solver()
    for j, c in enumerate([-1.0, 2.0, -0.5]):
        assert s.changeColCost(j, c) == OK
    assert s.changeObjectiveSense(tarvos.ObjSense.kMaximize) == OK
    assert s.presolve() == OK
    assert s.getModelPresolveStatus() == PS.kReducedToEmpty
    assert postsolve_empty(s) == OK
    assert s.getModelStatus() == MS.kOptimal
    sol = s.getSolution()
    assert sum(c * x for c, x in zip([-1.0, 2.0, -0.5], sol.col_value)) == pytest.approx(4.0)


def test_netlib_presolved_model_is_written_and_reads_back(tmp_path):
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    assert s.readModel(os.path.join(NETLIB, "scorpion.mps")) == OK
    assert s.presolve() == OK
    assert s.getModelPresolveStatus() == PS.kReduced
    lp = s.getPresolvedLp()
    assert 0 < lp.num_row_ < 388 and 0 < lp.num_col_ < 358
    path = str(tmp_path / "scorpion_presolved.mps")
    assert s.writePresolvedModel(path) == OK
    t = tarvos.LinearSolver()
    assert t.setOptionValue("output_flag", False) == OK
    assert t.readModel(path) == OK
    assert t.getLp().num_row_ == lp.num_row_ and t.getLp().num_col_ == lp.num_col_
    # a wrongly sized solution is refused
    bad = tarvos.TarvosSolution()
    bad.col_value = [0.0]
    assert s.postsolve2(bad) == tarvos.TarvosStatus.kError


def test_ipm_runs_finish_the_postsolved_lp_with_the_simplex(tmp_path):
    # solver ipm with presolve: the reduced LP by the interior point method, the
    # original from the postsolved basis by the simplex, reported in the log
    import palvex.zelkor_engine as ze
    from conftest import quiet_args, log_text
    for name in ("kb2", "scagr7", "share2b"):
        m = ze.manager()
        args = quiet_args(tmp_path / name, **{"trvs.algorithm_enable": "true", "trvs.solver": "ipm",
                                               "input_lp_file": os.path.join(NETLIB, name + ".mps")})
        assert m.init(args)
        assert m.run() == 30, name
        m.stop()
        text = log_text(tmp_path / name)
        assert "Solving presolved LP" in text
        assert "Solving the original LP from the solution after postsolve" in text
        assert "Time Presolve LP" in text and "Time Postsolve LP" in text


def test_presolve_that_runs_out_of_time_is_a_time_limit():
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.readModel(os.path.join(NETLIB, "scagr7.mps")) == OK
    assert s.setOptionValue("time_limit", 0.0) == OK
    assert s.run() == tarvos.TarvosStatus.kWarning
    assert s.getModelStatus() == MS.kTimeLimit


def dense_solver(cost, col_lower, col_upper, row_lower, row_upper, rows, sense):
    """A solver for max/min cost.x over col_lower <= x <= col_upper and row_lower <= rows.x <= row_upper."""
    a = np.array(rows, dtype=float)
    start, index, value = [0], [], []
    for j in range(a.shape[1]):
        nz = np.flatnonzero(a[:, j])
        index += list(nz)
        value += list(a[nz, j])
        start.append(len(index))
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    assert s.passModel(a.shape[1], a.shape[0], len(index), 1, sense, 0.0, np.array(cost, dtype=float),
                       np.array(col_lower, dtype=float), np.array(col_upper, dtype=float),
                       np.array(row_lower, dtype=float), np.array(row_upper, dtype=float),
                       np.array(start, dtype=np.int32), np.array(index, dtype=np.int32), np.array(value),
                       np.zeros(a.shape[1], dtype=np.int32)) == OK
    return s


UNDECIDED = [
    # Presolve sees the empty column x0 that raises the maximum without limit, so
    # the model is unbounded or infeasible: x1 + x2 >= 1 settles it as unbounded,
    # -4 x1 - 2 x2 in [9.25, 8.25] as infeasible.
    ([1.0, 0.0, 0.0], [0.0, 0.0, 0.0], [INF] * 3, [1.0], [INF], [[0.0, 1.0, 1.0]], MS.kUnbounded),
    ([2.0, 0.0, -3.0], [-4.75, -3.75, -INF], [INF] * 3, [9.25, -INF], [INF, 8.25],
     [[0.0, -4.0, -2.0], [0.0, -4.0, -2.0]], MS.kInfeasible),
    # Parallel one-sided rows that leave a range ([13, 14] and [-11, -10]); the
    # column duals force both sides at once, which only an optimum would obey.
    ([-2.0, 4.0, -3.0], [-INF, -6.0, -INF], [3.0, -3.0, INF], [13.0, -INF], [INF, 28.0],
     [[4.0, -4.0, -2.0], [8.0, -8.0, -4.0]], MS.kUnbounded),
    ([-5.0, -4.0, -3.0], [-INF, -INF, -0.5], [-1.5, -0.75, 3.5], [-INF, -INF], [-10.0, 11.0],
     [[3.0, -4.0, -1.0], [-3.0, 4.0, 1.0]], MS.kUnbounded),
]


@pytest.mark.parametrize("cost,col_lower,col_upper,row_lower,row_upper,rows,status", UNDECIDED)
def test_run_settles_an_unbounded_or_infeasible_presolve(cost, col_lower, col_upper, row_lower, row_upper, rows,
                                                         status):
    s = dense_solver(cost, col_lower, col_upper, row_lower, row_upper, rows, -1)
    assert s.presolve() == OK and s.getModelPresolveStatus() == PS.kUnboundedOrInfeasible
    s = dense_solver(cost, col_lower, col_upper, row_lower, row_upper, rows, -1)
    assert s.run() == OK
    assert s.getModelStatus() == status and s.getInfo().valid
    if status == MS.kUnbounded:
        # an improving direction that keeps every bound and row
        st, has_ray, ray = s.getPrimalRay()
        d, a = np.array(ray), np.array(rows)
        assert st == OK and has_ray and np.array(cost) @ d > 1e-9
        assert np.all(d[np.isfinite(col_lower)] >= -1e-9) and np.all(d[np.isfinite(col_upper)] <= 1e-9)
        assert np.all(a[np.isfinite(row_lower)] @ d >= -1e-9) and np.all(a[np.isfinite(row_upper)] @ d <= 1e-9)
    # with the undecided status allowed, the run keeps presolve's answer
    s = dense_solver(cost, col_lower, col_upper, row_lower, row_upper, rows, -1)
    assert s.setOptionValue("allow_unbounded_or_infeasible", True) == OK
    assert s.run() == OK and s.getModelStatus() == MS.kUnboundedOrInfeasible


# min 3 x3 with x0 <= 1, x1 >= 0, the rest free. Presolve eliminates free
# columns through inequalities taken as tight, which only an optimum must obey;
# the reduced LP left is infeasible although the LP is unbounded.
TIGHT_ROWS = dict(cost=[0.0, 0.0, 0.0, 3.0, 0.0], col_lower=[-INF, 0.0, -INF, -INF, -INF],
                  col_upper=[1.0, INF, INF, INF, INF], row_lower=[-INF, -INF, -8.0, 8.0, 4.0],
                  row_upper=[3.0, 10.0, INF, INF, INF],
                  rows=[[2.0, -1.0, 0.0, -1.0, 0.0], [0.0, 3.0, 0.0, 1.5, 1.5], [0.5, 0.0, -3.0, 0.0, 0.0],
                        [0.0, 0.5, 1.5, 0.0, 1.0], [0.0, 0.0, 0.0, 0.0, 1.5]])


def keeps_rows_and_bounds(lp, x, lo_row, up_row, lo_col, up_col):
    a = np.array(lp["rows"])
    r = a @ x
    return (np.all(x >= lo_col - 1e-9) and np.all(x <= up_col + 1e-9) and np.all(r >= lo_row - 1e-9)
            and np.all(r <= up_row + 1e-9))


def test_unbounded_lp_is_not_called_infeasible_after_dual_reductions():
    lp = TIGHT_ROWS
    lo_col, up_col = np.array(lp["col_lower"]), np.array(lp["col_upper"])
    lo_row, up_row = np.array(lp["row_lower"]), np.array(lp["row_upper"])
    # the fact: a feasible point and a direction that keeps it feasible and lowers the cost
    x = np.array([1.0, 4.0, 2.0, -5.0, 3.0])
    d = np.array([-1.0, 0.0, -1.0 / 6.0, -1.0, 0.25])
    assert keeps_rows_and_bounds(lp, x, lo_row, up_row, lo_col, up_col)
    zero = np.zeros(5)
    ray_lo_col, ray_up_col = np.where(np.isfinite(lo_col), 0.0, -INF), np.where(np.isfinite(up_col), 0.0, INF)
    ray_lo_row, ray_up_row = np.where(np.isfinite(lo_row), 0.0, -INF), np.where(np.isfinite(up_row), 0.0, INF)
    assert keeps_rows_and_bounds(lp, d, ray_lo_row, ray_up_row, ray_lo_col, ray_up_col)
    assert np.array(lp["cost"]) @ d < 0 and not np.allclose(d, zero)
    for presolve in ("true", "auto"):
        s = dense_solver(sense=1, **lp)
        assert s.setOptionValue("presolve", presolve) == OK
        assert s.run() == OK
        assert s.getModelStatus() == MS.kUnbounded
        st, has_ray, ray = s.getPrimalRay()
        ray = np.array(ray)
        assert st == OK and has_ray and np.array(lp["cost"]) @ ray < -1e-9
        assert keeps_rows_and_bounds(lp, ray / np.max(np.abs(ray)), ray_lo_row, ray_up_row, ray_lo_col, ray_up_col)
    # presolve reduces the LP (the verdict is the run's to settle), and with the
    # undecided status allowed the run keeps "unbounded or infeasible"
    s = dense_solver(sense=1, **lp)
    assert s.presolve() == OK and s.getModelPresolveStatus() == PS.kReduced
    s = dense_solver(sense=1, **lp)
    assert s.setOptionValue("allow_unbounded_or_infeasible", True) == OK
    assert s.run() == OK and s.getModelStatus() in (MS.kUnboundedOrInfeasible, MS.kUnbounded)


def logged_run(tmp_path, s):
    """Runs s under a manager whose log file takes the engine's lines; returns (status, log)."""
    import palvex.zelkor_engine as ze
    from conftest import quiet_args, log_text
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    assert s.setOptionValue("output_flag", True) == OK
    status = s.run()
    m.stop()
    return status, log_text(tmp_path)


def netlib_solver(name, **options):
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    assert s.readModel(os.path.join(NETLIB, name + ".mps")) == OK
    for key, value in options.items():
        assert s.setOptionValue(key, value) == OK
    return s


RUN_PATHS = [
    # the interior point with presolve off takes the presolve path, not presolved
    (lambda: netlib_solver("afiro", solver="ipm", presolve="false"),
     ["Not presolved: solving the LP"], ["Presolve is switched off", "Presolving finished"]),
    # 2x + y <= 4, x + 2y <= 4, minimise -x - y: nothing for presolve to remove
    (lambda: dense_solver([-1.0, -1.0], [0.0, 0.0], [INF, INF], [-INF, -INF], [4.0, 4.0],
                          [[2.0, 1.0], [1.0, 2.0]], 1),
     ["Presolving finished. Reductions: rows 2(-0); columns 2(-0); elements 4(-0) - Not reduced",
      "Problem not reduced by presolve: solving the LP"], []),
    (small_solver,
     ["Presolving finished. Reductions: rows 0(-2); columns 0(-3); elements 0(-4) - Reduced to empty"],
     ["Solving presolved LP"]),
    (lambda: netlib_solver("scorpion"),
     ["Presolving finished. Reductions: rows ", "Solving presolved LP"], ["- Not reduced"]),
]


@pytest.mark.parametrize("make,present,absent", RUN_PATHS)
def test_run_paths_report_what_presolve_did(tmp_path, make, present, absent):
    s = make()
    status, text = logged_run(tmp_path, s)
    assert status == OK and s.getModelStatus() == MS.kOptimal
    for line in present:
        assert line in text, line
    for line in absent:
        assert line not in text, line


def test_run_reports_the_reduced_model_sizes(tmp_path):
    import re
    s = netlib_solver("scorpion")
    status, text = logged_run(tmp_path, s)
    assert status == OK
    t = netlib_solver("scorpion")
    assert t.presolve() == OK
    lp = t.getPresolvedLp()
    m = re.search(r"Presolving finished\. Reductions: rows (\d+)\(-(\d+)\); columns (\d+)\(-(\d+)\); "
                  r"elements (\d+)\(([-+])(\d+)\)", text)
    assert m is not None
    rows, drows, cols, dcols = (int(m.group(k)) for k in (1, 2, 3, 4))
    assert (rows, cols) == (lp.num_row_, lp.num_col_)
    assert rows + drows == 388 and cols + dcols == 358


def small_qp():
    """The small LP with the Hessian diag(1, 1, 1)."""
    s = small_solver()
    assert s.passHessian(3, 3, 1, np.array([0, 1, 2, 3], dtype=np.int32), np.array([0, 1, 2], dtype=np.int32),
                         np.array([1.0, 1.0, 1.0])) == OK
    return s


def test_a_qp_is_presolved_on_the_lp_path_only(tmp_path):
    # solver "simplex" takes the LP path, the Hessian ignored: the LP part is presolved (to empty)
    s = small_qp()
    assert s.setOptionValue("solver", "simplex") == OK
    status, text = logged_run(tmp_path / "lp", s)
    assert status == OK and s.getModelStatus() == MS.kOptimal
    assert s.getModelPresolveStatus() == PS.kReducedToEmpty
    assert "Reduced to empty" in text and "Not presolved: solving the LP" not in text
    cost = [1.0, -2.0, 0.5]
    assert sum(c * x for c, x in zip(cost, s.getSolution().col_value)) == pytest.approx(-4.0)
    # the public presolve refuses: the reduced LP would lose the quadratic objective
    s = small_qp()
    assert s.presolve() == tarvos.TarvosStatus.kError
    assert s.getModelPresolveStatus() == PS.kNotPresolved
    assert s.getPresolvedLp().num_col_ == 0


def test_public_presolve_statuses():
    # out of time: a warning, the reductions made so far kept
    s = netlib_solver("scagr7", time_limit=1e-12)
    assert s.presolve() == tarvos.TarvosStatus.kWarning
    assert s.getModelPresolveStatus() == PS.kTimeout
    # presolve "false" is overridden by the explicit call
    s = netlib_solver("scorpion", presolve="false")
    assert s.presolve() == OK
    assert s.getModelPresolveStatus() == PS.kReduced


def test_postsolve_of_a_mip_reports_values_only():
    from conftest import DATA_DIR
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    assert s.readModel(os.path.join(DATA_DIR, "mip", "miplib3", "p0201.mps")) == OK
    assert s.presolve() == OK
    assert s.getModelPresolveStatus() == PS.kReduced
    reduced = s.getPresolvedLp()
    # the LP relaxation's optimum of the presolved model, fractional
    r = tarvos.LinearSolver()
    assert r.setOptionValue("output_flag", False) == OK
    assert r.passModel(reduced) == OK
    assert r.setOptionValue("solve_relaxation", True) == OK
    assert r.run() == OK
    point = tarvos.TarvosSolution()
    point.value_valid = True
    point.col_value = list(r.getSolution().col_value)
    assert s.postsolve2(point) == tarvos.TarvosStatus.kWarning
    assert s.getModelStatus() == MS.kUnknown
    lp, x = s.getLp(), np.array(s.getSolution().col_value)
    integer = np.array([t == tarvos.TarvosVarType.kInteger for t in lp.integrality_])
    violation = np.max(np.abs(x[integer] - np.round(x[integer])), initial=0.0)
    assert violation > 1e-6  # the relaxation's point is fractional
    assert s.getInfo().max_integrality_violation == pytest.approx(violation, abs=1e-12)
    assert not s.getBasis().valid


@pytest.mark.parametrize("with_basis", [True, False])
def test_postsolve_of_an_unpresolved_mip_reports_values_only(with_basis):
    # max x + y, 2x + 2y <= 3, x, y binary: optimum 1. The LP relaxation's
    # optimum (1, 0.5) with its basis and duals is no answer to the MIP.
    def solver():
        s = tarvos.LinearSolver()
        assert s.setOptionValue("output_flag", False) == OK
        assert s.passModel(2, 1, 2, 1, -1, 0.0, np.array([1.0, 1.0]), np.zeros(2), np.ones(2), np.array([-INF]),
                           np.array([3.0]), np.array([0, 1, 2], np.int32), np.array([0, 0], np.int32),
                           np.array([2.0, 2.0]), np.array([1, 1], np.int32)) == OK
        return s
    relaxation = solver()
    assert relaxation.setOptionValue("solve_relaxation", True) == OK
    assert relaxation.run() == OK and relaxation.getModelStatus() == MS.kOptimal
    point = relaxation.getSolution()
    assert relaxation.getInfo().objective_function_value == pytest.approx(1.5)
    s = solver()
    status = s.postsolve(point, relaxation.getBasis()) if with_basis else s.postsolve2(point)
    assert status == tarvos.TarvosStatus.kWarning
    assert s.getModelStatus() == MS.kUnknown
    assert s.getInfo().objective_function_value == pytest.approx(1.5)
    assert s.getInfo().max_integrality_violation == pytest.approx(0.5)
    assert not s.getBasis().valid and not s.getSolution().dual_valid


# x3 is fixed by its bounds and leaves; the entry 0.005 stays in the reduced LP
SMALL_ENTRY_LP = dict(cost=[-1.0, -1.0, -1.0, 1.0], col_lower=[0, 0, 0, 1], col_upper=[10, 10, 10, 1],
                      row_lower=[-INF, -INF, -INF], row_upper=[4, 5, 6], sense=1,
                      rows=[[1, 0.005, 2, 1], [2, 1, 0.5, 0], [1, 3, 1, 1]])


@pytest.mark.parametrize("small_matrix_value,reported", [(0.01, True), (1e-9, False)])
def test_small_values_of_the_reduced_lp_are_reported_and_kept(tmp_path, small_matrix_value, reported):
    # the entry 0.005 passed the model's check (1e-9); raised afterwards, the
    # threshold makes it a small value of the reduced LP: the developer log
    # shows the matrix values' distribution, and the entry still takes part
    import lp_oracle
    s = dense_solver(**SMALL_ENTRY_LP)
    assert s.setOptionValue("small_matrix_value", small_matrix_value) == OK
    assert s.setOptionValue("log_dev_level", 1) == OK
    status, text = logged_run(tmp_path, s)
    assert status == OK and s.getModelStatus() == MS.kOptimal
    assert "Presolving finished. Reductions: rows 3(-0); columns 3(-1)" in text
    lines = ["Small values in matrix of dimension 9 with 9 nonzeros (100%) in [      0.005,           3]",
             "           1 values satisfy 10^( -3) <= v < 10^( -2)"]
    for line in lines:
        assert (line in text) == reported, line
    if not lp_oracle.have_peers():
        pytest.skip("cbc or glpsol missing")
    answer, objective, _, data = lp_oracle.oracle(s, tmp_path)
    assert answer == "optimal"
    lp_oracle.check_point(data, s.getSolution().col_value)
    assert s.getInfo().objective_function_value == pytest.approx(objective, abs=1e-6)
    # without the entry the optimum differs: it was not dropped
    rows = [list(r) for r in SMALL_ENTRY_LP["rows"]]
    rows[0][1] = 0.0
    t = dense_solver(**dict(SMALL_ENTRY_LP, rows=rows))
    assert abs(lp_oracle.oracle(t, tmp_path, "without")[1] - objective) > 1e-4


# x0 + x1 = 2 with x0 <= 1 - d and x1 <= 1: the doubleton equation raises the
# lower bound of x1 to 1 + d above its upper bound; presolve stopped after
# that one reduction leaves the crossing in the reduced LP
def crossing_solver(d):
    s = dense_solver([1.0, -1.0, -2.0, -1.0], [0, 0, 0, 0], [1 - d, 1, 10, 10], [2, -INF, -INF], [2, 4, 5],
                     [[1, 1, 0, 0], [0, 1, 1, 2], [0, 2, 1, 1]], 1)
    assert s.setOptionValue("presolve_reduction_limit", 1) == OK
    return s


def test_crossing_bounds_of_the_reduced_lp_are_resolved_to_their_midpoint(tmp_path):
    # within the primal feasibility tolerance (beyond it presolve finds the
    # model infeasible): the run gives both bounds the midpoint and solves
    p = crossing_solver(5e-8)
    assert p.presolve() == OK and p.getModelPresolveStatus() == PS.kReduced
    lp = p.getPresolvedLp()
    assert [lp.col_lower_[j] - lp.col_upper_[j] > 0 for j in range(lp.num_col_)] == [True, False, False]
    s = crossing_solver(5e-8)
    status, text = logged_run(tmp_path, s)
    assert status == OK and s.getModelStatus() == MS.kOptimal
    assert "Resolved 1 inconsistent bounds (maximum residual =     5e-08) after presolve" in text
    # x0 = x1 = 1 within the tolerance, x2 = 3: objective 1 - 1 - 6
    x = np.array(s.getSolution().col_value)
    assert x[0] + x[1] == pytest.approx(2.0, abs=1e-9)
    assert x[0] <= 1 - 5e-8 + 1e-7 and x[1] <= 1 + 1e-7
    assert s.getInfo().objective_function_value == pytest.approx(-6.0, abs=1e-6)


# An LP that presolve reduces to empty and whose postsolved basis is one
# simplex iteration short of optimal on the full LP (equations that fix x0
# and x6 twice over, consistent only to rounding), so the clean-up solve
# after postsolve shows how it was run.
CLEANUP_LP = dict(
    cost=[-0.5167179190386485, 0.02280746301596923, -0.2177454645993967, 0.6860294844546134, 1.1946253182548083,
          0.25890791934846974, -1.3603060521226737, 1.8435180879947697, -2.380568347739911],
    col_lower=[0.0, -10.0, -10.0, 0.0, -10.0, 0.0, 0.0, 0.0, -10.0],
    col_upper=[6.109948559347254, 20.0, 9.031051590538635, 5.908798043206599, 20.0, 8.745337812732554,
               7.264151299970164, 7.659311814540224, 7.9026004819491416],
    row_lower=[-32.452508467948874, 0.0, -INF, 2.2156905051053655, 59.521400325893374, -0.5435869856679874,
               -0.8503622795453059, -0.18782954316201023, 308.8738747848907, -2.4937104620337336,
               0.05986694452080917, -249.6906876855828, 24.255974164322875],
    row_upper=[-32.452508467948874, 0.0, INF, 5.652152479394822, INF, INF, INF, -0.18782954316201023,
               308.8738747848907, 0.46887652772997224, 0.05986694452080917, -249.6906876855828, 28.896633070412253],
    entries=[(0, 1, -0.06692662273637599), (0, 6, -70.22912763939172), (2, 5, 0.5267219929868153),
             (3, 8, 0.8468924416144664), (4, 2, 15.657050393316144), (4, 3, 0.46660563335668986),
             (7, 2, -0.05085093886585997), (8, 0, 83.80012651324526), (8, 6, 0.01868209207509472),
             (9, 1, -0.26139683268848984), (9, 6, 1.1930793900050243), (9, 8, -0.033091627044583745),
             (10, 0, 0.016242867000645443), (11, 0, -0.36745549061918004), (11, 4, -50.42225747173626),
             (12, 7, 8.320601210067235)])


def cleanup_lp_solver():
    lp = dict(CLEANUP_LP)
    rows = np.zeros((len(lp["row_lower"]), len(lp["cost"])))
    for i, j, v in lp.pop("entries"):
        rows[i, j] = v
    return dense_solver(rows=rows.tolist(), sense=1, **lp)


# The run in a child process (the parallel dual starts threads); its engine
# log goes to a file.
RUN_CLEANUP_LP = """
import json, sys
sys.path.insert(0, sys.argv[1])
from palvex.zelkor_engine import tarvos
from test_tarvos_presolve import cleanup_lp_solver
s = cleanup_lp_solver()
for key, value in json.loads(sys.argv[2]).items():
    assert s.setOptionValue(key, value) == tarvos.TarvosStatus.kOk, key
for key, value in (("output_flag", True), ("log_to_console", False), ("log_file", sys.argv[3])):
    assert s.setOptionValue(key, value) == tarvos.TarvosStatus.kOk, key
status = s.run()
print(json.dumps([int(status), int(s.getModelStatus()), s.getInfo().objective_function_value]))
"""


@pytest.mark.parametrize("options", [
    {"simplex_strategy": 3},
    {"simplex_strategy": 2, "simplex_min_concurrency": 3, "simplex_max_concurrency": 4},
    {"solver": "ipm", "simplex_strategy": 3},
])
def test_clean_up_solve_after_postsolve_is_the_serial_simplex(tmp_path, options):
    import json
    import re
    import subprocess
    import sys
    import lp_oracle
    log = str(tmp_path / "run.log")
    done = subprocess.run([sys.executable, "-c", RUN_CLEANUP_LP, os.path.dirname(__file__), json.dumps(options), log],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    status, model_status, objective = json.loads(done.stdout.strip().splitlines()[-1])
    assert status == int(OK) and model_status == int(MS.kOptimal)
    text = open(log).read()
    head, marker, cleanup = text.partition("Solving the original LP from the solution after postsolve")
    assert marker and "Reduced to empty" in head
    # whatever the options ask for, the full LP is finished by the serial
    # dual simplex
    assert re.search(r"Required [1-9]\d* simplex iterations after postsolve", cleanup)
    assert "Using dual simplex solver - serial" in cleanup
    assert "parallel" not in cleanup and "IPK" not in cleanup
    if lp_oracle.have_peers():
        answer, want, _, _ = lp_oracle.oracle(cleanup_lp_solver(), tmp_path)
        assert answer == "optimal" and objective == pytest.approx(want, abs=1e-6)


def miplib3_optima():
    import csv
    from conftest import DATA_DIR
    folder = os.path.join(DATA_DIR, "mip", "miplib3")
    with open(folder + "-optima.csv") as f:
        return folder, {row["name"]: float(row["optimum"]) for row in csv.DictReader(f)}


@pytest.mark.parametrize("name", ["egout", "p0201"])
def test_public_presolve_of_a_mip_is_the_mip_solvers_presolve(name, tmp_path):
    # the run of the MIP logs the size its own presolve (with probing and the
    # clique table) reaches; the public presolve gives the same model
    folder, _ = miplib3_optima()
    path = os.path.join(folder, name + ".mps")
    run = tarvos.LinearSolver()
    log = str(tmp_path / "run.log")
    assert run.setOptionValue("log_to_console", False) == OK
    assert run.setOptionValue("log_file", log) == OK
    assert run.readModel(path) == OK
    assert run.run() == OK
    with open(log) as f:
        sizes = [line.split()[1:4:2] for line in f if line.startswith("Presolving: ")]
    rows, cols = (int(v) for v in sizes[-1])
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    assert s.readModel(path) == OK
    assert s.presolve() == OK
    assert s.getModelPresolveStatus() == PS.kReduced
    lp = s.getPresolvedLp()
    assert (lp.num_row_, lp.num_col_) == (rows, cols)


def test_presolved_miplib_models_postsolve_to_their_optima():
    folder, optima = miplib3_optima()
    assert len(optima) == 12
    for name, optimum in sorted(optima.items()):
        s = tarvos.LinearSolver()
        assert s.setOptionValue("output_flag", False) == OK
        assert s.readModel(os.path.join(folder, name + ".mps")) == OK
        assert s.presolve() == OK, name
        assert s.getModelPresolveStatus() in (PS.kReduced, PS.kNotReduced), name
        reduced = tarvos.LinearSolver()
        assert reduced.setOptionValue("output_flag", False) == OK
        assert reduced.passModel(s.getPresolvedLp()) == OK
        assert reduced.setOptionValue("mip_rel_gap", 0.0) == OK
        assert reduced.run() == OK and reduced.getModelStatus() == MS.kOptimal, name
        point = tarvos.TarvosSolution()
        point.value_valid = True
        point.col_value = list(reduced.getSolution().col_value)
        # a MIP's postsolve maps values only: its model status stays unknown
        assert s.postsolve2(point) == tarvos.TarvosStatus.kWarning, name
        info = s.getInfo()
        assert info.max_primal_infeasibility <= 1e-6, name
        assert info.max_integrality_violation <= 1e-6, name
        assert info.objective_function_value == pytest.approx(optimum, rel=1e-6, abs=1e-6), name


@pytest.mark.parametrize("name", ["sctap1", "scorpion", "share2b"])
def test_debug_checks_after_postsolve_and_on_return(tmp_path, name):
    # with debug_level 1 the postsolved point and the final point are checked;
    # the postsolved point's rounding is reported, the final point passes
    s = netlib_solver(name)
    for option, value in (("debug_level", 1), ("log_dev_level", 1)):
        assert s.setOptionValue(option, value) == OK
    status, text = logged_run(tmp_path, s)
    assert status == OK and s.getModelStatus() == MS.kOptimal
    after = text.index("Tarvos solution: After returning from postsolve")
    final = text.index("Tarvos solution: Return from run()")
    assert after < text.index("Solving the original LP from the solution after postsolve") < final
    assert "PrDuErrors : Error" not in text[final:]
