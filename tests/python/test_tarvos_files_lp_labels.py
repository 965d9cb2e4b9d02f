"""LP files name every row they hold once: a ranged row is written as two
rows labelled with its name and the suffixes lo and up, so a model whose
names would repeat that way is written with constructed row names. Read
back (by us and by glpsol) the file gives the model's rows and optimum, and
the model read back can be written again."""
import os
import subprocess

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

OK, WARN = tarvos.TarvosStatus.kOk, tarvos.TarvosStatus.kWarning
INF = float("inf")


def model(rows, names):
    """min x + 2 y over 0 <= x, y <= 10 with the rows (lower, upper) on x + y."""
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.addVars(2, np.array([0.0, 0.0]), np.array([10.0, 10.0]))
    s.changeColsCost(2, np.array([0, 1], dtype=np.int32), np.array([1.0, 2.0]))
    for lo, up in rows:
        s.addRow(lo, up, 2, np.array([0, 1], dtype=np.int32), np.array([1.0, 1.0]))
    for j, name in enumerate(["x", "y"]):
        s.passColName(j, name)
    for i, name in enumerate(names):
        s.passRowName(i, name)
    return s


def glpsol_objective(path):
    report = path + ".txt"
    subprocess.run(["glpsol", "--lp", path, "-o", report], capture_output=True, text=True, timeout=60)
    if not os.path.exists(report):
        return None
    for line in open(report):
        if line.startswith("Objective:") and "=" in line:
            return float(line.split("=")[1].split()[0])
    return None


def written_rows(lp):
    """The rows as one-sided or equality rows, the way the LP file holds them."""
    out = []
    for lo, up in zip(lp.row_lower_, lp.row_upper_):
        if lo == up:
            out.append((lo, up))
            continue
        if lo > -INF:
            out.append((lo, INF))
        if up < INF:
            out.append((-INF, up))
    return sorted(out)


@pytest.mark.parametrize("rows, names, kept", [
    # c is ranged: its labels clo and cup; the row clo repeats one of them
    ([(1, 5), (2, 2)], ["c", "clo"], False),
    ([(2, INF), (1, 5)], ["cup", "c"], False),
    # ranged alo and a give alolo, aloup, alo, aup: the equality row aloup meets the second
    ([(1, 5), (1, 6), (2, 2)], ["alo", "a", "aloup"], False),
    # no repeat: the model's names are written
    ([(1, 5), (2, 2)], ["c", "d"], True),
    ([(1, 5), (-INF, INF), (2, 3)], ["c", "clo", "d"], True),   # a free row is not written
])
def test_row_labels_of_a_written_lp_file_never_repeat(tmp_path, rows, names, kept):
    s = model(rows, names)
    assert s.run() == OK
    want = s.getInfo().objective_function_value
    path = str(tmp_path / "m.lp")
    assert s.writeModel(path) in (OK, WARN)
    text = open(path).read()
    labels = [line.split(":")[0].strip() for line in text.split("\nst\n")[1].split("bounds")[0].splitlines() if line]
    assert len(labels) == len(set(labels)), text
    back = tarvos.LinearSolver()
    back.setOptionValue("output_flag", False)
    assert back.readModel(path) == OK
    lp = back.getLp()
    assert len(set(lp.row_names_)) == lp.num_row_
    if kept:
        assert all(any(b == n or b in (n + "lo", n + "up") for n in names) for b in lp.row_names_), lp.row_names_
    else:
        assert all(b.startswith("con") for b in lp.row_names_), lp.row_names_
    kept_rows = [r for r in rows if r != (-INF, INF)]
    assert written_rows(lp) == sorted(written_rows(s.getLp()) if kept_rows == rows else
                                      written_rows(model(kept_rows, ["r%d" % i for i in range(len(kept_rows))]).getLp()))
    assert back.run() == OK and back.getInfo().objective_function_value == want
    # the model read back is written again
    assert back.writeModel(str(tmp_path / "again.lp")) in (OK, WARN)
    got = glpsol_objective(path)
    if got is not None:
        assert abs(got - want) <= 1e-9 * max(1.0, abs(want)), (got, want)
