"""The simplex's developer lines: with log_dev_level set, every rebuild
writes its data row, under a header written before the first row and again
after 50 rows or after iteration lines."""
import os

import pytest

from palvex.zelkor_engine import tarvos

from conftest import DATA_DIR

OK = tarvos.TarvosStatus.kOk
HEADER = "             iteration            objective      out_index      entering      infeasibilities number(sum)"


@pytest.mark.parametrize("strategy,phase", [(1, "Dual_Phase"), (4, "Prim_Phase")])
@pytest.mark.parametrize("level", [1, 2, 3])
def test_rebuild_rows_follow_their_header(tmp_path, strategy, phase, level):
    log = str(tmp_path / "dev.log")
    s = tarvos.LinearSolver()
    assert s.setOptionValue("log_to_console", False) == OK
    assert s.setOptionValue("log_file", log) == OK
    assert s.setOptionValue("log_dev_level", level) == OK
    assert s.setOptionValue("simplex_strategy", strategy) == OK
    assert s.setOptionValue("presolve", "false") == OK
    assert s.readModel(os.path.join(DATA_DIR, "lp", "netlib", "afiro.mps")) == OK
    assert s.run() == OK
    with open(log) as f:
        lines = [line.rstrip("\n") for line in f]
    report = [line for line in lines if line == HEADER or line.startswith(phase)]
    rows = [line for line in report if line != HEADER]
    assert rows, "\n".join(lines)
    assert report[0] == HEADER
    # a header is always followed by a row
    for first, second in zip(report, report[1:] + [""]):
        assert not (first == HEADER and second == HEADER)
    assert report[-1] != HEADER
    # the last rebuild of an optimal solve: its objective and reason
    assert rows[-1].split()[2] == "-464.7531429" and rows[-1].endswith("Perturbation cleanup")
