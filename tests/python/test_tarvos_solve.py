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


def engine_tolerance_violation(lp, sol, tol=1e-7):
    """Largest failure of the engine's absolute optimality conditions, recomputed
    from the model: bounds on x and on A x, and c - A^T y of the right sign
    (or zero) wherever the value is more than tol from a bound."""
    a = dense(lp)
    x, y = np.array(sol.col_value), np.array(sol.row_dual)
    c = np.array(lp.col_cost_)
    lo, up = np.array(lp.col_lower_), np.array(lp.col_upper_)
    rlo, rup = np.array(lp.row_lower_), np.array(lp.row_upper_)
    s = 1.0 if lp.sense_ == tarvos.ObjSense.kMinimize else -1.0
    r = a @ x
    d = c - a.T @ y
    worst = [np.max(lo - x, initial=0) - tol, np.max(x - up, initial=0) - tol,
             np.max(rlo - r, initial=0) - tol, np.max(r - rup, initial=0) - tol]
    for value, dual, lower, upper in list(zip(x, d, lo, up)) + list(zip(r, y, rlo, rup)):
        if abs(value - lower) > tol:  # off its lower bound: no positive reduced cost
            worst.append(s * dual - tol)
        if abs(upper - value) > tol:
            worst.append(-s * dual - tol)
    return max(worst)


@pytest.mark.parametrize("presolve", ["true", "false"])
def test_interior_point_without_crossover_ends_optimal(presolve):
    # the interior point is the answer: optimal on every netlib LP, its point
    # within the engine's absolute tolerances and at the optimum
    for name, optimum in optima().items():
        s = solver(solver="ipm", run_crossover="false", presolve=presolve)
        assert s.readModel(os.path.join(NETLIB, name + ".mps")) == OK
        assert s.run() == OK, name
        assert s.getModelStatus() == MS.kOptimal, name
        assert s.getBasis().valid is False
        lp, sol = s.getLp(), s.getSolution()
        x = np.array(sol.col_value)
        objective = lp.offset_ + np.array(lp.col_cost_) @ x
        if name == "e226":  # the netlib figure leaves out the objective constant (data README)
            objective -= lp.offset_
        assert objective == pytest.approx(optimum, rel=1e-6, abs=1e-6), name
        assert engine_tolerance_violation(lp, sol) <= 1e-9, name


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


# LPs with a row that has no entries but bounds excluding 0 (so no point is
# feasible) and a costed free or one-sided column (so they are dual infeasible
# as well). The dual simplex meets them twice, on the scaled and on the
# unscaled LP: a free list left by its phase 2 once set the moves of the
# columns that phase 1 boxes, and the primal simplex settling the dual's
# "unbounded or infeasible" once took bases the dual had visited for cycling.
# Rows as (lower, upper, {column: value}), columns as (cost, lower, upper).
INFEASIBLE_BY_EMPTY_ROW = [
    ([(-INF, INF, {1: 10.0}), (-INF, INF, {0: -2.0, 1: 0.5, 2: 1.0}), (2.0, INF, {})],
     [(0.0, -INF, INF), (0.0, -INF, INF), (1.0, -INF, INF)]),
    ([(-2.0, INF, {2: 6.0}), (1.0, INF, {}), (-1.0, INF, {1: 3.0})],
     [(-2.0, -INF, INF), (-2.0, -3.0, 1.0), (-2.0, -1.0, 2.0)]),
]


def solver_with_lp(rows, cols, **options):
    s = solver(**options)
    s.addVars(len(cols), [c[1] for c in cols], [c[2] for c in cols])
    assert s.changeColsCost(len(cols), list(range(len(cols))), [c[0] for c in cols]) == OK
    for lower, upper, entries in rows:
        s.addRow(lower, upper, len(entries), list(entries), list(entries.values()))
    return s


@pytest.mark.parametrize("case", range(len(INFEASIBLE_BY_EMPTY_ROW)))
def test_dual_simplex_on_an_lp_infeasible_by_an_empty_row(case):
    rows, cols = INFEASIBLE_BY_EMPTY_ROW[case]
    s = solver_with_lp(rows, cols, simplex_strategy=1)
    assert s.run() == OK
    assert s.getModelStatus() == MS.kInfeasible
    st, has_ray, y = s.getDualRay()
    assert st == OK
    if has_ray:  # a Farkas proof: y'A x over the column box misses y'r over the row box
        a = dense(s.getLp())
        def span(weights, lower, upper):
            tiny = 1e-9 * max(1.0, np.max(np.abs(weights)))  # rounding left in y'A
            terms = [(w * l, w * u) if w > 0 else (w * u, w * l) for w, l, u in zip(weights, lower, upper)
                     if abs(w) > tiny]
            return sum(t[0] for t in terms), sum(t[1] for t in terms)
        low, high = span(a.T @ np.array(y), [c[1] for c in cols], [c[2] for c in cols])
        row_low, row_high = span(np.array(y), [r[0] for r in rows], [r[1] for r in rows])
        assert high < row_low - 1e-9 or low > row_high + 1e-9


def test_primal_phase_2_may_pass_a_basis_of_phase_1():
    # Optimal with objective -10 (glpsol): the primal simplex once took a
    # phase-2 return to a basis of its phase 1 for cycling and answered
    # "unknown".
    rows = [(-INF, -7.0, {0: 2.0, 4: 2.0}), (4.0, 4.0, {0: -1.0, 1: 1.0, 3: -1.0}), (10.0, INF, {0: -3.0}),
            (-28.0, -25.0, {0: 10.0, 1: 1.5, 3: 1.0}), (-10.0, INF, {0: 1.0, 1: -3.0, 2: 1.0, 3: 3.0, 4: 2.0})]
    cols = [(0.0, -INF, INF), (-2.0, 1.0, 5.0), (0.0, -2.0, INF), (0.0, -1.0, INF), (-1.0, -INF, 0.0)]
    for strategy, scale in ((4, 0), (4, 1), (1, 1)):
        s = solver_with_lp(rows, cols, simplex_strategy=strategy, simplex_scale_strategy=scale)
        assert s.run() == OK
        assert s.getModelStatus() == MS.kOptimal, (strategy, scale)
        assert s.getInfo().objective_function_value == pytest.approx(-10.0, abs=1e-7)
        assert kkt_violation(s.getLp(), s.getSolution()) < 1e-7


@pytest.mark.skipif(shutil.which("glpsol") is None or shutil.which("clp") is None, reason="glpsol and clp")
def test_unbounded_status_agrees_with_glpsol_and_clp(tmp_path):
    # min -x - y, x - y <= 1, x + y >= 2, x, y >= 0: unbounded along (1, 1).
    s = solver()
    s.addVars(2, [0.0, 0.0], [INF, INF])
    assert s.changeColCost(0, -1.0) == OK and s.changeColCost(1, -1.0) == OK
    s.addRow(-INF, 1.0, 2, [0, 1], [1.0, -1.0])
    s.addRow(2.0, INF, 2, [0, 1], [1.0, 1.0])
    for strategy in (1, 4):
        s.setOptionValue("simplex_strategy", strategy)
        s.clearSolver()
        s.run()
        assert s.getModelStatus() == MS.kUnbounded, strategy
    path = str(tmp_path / "unbounded.mps")
    assert s.writeModel(path) in (OK, tarvos.TarvosStatus.kWarning)  # names are made up, with a warning
    glp = subprocess.run(["glpsol", "--mps", path], capture_output=True, text=True, timeout=60).stdout
    assert "HAS NO DUAL FEASIBLE SOLUTION" in glp or "UNBOUNDED" in glp.upper()
    clp = subprocess.run(["clp", path, "-dualsimplex"], capture_output=True, text=True, timeout=60).stdout
    assert re.search(r"unbounded", clp, re.IGNORECASE), clp


def trvs_result(tmp_path, path, solver=None):
    args = {"trvs.algorithm_enable": "true", "input_lp_file": path}
    if solver:
        args["trvs.solver"] = solver
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **args))
    result = m.run()
    m.stop()
    return result


@pytest.mark.parametrize("solver", [None, "ipm"])
def test_trvs_under_the_manager(tmp_path, solver):
    for name in sorted(os.listdir(NETLIB)):
        assert trvs_result(tmp_path, os.path.join(NETLIB, name), solver) == 30, name
    for name in sorted(os.listdir(INFEASIBLE)):
        assert trvs_result(tmp_path, os.path.join(INFEASIBLE, name), solver) == 20, name


# (algorithm, status for an optimal LP, status for an infeasible one)
LP_ALGORITHMS = [("trvs", 30, 20), ("linr", 10, 20)]


@pytest.mark.parametrize("algorithm, optimal, infeasible", LP_ALGORITHMS)
@pytest.mark.parametrize("route", ["lp", "input_lp_file"])
def test_lp_file_reaches_the_algorithm_by_argument_or_parameter(tmp_path, algorithm, optimal, infeasible, route):
    cases = [(os.path.join(NETLIB, "afiro.mps"), optimal), (os.path.join(INFEASIBLE, "forest6.mps"), infeasible)]
    for k, (path, want) in enumerate(cases):
        m = ze.manager()
        extra = {"linr.simplex_mode": "1"} if algorithm == "linr" else {}     # the dual simplex's mode
        assert m.init(quiet_args(tmp_path / str(k), **{algorithm + ".algorithm_enable": "true", route: path}, **extra))
        result = m.run()
        m.stop()
        assert result == want, (path, result)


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


def clp_optimum(path, tmp_path):
    # clp reads fixed MPS: the free file goes through our reader and writer.
    copy = solver()
    assert copy.readModel(path) == OK
    fixed = path + ".fixed.mps"
    assert copy.writeModel(fixed) == OK
    out = subprocess.run(["clp", fixed, "-dualsimplex"], capture_output=True, text=True, timeout=60).stdout
    match = re.search(r"Optimal objective\s+([-+0-9.eE]+)", out)
    assert match, out
    return float(match.group(1))


@pytest.mark.skipif(shutil.which("clp") is None, reason="clp")
def test_feasibility_relaxation_agrees_with_clp(tmp_path):
    # x + y >= 3 and x + y <= 1, x, y in [0, 10]: rows violated at rhs penalties (3, 1).
    s = solver()
    s.addVars(2, [0.0, 0.0], [10.0, 10.0])
    s.addRow(3.0, INF, 2, [0, 1], [1.0, 1.0])
    s.addRow(-INF, 1.0, 2, [0, 1], [1.0, 1.0])
    assert s.feasibilityRelaxation(1.0, 1.0, 1.0, local_rhs_penalty=[3.0, 1.0]) == OK
    ours = s.getInfo().objective_function_value
    # The same relaxation stated explicitly for clp: e1 and e2 take the violations.
    path = str(tmp_path / "relaxed.mps")
    rows = [("r1", 3.0, INF), ("r2", -INF, 1.0)]
    cols = [("x", 0.0, 10.0), ("y", 0.0, 10.0), ("e1", 0.0, INF), ("e2", 0.0, INF)]
    entries = {("r1", "x"): 1.0, ("r1", "y"): 1.0, ("r2", "x"): 1.0, ("r2", "y"): 1.0,
               ("r1", "e1"): 1.0, ("r2", "e2"): -1.0, ("obj", "e1"): 3.0, ("obj", "e2"): 1.0}
    write_free_mps(path, rows, cols, entries)
    assert ours == pytest.approx(clp_optimum(path, tmp_path), abs=1e-9)


@pytest.mark.skipif(shutil.which("clp") is None, reason="clp")
def test_lexicographic_objectives_agree_with_clp(tmp_path):
    # max x + y (priority 2) then min x (priority 1) over x + 2y <= 4, 3x + y <= 6, x, y >= 0.
    s = solver(blend_multi_objectives=False)
    s.addVars(2, [0.0, 0.0], [INF, INF])
    s.addRow(-INF, 4.0, 2, [0, 1], [1.0, 2.0])
    s.addRow(-INF, 6.0, 2, [0, 1], [3.0, 1.0])
    first = tarvos.TarvosLinearObjective()
    first.weight, first.offset, first.coefficients, first.priority = -1.0, 0.0, [1.0, 1.0], 2
    first.abs_tolerance, first.rel_tolerance = 0.0, 0.0
    second = tarvos.TarvosLinearObjective()
    second.weight, second.offset, second.coefficients, second.priority = 1.0, 0.0, [1.0, 0.0], 1
    second.abs_tolerance, second.rel_tolerance = 0.0, 0.0
    assert s.addLinearObjective(first) == OK and s.addLinearObjective(second) == OK
    assert s.run() == OK and s.getModelStatus() == MS.kOptimal
    x = s.getSolution().col_value
    # clp, one objective after the other: the first optimum becomes a constraint.
    path = str(tmp_path / "first.mps")
    rows = [("r1", -INF, 4.0), ("r2", -INF, 6.0)]
    entries = {("r1", "x"): 1.0, ("r1", "y"): 2.0, ("r2", "x"): 3.0, ("r2", "y"): 1.0,
               ("obj", "x"): -1.0, ("obj", "y"): -1.0}
    cols = [("x", 0.0, INF), ("y", 0.0, INF)]
    write_free_mps(path, rows, cols, entries)
    best_sum = -clp_optimum(path, tmp_path)
    entries2 = {k: v for k, v in entries.items() if k[0] != "obj"}
    entries2.update({("r3", "x"): 1.0, ("r3", "y"): 1.0, ("obj", "x"): 1.0})
    path2 = str(tmp_path / "second.mps")
    write_free_mps(path2, rows + [("r3", best_sum - 1e-9, INF)], cols, entries2)
    best_x = clp_optimum(path2, tmp_path)
    assert x[0] + x[1] == pytest.approx(best_sum, abs=1e-7)
    assert x[0] == pytest.approx(best_x, abs=1e-7)


@pytest.mark.parametrize("crossover", ["true", "false"])
def test_interior_point_run_of_an_lp_whose_rows_are_all_free(crossover):
    # x0 + x1 free: the interior-point solver would be left without rows
    for cost, status in (([1.0, 1.0], MS.kOptimal), ([-1.0, 1.0], MS.kUnbounded)):
        s = solver(solver="ipm", presolve="false", run_crossover=crossover)
        s.addVars(2, [0.0, 1.0], [INF, 3.0])
        assert s.changeColsCost(2, [0, 1], cost) == OK
        s.addRow(-INF, INF, 2, [0, 1], [1.0, 1.0])
        assert s.run() == OK
        assert s.getModelStatus() == status
        if status == MS.kOptimal:
            sol = s.getSolution()
            assert sol.col_value == pytest.approx([0.0, 1.0], abs=1e-9)
            assert sol.row_value == pytest.approx([1.0], abs=1e-9) and sol.row_dual == pytest.approx([0.0], abs=1e-9)
            assert sol.col_dual == pytest.approx(cost, abs=1e-9)  # c - A'y with y = 0
            assert s.getInfo().objective_function_value == pytest.approx(1.0)
        else:
            st, has_ray, ray = s.getPrimalRay()
            assert st == OK and has_ray and ray[0] > 0 and abs(ray[1]) < 1e-12


def test_interior_point_run_with_a_free_empty_costed_column():
    # x1 is free, in no row and costed: unbounded below, whatever the rows say;
    # without a cost it may take any value and the optimum stands
    for cost, status in (([1.0, 1.0], MS.kUnbounded), ([1.0, -1.0], MS.kUnbounded), ([1.0, 0.0], MS.kOptimal)):
        s = solver(solver="ipm", presolve="false", time_limit=30.0)
        s.addVars(2, [0.0, -INF], [INF, INF])
        assert s.changeColsCost(2, [0, 1], cost) == OK
        s.addRow(1.0, INF, 1, [0], [1.0])
        assert s.run() == OK
        assert s.getModelStatus() == status
        if status == MS.kOptimal:
            assert s.getInfo().objective_function_value == pytest.approx(1.0)
            assert s.getSolution().col_value[0] == pytest.approx(1.0, abs=1e-7)
        else:
            st, has_ray, ray = s.getPrimalRay()
            assert st == OK and has_ray and ray[1] * cost[1] < 0 and abs(ray[0]) < 1e-12



# Small LPs on which the interior-point solver (presolve off) used to spin
# until its limits or end in a solve error. Each answer follows from the data:
# a row without entries whose bounds exclude 0 admits no point; a ray is
# checked against every row and bound.
IPM_EMPTY_ROW_LPS = {
    # x0 >= 1 with x0 <= 1, and a row 0 = 1: spun with full steps and no progress
    "spun_infeasible": ([(-INF, 1.0, {0: 1.0}), (-INF, 0.0, {}), (1.0, 1.0, {})], [(0.0, 1.0, INF)]),
    # x0 fixed at 0 and a row 0 = 2
    "spun_infeasible_fixed": ([(2.0, 2.0, {}), (-INF, 2.0, {}), (-2.0, INF, {0: 0.5})], [(0.0, 0.0, 0.0)]),
    # the free row left the bounded empty row 0 >= 2 as the only row
    "no_entries_infeasible": ([(2.0, INF, {}), (-INF, INF, {0: 1.0})], [(1.0, 1.0, INF)]),
    # the dual objective overflowed along the ray that proves the empty row 0 <= -1
    "overflow_infeasible": ([(-INF, -1.0, {}), (-2.0, -2.0, {0: 1.0, 1: -0.25, 2: -3.0, 3: 1.0})],
                            [(3.0, -INF, 3.0), (0.0, 0.0, 0.0), (1.0, 0.0, 4.0), (1.0, -INF, INF)]),
}


def empty_row_excluding_zero(rows):
    return any(not entries and (lower > 0 or upper < 0) for lower, upper, entries in rows)


@pytest.mark.parametrize("crossover", ["true", "false"])
@pytest.mark.parametrize("name", sorted(IPM_EMPTY_ROW_LPS))
def test_interior_point_run_on_an_lp_infeasible_by_an_empty_row(name, crossover):
    rows, cols = IPM_EMPTY_ROW_LPS[name]
    assert empty_row_excluding_zero(rows)
    # the limits turn a relapse into a wrong status instead of a hang
    s = solver_with_lp(rows, cols, solver="ipm", run_crossover=crossover, ipm_iteration_limit=1000,
                       time_limit=30.0)
    assert s.run() == OK
    assert s.getModelStatus() == MS.kInfeasible


def check_ray(s, rows, cols, cost):
    st, has_ray, ray = s.getPrimalRay()
    assert st == OK and has_ray
    ray = np.array(ray)
    scale = 1e-9 * max(1.0, np.max(np.abs(ray)))
    for (c, lower, upper), r in zip(cols, ray):
        assert (lower == -INF or r >= -scale) and (upper == INF or r <= scale)
    for lower, upper, entries in rows:
        ar = sum(v * ray[j] for j, v in entries.items())
        assert (lower == -INF or ar >= -scale) and (upper == INF or ar <= scale)
    assert np.dot(cost, ray) < -scale  # minimisation: the objective falls along the ray


def test_interior_point_run_on_lps_whose_bounded_rows_have_no_entries():
    # once the free rows are dropped the matrix has no entries: the run ended
    # in a solve error for an optimal and an unbounded LP alike
    rows, cols = [(0.0, 0.0, {}), (-INF, INF, {0: 10.0})], [(1.0, 0.0, INF)]
    for crossover in ("true", "false"):
        s = solver_with_lp(rows, cols, solver="ipm", run_crossover=crossover, ipm_iteration_limit=1000)
        assert s.run() == OK
        assert s.getModelStatus() == MS.kOptimal
        sol = s.getSolution()
        # min x over x >= 0: x = 0, and the cost is its reduced cost
        assert s.getInfo().objective_function_value == pytest.approx(0.0, abs=1e-7)
        assert sol.col_value[0] == pytest.approx(0.0, abs=1e-7)
        assert kkt_violation(s.getLp(), sol) < 1e-7
        assert sol.col_dual[0] == pytest.approx(1.0, abs=1e-7)
    # min 3x over x <= -2 with a satisfied empty row 0 <= 1
    rows, cols = [(-INF, INF, {0: 1.0}), (-INF, 1.0, {})], [(3.0, -INF, -2.0)]
    s = solver_with_lp(rows, cols, solver="ipm", ipm_iteration_limit=1000)
    assert s.run() == OK
    assert s.getModelStatus() == MS.kUnbounded
    check_ray(s, rows, cols, [3.0])


@pytest.mark.parametrize("crossover", ["true", "false"])
def test_interior_point_run_with_a_free_costed_column_only_in_free_rows(crossover):
    # x0 is free, costed and only in a free row: unbounded below along -x0;
    # the iteration spun without progress until its limits
    rows, cols = [(-INF, INF, {0: -1.0}), (0.0, 0.0, {1: 3.0})], [(1.0, -INF, INF), (-2.0, 0.0, INF)]
    s = solver_with_lp(rows, cols, solver="ipm", run_crossover=crossover, ipm_iteration_limit=1000,
                       time_limit=30.0)
    assert s.run() == OK
    assert s.getModelStatus() == MS.kUnbounded
    check_ray(s, rows, cols, [1.0, -2.0])


def test_interior_point_infeasibility_verdict_on_an_unbounded_lp():
    # min 3 x0 + x1 + x2 with x0 <= -2, x1 = 1, x2 free and -10 x0 + x2 <= -4
    # (the first row is free): x2 = 10 x0 - 4 lets the objective 13 x0 fall
    # without limit, but the diverging objectives of the interior-point
    # iteration read as infeasibility
    rows = [(-INF, INF, {0: 10.0, 2: -1.0}), (-INF, -4.0, {0: -10.0, 2: 1.0})]
    cols = [(3.0, -INF, -2.0), (1.0, 1.0, 1.0), (1.0, -INF, INF)]
    s = solver_with_lp(rows, cols, solver="ipm", ipm_iteration_limit=1000)
    assert s.run() == OK
    assert s.getModelStatus() == MS.kUnbounded
    check_ray(s, rows, cols, [3.0, 1.0, 1.0])


@pytest.mark.parametrize("option, exponent", [
    ("user_cost_scale", -2000),   # the factor itself is 0: every cost would become 0
    ("user_cost_scale", -1060),   # costs would underflow and lose their bits
    ("user_bound_scale", -2000),  # 0 * inf bounds would be NaN
    ("user_cost_scale", 3),       # exact: taken, the objective is 8 times afiro's
])
def test_user_scaling_that_would_change_the_model_is_refused(option, exponent):
    """A power-of-two scaling must be exact; one that is not is refused and the model
    stays as it was, so the run reaches afiro's published optimum and the KKT conditions."""
    s = solver()
    assert s.readModel(os.path.join(NETLIB, "afiro.mps")) == OK
    exact = exponent > 0
    assert (s.setOptionValue(option, exponent) == OK) is exact
    assert s.getOptionValue(option)[1] == (exponent if exact else 0)
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    want = optima()["afiro"] * (2 ** exponent if exact else 1)
    assert abs(s.getInfo().objective_function_value - want) <= 1e-6 * abs(want)
    assert kkt_violation(s.getLp(), s.getSolution()) < 1e-6


# A maximisation with entries 1e5 on which the interior point's diverging
# objectives looked like infeasibility; clp and cbc prove the optimum below.
IPM_FALSE_VERDICT_LP = (
    [(-INF, -3.5, {0: 1e5, 1: 2.0, 2: 1e5, 3: 1e5, 4: 3.0, 6: 5.0}),
     (0.0, 10.0, {0: 6.0, 2: -3.0, 3: -1e5, 5: -2.0, 6: 4.0}),
     (0.157, INF, {1: 7 / 3, 2: 9.0, 3: -6.49, 6: 0.001}),
     (2.0, 7.0, {0: 9.0, 1: -1.0, 2: -2.0, 3: 9.44, 6: 6.44}),
     (-9.0, INF, {1: 3.0, 4: 1.0, 5: 2.0, 6: 3.0}),
     (-INF, -6.0, {1: 8.18, 2: 4.47, 4: -1e5, 5: -7 / 3, 6: -2.0})],
    [(4.0, -INF, INF), (1.0, 0.0, INF), (-2.0, 0.0, INF), (4.0, 0.0, INF), (5.0, 0.0, INF), (2.0, -INF, 3.0),
     (-3.0, -INF, 2.0)])
IPM_FALSE_VERDICT_OPTIMUM = 200216.15134935098  # clp and cbc (primal and dual simplex)


@pytest.mark.parametrize("presolve", ["true", "false"])
def test_interior_point_infeasibility_verdict_without_crossover_is_settled(presolve):
    rows, cols = IPM_FALSE_VERDICT_LP
    s = solver_with_lp(rows, cols, solver="ipm", run_crossover="false", presolve=presolve)
    assert s.changeObjectiveSense(tarvos.ObjSense.kMaximize) == OK
    assert s.changeObjectiveOffset(-2.5) == OK
    s.run()
    # the point may be left unknown without crossover; a verdict of infeasibility may not stand
    assert s.getModelStatus() in (MS.kOptimal, MS.kUnknown)
    if s.getModelStatus() == MS.kOptimal:
        assert s.getInfo().objective_function_value == pytest.approx(IPM_FALSE_VERDICT_OPTIMUM, rel=1e-7)
        assert engine_tolerance_violation(s.getLp(), s.getSolution()) <= 1e-9


def test_postsolved_interior_point_is_optimal_only_within_the_tolerances(tmp_path):
    # a badly scaled degenerate LP whose reduced LP the interior point solves,
    # while the postsolved point breaks a row of the model by 7e-6
    import sys
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench", "tarvos_ipm"))
    import degenerate_lp_gen
    path = degenerate_lp_gen.write_family(str(tmp_path), "scaled", 2000, 0)
    s = solver(solver="ipm", run_crossover="false", presolve="true")
    assert s.readModel(path) == OK
    s.run()
    status = s.getModelStatus()
    assert status in (MS.kOptimal, MS.kUnknown)
    if status == MS.kOptimal:
        assert engine_tolerance_violation(s.getLp(), s.getSolution()) <= 1e-9
