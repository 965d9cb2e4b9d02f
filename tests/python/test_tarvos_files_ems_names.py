"""EMS files hold one name per line, read cut of whitespace at both ends: a
model whose names would not read back as they are (a line break inside,
whitespace at an end) is written with constructed names and a warning, so
the file reads back with as many distinct names as the model has, and the
same model and optimum."""
import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

OK, WARN = tarvos.TarvosStatus.kOk, tarvos.TarvosStatus.kWarning
INF = float("inf")


def model(cols, rows):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.addVars(3, np.array([0.0] * 3), np.array([10.5, 10.0, 10.0]))
    s.changeColsCost(3, np.array([0, 1, 2], dtype=np.int32), np.array([1.0, -2.0, 1.0]))
    s.changeColIntegrality(1, tarvos.TarvosVarType.kInteger)
    idx = np.array([0, 1, 2], dtype=np.int32)
    s.addRow(3.0, INF, 3, idx, np.array([1.0, 1.0, 1.0]))
    s.addRow(-INF, 5.5, 3, idx, np.array([1.0, 1.0, 1.0]))
    for j, name in enumerate(cols):
        s.passColName(j, name)
    for i, name in enumerate(rows):
        s.passRowName(i, name)
    return s


@pytest.mark.parametrize("cols, rows, kept", [
    (["y", "x", "z"], ["r", "q"], True),
    (["y", "x y", "z"], ["r s", "q"], True),          # inner blanks stay
    ([" y", "x", "z"], ["r", "q"], False),
    (["y", "x", "z\t"], ["r", "q"], False),
    (["y", "x", "z"], ["r", "a\nb"], False),          # one name as two lines: the names after it shift
    (["y", "x", "z"], ["r\r", "q"], False),
])
def test_ems_names_read_back_as_written_or_constructed(tmp_path, cols, rows, kept):
    s = model(cols, rows)
    assert list(s.getLp().col_names_) == cols and list(s.getLp().row_names_) == rows
    assert s.run() == OK
    want = s.getInfo().objective_function_value
    path = str(tmp_path / "m.ems")
    assert s.writeModel(path) == (OK if kept else WARN)
    back = tarvos.LinearSolver()
    back.setOptionValue("output_flag", False)
    assert back.readModel(path) == OK
    lp, o = back.getLp(), s.getLp()
    if kept:
        assert (list(lp.col_names_), list(lp.row_names_)) == (cols, rows)
    else:
        assert (list(lp.col_names_), list(lp.row_names_)) == (["c0", "c1", "c2"], ["r0", "r1"])
    assert (list(lp.a_matrix_.start_), list(lp.a_matrix_.index_), list(lp.a_matrix_.value_)) == \
        (list(o.a_matrix_.start_), list(o.a_matrix_.index_), list(o.a_matrix_.value_))
    assert (list(lp.col_lower_), list(lp.col_upper_), list(lp.row_lower_), list(lp.row_upper_)) == \
        (list(o.col_lower_), list(o.col_upper_), list(o.row_lower_), list(o.row_upper_))
    assert list(lp.integrality_) == list(o.integrality_)
    assert back.run() == OK and back.getInfo().objective_function_value == want
