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


TINY_BESIDE_BIG = """NAME tiny
ROWS
 N obj
 E r0
 L r1
 E r2
COLUMNS
 x0 obj 7000000.0
 x0 r2 -2.0
 x1 obj 1e-07
 x1 r0 -7000000.0
 x3 r0 {tiny}
 x3 r1 -7000000.0
 x4 r0 1.0
 x4 r1 2.0
 x4 r2 1.0
RHS
 rhs r0 -8.0
 rhs r1 -5.0
BOUNDS
 FX bnd x0 9.0
 MI bnd x1
 UP bnd x1 8.0
 LO bnd x3 -1.0
 UP bnd x3 1.0
ENDATA
"""


@pytest.mark.parametrize("tiny", ["3e-07", "1e-08", "1.0"])
@pytest.mark.parametrize("verify", [False, True])
def test_a_row_that_only_a_tiny_entry_can_mend_is_not_called_infeasible(tmp_path, tiny, verify):
    # x4 = 2 x0 = 18; -7e6 x3 + 36 <= -5 wants x3 >= 41 / 7e6, which r0 then balances with x1
    # (-7e6 x1 + tiny x3 = -26): feasible, the objective 7e6 * 9 + 1e-7 x1 (the pivot row of r0
    # held 3e-7 beside 7e6, below the pivot tolerance, and the LP was answered infeasible)
    status, value = run(tmp_path, TINY_BESIDE_BIG.format(tiny=tiny), verify)
    assert status == 10
    assert value == pytest.approx(6.3e7, rel=1e-9)
