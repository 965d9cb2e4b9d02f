"""LPs whose entries of 1e-9 .. 1e-8 stand beside terms of 1e11, on which the
simplex answered with a point or a verdict that the LP, held exactly, refutes.
The exact facts are stated per case and checked in rational arithmetic."""
import math
from fractions import Fraction

import pytest

from test_tarvos_wrong_answers import make_solver

INF = math.inf
EPS = 2.0 ** -52

# maximise -2.5e-8 x0 - x1 + 1e8 x2 (case 102 of the tiny family of the
# scaled-LP fuzz, seed 11732).  Rows 0 and 4 differ by 5e-9 x3 alone, and
# the solution of presolve, solved again without scaling, kept basic values
# whose column values miss row 2 (terms near 7e3) by 1.8e-7: the refined
# values meet it, and miss rows 0 and 4 only by the rounding of their terms
# of 1.4e11, but they were turned down for missing those by more in all.
# (Exactly the LP is infeasible: rows 0, 4 and 1 force x3 = 0 and x1 = 0,
# and then rows 0 and 2 leave x2 near 1e8, far from what row 3 needs; an
# Optimal answer stands only on a point that meets every row within the
# tolerance beyond the rounding of its terms.)
TWO_NEAR_ROWS = dict(
    cost=[2.5e-08, 1.0, -100000000.0, 0.0], lower=[-INF, -INF, -INF, 0.0], upper=[1e12, INF, INF, 1.0],
    rows=[(1e-08, 1e-08, {0: 25000000.0, 1: 7.0, 2: 0.5}), (0.0, 0.0, {1: -3e-09, 3: -3.0}),
          (2.5, 2.5, {1: 2.0, 2: 2.5e-08, 3: -4.0, 0: -1e-08}), (1e12, INF, {0: 1e-08, 2: 7.0, 3: 5.0}),
          (1e-08, 1e-08, {0: 25000000.0, 1: 7.0, 2: 0.5, 3: 5e-09})], sense=-1)


def row_misses_beyond_rounding(rows, x, ulps=64):
    """For each row, how far the exact activity of x misses the row beyond
    1e-7 and ulps units in the last place of the sum of its terms' magnitudes."""
    out = []
    for lo, up, co in rows:
        act = sum(Fraction(c) * Fraction(x[j]) for j, c in co.items())
        size = sum(abs(c * x[j]) for j, c in co.items())
        miss = max(Fraction(lo) - act if lo > -INF else 0, act - Fraction(up) if up < INF else 0)
        out.append(float(miss) - 1e-7 - ulps * EPS * size)
    return out


def test_two_near_rows_are_exactly_infeasible():
    # rows 4 - 0 leave 5e-9 x3 = 0, so x3 = 0 and row 1 gives x1 = 0; rows 0
    # and 2 then fix x0 and x2 in rationals, and row 3 fails by far
    m = TWO_NEAR_ROWS
    a = [[Fraction(m["rows"][i][2].get(j, 0.0)) for j in (0, 2)] for i in (0, 2)]
    b = [Fraction(m["rows"][i][0]) for i in (0, 2)]
    det = a[0][0] * a[1][1] - a[0][1] * a[1][0]
    x0 = (b[0] * a[1][1] - a[0][1] * b[1]) / det
    x2 = (a[0][0] * b[1] - a[1][0] * b[0]) / det
    row3 = Fraction(1e-08) * x0 + Fraction(7.0) * x2
    assert row3 < Fraction(1e12) / 1000


@pytest.mark.parametrize("options", [{"simplex_scale_strategy": 0}, {}, {"presolve": "false"},
                                     {"simplex_scale_strategy": 0, "presolve": "false"}],
                         ids=["noscale", "default", "nopresolve", "noscale-nopresolve"])
def test_an_optimum_beside_huge_terms_meets_its_small_rows(options):
    m = TWO_NEAR_ROWS
    s = make_solver(m["cost"], m["lower"], m["upper"], m["rows"], sense=m["sense"], **options)
    s.run()
    status = s.modelStatusToString(s.getModelStatus())
    assert status in ("Optimal", "Infeasible", "Unknown")
    if status == "Optimal":
        x = list(s.getSolution().col_value)
        assert max(row_misses_beyond_rounding(m["rows"], x)) <= 0


# Rows 0 and 2 fix x1 at -1e7 and at -1e12 / 100000.00000003 (case 394 of the
# tiny family with a change, seed 11735): infeasible.  Solved, then row 1
# moved to [1e15, 1e15] and solved again by the primal simplex, the run ended
# undecided, and the multipliers of the checked proof, about (-0.5, 0, 0.5),
# left on x1 (bounded above only) the rounding of their ratio, of the sign
# that needs a lower bound: corrected by 3.6e-17 each, held in two doubles,
# they leave 2.6e-28 of the other sign and prove the LP infeasible exactly
# by a gap of 0.15.
NEAR_EQUAL_ROWS = dict(
    cost=[2.5e-08, 5e-09], lower=[-5.0, -INF], upper=[INF, 1e12],
    rows=[(-1e12, -1e12, {1: 100000.0}), (-INF, -50.0, {0: 2.0, 1: 25000000.0}),
          (-1e12, -1e12, {1: 100000.00000003})], sense=-1)


def test_near_equal_rows_are_exactly_infeasible():
    rows = NEAR_EQUAL_ROWS["rows"]
    assert Fraction(rows[0][0]) / Fraction(rows[0][2][1]) != Fraction(rows[2][0]) / Fraction(rows[2][2][1])


def test_near_equal_rows_are_infeasible_after_a_change_and_a_primal_re_solve():
    m = NEAR_EQUAL_ROWS
    s = make_solver(m["cost"], m["lower"], m["upper"], m["rows"], sense=m["sense"])
    s.run()
    s.setOptionValue("simplex_strategy", 4)
    s.changeRowBounds(1, 1e15, 1e15)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Infeasible"


# maximise -5 x0 + 1e-7 x1 - 3 x2 - 1e8 x3 (case 10 of the tiny family, seed
# 11730): row 2 fixes x1 = 5e-9, row 0 then x2 = -70000, row 1 with x3 at -5
# gives x0 = 1.000000025; the optimum is 500209994.9999999 (the rational
# simplex).  The dual of row 2 is -1.003e-17: the BTRAN of the basic costs
# dropped it as a tiny value, the reduced cost of the basic column x1 stayed
# at its cost 1e-7, all of its terms, and the run (without scaling) ended
# Unknown at the exact optimum.  Refined duals meet c - A'y.
TINY_ROW_DUAL = dict(
    cost=[-5.0, 1e-07, -3.0, -100000000.0], lower=[0.0, -INF, -INF, -5.0], upper=[1e10, INF, INF, INF],
    rows=[(-7e14, -7e14, {1: 1.0, 2: 1e10}), (1.0, 1.0, {0: 1.0, 3: 5e-09}), (-50.0, -50.0, {1: -1e10}),
          (-INF, 100.0, {0: -1000000.0, 1: 0.5, 2: 2.5e-08, 3: 7.0})], sense=-1)


@pytest.mark.parametrize("options", [{"simplex_scale_strategy": 0}, {}, {"presolve": "false"},
                                     {"simplex_strategy": 4}],
                         ids=["noscale", "default", "nopresolve", "primal"])
def test_a_row_dual_below_the_solves_zero_threshold_is_kept(options):
    m = TINY_ROW_DUAL
    s = make_solver(m["cost"], m["lower"], m["upper"], m["rows"], sense=m["sense"], **options)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert s.getInfo().objective_function_value == pytest.approx(500209994.9999999, rel=1e-12)
    sol = s.getSolution()
    x, y, z = list(sol.col_value), list(sol.row_dual), list(sol.col_dual)
    assert max(row_misses_beyond_rounding(m["rows"], x)) <= 0
    # the duals solve c - A'y = z on every column within 1e-9 of its terms
    for j, c in enumerate(m["cost"]):
        terms = [(Fraction(c), abs(c))] + [(-Fraction(co[j]) * Fraction(y[i]), abs(co[j] * y[i]))
                                           for i, (_, _, co) in enumerate(m["rows"]) if j in co]
        residual = sum(t for t, _ in terms) - Fraction(z[j])
        assert abs(float(residual)) <= 1e-9 * sum(mag for _, mag in terms)
