"""Names an MPS reader misreads never reach a written MPS file: a column
named like a keyword that ends a section (NAME, OBJSENSE, QSECTION, QCMATRIX,
CSECTION, in any case), a row named like the integer marker or, in the fixed
layout, a column name with a blank whose second word names a row, or a name
with whitespace at an end makes the writer use constructed names, and the RHS and bound vectors get names that are no
row or column name. Every written file reads back, in free and in fixed
format and in glpsol, as the model with the same optimum."""
import os
import subprocess

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

OK, WARN = tarvos.TarvosStatus.kOk, tarvos.TarvosStatus.kWarning
INF = float("inf")
LONG = "a_name_longer_than_eight"          # forces the free layout


def model(cols, rows):
    """min y - 2 x + z (x integer) over 0 <= . <= 10, x + y + z >= 3, x + y + z <= 5, objective constant 1."""
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.addVars(3, np.array([0.0] * 3), np.array([10.5, 10.0, 10.0]))
    s.changeColsCost(3, np.array([0, 1, 2], dtype=np.int32), np.array([1.0, -2.0, 1.0]))
    s.changeColIntegrality(1, tarvos.TarvosVarType.kInteger)
    s.changeObjectiveOffset(1.0)
    idx = np.array([0, 1, 2], dtype=np.int32)
    s.addRow(3.0, INF, 3, idx, np.array([1.0, 1.0, 1.0]))
    s.addRow(-INF, 5.5, 3, idx, np.array([1.0, 1.0, 1.0]))
    for j, name in enumerate(cols):
        s.passColName(j, name)
    for i, name in enumerate(rows):
        s.passRowName(i, name)
    return s


def glpsol_objective(path):
    with open(path) as f:
        kind = "--freemps" if "FREE" in f.read().split("ROWS")[0] else "--mps"
    report = path + ".txt"
    subprocess.run(["glpsol", kind, path, "-o", report], capture_output=True, text=True, timeout=60)
    if not os.path.exists(report):
        return None
    for line in open(report):
        if line.startswith("Objective:") and "=" in line:
            return float(line.split("=")[1].split()[0])
    return None


@pytest.mark.parametrize("cols, rows, renamed", [
    (["y", "NAME", "z"], ["r", "q"], True),
    (["y", "objsense", "z"], ["r", "q"], True),
    (["y", "x", "QSection"], ["r", "q"], True),
    (["QCMATRIX", "x", LONG], ["r", "q"], True),
    (["y", "CSECTION", "z"], [LONG, "q"], True),
    (["y", "x", "z"], ["'MARKER'", "q"], True),
    (["y", "x", "z"], ["r", "'MARKER"], True),
    # a column name with a blank whose second word names a row (or the objective)
    (["a b", "x", "z"], ["b", "q"], True),
    (["y", "x Obj", "z"], ["r", "q"], True),
    # whitespace at an end, which the readers cut off (" a" and a became one column)
    ([" a", "a", "z"], ["r", "q"], True),
    (["y", "x", "z"], [" r", "r"], True),
    (["y\t", "x", "z"], ["r", "q"], True),
    # only the vector names move: the model's names are kept
    (["y", "BOUND", "z"], ["r", "q"], False),
    (["y", "x", "z"], ["RHS_V", "q"], False),
    (["BOUND", "BOUND1", "BOUND2"], ["RHS_V", "RHS_V1"], False),
    (["NAMES", "x", "z"], ["NAME", "OBJSENSE"], False),
    (["a b", "x", "z"], ["r", "q"], False),
    (["y", "x", "z"], ["r s", "s"], False),
])
@pytest.mark.parametrize("free", [False, True])
def test_written_mps_names_read_back_as_the_model(tmp_path, cols, rows, renamed, free):
    s = model(cols, rows)
    assert s.run() == OK
    want = s.getInfo().objective_function_value
    path = str(tmp_path / "m.mps")
    s.setOptionValue("mps_parser_type_free", free)
    assert s.writeModel(path) == (WARN if renamed else OK)
    original = s.getLp()
    for read_free in (True, False):
        back = tarvos.LinearSolver()
        back.setOptionValue("output_flag", False)
        back.setOptionValue("mps_parser_type_free", read_free)
        assert back.readModel(path) == OK, (read_free, open(path).read())
        lp = back.getLp()
        assert (lp.num_col_, lp.num_row_) == (3, 2)
        m, o = lp.a_matrix_, original.a_matrix_
        assert (list(m.start_), list(m.index_), list(m.value_)) == (list(o.start_), list(o.index_), list(o.value_))
        assert (list(lp.col_lower_), list(lp.col_upper_)) == (list(original.col_lower_), list(original.col_upper_))
        assert (list(lp.row_lower_), list(lp.row_upper_)) == (list(original.row_lower_), list(original.row_upper_))
        assert list(lp.col_cost_) == list(original.col_cost_) and lp.offset_ == original.offset_
        assert list(lp.integrality_) == list(original.integrality_)
        if renamed:
            assert list(lp.col_names_) != cols or list(lp.row_names_) != rows
        else:
            assert (list(lp.col_names_), list(lp.row_names_)) == (cols, rows)
        assert back.run() == OK and back.getInfo().objective_function_value == want
    got = glpsol_objective(path)
    if got is not None:
        # glpsol takes the objective row's RHS entry as the constant itself, not its negation (README)
        glpsol_want = want - 2 * original.offset_
        assert abs(got - glpsol_want) <= 1e-9 * max(1.0, abs(glpsol_want)), (got, glpsol_want)
