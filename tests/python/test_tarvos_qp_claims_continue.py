"""Convex QPs from the differential fuzz (bench/fuzz, route qp) whose optimum
the solver found but did not claim: the answer ended Unknown (a column
outside the Hessian left a reduced cost, a stationarity equation broken by a
multiplier taken from a tiny entry) or a solve error, because the dense
solve of the working set at the end took a well-posed set for a singular one.

Each optimum is derived here independently, in exact rational arithmetic:
the KKT system of the constraints held at the optimum (named in the table)
is solved exactly, its point is checked against every row and bound and its
multipliers for their signs, which for a convex program proves the point
optimal. The solver's answer is then held to that point's objective and to
the fuzz's own KKT check of the point and duals it returns."""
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


def _case(n, cost, lower, upper, rows, factor, sense, offset):
    hessian = [[sense * sum(a * b for a, b in zip(factor[i], factor[j])) for j in range(n)] for i in range(n)]
    return {"n": n, "cost": cost, "lower": lower, "upper": upper, "rows": rows, "integer": [False] * n,
            "sense": sense, "offset": offset, "factor": factor, "hessian": hessian}


def exact_optimum(case, held):
    """The exact KKT point of `case` with the constraints `held` (rows 0..m-1,
    the bound of column j as m+j, each with "L" or "U") at their bounds:
    (x, objective) as Fractions, after checking that x meets every row and
    bound exactly and that every multiplier has the sign its side allows."""
    n, rows, s = case["n"], case["rows"], case["sense"]
    m = len(rows)
    H = [[Fraction(v) for v in r] for r in case["hessian"]]
    normals, sides = [], []
    for h in held:
        k, side = int(h[:-1]), h[-1]
        if k < m:
            a = [Fraction(rows[k][2].get(str(j), 0.0)) for j in range(n)]
            b = Fraction(rows[k][0] if side == "L" else rows[k][1])
        else:
            a = [Fraction(int(j == k - m)) for j in range(n)]
            b = Fraction(case["lower"][k - m] if side == "L" else case["upper"][k - m])
        normals.append((a, b))
        sides.append(side)
    w = len(held)
    size = n + w
    # min s f: s (H x + c) - W' lambda = 0, W x = b
    K = [[Fraction(0)] * (size + 1) for _ in range(size)]
    for i in range(n):
        for j in range(n):
            K[i][j] = s * H[i][j]
        for k, (a, _) in enumerate(normals):
            K[i][n + k] = -a[i]
        K[i][size] = -s * Fraction(case["cost"][i])
    for k, (a, b) in enumerate(normals):
        for j in range(n):
            K[n + k][j] = a[j]
        K[n + k][size] = b
    for col in range(size):
        piv = next(r for r in range(col, size) if K[r][col] != 0)     # StopIteration: singular, a broken fixture
        K[col], K[piv] = K[piv], K[col]
        for r in range(size):
            if r != col and K[r][col] != 0:
                f = K[r][col] / K[col][col]
                K[r] = [u - f * v for u, v in zip(K[r], K[col])]
    sol = [K[r][size] / K[r][r] for r in range(size)]
    x, lam = sol[:n], sol[n:]
    for k, side in enumerate(sides):
        k_number = int(held[k][:-1])
        equal = (rows[k_number][0] == rows[k_number][1] if k_number < m
                 else case["lower"][k_number - m] == case["upper"][k_number - m])
        assert equal or (lam[k] >= 0 if side == "L" else lam[k] <= 0), (held[k], float(lam[k]))
    for j in range(n):
        assert case["lower"][j] == -INF or x[j] >= Fraction(case["lower"][j]), j
        assert case["upper"][j] == INF or x[j] <= Fraction(case["upper"][j]), j
    for lo, up, coeffs in rows:
        act = sum(Fraction(v) * x[int(j)] for j, v in coeffs.items())
        assert lo == -INF or act >= Fraction(lo)
        assert up == INF or act <= Fraction(up)
    obj = (Fraction(case["offset"]) + sum(Fraction(case["cost"][j]) * x[j] for j in range(n)) +
           Fraction(1, 2) * sum(x[i] * H[i][j] * x[j] for i in range(n) for j in range(n)))
    return x, obj


# A vertex: six held constraints on six columns. Column 3 (cost 0, no
# curvature) lies in row 2 alone, so row 2's multiplier is 0 at the optimum;
# the regularised iteration left it shift * x3 / 2 = 6.2e-7 and column 3 a
# reduced cost of -1.24e-6, and the curvature of 1.5e6 on column 4 made the
# dense solve of the vertex look singular (the answer was Unknown).
FLAT_COLUMN_AT_VERTEX = _case(
    6, [1.0, 4.0, 1.0, 0.0, 4.0, 4.0], [0.0, 3.5, 1.0, -2.0, -INF, 0.0], [INF, 3.5, 3.0, INF, 4.0, INF],
    [[3.748, 3.748, {"0": 1.0, "2": -4.0, "4": 5.0}],
     [0.0, 1.0, {"0": -6.52, "1": -2.3333333333333335, "2": 100000.0, "4": 3.0, "5": -5.0}],
     [-3.0, -1.0, {"2": 0.001, "3": 2.0, "4": -5.03, "5": -0.001}]],
    [[8.0, 48.0, -8.0, -48.0, 8.0, -16.0], [32.0, 16.0, 0.0, 0.0, 0.0, 16.0], [0.0] * 6, [0.0] * 6,
     [-768.0, 0.0, 0.0, 256.0, -768.0, -512.0], [-1.0, 0.0, 0.5, 1.0, 2.0, 1.0]], 1, 3.0)

# A maximisation whose optimum lies far out (x4 near 6.4e12): the
# regularisation held the iteration near 2.3e7, where column 3 kept a reduced
# cost of -0.5 (shift * x3), and the working-set solve was taken for
# singular (the answer was Unknown at an objective of 6.1e7, not 7.5e12).
FAR_MAXIMUM = _case(
    8, [1.0, 0.0, 2.0, -2.0, 2.3333333333333335, 4.0, 1.0, 3.0], [0.0, -2.0, 0.0, -INF, -INF, 3.0, 0.0, -3.5],
    [INF, -2.0, INF, 0.0, INF, INF, INF, INF],
    [[-INF, 1.749, {"1": 1.06}],
     [-INF, 3.0, {"1": 8.07, "2": 5.0, "3": -1.11, "4": -6.05, "5": 2.3333333333333335, "6": 100000.0,
                  "7": 3.0}],
     [-9.0, INF, {"2": -1.0, "5": -0.001, "7": 2.7}], [-3.0, INF, {"0": 1.0, "1": -100000.0}],
     [-INF, 5.877, {"0": 4.36, "1": 2.0, "3": 2.3333333333333335, "6": 1.0}],
     [-INF, -34425.0, {"0": 2.3333333333333335, "1": -1.0, "3": 1.0, "4": 0.001, "6": -2.0}],
     [-1.0, -1.0, {"0": 100000.0, "3": 9.0, "4": -0.001, "5": 1.0, "6": 0.001, "7": 4.13}]],
    [[-2.0, 2.0, -0.5, -3.0, 2.0, -0.5, 3.0, -3.0], [0.0] * 8, [1.0, -0.5, -1.0, 3.0, 0.5, -1.0, -2.0, -3.0],
     [0.0] * 8, [0.0] * 8, [-1.0, 3.0, -2.0, 1.0, 0.5, -0.5, -3.0, -0.5],
     [0.0625, 0.0625, 0.125, 0.125, 0.125, -0.375, 0.0625, 0.375],
     [-256.0, 512.0, -768.0, -256.0, 256.0, 768.0, -512.0, 512.0]], -1, 3.0)

# A maximisation at a vertex with equality rows of entries 1e5 (cvxopt's
# answer, -6979622.2569, is lower: its point misses the equality row 1 by
# the 9e-12 it leaves on column 0, whose entry there is 1e5).
EQUALITY_VERTEX = _case(
    8, [3.0, 3.0, -1.0, -2.0, 4.0, 2.0, 2.0, -1.0], [-INF, -2.0, 0.0, -4.0, 2.0, 3.0, -INF, -2.0],
    [INF, -2.0, INF, -1.0, INF, 3.0, 3.0, 0.0],
    [[-1.0, INF, {"0": -1.0, "1": 3.81, "2": 2.0, "3": 2.3333333333333335, "4": 0.001, "5": 100000.0, "6": -4.0,
                  "7": -0.5}],
     [2.0, 2.0, {"0": 100000.0, "1": -1.0, "2": -2.3333333333333335, "3": -2.3333333333333335, "4": 4.0,
                 "7": -2.3333333333333335}],
     [-2.0, -2.0, {"0": 1.0, "3": 2.0, "7": 2.0}],
     [-INF, 8.0, {"0": 2.3333333333333335, "1": 2.0, "2": 2.0, "7": 3.93}],
     [-1.0, INF, {"0": 3.0, "1": 9.1, "2": -5.0, "3": -6.65, "4": -3.0, "5": -4.59, "6": -1.67}],
     [3.0, 3.0, {"2": 9.0, "4": -5.0, "5": -2.0, "6": 0.001, "7": 5.0}]],
    [[-768.0, -128.0, -768.0, -768.0, 768.0, 256.0, 128.0, -128.0], [0.0] * 8,
     [0.0625, 0.03125, 0.015625, 0.09375, 0.09375, -0.015625, 0.015625, -0.015625],
     [3.0, -1.0, 1.0, 2.0, 3.0, -0.5, 3.0, -1.0],
     [-0.015625, -0.03125, -0.03125, -0.015625, 0.015625, -0.03125, 0.03125, 0.03125],
     [512.0, 512.0, 256.0, -512.0, -768.0, -128.0, -256.0, 128.0], [0.0] * 8, [0.0] * 8], -1, 0.0)

# The model as a fixed-format MPS file gives it (2.33333 for 7/3). The dense
# solve was right, but row 1's multiplier was then taken from the
# stationarity equation of column 4 alone, whose entry in row 1 is -0.001:
# the last places of the point moved it by 3e-4, and column 7 (entries 1e5
# and 2.33333 in the two held rows, no curvature) was left a residual of 31.
TINY_ENTRY_MULTIPLIER = _case(
    8, [0.0, 4.0, 4.0, -9.83, -1.0, -1.0, 0.0, 0.0], [0.0, 0.0, 0.0, -4.0, 0.0, -INF, -4.0, -INF],
    [INF, INF, INF, -3.0, INF, INF, -4.0, INF],
    [[30000.0, INF, {"2": 0.001, "4": -2.33333, "5": -2.33333, "7": 7.06}],
     [30000.0, 30005.0, {"0": 0.001, "1": -5.0, "2": 2.0, "3": -0.69, "4": -0.001, "5": -100000.0, "6": 1.0,
                         "7": -100000.0}],
     [-70000.0, -69998.0, {"0": -5.0, "1": 1.0, "2": -2.0, "3": -2.23, "5": -0.001, "6": 100000.0,
                           "7": 2.33333}]],
    [[-2.0, -3.0, 1.0, -1.0, -1.0, 1.0, 2.0], [1.0, -1.0, -2.0, 3.0, 2.0, -1.0, -0.5],
     [0.5, 3.0, 0.5, -1.0, -0.5, 2.0, -2.0], [-1.0, 2.0, -1.0, -2.0, -1.0, 2.0, 2.0],
     [0.5, 2.0, 1.0, -3.0, -1.0, 1.0, -1.0], [1.0, 3.0, -3.0, 0.5, -3.0, -3.0, -0.5],
     [1.0, -0.5, 1.0, -3.0, -2.0, 3.0, -1.0], [0.0] * 7], 1, 0.0)

# A maximisation at a vertex whose constraint normals have a condition of
# 3e8 (rows with entries of 1e5 and of 1e-3 on one column): the joint KKT
# system, about its square, is singular in doubles and was taken for a flat
# direction, and the answer was a solve error (a row 1.8e-7 off its bound).
ILL_CONDITIONED_VERTEX = _case(
    6, [3.0, 4.0, 4.0, 4.48, 2.0, 0.12], [0.0, -1.5, 1.0, -INF, 0.0, -INF], [INF, 0.25, INF, INF, INF, INF],
    [[-5.0, INF, {"0": 9.0, "3": 4.0, "4": 2.0, "5": -3.0}],
     [-4.0, -3.0, {"0": -5.0, "1": 100000.0, "2": -4.0, "5": -2.3333333333333335}],
     [-INF, 1.0, {"0": -0.001, "1": 2.76, "2": -4.0, "3": -0.001, "5": -9.55}],
     [-70000.0, -69990.0, {"1": -2.0, "2": -0.001, "5": 4.02}],
     [-INF, -39990.0, {"0": 3.34, "2": 4.76, "3": -1.0, "5": 8.93}],
     [-7.0, -7.0, {"0": 2.3333333333333335, "1": 2.3333333333333335, "3": 0.001, "4": -2.0, "5": -100000.0}]],
    [[-0.5, 1.0, 3.0, 0.0, 0.0], [0.0] * 5, [0.0] * 5, [0.5, 3.0, 0.0, 1.0, 0.0], [0.0, 0.0, -0.5, 0.0, -0.5],
     [1.0, 0.0, 0.0, -3.0, 0.0]], -1, 3.0)

CLAIMED = {
    "flat-column-at-vertex": (FLAT_COLUMN_AT_VERTEX, ["0U", "1U", "2L", "3L", "4U", "5L"]),
    "far-maximum": (FAR_MAXIMUM, ["2L", "6L", "8L", "12L", "5U"]),
    "equality-vertex": (EQUALITY_VERTEX, ["1U", "2L", "5U", "7U", "9U", "10L", "11L", "13U"]),
    "tiny-entry-multiplier": (TINY_ENTRY_MULTIPLIER, ["1L", "2L", "3L", "5L", "6L", "9U"]),
    "ill-conditioned-vertex": (ILL_CONDITIONED_VERTEX, ["1L", "2U", "3U", "5U", "6L", "7U"]),
}


@pytest.mark.parametrize("option_set", ["default", "dantzig", "steepest"])
@pytest.mark.parametrize("name", sorted(CLAIMED))
def test_optimum_found_is_claimed(name, option_set):
    case, held = CLAIMED[name]
    _, optimum = exact_optimum(case, held)
    word, obj, x, duals = route_qp.solve(case, "passModel/" + option_set, tempfile.mkdtemp())
    assert word == "optimal", word
    assert obj == pytest.approx(float(optimum), rel=1e-12)
    assert route_qp.kkt_problems(case, x, *duals) is None


# A maximisation whose optimum (objective -3.44e18) is a vertex near
# |x| = 1e9 where row 0 has entries of 1e5 on two columns near 5e8: a unit
# in their last place moves it by 6e-3, and the doubles nearest the optimum
# leave that row, held with a multiplier of 7.9e4, 1.9e-3 inside its bound.
# No answer can be claimed; the search over last places brought that row
# onto its bound by moving column 0 some 5e3 places, which put row 3 1.1e-3
# beyond its own, and the answer was a solve error. It is Unknown at the
# optimum rounded to doubles.
ROWS_ONLY_TO_ROUNDING = _case(
    8, [-5.0, -3.0, 4.0, 4.0, -2.0, -5.0, -1.0, -1.0], [0.0, 1.0, 1.0, 0.0, 0.0, -INF, -INF, 0.0],
    [INF, 5.0, 6.0, INF, INF, INF, INF, INF],
    [[-INF, 2.0, {"0": -3.0, "2": 6.0, "4": 100000.0, "5": 3.0, "6": 100000.0, "7": -9.72}],
     [-INF, -59995.0, {"3": -0.001, "7": 9.0}], [3.0, INF, {"1": -4.0, "2": -3.0, "3": -4.0, "5": -1.0}],
     [-INF, -76518.0, {"0": -2.0, "1": -0.001, "2": 100000.0, "5": -4.0, "6": -2.0}],
     [4.0, INF, {"2": 6.0, "4": 2.3333333333333335, "5": 5.0, "7": 6.93}]],
    [[2.0], [1.0], [-0.5], [2.0], [0.0], [0.0], [-1.0], [-3.0]], -1, 0.0)


def test_optimum_that_doubles_cannot_hold_is_unknown_at_it():
    case = ROWS_ONLY_TO_ROUNDING
    exact, optimum = exact_optimum(case, ["0U", "1U", "2L", "3U", "4L", "6L", "7L", "12L"])
    word, obj, x, duals = route_qp.solve(case, "passModel/default", tempfile.mkdtemp())
    assert word == "status kUnknown", word
    assert obj == pytest.approx(float(optimum), rel=1e-14)
    for j in range(case["n"]):
        assert abs(x[j] - float(exact[j])) <= 1e-14 * max(1.0, abs(float(exact[j]))), j
    # every row within the rounding of its terms (16 units in the last place)
    for lo, up, coeffs in case["rows"]:
        act = sum(Fraction(v) * Fraction(x[int(j)]) for j, v in coeffs.items())
        terms = sum(abs(v * x[int(j)]) for j, v in coeffs.items())
        slack = Fraction(16 * 2.0 ** -52 * terms)
        assert (lo == -INF or act >= Fraction(lo) - slack) and (up == INF or act <= Fraction(up) + slack)


def test_flat_column_beyond_the_dense_polish_is_claimed():
    """The vertex with the flat column above, beside 200 separate columns
    (minimise x^2 / 2 - x each, optimum x = 1): too large for the dense
    polish, so the working set is resumed on the model's own Hessian, where
    row 2's multiplier is 0 and column 3 meets its reduced cost."""
    base, extra = FLAT_COLUMN_AT_VERTEX, 200
    r = len(base["factor"][0])
    factor = [row + [0.0] * extra for row in base["factor"]]
    factor += [[0.0] * r + [1.0 if k == i else 0.0 for k in range(extra)] for i in range(extra)]
    case = _case(base["n"] + extra, base["cost"] + [-1.0] * extra, base["lower"] + [-INF] * extra,
                 base["upper"] + [INF] * extra, base["rows"], factor, 1, base["offset"])
    _, optimum = exact_optimum(base, ["0U", "1U", "2L", "3L", "4U", "5L"])
    word, obj, x, duals = route_qp.solve(case, "passModel/default", tempfile.mkdtemp())
    assert word == "optimal", word
    assert obj == pytest.approx(float(optimum) - 0.5 * extra, rel=1e-12)
    assert route_qp.kkt_problems(case, x, *duals) is None
    row_dual = duals[2]
    assert abs(0.0 - 2.0 * row_dual[2]) <= 1e-7       # column 3: cost 0, entry 2 in row 2 alone
    # (the regularised optimum 1 / (1 + 1e-7) is a zero step away from 1)
    assert all(abs(v - 1.0) <= 2e-7 for v in x[base["n"]:])


# A maximisation with a Hessian of rank 2 whose optimum lies near
# x3 = 8.6e12 (the held set leaves a null space of 2 on which the Hessian's
# two factors nearly cancel). The run ended Optimal at an objective of
# 8.1e8, about 4.8e4 times below the optimum; it is now Unknown close to
# it: the equality row, with terms near 2e13, holds only to the rounding of
# its terms. No wrong optimum is claimed.
FLAT_FACTORS_MAXIMUM = _case(
    8, [1.0, -3.0, -1.0, 9.0, 2.0, 0.0, 4.0, -3.0], [0.0, -INF, 2.0, 0.0, -2.5, 2.0, 2.0, 0.0],
    [INF, INF, INF, INF, -2.5, INF, INF, INF],
    [[3.0, 3.0, {"1": -100000.0, "3": 2.3333333333333335, "5": -2.0, "6": 4.0}]],
    [[1.0, 2.0], [0.125, -0.0625], [1.0, -0.5], [-1.0, 1.0], [512.0, 128.0], [128.0, -128.0], [1.0, 2.0],
     [0.0, 0.0]], -1, 3.0)


@pytest.mark.parametrize("option_set", ["default", "dantzig", "steepest"])
def test_far_maximum_is_not_claimed_at_a_lower_point(option_set):
    _, optimum = exact_optimum(FLAT_FACTORS_MAXIMUM, ["0L", "1L", "3L", "5U", "7L", "8L"])
    word, obj, x, duals = route_qp.solve(FLAT_FACTORS_MAXIMUM, "passModel/" + option_set, tempfile.mkdtemp())
    assert word in ("optimal", "status kUnknown"), word
    if word == "optimal":
        assert obj == pytest.approx(float(optimum), rel=1e-9)
    else:
        assert obj == pytest.approx(float(optimum), rel=1e-6)


# Bounded, though a direction descends for some 6e8 units: x2 and x5 grow
# while x0 grows by 1.5e-5 per unit, and row 5 (-0.001 x0 + 0.001 x4 -
# 1e5 x6 >= -9, at its bound) is kept only by x6 falling 1.5e-13 per unit,
# until x6 reaches its bound 0. The iteration weighed that entry against the
# row moves (5e4) as rounding and answered unbounded; no bounded model may
# be answered so (glpsol's exact ray LP finds no descending ray).
LONG_DESCENT = _case(
    8, [-2.0, 5.0, 0.0, 4.0, 4.0, -1.0, -1.0, 1.0], [0.0, 0.0, -INF, 0.0, -2.0, -3.0, 0.0, 0.0],
    [INF, INF, INF, INF, -2.0, INF, INF, INF],
    [[-INF, -5.5, {"1": 1.0, "4": 5.6, "5": -0.001, "6": 0.001, "7": -100000.0}],
     [50000.0, 50000.0, {"0": 100000.0, "1": 3.0, "3": -5.0, "5": -3.01, "6": 6.14, "7": -5.0}],
     [-INF, -19995.0, {"1": 0.001, "2": -0.001, "3": -2.3333333333333335, "4": -4.0, "5": -100000.0, "6": 6.0}],
     [-INF, -2.0, {"0": -2.0, "1": -100000.0, "2": 2.3333333333333335, "7": 100000.0}],
     [5.612, 10.612, {"3": 9.0, "4": -0.001, "6": -2.0, "7": 3.0}],
     [-9.0, INF, {"0": -0.001, "4": 0.001, "6": -100000.0}]],
    [[0.0], [3.0], [-1.0], [-3.0], [-0.5], [2.0], [1.0], [0.5]], 1, 0.0)


@pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol is the ray oracle")
@pytest.mark.parametrize("option_set", ["default", "dantzig", "steepest"])
def test_long_bounded_descent_is_not_unbounded(option_set):
    folder = tempfile.mkdtemp()
    assert not route_qp.descent_ray(LONG_DESCENT, folder)
    word, _, _, _ = route_qp.solve(LONG_DESCENT, "passModel/" + option_set, folder)
    assert word != "unbounded"
