"""LINR model files whose matrix holds a number beyond the double range: the
reader takes it as infinite, and the dual simplex then called the feasible
LP min x, 1e400 x >= 1 infeasible. Such a model is now refused (101) with the
entry named; the same file with a finite entry is solved."""
import re

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

MPS = """NAME T
ROWS
 N obj
 G c1
COLUMNS
 x obj 1 c1 {a}
RHS
 rhs c1 1
ENDATA
"""

LP = """minimize
 obj: x
subject to
 c1: {a} x >= 1
end
"""


def run_linr(folder, path):
    m = ze.manager()
    assert m.init(quiet_args(folder, **{"linr.algorithm_enable": "true", "linr.simplex_mode": "1", "lp": str(path)}))
    status = m.run()
    m.stop()
    return status, log_text(folder)


@pytest.mark.parametrize("ext, text", [("mps", MPS), ("lp", LP)])
@pytest.mark.parametrize("a, expected", [("1e400", None), ("2", 0.5), ("1e6", 1e-6)])
def test_a_matrix_entry_beyond_the_double_range_is_refused(tmp_path, ext, text, a, expected):
    path = tmp_path / ("model." + ext)
    path.write_text(text.format(a=a))
    status, log = run_linr(tmp_path / "run", path)
    if expected is None:
        assert status == 101
        assert "Matrix entry [0, 0] of the LP storage is not a finite number (+inf)" in log
        return
    # min x with a x >= 1: x = 1 / a
    assert status == 10
    value = float(re.findall(r"LINR objective value = (\S+)", log)[-1])
    assert value == pytest.approx(expected, rel=1e-6)
