"""LPs whose primal phase 1 stops on a basis whose phase-1 multipliers prove
nothing, though the LP is infeasible (clp, cbc, glpsol --exact).

In s401_c1559 row 4 (2 <= 6 x1 + 0.001 x3 <= 12) cannot be met: x1 = -2 and
x3 <= 8.25 keep it below -11.99.  Phase 1 ends with only row 4 infeasible on a
basis in which the multipliers of rows 0, 2, 3 and 5 (2.6e-16, 2.5e-12, 1e-8,
-2.2e-16) cancel x3's entries of 1e5 on the basic columns.  In exact
arithmetic that basis is not phase-1 optimal: the logical of row 5 (multiplier
-2.2e-16, needing the row's infinite upper side) and column 0 ((y^T A)_0 =
1.1e-15 with no upper bound) still reduce the infeasibility, at rates far
below any dual tolerance, so its multipliers are no certificate.  Without the
multipliers that weigh less than 1e-3 of the largest (|y_i| times the row's
largest entry) what is left, row 4 alone, is one.

In s1_c686 (scaling off) x0 >= 0, x1 >= 2 and 4 x0 + 3 x1 <= 1 (row 3) cannot
hold together; the phase-1 multipliers (row 3: -1/3, row 4: 3.3e-6 beside
x0's entry of 1e5, the rest below 1e-9) need row 1's infinite upper side for a
multiplier of -4.3e-14.  By their rows' largest entries rows 3 and 4 weigh
alike, and without the others they leave 2e-5 on the free column x2; by value
row 3 alone is left, and proves it.

In s6_c51 (scaling off) the logical of row 6 still reduces the infeasibility
with a phase-1 dual of 1.5e-14, and no trimming proves anything; phase 1 goes
on with that dual, to a basis whose multipliers prove the infeasibility.
"""
from fractions import Fraction
import math

import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import MS, ST, make_solver

INF = math.inf

# name: (sense, offset, cost, lower, upper, rows)
CASES = {
    "s401_c1559": (1, -2.5, [0.08, -2.0, -2.0, -2.0, 0.0, 4.0, 1.0], [0.0, -2.0, -INF, -INF, 0.0, -0.5, 0.0],
                   [INF, -2.0, INF, 8.25, INF, 1.25, INF],
                   [(-4.0, INF, {0: -6.14, 1: -0.001, 2: 7 / 3, 3: -100000.0, 4: 6.93, 5: -9.9, 6: -2.0}),
                    (-INF, 4.5, {0: 100000.0, 2: -1.64, 6: -7 / 3}),
                    (-3.499, INF, {0: 0.001, 1: -3.0, 2: 9.0, 3: -2.0, 6: -4.02}),
                    (-40000.0, INF, {1: 4.0, 3: -100000.0, 5: 7.59, 6: 0.001}),
                    (2.0, 12.0, {1: 6.0, 3: 0.001}),
                    (-7.0, INF, {0: -1.0, 2: 100000.0, 3: -0.001, 4: 7.96, 5: -9.26})]),
    "s1_c686": (1, 0.0, [-2.0, -2.0, -2.0, 4.0, -5.0], [0.0, 2.0, -INF, 2.0, -1.0], [INF, INF, INF, INF, INF],
                [(-80000.0, INF, {1: -7 / 3, 2: -7 / 3, 3: -2.0, 4: 6.0}),
                 (3.0, INF, {2: -5.0, 3: -2.0, 4: 100000.0}),
                 (-INF, -6.092, {1: 2.0, 2: -100000.0, 3: -7.38, 4: 1.39}),
                 (-INF, 1.0, {0: 4.0, 1: 3.0}),
                 (-7.0, INF, {0: 100000.0, 1: 7 / 3, 2: -6.26}),
                 (-INF, 90010.0, {2: 0.001, 3: 1.04})]),
    "s6_c51": (1, 3.0, [-5.0, 2.0, 0.0, 1.0, -2.0, 1.0, -3.0, -1.0], [0.0, -1.0, 0.0, 0.0, 0.0, 0.0, -INF, -INF],
               [INF, -1.0, INF, 1.0, INF, INF, INF, 8.0],
               [(2.0, 2.0, {1: -1.0, 2: -7 / 3, 5: -2.0, 6: -2.0, 7: 1.0}),
                (6.308, 6.308, {0: 1.0, 1: 100000.0, 3: 1.0, 7: 100000.0}),
                (-59600.0, -59600.0, {2: -2.0, 4: 100000.0, 6: -4.0, 7: 7.7}),
                (-INF, 40001.0, {0: 7 / 3, 2: -100000.0, 3: 4.75, 4: 4.0, 5: -7 / 3, 6: -0.001}),
                (-1.0, INF, {0: -3.81, 1: 100000.0, 2: -4.33, 6: -4.0, 7: -6.94}),
                (-INF, -1.4380000000000002, {1: 3.0}),
                (0.0, INF, {1: -7 / 3, 2: 4.55, 3: 100000.0, 4: -2.0, 5: -3.0, 6: -7 / 3})]),
}

# with scaling (the LP the solver holds is scaled) and without
VARIANTS = {"scaled": {}, "unscaled": {"simplex_scale_strategy": 0}}


def farkas_proof(lower, upper, rows, y):
    """Whether y (or -y) proves in exact rational arithmetic that no x within
    the bounds meets the rows: the least y^T r over the row bounds exceeds the
    largest (y^T A) x over the column bounds."""
    for sign in (1, -1):
        z = [sign * Fraction(v) for v in y]
        sides = [(lo if zi > 0 else up) for zi, (lo, up, _) in zip(z, rows) if zi != 0]
        g = [sum(zi * Fraction(r[2].get(j, 0.0)) for zi, r in zip(z, rows)) for j in range(len(lower))]
        bounds = [(up if gj > 0 else lo) for gj, lo, up in zip(g, lower, upper) if gj != 0]
        if any(math.isinf(v) for v in sides + bounds):
            continue
        least = sum(zi * Fraction(lo if zi > 0 else up) for zi, (lo, up, _) in zip(z, rows) if zi != 0)
        largest = sum(gj * Fraction(up if gj > 0 else lo) for gj, lo, up in zip(g, lower, upper) if gj != 0)
        if least > largest:
            return True
    return False


def exact_certificate(rows, n, y):
    """The rational multipliers that the double ones y round: on the rows y
    uses, those whose y^T A vanishes, but for rounding, on the columns where y
    cancels its terms (below 1e-9 of their sum) and that agree with y in its
    largest entry (and in the entries the equations leave free)."""
    support = [i for i, v in enumerate(y) if v != 0]
    a = [[Fraction(rows[i][2].get(j, 0.0)) for j in range(n)] for i in support]
    ys = [Fraction(y[i]) for i in support]
    equations = []
    for j in range(n):
        terms = [yi * row[j] for yi, row in zip(ys, a)]
        if any(terms) and abs(sum(terms)) <= Fraction(1, 10**9) * sum(abs(t) for t in terms):
            equations.append([row[j] for row in a] + [Fraction(0)])
    k = max(range(len(support)), key=lambda p: abs(ys[p]))
    equations.append([Fraction(int(p == k)) for p in range(len(support))] + [ys[k]])
    # reduced row echelon form; free unknowns keep the values of y
    pivots, r = [], 0
    for c in range(len(support)):
        p = next((q for q in range(r, len(equations)) if equations[q][c] != 0), None)
        if p is None:
            continue
        equations[r], equations[p] = equations[p], equations[r]
        equations[r] = [v / equations[r][c] for v in equations[r]]
        for q in range(len(equations)):
            if q != r and equations[q][c] != 0:
                equations[q] = [v - equations[q][c] * w for v, w in zip(equations[q], equations[r])]
        pivots.append(c)
        r += 1
    if any(row[-1] != 0 and not any(row[:-1]) for row in equations):
        return None
    z = list(ys)
    for q, c in enumerate(pivots):
        z[c] = equations[q][-1] - sum(equations[q][f] * ys[f] for f in range(len(support)) if f not in pivots)
    full = [Fraction(0)] * len(y)
    for p, i in enumerate(support):
        full[i] = z[p]
    return full


@pytest.mark.parametrize("variant", sorted(VARIANTS))
@pytest.mark.parametrize("name", sorted(CASES))
def test_a_primal_phase_1_stopped_by_tiny_duals_proves_infeasibility(name, variant):
    sense, offset, cost, lower, upper, rows = CASES[name]
    s = make_solver(cost, lower, upper, rows, sense=sense, offset=offset, presolve="false", **VARIANTS[variant])
    assert s.run() == ST.kOk
    assert s.getModelStatus() == MS.kInfeasible
    st, has, ray = s.getDualRay()
    assert st == ST.kOk and has
    # the ray itself, or the exact multipliers it rounds (its cancellations
    # of entries such as 7.7, 6.94 and 1e5 in s6_c51 hold only to rounding)
    exact = exact_certificate(rows, len(lower), list(ray))
    assert farkas_proof(lower, upper, rows, list(ray)) or (exact and farkas_proof(lower, upper, rows, exact))


# Feasible LPs in which rows with an entry of 1e5 leave tiny phase-1 duals, and
# whose only points lie far out: no certificate may be found (x0 = 1e8 meets
# the first, x0 = 1e5 + 1 the second).  s26_c2419 (glpsol --exact: unbounded)
# needs x4 near -1.75e8 and x2 near -7.5e12; the phase-1 multipliers of its
# first phase-1 end leave (y^T A)_1 = -4e-16 (sum of |terms| 6e-16) on the free
# column x1, once passed over as below the product's drop tolerance 1e-14.
# name: (sense, cost, lower, upper, rows)
FEASIBLE = {
    "s26_c2419": (-1, [3.34, -5.0, -4.0, -5.0, 3.0, -5.14, -1.0], [-2.0, -INF, -INF, -INF, -INF, 0.0, 3.0],
                  [-2.0, INF, INF, -1.0, 6.0, INF, 3.0],
                  [(-INF, 10.0, {0: 3.0, 1: -4.0, 2: -100000.0, 3: 100000.0, 5: 1.0, 6: -1.0}),
                   (-INF, -7.0, {3: 4.0}),
                   (1.0, 3.0, {0: -2.0, 3: -100000.0, 4: 0.001, 6: 7.33}),
                   (-3.0, INF, {0: 4.73, 1: 5.0, 4: -7 / 3, 5: 100000.0}),
                   (3.0, 3.0, {0: -100000.0, 1: 0.001, 2: 7 / 3, 3: -8.13, 4: -100000.0, 5: 2.0, 6: -3.0})]),
    "far_out": (1, [0.0, 0.0], [0.0, -INF], [INF, 0.0], [(1.0, INF, {0: 1e-8, 1: 1.0}), (-INF, 5.0, {0: 1e-7, 1: 100000.0})]),
    "large_entries": (1, [0.0, 0.0, 0.0], [0.0, -INF, 0.0], [INF, 8.25, 1.0],
                      [(2.0, 12.0, {1: 0.001, 2: 1.0, 0: 1e-5}),
                       (-4.0, INF, {0: -1e-3, 1: 100000.0, 2: -1.0})]),
}


@pytest.mark.parametrize("variant", sorted(VARIANTS))
@pytest.mark.parametrize("name", sorted(FEASIBLE))
def test_a_feasible_lp_with_tiny_phase_1_duals_is_not_called_infeasible(name, variant):
    sense, cost, lower, upper, rows = FEASIBLE[name]
    s = make_solver(cost, lower, upper, rows, sense=sense, presolve="false", **VARIANTS[variant])
    s.run()
    assert s.getModelStatus() != MS.kInfeasible
