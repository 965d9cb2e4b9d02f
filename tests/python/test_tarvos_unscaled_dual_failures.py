"""Small badly scaled LPs that the dual simplex, with scaling off and presolve
off, does not solve.  The verdicts are those of clp, cbc and glpsol.

Two mechanisms end the dual simplex, both numerical; the primal simplex then
goes on from the basis and reaches the verdict (they once ended the run in a
solve error):
- "growth": the pivotal row holds a coefficient near 1e5 and every ratio-test
  candidate has a row value below 1e-9 of it (for example 5.21e-5 against
  -1e5), so the small-pivot repair of the column choice removes them all and
  the row is taken for a dual ray.  The phase-1 problem has none (each of its
  boxes holds 0): with the growth tolerance at its smallest value the same
  solve reaches the peers' verdict.
- "duals": reduced costs of about 4e9 are so large that adding the dual
  feasibility tolerance to them changes nothing in double precision, and the
  group search of the ratio test makes no progress ("excessive dual values").
In s231_c540 and s281_c373 the refused candidate is the logical of a free row:
in dual phase 1 its box [-1000, 1000] cannot hold the row's activity of about
1e5, so it leaves the basis at once, and later it is the only candidate of a
row with a coefficient of 1e5 (pivot 3.3e-9 against 2.9, 1.1e-5 against 1e5).

A third mechanism left a solve undecided ("Unknown"); the primal simplex
then starts again from the slack basis and reaches the verdict:
- "phase1": the dual simplex ends dual phase 1 dual infeasible (unbounded or
  infeasible) and the primal simplex that settles it stops phase 1 on a basis
  whose phase-1 multipliers prove nothing: in s281_c1847 the multiplier of
  row 4 (2.3e-15) needs the row's missing lower bound, that is the logical of
  row 4 still reduces the infeasibility, at a rate far below any tolerance;
  without it y^T A leaves 2.3e-10 on a column without an upper bound.
"""
from fractions import Fraction
import math

import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import MS, ST, make_solver, violation

INF = math.inf

# name: (mechanism, sense, offset, cost, lower, upper, rows, verdict, objective)
CASES = {
    "s61_c767": ("growth", -1, 3.0, [-2.0, 2.0, -3.0, 4.0, 1.0, -3.0], [0.0, 0.0, 0.0, 3.0, 1.0, 0.5],
                 [INF, 0.0, 0.0, 3.0, INF, 3.25],
                 [(-INF, INF, {0: -2.0, 1: 5.0, 4: 100000.0}),
                  (30000.0, INF, {0: 1.32, 1: 9.0, 2: -100000.0, 4: 5.0, 5: 3.0}),
                  (-9.0, -8.0, {0: -6.61, 1: 100000.0, 3: -7.88, 4: -5.0}),
                  (2.902, INF, {1: 2.0}),
                  (8.0, INF, {1: 100000.0, 4: -6.87}),
                  (-7.772, 2.2279999999999998, {0: -4.0, 2: 9.0, 4: 0.001, 5: 2.0})],
                 "Infeasible", None),
    "s191_c806": ("growth", 1, 3.0, [-3.0, 2.0, 2.0, -1.0, 3.0, -2.0, 2.0],
                  [-1.0, -INF, -3.0, -2.5, 0.0, -1.5, 0.0], [-1.0, INF, -2.0, -1.75, INF, -0.75, INF],
                  [(-INF, 2.0, {4: 9.0, 6: -0.001}),
                   (-INF, INF, {0: 6.0, 1: 100000.0, 2: 0.2, 3: 5.0, 4: 4.0}),
                   (-INF, -3.0, {0: 100000.0, 1: 7 / 3, 2: 6.0, 3: 6.0, 4: 6.0, 5: -4.0, 6: -7 / 3}),
                   (4.0, 4.0, {0: -7 / 3, 2: 7 / 3, 3: 7 / 3, 4: -1.0, 6: 4.72}),
                   (9.0, 14.0, {1: 5.21, 3: 1.0, 5: -0.001, 6: -100000.0}),
                   (6.0, INF, {0: -100000.0, 1: 7 / 3, 2: 9.89, 4: -0.42, 5: -7.79, 6: 9.0})],
                  "Optimal", 84732.44384179999),
    "s191_c1224": ("duals", 1, 3.0, [-1.0, -3.0, -100000.0], [-INF, -1.0, 0.0], [-1.0, INF, INF],
                   [(-INF, -1.0, {0: 100000.0, 1: 2.0, 2: 4.0}),
                    (9.0, INF, {0: -7 / 3, 1: 0.001, 2: 9.0}),
                    (5.0, INF, {0: -3.0, 1: 7 / 3}),
                    (-60000.0, -59999.5, {2: -9.42}),
                    (-INF, -4.761, {1: -100000.0}),
                    (-INF, 7.0, {0: 1.0, 1: -100000.0, 2: -7 / 3})],
                   "Unbounded", None),
    "s231_c540": ("growth", -1, 0.0, [3.0, 4.0, -2.0, -100000.0, 1.0, -5.0, 0.001, 1.0],
                  [1.5, 0.0, 2.0, -2.0, -2.0, -INF, 2.0, -1.0], [1.5, INF, 2.0, INF, -2.0, 6.0, 8.0, -1.0],
                  [(-INF, 2.4699999999999998, {0: 1.0, 6: 6.0}),
                   (10000.0, 10001.0, {0: 5.06, 2: 0.001, 4: -4.12, 6: 4.0}),
                   (15160.0, 15160.0, {0: 7 / 3, 1: -3.0, 5: 0.001, 6: 8.66}),
                   (-INF, INF, {0: 3.18, 2: 1.0, 3: 1.0, 5: 100000.0, 7: -100000.0}),
                   (8.0, INF, {0: 1.0, 2: 5.0, 4: -4.0}),
                   (-INF, 5.5, {1: -7 / 3, 3: 6.0, 4: -7 / 3, 6: 0.001, 7: -3.0})],
                  "Infeasible", None),
    "s281_c373": ("growth", -1, 3.0, [1.0, -3.0, 0.0, -0.001, 2.0, -3.0, 3.0],
                  [0.0, 0.0, 1.0, -0.5, 2.5, -INF, 3.5], [INF, INF, 1.0, 1.25, INF, 3.25, INF],
                  [(-3.0, INF, {1: -1.0, 2: 9.0, 5: -7 / 3}),
                   (8.0, 8.0, {5: -3.0}),
                   (-INF, INF, {0: -100000.0, 1: -3.0, 2: -7 / 3, 4: 1.0, 5: -4.46}),
                   (7.0, INF, {0: -2.0, 1: -100000.0, 2: -3.76, 4: 2.36, 5: 0.001}),
                   (-INF, 10.0, {0: -2.0, 1: 7.93, 3: 2.0, 4: 5.0, 6: -3.0}),
                   (-INF, -59990.0, {0: -7 / 3, 1: -0.001, 2: 4.0, 4: 7 / 3, 5: 6.05, 6: -100000.0}),
                   (-INF, 20002.0, {1: -100000.0, 4: -0.001, 5: 0.001})],
                  "Unbounded", None),
    "s281_c1847": ("phase1", -1, -2.5, [-3.0, -0.001, 0.0, -0.001, 3.0, -5.0, 2.0, -3.0],
                   [-INF, 0.0, -INF, -2.0, 0.0, 3.0, 0.0, -INF], [4.25, INF, INF, -2.0, 5.0, 3.0, INF, -1.75],
                   [(6.0, 6.0, {0: -100000.0, 2: 4.0, 3: 100000.0, 4: 9.0, 6: 4.11, 7: 0.001}),
                    (-8.0, 2.0, {1: 100000.0, 3: -1.0, 5: -7 / 3, 6: -1.0, 7: 100000.0}),
                    (-50000.0, -49990.0, {0: -0.001, 1: 2.0, 2: -2.0, 4: 7 / 3}),
                    (-INF, -1.3209999999999997, {0: -0.001, 2: -7 / 3, 3: 1.0, 5: 6.99, 7: -100000.0}),
                    (-INF, -7.5, {0: -2.0, 4: 7 / 3, 5: 5.71, 6: -100000.0})],
                   "Infeasible", None),
}



def solver(name, **options):
    _, sense, offset, cost, lower, upper, rows, _, _ = CASES[name]
    return make_solver(cost, lower, upper, rows, sense=sense, offset=offset, presolve="false",
                       simplex_scale_strategy=0, **options)


def check_verdict(name, s):
    _, _, _, _, lower, upper, rows, verdict, objective = CASES[name]
    assert s.modelStatusToString(s.getModelStatus()) == verdict
    if verdict == "Optimal":
        # the peers' own optima differ by 2e-7 relative
        assert s.getInfo().objective_function_value == pytest.approx(objective, rel=1e-6)
        assert violation(lower, upper, rows, None, list(s.getSolution().col_value)) <= 1e-6


@pytest.mark.parametrize("name", sorted(CASES))
def test_a_failed_unscaled_dual_simplex_is_followed_by_the_primal_simplex(name):
    s = solver(name)
    assert s.run() == ST.kOk
    check_verdict(name, s)


def exact_phase1_proof(name, s):
    """Whether the phase-1 multipliers of the solver's final basis prove the LP
    infeasible, in exact rational arithmetic: with r = A x, y^T (A x - r) = 0
    must exceed the largest value its terms can take within the bounds."""
    _, _, _, _, lower, upper, rows, _, _ = CASES[name]
    n, m = len(lower), len(rows)
    basis, sol = s.getBasis(), s.getSolution()
    # variables: the columns, then the row activities; bounds and values
    bounds = list(zip(lower, upper)) + [(r[0], r[1]) for r in rows]
    values = list(sol.col_value) + list(sol.row_value)
    status = list(basis.col_status) + list(basis.row_status)
    basic = [k for k in range(n + m) if status[k] == tarvos.TarvosBasisStatus.kBasic]
    assert len(basic) == m

    def column(k):  # column of variable k in [A, -I]
        if k < n:
            return [Fraction(rows[i][2].get(k, 0.0)) for i in range(m)]
        return [Fraction(-1 if i == k - n else 0) for i in range(m)]

    cost = [Fraction(-1 if values[k] < bounds[k][0] - 1e-7 else 1 if values[k] > bounds[k][1] + 1e-7 else 0)
            for k in basic]
    assert any(cost)
    # B^T y = cost by Gauss-Jordan elimination
    a = [column(k) + [cost[p]] for p, k in enumerate(basic)]
    for c in range(m):
        p = next(r for r in range(c, m) if a[r][c] != 0)
        a[c], a[p] = a[p], a[c]
        a[c] = [v / a[c][c] for v in a[c]]
        for r in range(m):
            if r != c and a[r][c] != 0:
                a[r] = [v - a[r][c] * w for v, w in zip(a[r], a[c])]
    y = [a[i][m] for i in range(m)]
    largest = Fraction(0)
    for k in range(n + m):
        g = sum(yi * ai for yi, ai in zip(y, column(k)))
        if g == 0:
            continue
        bound = bounds[k][1] if g > 0 else bounds[k][0]
        if math.isinf(bound):
            return False
        largest += g * Fraction(bound)
    return largest < 0


@pytest.mark.parametrize("name", sorted(n for n, c in CASES.items() if c[0] == "phase1"))
def test_an_undecided_primal_phase_1_ends_on_a_basis_that_proves_nothing(name):
    s = solver(name)
    s.run()
    if s.getModelStatus() == MS.kUnknown:
        assert not exact_phase1_proof(name, s)
    else:
        check_verdict(name, s)


@pytest.mark.parametrize("name", sorted(n for n, c in CASES.items() if c[0] == "growth"))
def test_the_pivots_the_growth_test_refuses_reach_the_verdict(name):
    s = solver(name, dual_simplex_pivot_growth_tolerance=1e-12)
    assert s.run() == ST.kOk
    check_verdict(name, s)


@pytest.mark.parametrize("name", sorted(CASES))
def test_the_primal_simplex_solves_the_unscaled_lp(name):
    s = solver(name, simplex_strategy=4)
    assert s.run() == ST.kOk
    check_verdict(name, s)
    if CASES[name][7] == "Infeasible":
        # its phase-1 basis is the certificate
        assert exact_phase1_proof(name, s)
