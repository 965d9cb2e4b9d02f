"""LINR knows continuous columns only. A semi-continuous column (0, or a value
in [l, u]) was solved over [l, u], which cuts off every point where it is 0:
feasible models were answered infeasible and optima missed. Integer columns
were relaxed without a word. Now a semi-continuous column is solved over the
hull [min(0, l), max(0, u)] and the log says the model is relaxed."""
import re

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

RELAXED = "columns: the model is solved as its continuous relaxation."

MPS_SC_BESIDE = """NAME t
ROWS
 N obj
 L c1
COLUMNS
 x obj 1 c1 1
 y obj 1 c1 1
RHS
 rhs c1 1
BOUNDS
 LO bnd x 2
 SC bnd x 5
ENDATA
"""

MPS_SC_ALONE = """NAME t
ROWS
 N obj
 G c1
COLUMNS
 x obj 1 c1 1
RHS
 rhs c1 -3
BOUNDS
 LO bnd x 2
 SC bnd x 5
ENDATA
"""

LP_SC = """minimize
 obj: x + y
subject to
 c1: x + y <= 1
bounds
 2 <= x <= 5
semi-continuous
 x
end
"""

MPS_INTEGER = """NAME t
ROWS
 N obj
 L c1
COLUMNS
 x obj -1 c1 2
RHS
 rhs c1 3
BOUNDS
 UI bnd x 10
ENDATA
"""


# (file extension, text, the relaxation's optimum, the warning's column counts)
CASES = {
    # x + y <= 1 with x in {0} u [2, 5], y >= 0: min x + y is 0 at x = y = 0 (was answered infeasible)
    "mps-semi-continuous-beside-a-row": ("mps", MPS_SC_BESIDE, 0.0, "0 integer and 1 semi-continuous"),
    # min x, x >= -3, x in {0} u [2, 5]: 0 (was answered 2)
    "mps-semi-continuous-alone": ("mps", MPS_SC_ALONE, 0.0, "0 integer and 1 semi-continuous"),
    "lp-semi-continuous-beside-a-row": ("lp", LP_SC, 0.0, "0 integer and 1 semi-continuous"),
    # min -x, 2x <= 3, x integer in [0, 10]: the relaxation's -1.5, and the log says so
    "mps-integer": ("mps", MPS_INTEGER, -1.5, "1 integer and 0 semi-continuous"),
}


@pytest.mark.parametrize("name", sorted(CASES))
@pytest.mark.parametrize("verify", ["false", "true"])
def test_columns_of_other_kinds_are_relaxed_soundly(tmp_path, name, verify):
    ext, text, optimum, counts = CASES[name]
    path = tmp_path / ("model." + ext)
    path.write_text(text)
    m = ze.manager()
    assert m.init(quiet_args(tmp_path / "run", **{"linr.algorithm_enable": "true", "linr.simplex_mode": "1",
                                                    "linr.show_solving_frequency": "1", "linr.solution_verify": verify,
                                                    "lp": str(path)}))
    status = m.run()
    m.stop()
    log = log_text(tmp_path / "run")
    assert status == 10
    assert float(re.findall(r"LINR objective value = (\S+)", log)[-1]) == pytest.approx(optimum, abs=1e-9)
    assert "has %s %s" % (counts, RELAXED) in log
