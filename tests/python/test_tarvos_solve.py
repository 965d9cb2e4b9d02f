"""LPs solved by the simplex solver from Python: the netlib optima with a KKT
check for every strategy, the infeasible and unbounded statuses as glpsol and
clp give them, warm starts after changes reaching clp's optimum, and TRVS under
the manager (30 on every netlib file, 20 on the infeasible set)."""
import os
import re
import shutil
import subprocess

import numpy as np
import pytest

import palvex.zelkor_engine as ze
from conftest import DATA_DIR, quiet_args

tarvos = ze.tarvos
NETLIB = os.path.join(DATA_DIR, "lp", "netlib")
INFEASIBLE = os.path.join(DATA_DIR, "lp", "infeasible")
OK = tarvos.TarvosStatus.kOk
MS = tarvos.TarvosModelStatus
INF = float("inf")


def optima():
    with open(os.path.join(DATA_DIR, "lp", "netlib-optima.csv")) as f:
        rows = [line.strip().split(",") for line in f.readlines()[1:] if line.strip()]
    return {name: float(value) for name, value in rows}


def solver(**options):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.setOptionValue("presolve", "false")
    for key, value in options.items():
        s.setOptionValue(key, value)
    return s


def dense(lp):
    a = lp.a_matrix_
    m = np.zeros((lp.num_row_, lp.num_col_))
    for j in range(lp.num_col_):
        for el in range(a.start_[j], a.start_[j + 1]):
            m[a.index_[el], j] = a.value_[el]
    return m


def kkt_violation(lp, sol):
    """Largest violation of primal and dual feasibility, complementarity and the duality gap."""
    a = dense(lp)
    x, y = np.array(sol.col_value), np.array(sol.row_dual)
    c = np.array(lp.col_cost_)
    lo, up = np.array(lp.col_lower_), np.array(lp.col_upper_)
    rlo, rup = np.array(lp.row_lower_), np.array(lp.row_upper_)
    s = 1.0 if lp.sense_ == tarvos.ObjSense.kMinimize else -1.0
    r = a @ x
    d = c - a.T @ y
    worst = [np.max(lo - x, initial=0), np.max(x - up, initial=0), np.max(rlo - r, initial=0),
             np.max(r - rup, initial=0), np.max(np.abs(d - np.array(sol.col_dual)), initial=0),
             np.max(np.abs(r - np.array(sol.row_value)) / (1 + np.abs(r)), initial=0)]
    for value, dual, lower, upper in list(zip(x, d, lo, up)) + list(zip(r, y, rlo, rup)):
        at_lower = np.isfinite(lower) and abs(value - lower) <= 1e-7 * (1 + abs(lower))
        at_upper = np.isfinite(upper) and abs(value - upper) <= 1e-7 * (1 + abs(upper))
        if not at_lower:
            worst.append(s * dual - 1e-7)
        if not at_upper:
            worst.append(-s * dual - 1e-7)
    primal = lp.offset_ + c @ x
    # Duals below 1e-9 count as zero (rounding of c - A^T y).
    bound_of = lambda dual, lower, upper: lower if s * dual > 0 else upper
    dual_obj = lp.offset_ + sum(dv * bound_of(dv, l, u) for dv, l, u in zip(d, lo, up) if abs(dv) > 1e-9) + \
        sum(yv * bound_of(yv, l, u) for yv, l, u in zip(y, rlo, rup) if abs(yv) > 1e-9)
    worst.append(abs(primal - dual_obj) / (1 + abs(primal)))
    return max(worst)


@pytest.mark.parametrize("strategy", [1, 4])
def test_netlib_optima_and_kkt(strategy):
    for name, optimum in optima().items():
        s = solver(simplex_strategy=strategy)
        assert s.readModel(os.path.join(NETLIB, name + ".mps")) == OK
        assert s.run() == OK
        assert s.getModelStatus() == MS.kOptimal, name
        objective = s.getInfo().objective_function_value
        if name == "e226":  # the netlib figure leaves out the objective constant (data README)
            objective -= s.getLp().offset_
        assert objective == pytest.approx(optimum, rel=1e-6, abs=1e-6), name
        if s.getNumRow() <= 400:  # dense KKT check in numpy on the smaller ones
            assert kkt_violation(s.getLp(), s.getSolution()) < 1e-6, name


def peer_says_infeasible(tool, path):
    if tool == "glpsol":
        out = subprocess.run(["glpsol", "--mps", path], capture_output=True, text=True).stdout
        return "HAS NO PRIMAL FEASIBLE SOLUTION" in out
    out = subprocess.run(["clp", path, "-dualsimplex"], capture_output=True, text=True).stdout
    return re.search(r"infeasible", out, re.IGNORECASE) is not None


@pytest.mark.skipif(shutil.which("glpsol") is None or shutil.which("clp") is None, reason="glpsol and clp")
def test_infeasible_lps_agree_with_glpsol_and_clp():
    for name in sorted(os.listdir(INFEASIBLE)):
        path = os.path.join(INFEASIBLE, name)
        s = solver()
        assert s.readModel(path) == OK
        s.run()
        assert s.getModelStatus() == MS.kInfeasible, name
        assert peer_says_infeasible("glpsol", path), name
        assert peer_says_infeasible("clp", path), name
        st, has_ray, ray = s.getDualRay()
        assert st == OK and has_ray, name


def clp_objective(path):
    out = subprocess.run(["clp", path, "-dualsimplex"], capture_output=True, text=True).stdout
    match = re.search(r"Optimal objective\s+([-+0-9.eE]+)", out)
    return float(match.group(1)) if match else None


@pytest.mark.skipif(shutil.which("clp") is None, reason="clp")
def test_warm_start_after_a_change_reaches_clps_optimum(tmp_path):
    s = solver()
    assert s.readModel(os.path.join(NETLIB, "scagr7.mps")) == OK
    s.run()
    cold = s.getInfo().simplex_iteration_count
    lp = s.getLp()
    col = next(j for j in range(lp.num_col_) if lp.col_cost_[j] != 0)
    assert s.changeColCost(col, 2 * lp.col_cost_[col]) == OK
    assert s.run() == OK and s.getModelStatus() == MS.kOptimal
    warm = s.getInfo().simplex_iteration_count
    written = str(tmp_path / "changed.mps")
    assert s.writeModel(written) == OK
    fresh = solver()
    fresh.readModel(written)
    fresh.run()
    assert warm < fresh.getInfo().simplex_iteration_count
    reference = clp_objective(written)
    assert reference is not None
    assert s.getInfo().objective_function_value == pytest.approx(reference, rel=1e-6)
    assert cold > 0


def test_unbounded_lp_status_and_ray():
    s = solver()
    s.addVars(2, [0.0, 0.0], [INF, INF])
    assert s.changeColCost(0, -1.0) == OK and s.changeColCost(1, -1.0) == OK
    s.addRow(-INF, 1.0, 2, [0, 1], [1.0, -1.0])
    s.run()
    assert s.getModelStatus() == MS.kUnbounded
    st, has_ray, ray = s.getPrimalRay()
    assert st == OK and has_ray
    r = np.array(ray)
    assert np.all(r >= -1e-9) and r[0] - r[1] <= 1e-9 and -r.sum() < 0


def trvs_result(tmp_path, path):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"trvs.algorithm_enable": "true", "input_lp_file": path}))
    result = m.run()
    m.stop()
    return result


def test_trvs_under_the_manager(tmp_path):
    for name in sorted(os.listdir(NETLIB)):
        assert trvs_result(tmp_path, os.path.join(NETLIB, name)) == 30, name
    for name in sorted(os.listdir(INFEASIBLE)):
        assert trvs_result(tmp_path, os.path.join(INFEASIBLE, name)) == 20, name
