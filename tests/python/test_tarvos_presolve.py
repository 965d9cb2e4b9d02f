"""Presolve and postsolve through tarvos.LinearSolver: the status, the
presolved model, writing it, and postsolving a solution of the presolved
model back onto the model in either objective sense."""
import os

import pytest

from palvex.zelkor_engine import tarvos

from test_tarvos import NETLIB, OK, small_solver

PS = tarvos.TarvosPresolveStatus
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
    assert s.getModelStatus() == MS.kUnboundedOrInfeasible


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
        assert "Solving the presolved LP" in text
        assert "Solving the original LP from the solution after postsolve" in text
        assert "Time Presolve LP" in text and "Time Postsolve LP" in text


def test_presolve_that_runs_out_of_time_is_a_time_limit():
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.readModel(os.path.join(NETLIB, "scagr7.mps")) == OK
    assert s.setOptionValue("time_limit", 0.0) == OK
    assert s.run() == tarvos.TarvosStatus.kWarning
    assert s.getModelStatus() == MS.kTimeLimit
