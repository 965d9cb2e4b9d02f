"""The interior point without crossover on a small badly scaled LP whose
optimal row duals reach 1.7e9 (entries from 0.001 to 1e5, a cost of 1e5).
Column 4 is basic and its reduced cost 1 + 1e5 y2 - 6 y4 cancels terms of
1e10: one last place of y4 moves it by 1.43e-6, one of y2 by 1.46e-6, so
neither alone brings it within 1e-7 of zero, while 21 last places of both
together do (to 1.2e-8). The search of the last places of the row duals
stopped at 16 and the run ended unknown, in both forms and with presolve on
and off. The optimum is proved here in rational arithmetic from its basis on
the LP's doubles and agrees with glpsol --exact; the returned point is
judged as the engine judges it (activities from the rounded products,
reduced costs from the exact ones)."""
import math
from fractions import Fraction as Q

import pytest

from test_tarvos_ipm_scaled_small import OPTIONS, exact_optimum, glpsol_exact, solve

TOL = 1e-7
INF = math.inf

FINE_DUALS = dict(
    cost=[100000.0, 1.0, 1.0, -4.0, 1.0, 2.0, 3.0],
    lower=[-INF, 0.0, -2.5, 1.0, -1.5, 0.0, 0.0],
    upper=[2.0, INF, INF, INF, INF, INF, INF],
    rows=[(-INF, 11.0, {0: 6.67, 1: 0.001, 2: -100000.0, 3: 100000.0, 5: 100000.0, 6: -100000.0}),
          (-INF, 6.0, {0: 1.45, 1: -2.0, 3: -4.0, 4: 9.38, 6: 6.0}),
          (3.0, INF, {0: 1.0, 2: 2.0, 3: 6.0, 4: -100000.0, 5: -4.0, 6: -2.0}),
          (3.0, INF, {0: -2.0, 1: -6.83, 2: -3.0, 3: -5.0, 4: -4.0, 5: -100000.0, 6: 9.0}),
          (-3.0, INF, {1: -2.3333333333333335, 4: 6.0, 6: -1.0}),
          (7.0, 7.5, {1: -8.23, 2: 100000.0, 3: -9.98}),
          (-INF, 3.5, {0: 4.0, 1: -7.18, 2: -3.06, 3: 4.13})],
    sense=1, offset=0.0,
    at_bound={1: 0.0, 5: 0.0, 6: 0.0}, tight={0: 11.0, 2: 3.0, 4: -3.0, 5: 7.5},
    basic=[0, 2, 3, 4])


def test_exact_optimum_agrees_with_glpsol_exact(tmp_path):
    out = glpsol_exact(tmp_path, FINE_DUALS)
    assert "OPTIMAL SOLUTION FOUND" in out
    objval = float(out.rsplit("objval =", 1)[1].split()[0])
    assert abs(objval - exact_optimum(FINE_DUALS)) <= 1e-12 * abs(objval)


@pytest.mark.parametrize("options", OPTIONS.values(), ids=list(OPTIONS))
def test_fine_duals_end_optimal(options):
    lp = FINE_DUALS
    s = solve(options, lp)
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    optimum = exact_optimum(lp)
    assert abs(s.getInfo().objective_function_value - optimum) <= 1e-9 * abs(optimum)
    sol = s.getSolution()
    x, y, z = list(sol.col_value), list(sol.row_dual), list(sol.col_dual)
    for j, v in enumerate(x):
        assert lp["lower"][j] - TOL <= v <= lp["upper"][j] + TOL, (j, v)
    for i, (lo, up, row) in enumerate(lp["rows"]):
        act = math.fsum(a * x[j] for j, a in row.items())
        assert lo - TOL <= act <= up + TOL, (i, act)
        near_lo, near_up = act <= lo + TOL, act >= up - TOL
        assert (near_lo and y[i] >= -TOL) or (near_up and y[i] <= TOL) or abs(y[i]) <= TOL, (i, y[i])
    for j, c in enumerate(lp["cost"]):
        reduced = Q(c) - sum(Q(row[j]) * Q(y[i]) for i, (_, _, row) in enumerate(lp["rows"]) if j in row)
        assert abs(float(reduced) - z[j]) <= TOL * (1 + abs(c)), (j, float(reduced), z[j])
        near_lo, near_up = x[j] <= lp["lower"][j] + TOL, x[j] >= lp["upper"][j] - TOL
        assert (near_lo and z[j] >= -TOL) or (near_up and z[j] <= TOL) or abs(z[j]) <= TOL, (j, z[j])
