"""MIPs through tarvos.LinearSolver and the TRVS algorithm: MIPLIB 3
instances checked against their own MPS files and the csv optima, saved and
reported improving solutions, and the TRVS result codes."""
import csv
import math
import os
import re
import shutil
import subprocess

import pytest

import palvex.zelkor_engine as ze
from conftest import quiet_args
from palvex.zelkor_engine import tarvos

DATA = os.environ.get("PALVEX_DATA_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "data"))
MIPLIB = os.path.join(DATA, "mip", "miplib3")
OPTIMA = {row[0]: float(row[1]) for row in csv.reader(open(os.path.join(DATA, "mip", "miplib3-optima.csv")))
          if row and row[0] != "name"}
MS = tarvos.TarvosModelStatus


def read_mps(path):
    """Columns, rows, bounds and integrality of an MPS file, read here."""
    cols, cost, lower, upper, integer = {}, [], [], [], []
    rows, rtype, rhs, rng, entries = {}, [], [], {}, []
    section, obj, marker = None, None, False

    def col(name):
        if name not in cols:
            cols[name] = len(cost)
            cost.append(0.0)
            lower.append(0.0)
            upper.append(math.inf)
            integer.append(marker)
        return cols[name]

    for line in open(path):
        if not line.strip() or line.startswith("*"):
            continue
        tok = line.split()
        if not line[0].isspace():
            section = tok[0]
            continue
        if section == "ROWS":
            if tok[0] == "N":
                obj = obj or tok[1]
            else:
                rows[tok[1]] = len(rtype)
                rtype.append(tok[0])
                rhs.append(0.0)
                entries.append([])
        elif section == "COLUMNS":
            if len(tok) >= 3 and tok[1] == "'MARKER'":
                marker = tok[2] == "'INTORG'"
                continue
            j = col(tok[0])
            for k in range(1, len(tok) - 1, 2):
                v = float(tok[k + 1])
                if tok[k] == obj:
                    cost[j] += v
                elif tok[k] in rows:
                    entries[rows[tok[k]]].append((j, v))
        elif section in ("RHS", "RANGES"):
            start = 1 if len(tok) % 2 == 1 else 0
            for k in range(start, len(tok) - 1, 2):
                if tok[k] in rows:
                    (rhs.__setitem__(rows[tok[k]], float(tok[k + 1])) if section == "RHS"
                     else rng.__setitem__(rows[tok[k]], float(tok[k + 1])))
        elif section == "BOUNDS":
            kind, j = tok[0], col(tok[2])
            v = float(tok[3]) if len(tok) > 3 else 0.0
            if kind == "UP":
                upper[j] = v
            elif kind == "LO":
                lower[j] = v
            elif kind == "FX":
                lower[j] = upper[j] = v
            elif kind == "FR":
                lower[j], upper[j] = -math.inf, math.inf
            elif kind == "MI":
                lower[j] = -math.inf
            elif kind == "BV":
                lower[j], upper[j], integer[j] = 0.0, 1.0, True
    return cost, lower, upper, integer, rtype, rhs, rng, entries


def violations(model, x):
    cost, lower, upper, integer, rtype, rhs, rng, entries = model
    bound = max(max(lower[j] - x[j], x[j] - upper[j]) for j in range(len(x)))
    integral = max((abs(x[j] - round(x[j])) for j in range(len(x)) if integer[j]), default=0.0)
    row = 0.0
    for i, t in enumerate(rtype):
        act = sum(a * x[j] for j, a in entries[i])
        lo, up = -math.inf, math.inf
        if t == "L":
            up = rhs[i]
            lo = up - abs(rng[i]) if i in rng else lo
        elif t == "G":
            lo = rhs[i]
            up = lo + abs(rng[i]) if i in rng else up
        else:
            lo = up = rhs[i]
            if i in rng:
                lo, up = (lo, up + rng[i]) if rng[i] > 0 else (lo + rng[i], up)
        row = max(row, lo - act, act - up)
    objective = sum(c * v for c, v in zip(cost, x))
    return bound, integral, row, objective


@pytest.mark.parametrize("name", ["p0033", "flugpl", "egout"])
def test_linear_solver_runs_miplib_instances(name):
    path = os.path.join(MIPLIB, name + ".mps")
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.setOptionValue("time_limit", 60.0)
    s.setOptionValue("mip_improving_solution_save", True)
    assert s.readModel(path) != tarvos.TarvosStatus.kError
    seen = []

    def on_solution(kind, message, out, data_in, user):
        if kind == tarvos.cb.kCallbackMipImprovingSolution:
            seen.append((out.objective_function_value, list(out.mip_solution)))

    s.setCallback(on_solution, None)
    s.startCallback(tarvos.cb.kCallbackMipImprovingSolution)
    assert s.run() == tarvos.TarvosStatus.kOk
    assert s.getModelStatus() == MS.kOptimal
    opt = OPTIMA[name]
    info = s.getInfo()
    assert abs(info.objective_function_value - opt) <= 1e-6 * max(1.0, abs(opt))
    assert info.mip_dual_bound <= opt + 1e-6 * max(1.0, abs(opt))
    # the point is measured against the model under the MIP feasibility tolerance
    assert info.num_primal_infeasibilities == 0
    assert 0.0 <= info.max_primal_infeasibility <= 1e-6 and info.sum_primal_infeasibilities == 0.0
    assert info.primal_solution_status == 2 and info.max_integrality_violation <= 1e-6
    assert math.isfinite(info.primal_dual_integral) and info.primal_dual_integral >= 0.0
    model = read_mps(path)
    bound, integral, row, objective = violations(model, list(s.getSolution().col_value))
    assert max(bound, integral, row) <= 1e-6
    assert abs(objective - info.objective_function_value) <= 1e-6 * max(1.0, abs(objective))
    saved = s.getSavedMipSolutions()
    assert len(saved) == len(seen) >= 1
    for k, rec in enumerate(saved):
        b, i, r, o = violations(model, list(rec.col_value))
        assert max(b, i, r) <= 1e-6 and abs(o - rec.objective) <= 1e-6 * max(1.0, abs(o))
        assert abs(seen[k][0] - rec.objective) <= 1e-9
        assert max(violations(model, seen[k][1])[:3]) <= 1e-6
        if k:
            assert rec.objective < saved[k - 1].objective  # minimisation: strictly improving


def test_infeasible_mip_and_bad_start():
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    # 2 x = 1, x integer
    import numpy as np
    assert s.passModel(1, 1, 1, 1, 1, 0.0, np.array([1.0]), np.array([0.0]), np.array([5.0]), np.array([1.0]),
                       np.array([1.0]), np.array([0], dtype=np.int32), np.array([0], dtype=np.int32),
                       np.array([2.0]), np.array([1], dtype=np.int32)) == tarvos.TarvosStatus.kOk
    s.run()
    assert s.getModelStatus() == MS.kInfeasible


def run_trvs(tmp_path, name, **extra):
    m = ze.manager()
    args = {"trvs.algorithm_enable": "true", "trvs.output_flag": "false",
            "input_lp_file": os.path.join(MIPLIB, name + ".mps")}
    args.update(extra)
    assert m.init(quiet_args(tmp_path, **args))
    result = m.run()
    m.stop()
    return result


def test_trvs_solves_and_times_out(tmp_path):
    assert run_trvs(tmp_path / "a", "p0033") == 30
    assert run_trvs(tmp_path / "b", "bell3a", **{"trvs.time_limit": "0"}) == 102


def test_gap_zero_search_on_large_entries_ends_with_a_proof(tmp_path):
    """Strong branching restored the node's saved factor (with its update)
    while the factor counted as fresh: the child LP's reinversion did nothing,
    its pivot check asked again, and the search never finished (79 nodes
    after 120 s). cbc proves its optimum in 4 nodes."""
    import time
    import numpy as np
    inf, r3 = math.inf, 7 / 3
    a = np.array([
        [0, 0, 0, 9.54, 1, 0, 0, 1e5, 0, 0, 1e-3, 7, 0, 0],
        [0, -8, 0, 0, -3, 0, 0, 1e-3, 0, r3, -1.18, 0, 0, 0],
        [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 8, 0],
        [-5.09, 2, 0, 0, r3, -1e5, -1e5, -5.37, 0, 0, 7, 0, 0, 0],
        [1e5, 0, 4.63, -5, 0, r3, 0, r3, 1, 0, 1e5, -4, -1e5, -7],
        [1e-3, 0, r3, 1e-3, 0, 0, -2, -6.43, 0, 7, -9.16, r3, 0, 3],
        [1e-3, 0, 1e5, 6, 0, 1e-3, 0, 0, 0, 1.39, 0, -8.91, 0, -9],
        [0, 0, 0, 7.06, 0, -9.23, 1e-3, 3, -2, 0, 0, 3.79, 1e-3, 0]])
    cost = [0, -3, -2, -3, -4, -5, -2, -5, -5, -1, 4, -5, -2, 2]
    lower = [-2, 0, 0, 1, 0, -inf, -inf, -inf, -inf, -inf, -inf, 0, 0, -inf]
    upper = [-2, inf, inf, 7, inf, inf, inf, inf, inf, 2, 2, inf, 2, 3]
    row_lower = [-9, 0, -7, -7, -7, -6, -inf, -3]
    row_upper = [-3, 0, -3, -7, -7, -6, 1, -3]
    integer = [1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0]
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.setOptionValue("mip_rel_gap", 0.0)
    s.setOptionValue("time_limit", 60.0)  # a guard only: the search needs a fraction of a second
    s.addVars(14, np.array(lower), np.array(upper))
    for j in range(14):
        s.changeColCost(j, float(cost[j]))
    for i in range(8):
        nz = np.nonzero(a[i])[0].astype(np.int32)
        s.addRow(row_lower[i], row_upper[i], len(nz), nz, a[i, nz])
    s.changeColsIntegrality(14, np.arange(14, dtype=np.int32), np.array(integer, dtype=np.uint8))
    s.changeObjectiveOffset(1.0)
    start = time.monotonic()
    assert s.run() == tarvos.TarvosStatus.kOk
    assert time.monotonic() - start < 30
    assert s.getModelStatus() == MS.kOptimal
    info = s.getInfo()
    assert info.mip_dual_bound == pytest.approx(info.objective_function_value, rel=1e-12)
    # Solutions of this MIP leave row residuals of 1e-5 on activities of 1e11
    # (row 3: -1e5 x5 - 1e5 x6 with |x5|, |x6| near 1.8e6), which no double
    # point resolves. The incumbent check once refused them with an absolute
    # tolerance and the search "proved" -58435613.43, 2700 above cbc's
    # optimum -58438311.78. Now the proven optimum is at least as good as
    # cbc's and within 1e-6 of it.
    cbc = -58438311.78
    assert cbc - 1e-6 * abs(cbc) <= info.objective_function_value <= cbc + 1e-9 * abs(cbc)
    x = np.array(s.getSolution().col_value)
    assert np.all(x >= np.array(lower) - 1e-6) and np.all(x <= np.array(upper) + 1e-6)
    assert all(x[j] == round(x[j]) for j in range(14) if integer[j])
    # row by row: the tolerance plus a few units in the last place of the terms
    act, terms = a @ x, np.abs(a * x).sum(axis=1)
    tol = 1e-6 + 1e-14 * terms
    assert np.all(act >= np.array(row_lower) - tol) and np.all(act <= np.array(row_upper) + tol)
    assert cost @ x + 1.0 == pytest.approx(info.objective_function_value, rel=1e-12)
    assert info.num_primal_infeasibilities == 0 and info.primal_solution_status == 2
    if shutil.which("glpsol"):
        # An exact point exists with these integers within 1e-7 of the row
        # bounds (glpsol --exact), and its objective is the one reported.
        for i in range(8):
            s.changeRowBounds(i, row_lower[i] - 1e-7, row_upper[i] + 1e-7)
        for j in range(14):
            if integer[j]:
                s.changeColBounds(j, x[j], x[j])
        s.changeColsIntegrality(14, np.arange(14, dtype=np.int32), np.zeros(14, dtype=np.uint8))
        s.changeObjectiveOffset(0.0)
        path = str(tmp_path / "fixed.mps")
        s.writeModel(path)
        out = subprocess.run(["glpsol", "--freemps", path, "--exact", "-o", path + ".txt"],
                             capture_output=True, text=True, timeout=60)
        report = open(path + ".txt").read()
        assert "Status:     OPTIMAL" in report, out.stdout[-500:]
        exact = float(re.findall(r"Objective:\s+\S+\s+=\s+([-+0-9.eE]+)", report)[-1]) + 1.0
        assert exact == pytest.approx(info.objective_function_value, rel=1e-9)
