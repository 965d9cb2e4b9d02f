"""A MIP whose presolve scales entries below small_matrix_value.

Eliminating the free column x3 through the equation row 1 (coefficient 5)
carries row 1's entries 1.5e-9 of x1 and x5 into row 0 times 2/5: 6e-10,
which the MIP search takes as zero. Row 0 reaches its lower side only
through that term (x5 near 6.7e8), so the reduced MIP had no point and the
run called a feasible model infeasible.
"""
from fractions import Fraction as F

import numpy as np

from palvex.zelkor_engine import tarvos

INF = float("inf")
COST = [3.0, 1.0, -2.0, -1.0, 0.0, 2.0]
LOWER = [-2.0, -INF, -3.0, -INF, -4.0, -INF]
UPPER = [1e6, 3.0, 1e6, INF, 5.0, INF]
ROWS = [
    (30.0, 35.0, {0: -5e-09, 2: -3.0, 3: -2.0, 4: 5.0}),
    (30.0, 30.0, {0: -2.0, 1: 1.5e-09, 3: 5.0, 4: 3.0, 5: 1.5e-09}),
    (-INF, 4.0, {0: -1.0, 1: -1.0, 4: -5e-09}),
]
INTEGER = [1, 0, 1, 0, 0, 1]
# optimum of the model as cbc finds it (x1 = -2.000000025, x5 = 666666647)
KNOWN_OPTIMUM = 1333333290.0


def _solve(**options):
    n = len(COST)
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    for k, v in options.items():
        s.setOptionValue(k, v)
    start, idx, val = [0], [], []
    for j in range(n):
        for i, (_, _, ent) in enumerate(ROWS):
            if j in ent:
                idx.append(i)
                val.append(ent[j])
        start.append(len(idx))
    s.passModel(n, len(ROWS), len(idx), 1, 1, 0.0, np.array(COST), np.array(LOWER), np.array(UPPER),
                np.array([r[0] for r in ROWS]), np.array([r[1] for r in ROWS]), np.array(start, dtype=np.int32),
                np.array(idx, dtype=np.int32), np.array(val), np.array(INTEGER, dtype=np.int32))
    s.run()
    return s


def _worst_violation(x):
    """Largest miss of a bound, row side or integrality, in exact arithmetic."""
    worst = F(0)
    for j, v in enumerate(x):
        fv = F(v)
        if LOWER[j] > -INF:
            worst = max(worst, F(LOWER[j]) - fv)
        if UPPER[j] < INF:
            worst = max(worst, fv - F(UPPER[j]))
        if INTEGER[j]:
            worst = max(worst, abs(fv - round(fv)))
    for lo, up, ent in ROWS:
        act = sum(F(a) * F(x[j]) for j, a in ent.items())
        if lo > -INF:
            worst = max(worst, F(lo) - act)
        if up < INF:
            worst = max(worst, act - F(up))
    return worst


def test_tiny_entries_made_by_presolve_do_not_make_the_mip_infeasible():
    for options in ({}, {"presolve": "false"}):
        s = _solve(**options)
        assert s.modelStatusToString(s.getModelStatus()) == "Optimal", options
        x = list(s.getSolution().col_value)
        assert _worst_violation(x) <= F(1, 10**7), options
        obj = float(sum(F(c) * F(v) for c, v in zip(COST, x)))
        assert abs(obj - s.getInfo().objective_function_value) <= 1e-6 * abs(obj)
        # no better than the optimum, no worse than the default relative gap allows
        assert KNOWN_OPTIMUM - 1.0 <= obj <= KNOWN_OPTIMUM * (1 + 1e-4), options
