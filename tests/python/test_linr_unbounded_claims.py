"""An unbounded answer of LINR must rest on a ray of the model as given.

Phase one boxes the duals (1 for a one-sided variable, 10000 for a free one);
a model whose optimum needs a larger dual (a row with entries 1e-7 beside
1e7: its dual is 1e7) ends phase one below zero although it is bounded, and
the phase-one point is a ray only within the iterations' tolerances (here a
column left at -1e-7 below its bound 0).  Such a model must come back optimal,
while a model that really has a ray keeps its unbounded answer."""
import re

import pytest

import palvex.zelkor_engine as ze

from bench.fuzz.common import log_text, quiet_args

# min -x1 - 2 x3, x3 = -7, x0 - 1e-7 x1 - x2 - 1e7 x3 = -2, -1e7 x0 >= -9 [r1],
# 1e-7 x0 - x1 - 2 x2 <= 9: x2 = x0 - 1e-7 x1 + 7e7 + 2 >= 0 and x0 <= 9e-7
# bound x1 by 7.00000002e14 + 9, minus rounding: optimum -700000020000000 (glpsol --exact)
TINY_BESIDE_BIG = """NAME fuzz
ROWS
 N obj
 E r0
{r1_row}
 L r2
COLUMNS
 x0 obj 0.0
 x0 r0 1.0
{r1_cell}
 x0 r2 1e-07
 x1 obj -1.0
 x1 r0 -1e-07
 x1 r2 -1.0
 x2 obj 0.0
 x2 r0 -1.0
 x2 r2 -2.0
 x3 obj -2.0
 x3 r0 -10000000.0
RHS
 rhs r0 -2.0
{r1_rhs}
 rhs r2 9.0
BOUNDS
 LO bnd x3 -7.0
 UP bnd x3 -7.0
ENDATA
"""

WITH_R1 = TINY_BESIDE_BIG.format(r1_row=" G r1", r1_cell=" x0 r1 -10000000.0", r1_rhs=" rhs r1 -9.0")
# Without r1, x0 grows with x1 (x0 = 1e-7 x1 keeps x2): a true ray along x1.
WITHOUT_R1 = TINY_BESIDE_BIG.format(r1_row="", r1_cell="", r1_rhs="")

# min -x - y, x - y <= 1, x, y >= 0: the ray (1, 1); phase one runs (negative costs).
PLAIN_RAY = """NAME ray
ROWS
 N obj
 L r0
COLUMNS
 x obj -1.0
 x r0 1.0
 y obj -1.0
 y r0 -1.0
RHS
 rhs r0 1.0
ENDATA
"""

# min x with x free and x - y = 0, y <= 5 (MI): the ray x = y -> -inf.
FREE_RAY = """NAME free
ROWS
 N obj
 E r0
COLUMNS
 x obj 1.0
 x r0 1.0
 y r0 -1.0
RHS
BOUNDS
 FR bnd x
 MI bnd y
 UP bnd y 5.0
ENDATA
"""

# x1 >= 0 at cost -1e7 rises with x3 <= 1 falling by 2.3e13 per unit (row r0):
# a true ray whose entry 1 sits beside 2.3e13 (route linr s10100 c860).
LONG_RAY = """NAME long
ROWS
 N obj
 E r0
 E r1
COLUMNS
 x0 obj -1e-07
 x1 obj -10000000.0
 x1 r0 -7000000.0
 x2 obj 1.0
 x2 r0 -1e-07
 x2 r1 10000000.0
 x3 obj 0.0
 x3 r0 -3e-07
 x4 obj 0.0
 x4 r0 -1e-07
 x4 r1 -1e-07
RHS
 rhs r0 4.0
 rhs r1 8.0
BOUNDS
 LO bnd x0 -6.0
 UP bnd x0 6.0
 MI bnd x3
 UP bnd x3 1.0
 FR bnd x4
ENDATA
"""


def run(tmp_path, text, verify):
    folder = tmp_path / ("run-%d" % verify)
    path = tmp_path / "model.mps"
    path.write_text(text)
    m = ze.manager()
    assert m.init(quiet_args(folder, **{
        "linr.algorithm_enable": "true", "linr.simplex_mode": "1", "lp": str(path),
        "linr.solution_verify": "true" if verify else "false"}))
    status = m.run()
    m.stop()
    values = re.findall(r"LINR objective value = (\S+)", log_text(folder))
    return status, float(values[-1]) if values else None


@pytest.mark.parametrize("text, status, value", [
    (WITH_R1, 10, -700000020000000.0),
    (WITHOUT_R1, 0, None),
    (PLAIN_RAY, 0, None),
    (FREE_RAY, 0, None),
    (LONG_RAY, 0, None),
], ids=["dual-of-1e7-bounded", "tiny-beside-big-ray", "plain-ray", "free-ray", "ray-of-1-beside-2e13"])
@pytest.mark.parametrize("verify", [False, True])
def test_unbounded_only_with_a_ray_of_the_model(tmp_path, text, status, value, verify):
    got, objective = run(tmp_path, text, verify)
    assert got == status
    if value is not None:
        assert objective == pytest.approx(value, rel=1e-9)
