"""The irreducible infeasible subsystem, checked by Debian's clp: every IIS that
getIis returns is infeasible on its own, and dropping any one of its bounds
makes it feasible. The subsystem goes to clp as a free MPS file written here
(not by the engine's writer), with the IIS rows, every column that touches
them, and only the bounds the IIS keeps."""
import os
import re
import shutil
import subprocess

import numpy as np
import pytest

from conftest import DATA_DIR
from palvex.zelkor_engine import tarvos

pytestmark = pytest.mark.skipif(shutil.which("clp") is None, reason="clp")

INF = float("inf")
OK = tarvos.TarvosStatus.kOk
B = tarvos.IisBoundStatus
INFEASIBLE = os.path.join(DATA_DIR, "lp", "infeasible")


def solver():
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    return s


def pass_dense(s, a, col_lower, col_upper, row_lower, row_upper):
    s.addVars(a.shape[1], np.asarray(col_lower, float), np.asarray(col_upper, float))
    for i in range(a.shape[0]):
        index = np.nonzero(a[i])[0].astype(np.int32)
        s.addRow(float(row_lower[i]), float(row_upper[i]), len(index), index, a[i, index].astype(float))


def random_lp(rng):
    """A small LP with whole coefficients and bounds of every kind; rows are
    ranged, equalities, one-sided or free of a bound."""
    n, m = int(rng.integers(1, 7)), int(rng.integers(2, 7))
    a = rng.integers(-3, 4, size=(m, n)).astype(float)
    a[rng.random((m, n)) < 0.3] = 0
    col_lower, col_upper, row_lower, row_upper = [], [], [], []
    for _ in range(n):
        k = rng.integers(0, 4)
        lo, up = sorted(rng.integers(-4, 5, size=2).astype(float))
        col_lower.append([lo, -INF, lo, -INF][k])
        col_upper.append([up, up, INF, INF][k])
    for _ in range(m):
        k = rng.integers(0, 5)
        lo, up = sorted(rng.integers(-6, 7, size=2).astype(float))
        row_lower.append([lo, -INF, lo, lo, lo][k])
        row_upper.append([up, up, INF, lo, up][k])
    return a, col_lower, col_upper, row_lower, row_upper


def write_free_mps(path, rows, cols, entries):
    """rows and cols: (name, lower, upper); entries: {(row, col): value}."""
    lines = ["NAME iis FREE", "ROWS", " N obj"]  # FREE: clp reads the free layout
    for name, lower, upper in rows:
        kind = "N" if lower == -INF and upper == INF else "E" if lower == upper else "G" if upper == INF else "L"
        lines.append(" %s %s" % (kind, name))
    lines.append("COLUMNS")
    for name, _, _ in cols:
        own = [(r, v) for (r, c), v in entries.items() if c == name]
        lines.extend(" %s %s %r" % (name, r, v) for r, v in own)
        if not own:
            lines.append(" %s obj 0" % name)
    lines.append("RHS")
    ranges = []
    for name, lower, upper in rows:
        if lower == -INF and upper == INF:
            continue
        lines.append(" rhs %s %r" % (name, upper if lower == -INF else lower))
        if lower > -INF and upper < INF and lower != upper:
            ranges.append(" rng %s %r" % (name, upper - lower))    # a G row: [rhs, rhs + range]
    if ranges:
        lines += ["RANGES"] + ranges
    lines.append("BOUNDS")
    for name, lower, upper in cols:
        if lower == -INF and upper == INF:
            lines.append(" FR bnd %s" % name)
            continue
        lines.append(" LO bnd %s %r" % (name, lower) if lower > -INF else " MI bnd %s" % name)
        if upper < INF:
            lines.append(" UP bnd %s %r" % (name, upper))
    lines.append("ENDATA")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def clp_feasible(path):
    # clp's presolve can call an infeasible subsystem optimal before its
    # clean-up finds otherwise: it is switched off.
    out = subprocess.run(["clp", path, "-presolve", "off", "-solve"], capture_output=True, text=True,
                         timeout=60).stdout
    status = [line for line in out.splitlines() if " - objective value" in line]
    assert len(status) == 1, out
    if status[0].startswith("Optimal"):
        return True
    assert "infeasible" in status[0].lower(), out
    return False


def kept(status, lower, upper):
    return (lower if status in (B.kIisBoundStatusLower, B.kIisBoundStatusBoxed) else -INF,
            upper if status in (B.kIisBoundStatusUpper, B.kIisBoundStatusBoxed) else INF)


def check_iis_with_clp(s, tmp_path, label):
    iis = tarvos.TarvosIis()
    assert s.getIis(iis) == OK and iis.valid, label
    assert iis.row_index or iis.col_index, label
    assert len(set(iis.row_index)) == len(iis.row_index), (label, list(iis.row_index))
    lp = s.getLp()
    a = lp.a_matrix_
    colwise = a.format_ == tarvos.MatrixFormat.kColwise
    assert colwise, label
    rows_in = set(iis.row_index)
    entries, used = {}, set(iis.col_index)
    for j in range(lp.num_col_):
        for el in range(a.start_[j], a.start_[j + 1]):
            if a.index_[el] in rows_in:
                entries[("r%d" % a.index_[el], "c%d" % j)] = a.value_[el]
                used.add(j)
    col_status = dict(zip(iis.col_index, iis.col_bound))
    rows = [("r%d" % i,) + kept(b, lp.row_lower_[i], lp.row_upper_[i]) for i, b in zip(iis.row_index, iis.row_bound)]
    cols = [("c%d" % j,) + kept(col_status.get(j), lp.col_lower_[j], lp.col_upper_[j]) for j in sorted(used)]
    path = str(tmp_path / "iis.mps")
    write_free_mps(path, rows, cols, entries)
    assert not clp_feasible(path), (label, rows, cols, entries)
    for group, items in (("row", rows), ("col", cols)):
        for k, (name, lower, upper) in enumerate(items):
            for side, bound in (("lower", lower), ("upper", upper)):
                if not np.isfinite(bound):
                    continue
                changed = list(items)
                changed[k] = (name, -INF, upper) if side == "lower" else (name, lower, INF)
                write_free_mps(path, changed if group == "row" else rows, changed if group == "col" else cols, entries)
                assert clp_feasible(path), (label, name, side, rows, cols)


# Seeds 835, 1065 and 4579 give a ranged row whose two elastic columns are
# both fixed by the elasticity filter; the rest is a plain seeded sample.
SEEDS = [835, 1065, 4579] + list(range(120))


def test_random_infeasible_lps_have_infeasible_irreducible_iis(tmp_path):
    checked = 0
    for seed in SEEDS:
        a, col_lower, col_upper, row_lower, row_upper = random_lp(np.random.default_rng(seed))
        s = solver()
        pass_dense(s, a, col_lower, col_upper, row_lower, row_upper)
        assert s.run() == OK
        if s.getModelStatus() != tarvos.TarvosModelStatus.kInfeasible:
            continue
        check_iis_with_clp(s, tmp_path, "seed %d" % seed)
        checked += 1
    assert checked >= 50


def test_a_ranged_row_whose_two_elastic_columns_are_fixed_enters_the_iis_once(tmp_path):
    # Seed 835 of the sample: 6 rows, of which the elasticity filter used to
    # report 7 (a ranged row twice); the deletion filter then returned an
    # empty copy of that row, a feasible system.
    a, col_lower, col_upper, row_lower, row_upper = random_lp(np.random.default_rng(835))
    s = solver()
    pass_dense(s, a, col_lower, col_upper, row_lower, row_upper)
    log = tmp_path / "iis.log"
    for key, value in (("output_flag", True), ("log_to_console", False), ("log_file", str(log))):
        assert s.setOptionValue(key, value) == OK
    check_iis_with_clp(s, tmp_path, "seed 835")
    s.setOptionValue("output_flag", False)
    match = re.search(r"Elasticity filter after \d+ passes enforces bounds on 0 cols and (\d+) rows", log.read_text())
    assert match and 1 <= int(match.group(1)) <= len(row_lower), log.read_text()


@pytest.mark.parametrize("name", sorted(f for f in os.listdir(INFEASIBLE) if f.endswith(".mps"))
                         if os.path.isdir(INFEASIBLE) else [])
def test_infeasible_data_models_have_infeasible_irreducible_iis(tmp_path, name):
    s = solver()
    assert s.readModel(os.path.join(INFEASIBLE, name)) == OK
    check_iis_with_clp(s, tmp_path, name)


def test_badly_scaled_iis_survives_an_undecided_deletion_test(tmp_path):
    # The deletion filter's test of a row's upper bound ended Unknown, warm and
    # afresh (the point's x2 = 4.594e-5 off by 3.4e-10 breaks -1e5 x2 >= -4.594
    # by 3.4e-5), and getIis failed with kError; clp, glpsol: infeasible.
    a = np.array([[6.64, -4, -0.001, 7 / 3], [0, 0, -1e5, 0], [-7 / 3, 4, 0, 7 / 3], [0, -7 / 3, -3, 0]])
    s = solver()
    s.passModel(4, 4, 10, 1, 1, -2.5, np.array([1.0, -1, 0, 0]), np.array([-3.5, 2, -INF, 0]),
                np.array([1.25, INF, INF, INF]), np.array([-INF, -4.594, 8.146, -INF]),
                np.array([-67075, INF, 13.146, 5.064]), np.array([0, 2, 5, 8], dtype=np.int32),
                np.array([0, 2, 0, 2, 3, 0, 1, 3, 0, 2], dtype=np.int32),
                np.array([6.64, -7 / 3, -4, 4, -7 / 3, -0.001, -1e5, -3, 7 / 3, 7 / 3]),
                np.zeros(4, dtype=np.int32))
    s.setOptionValue("iis_strategy", 0)
    check_iis_with_clp(s, tmp_path, "badly scaled")
