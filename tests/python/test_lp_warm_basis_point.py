"""A solve that starts from a given basis returns the vertex of its final basis.

On the model below (route modify, seed 2842, case 121, after its four steps)
the simplex started from the basis that an earlier unbounded solve left
takes one iteration to the optimum that glpsol --exact finds (same basis, row
2 at its upper side -7 with the dual -1.99998e-5), but column 0 comes back
2.7e-11 off its exact value -2.7530633326909521e-5 (a relative error of 1e-6
in a basis whose exact solve loses nothing), so row 2, entry 1e5 on column 0,
sits 2.7e-6 inside the side its nonbasic status puts it at. A fresh solve, the
same start without scaling, or with a refactorisation at the final rebuild
(no_unnecessary_rebuild_refactor off, or simplex_update_limit 1) returns the
vertex to the last bit: the start basis is ill-conditioned (column 6 has only
0.001 in row 2 beside the 1e5 entries), and the values at the optimum come from
one update over its factorisation, whose error the sampled solve check misses.
Those values miss the rows of the scaled LP by 6.9e-4 relative, so the rebuild
that finds the basis optimal refactorises and the vertex is exact."""
from fractions import Fraction

import pytest

from conftest import lp_solver
from palvex.zelkor_engine import tarvos as T

INF = float("inf")
B = T.TarvosBasisStatus

MODEL = {
    "cost": [-2.0, -2.0, 2.0, 0.0, 3.0, 1.0, -1.0],
    "lower": [-INF, -INF, -1.0, 0.0, 0.0, -INF, -INF], "upper": [INF, 5.25, INF, INF, INF, 1.0, 3.0],
    "rows": [[-5.0, -4.0, {0: 2.3333333333333335, 1: -100000.0, 2: -2.3333333333333335, 3: 0.001, 4: 1.0,
                           5: -100000.0}],
             [7.0, INF, {0: -2.0, 1: 100000.0, 3: 6.0, 5: 3.74, 6: -100000.0}],
             [-INF, -7.0, {0: 100000.0, 2: -1.0, 3: 0.001, 5: 1.0, 6: 0.001}]],
    "sense": 1, "offset": -2.5,
}
# the basis of the unbounded solve before the last cost change
START = ([B.kBasic, B.kUpper, B.kLower, B.kLower, B.kLower, B.kUpper, B.kBasic], [B.kUpper, B.kBasic, B.kUpper])


def exact_vertex():
    """Columns 0 and 5 from rows 0 and 2 at their upper sides, the other columns at
    the bounds of the optimal basis (1 and 6 upper, 2, 3, 4 lower), in rationals."""
    rows = MODEL["rows"]
    fixed = {1: 5.25, 2: -1.0, 3: 0.0, 4: 0.0, 6: 3.0}
    rhs = [Fraction(rows[i][1]) - sum(Fraction(a) * Fraction(fixed[j]) for j, a in rows[i][2].items() if j in fixed)
           for i in (0, 2)]
    a, b = [[Fraction(rows[i][2][j]) for j in (0, 5)] for i in (0, 2)]
    det = a[0] * b[1] - a[1] * b[0]
    return (rhs[0] * b[1] - a[1] * rhs[1]) / det, (a[0] * rhs[1] - rhs[0] * b[0]) / det


@pytest.mark.parametrize("start", [
    pytest.param(False, id="fresh"),
    pytest.param(True, id="from-basis"),
])
def test_point_is_the_vertex_of_the_final_basis(start):
    s = lp_solver(MODEL)
    if start:
        basis = T.TarvosBasis()
        basis.col_status, basis.row_status, basis.valid = START[0], START[1], True
        assert s.setBasis(basis) == T.TarvosStatus.kOk
    assert s.run() == T.TarvosStatus.kOk and s.getModelStatus() == T.TarvosModelStatus.kOptimal
    final = s.getBasis()
    assert list(final.row_status) == [B.kUpper, B.kBasic, B.kUpper]
    x = s.getSolution().col_value
    x0, x5 = exact_vertex()
    assert abs(Fraction(x[0]) - x0) <= 1e-15 * 5.25 and abs(Fraction(x[5]) - x5) <= 1e-15 * 5.25
