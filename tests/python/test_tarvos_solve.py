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


def write_free_mps(path, rows, cols, entries):
    """rows: [(name, lower, upper)], cols: [(name, lower, upper)], entries: {(row, col): value}."""
    lines = ["NAME IIS", "ROWS", " N obj"]
    kinds = {}
    for name, lower, upper in rows:
        if lower == upper:
            kinds[name] = "E"
        elif np.isfinite(lower) and np.isfinite(upper):
            kinds[name] = "G"  # with a range
        elif np.isfinite(lower):
            kinds[name] = "G"
        elif np.isfinite(upper):
            kinds[name] = "L"
        else:
            kinds[name] = "N"
        lines.append(" %s %s" % (kinds[name], name))
    lines.append("COLUMNS")
    by_col = {}
    for (r, c), v in entries.items():
        by_col.setdefault(c, []).append((r, v))
    for c, _, _ in cols:
        for r, v in by_col.get(c, []):
            lines.append(" %s %s %.17g" % (c, r, v))
        if c not in by_col:
            lines.append(" %s obj 0" % c)
    lines.append("RHS")
    ranges = []
    for name, lower, upper in rows:
        k = kinds[name]
        if k == "N":
            continue
        rhs = upper if k == "L" else lower
        lines.append(" rhs %s %.17g" % (name, rhs))
        if k == "G" and np.isfinite(upper):
            ranges.append(" rng %s %.17g" % (name, upper - lower))
    if ranges:
        lines.append("RANGES")
        lines.extend(ranges)
    lines.append("BOUNDS")
    for name, lower, upper in cols:
        if not np.isfinite(lower) and not np.isfinite(upper):
            lines.append(" FR bnd %s" % name)
        elif lower == upper:
            lines.append(" FX bnd %s %.17g" % (name, lower))
        else:
            lines.append((" LO bnd %s %.17g" % (name, lower)) if np.isfinite(lower) else " MI bnd %s" % name)
            if np.isfinite(upper):
                lines.append(" UP bnd %s %.17g" % (name, upper))
    lines.append("ENDATA")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def glpsol_feasible(path):
    out = subprocess.run(["glpsol", "--freemps", path], capture_output=True, text=True, timeout=60).stdout
    if "HAS NO PRIMAL FEASIBLE SOLUTION" in out:
        return False
    assert "OPTIMAL" in out or "INTEGER" in out or "SOLUTION FOUND" in out, out
    return True


@pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol")
def test_iis_is_irreducible_by_glpsol(tmp_path):
    Lower, Upper, Boxed = (tarvos.IisBoundStatus.kIisBoundStatusLower, tarvos.IisBoundStatus.kIisBoundStatusUpper,
                           tarvos.IisBoundStatus.kIisBoundStatusBoxed)
    for name in sorted(os.listdir(INFEASIBLE)):
        s = solver()
        assert s.readModel(os.path.join(INFEASIBLE, name)) == OK
        iis = tarvos.TarvosIis()
        assert s.getIis(iis) == OK and iis.valid, name
        lp = s.getLp()
        a = lp.a_matrix_
        rows_in = set(iis.row_index)
        entries = {}
        used_cols = set(iis.col_index)
        for j in range(lp.num_col_):
            for el in range(a.start_[j], a.start_[j + 1]):
                if a.index_[el] in rows_in:
                    entries[("r%d" % a.index_[el], "c%d" % j)] = a.value_[el]
                    used_cols.add(j)

        def kept(status, lower, upper):
            return (lower if status in (Lower, Boxed) else -INF, upper if status in (Upper, Boxed) else INF)

        col_status = dict(zip(iis.col_index, iis.col_bound))
        rows = [("r%d" % i,) + kept(st, lp.row_lower_[i], lp.row_upper_[i]) for i, st in zip(iis.row_index, iis.row_bound)]
        cols = [("c%d" % j,) + kept(col_status.get(j), lp.col_lower_[j], lp.col_upper_[j]) for j in sorted(used_cols)]
        path = str(tmp_path / (name + ".iis.mps"))
        write_free_mps(path, rows, cols, entries)
        assert not glpsol_feasible(path), name
        # Dropping any one bound of the subsystem makes it feasible.
        for group, k in [("row", k) for k in range(len(rows))] + [("col", k) for k in range(len(cols))]:
            items = rows if group == "row" else cols
            label, lower, upper = items[k]
            for side in ("lower", "upper"):
                if (side == "lower" and not np.isfinite(lower)) or (side == "upper" and not np.isfinite(upper)):
                    continue
                changed = list(items)
                changed[k] = (label, -INF, upper) if side == "lower" else (label, lower, INF)
                write_free_mps(path, changed if group == "row" else rows, changed if group == "col" else cols,
                               entries)
                assert glpsol_feasible(path), (name, label, side)
