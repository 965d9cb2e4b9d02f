"""A QP whose optimum lies far beyond what doubles can hold: the solver must
neither take the direction towards it for a ray nor call its own point (held
by the regularisation) optimal. The optimum is proved in rational arithmetic
and the absence of a ray by glpsol's exact simplex."""
import math
import os
import shutil
import sys
import tempfile
from fractions import Fraction

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_qp  # noqa: E402

INF = math.inf

# A fuzz case (qp seed 2314, case 368), a maximisation. Along the direction
# x5 = t, x3 = -5e-5 t the objective rises by 3 per unit; the held rows 0, 2,
# 4 and 5 then force x2 = 8.34e-13 t, a curved column (entry 24), so the
# curvature along it is 1.7e-23 and the optimum lies near t = 1.8e23, where
# row 2 has terms of 9e23 and the doubles of x3 and x5 are 1024 and 3.4e7
# apart. The regularisation (1e-7 on the diagonal) holds the solver's point
# near x1 = 9e7 instead, where column 1, outside the Hessian, keeps a reduced
# cost of -9.
FAR = {"n": 8, "cost": [-2.0, 9.0, 1.0, 0.001, 2.0, 3.0, 100000.0, -2.0],
       "lower": [3.0, 0.0, 0.0, -INF, 0.0, -INF, -INF, 0.0], "upper": [3.0, INF, INF, 1.0, INF, INF, INF, INF],
       "rows": [[-40000.0, -39999.5, {"0": 100000.0, "2": 3.0, "4": -2.3333333333333335, "7": -0.001}],
                [6.0, INF, {"2": 1.0, "6": -100000.0}],
                [-INF, -49705.0, {"1": 2.0, "2": 0.001, "3": 100000.0, "4": 9.0, "5": 5.0, "6": 9.0, "7": 2.0}],
                [-INF, -8.5, {"1": 0.15, "2": 0.001, "4": -4.0, "5": -3.0, "6": -9.92, "7": 9.0}],
                [5.0, INF, {"0": -0.001, "1": -2.0, "2": 3.0, "3": 0.001, "4": 0.001, "6": -100000.0,
                            "7": -100000.0}],
                [-7.0, -7.0, {"2": 4.63, "4": -5.0, "6": -3.0, "7": -1.0}]],
       "integer": [False] * 8, "sense": -1, "offset": 3.0,
       "factor": [[3.0, -0.5, 2.0, 1.0, 2.0, 1.0, -1.0], [0.0] * 7, [-1.0, -2.0, -1.0, -1.0, -2.0, 3.0, 2.0],
                  [0.0] * 7, [0.0] * 7, [0.0] * 7, [0.0] * 7, [3.0, 1.0, 3.0, -0.5, -0.5, -2.0, 1.0]]}
FAR["hessian"] = [[-sum(a * b for a, b in zip(FAR["factor"][i], FAR["factor"][j])) for j in range(8)]
                  for i in range(8)]
# The optimum's working set: (row or column, index, side).
FAR_HELD = [("row", 2, "up"), ("row", 5, "lo"), ("col", 0, "lo"), ("col", 7, "lo"), ("row", 4, "lo"),
            ("row", 0, "lo"), ("col", 1, "lo")]


def rational_kkt_point(case, held):
    """(x, multipliers, objective) of the equality QP of the held set, solved
    exactly on the case's data (as doubles), for the minimisation of sense * f."""
    n, rows, s = case["n"], case["rows"], case["sense"]
    c = [Fraction(s) * Fraction(v) for v in case["cost"]]
    H = [[Fraction(s) * Fraction(v) for v in row] for row in case["hessian"]]
    normals = []
    for kind, k, side in held:
        if kind == "row":
            a = [Fraction(rows[k][2].get(str(j), 0.0)) for j in range(n)]
            b = Fraction(rows[k][0] if side == "lo" else rows[k][1])
        else:
            a = [Fraction(int(j == k)) for j in range(n)]
            b = Fraction(case["lower"][k] if side == "lo" else case["upper"][k])
        normals.append((a, b))
    N = n + len(normals)
    M = [[Fraction(0)] * (N + 1) for _ in range(N)]
    for i in range(n):
        M[i][:n] = H[i][:]
        for k, (a, _) in enumerate(normals):
            M[i][n + k] = -a[i]
        M[i][N] = -c[i]
    for k, (a, b) in enumerate(normals):
        M[n + k][:n] = a[:]
        M[n + k][N] = b
    for col in range(N):
        piv = next(r for r in range(col, N) if M[r][col] != 0)
        M[col], M[piv] = M[piv], M[col]
        for r in range(N):
            if r != col and M[r][col] != 0:
                f = M[r][col] / M[col][col]
                M[r] = [u - f * v for u, v in zip(M[r], M[col])]
    sol = [M[i][N] / M[i][i] for i in range(N)]
    x, lam = sol[:n], sol[n:]
    f = sum(ci * xi for ci, xi in zip(c, x)) + sum(x[i] * H[i][j] * x[j] for i in range(n) for j in range(n)) / 2
    return x, lam, Fraction(s) * f + Fraction(case["offset"])


def test_the_far_optimum_exists_in_rational_arithmetic():
    case = FAR
    x, lam, objective = rational_kkt_point(case, FAR_HELD)
    n, rows = case["n"], case["rows"]
    for i, (lo, up, co) in enumerate(rows):
        act = sum(Fraction(v) * x[int(j)] for j, v in co.items())
        assert (lo == -INF or act >= Fraction(lo)) and (up == INF or act <= Fraction(up)), i
    for j in range(n):
        assert (case["lower"][j] == -INF or x[j] >= Fraction(case["lower"][j])) and \
            (case["upper"][j] == INF or x[j] <= Fraction(case["upper"][j])), j
    # multipliers of the minimisation: >= 0 at a lower side, <= 0 at an upper one
    for (kind, k, side), v in zip(FAR_HELD, lam):
        equal = (rows[k][0] == rows[k][1]) if kind == "row" else case["lower"][k] == case["upper"][k]
        assert equal or (v >= 0 if side == "lo" else v <= 0), (kind, k, side, float(v))
    assert 1.79e23 < float(x[5]) < 1.80e23
    assert float(objective) == pytest.approx(2.696e23, rel=1e-3)


@pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol missing")
@pytest.mark.parametrize("option_set", ["default", "dantzig", "steepest"])
def test_no_ray_and_no_optimum_claimed_at_the_regularised_point(option_set):
    case = FAR
    folder = tempfile.mkdtemp()
    assert not route_qp.descent_ray(case, folder)
    word, obj, x, _ = route_qp.solve(case, "passModel/" + option_set, folder)
    _, _, best = rational_kkt_point(case, FAR_HELD)
    # Neither a ray nor an optimum: the point kept is feasible and far below
    # the optimum.
    assert word == "status kUnknown", word
    assert route_qp.point_violation(case, x) is None
    assert obj < float(best) * 1e-10
