"""LINR on columns whose finite bounds dwarf the optimum: the standard form
shifts such a column by its bound, and the values at the optimum must not
carry the rounding of that shift (a bound of 2^53 - 1 beside a side of 4 lost
the 4: the optimum -4/3 came back as -1 and the objective as 3 for 4)."""
import re

import pytest

import palvex.zelkor_engine as ze

from bench.fuzz.common import log_text, quiet_args

BIG53 = 2.0 ** 53 - 1

MPS = """NAME huge
ROWS
 N obj
 G r0
 L r1
COLUMNS
 x obj {c}
 x r0 {a}
 y obj 1.0
 y r1 1.0
RHS
 rhs r0 4.0
 rhs r1 {r1}
BOUNDS
{bounds}
 UP bnd y 3.0
ENDATA
"""


def run(tmp_path, text, verify):
    path = tmp_path / "model.mps"
    path.write_text(text)
    m = ze.manager()
    assert m.init(quiet_args(tmp_path / ("run-%d" % verify), **{
        "linr.algorithm_enable": "true", "linr.simplex_mode": "1", "lp": str(path),
        "linr.solution_verify": "true" if verify else "false"}))
    status = m.run()
    m.stop()
    log = log_text(tmp_path / ("run-%d" % verify))
    values = re.findall(r"LINR objective value = (\S+)", log)
    return status, float(values[-1]) if values else None


# min c x + y with a x >= 4 and y in [0, 3], y <= r1: the optimum is c * 4 / a (y = 0)
@pytest.mark.parametrize("bounds, c, a", [
    (" MI bnd x\n UP bnd x {u}", -3.0, -3.0),            # (-inf, U]: x = -4/3
    (" LO bnd x -{u}", 3.0, 3.0),                          # [-U, inf): x = 4/3
    (" LO bnd x -{u}\n UP bnd x {u}", 3.0, 3.0),           # boxed [-U, U]
    (" LO bnd x {u}\n UP bnd x {u}", 1.0, 1.0),             # fixed at U: a x >= 4 holds, objective U
])
@pytest.mark.parametrize("u", [10.0, 1e12, 4e15, BIG53, 1e16])
@pytest.mark.parametrize("verify", [False, True])
def test_the_optimum_beside_a_huge_bound_keeps_its_digits(tmp_path, bounds, c, a, u, verify):
    text = MPS.format(c=c, a=a, r1=repr(u), bounds=bounds.format(u=repr(u)))
    status, value = run(tmp_path, text, verify)
    want = u if bounds.startswith(" LO bnd x {u}") else c * 4.0 / a
    assert status == 10
    assert value == pytest.approx(want, rel=1e-9, abs=1e-9)
