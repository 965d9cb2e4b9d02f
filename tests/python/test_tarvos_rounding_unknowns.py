"""Badly scaled LPs with an optimum that runs once answered Unknown: the
rounding of large values beside large entries left the row activities of the
simplex point outside the row bounds, or the interior point without crossover
ended imprecise.  Each must be answered Optimal at a point that meets the
bounds and rows of the LP as given, with the objective glpsol --exact finds."""
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import make_solver as make_lp_solver

INF = math.inf
MS = tarvos.TarvosModelStatus
ST = tarvos.TarvosStatus
TOLERANCE = 1e-7  # the primal feasibility tolerance, on the unscaled LP


def make_solver(model, **options):
    """A quiet solver holding model = (cost, lower, upper, rows, sense)."""
    cost, lower, upper, rows, sense = model
    return make_lp_solver(cost, lower, upper, rows, sense=sense, **options)


def add_row(s, row):
    lower, upper, co = row
    idx = sorted(co)
    assert s.addRow(lower, upper, len(idx), np.array(idx, dtype=np.int32),
                    np.array([co[j] for j in idx], float)) == ST.kOk


def check_optimum(s, model, exact):
    """Optimal, at a point within the tolerance of every bound and row, with the exact objective."""
    cost, lower, upper, rows, _ = model
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    x = np.array(s.getSolution().col_value, float)
    assert np.all(x >= np.array(lower) - TOLERANCE) and np.all(x <= np.array(upper) + TOLERANCE)
    for lo, up, co in rows:
        activity = sum(a * x[j] for j, a in co.items())
        assert lo - TOLERANCE <= activity <= up + TOLERANCE, (lo, activity, up)
    assert float(np.dot(cost, x)) == pytest.approx(exact, rel=1e-7)
    assert s.getInfo().objective_function_value == pytest.approx(exact, rel=1e-7)


# maximise -x0 + 2 x1 + 3 x2 over x0 = 3, 3 <= x1 <= 9, x2, x3 free. The basic
# x3 came out 2.5e-11 instead of 0, which its entry 1e5 makes 2.5e-6 in row 2.
# glpsol --exact: -900056997 at x = [3, 3, -300019000, 0].
SIMPLEX_NO_PRESOLVE = ([-1.0, 2.0, 3.0, 0.0], [3.0, 3.0, -INF, -INF], [3.0, 9.0, INF, INF],
                       [(-INF, 7.212, {2: 1e5, 3: -5.0}),
                        (4.0, INF, {0: -1e5, 1: -5.0, 2: -0.001, 3: 7 / 3}),
                        (-INF, 0.0, {3: 1e5})], -1)


# min -2 x0 + x1 + 6 x3 - 5 x4 + 2 x5 - 2 x6 with x0 = x6 = 0, x4 = 1: the dual
# phase 1 met a direction without bound in its boxed problem (a row 7.8e-7
# outside its bound by rounding) and the run ended in a solve error.
# glpsol --exact: -15.409545 at x1 = 5.5e-5, x3 = -(8.008 + 7/3)/5, x5 = 1.
PHASE1_ROUNDING = ([-2.0, 1.0, 0.0, 6.0, -5.0, 2.0, -2.0], [0.0, -INF, 0.0, -INF, 1.0, -2.0, 0.0],
                   [0.0, 7.0, INF, 5.0, 1.0, 1.0, 0.0],
                   [(-INF, 10.008, {0: -1e5, 3: -5.0, 4: 2.0, 5: -7 / 3, 6: -7 / 3}),
                    (-INF, -5.5, {1: -1e5, 6: 6.0}),
                    (-INF, 6.0, {0: -0.001, 1: -4.71, 2: 1.0, 3: 1e5, 4: -7.98, 5: -1.0, 6: -1e5}),
                    (-INF, 17.0, {0: -1.97, 2: 6.0, 3: 9.0, 4: -8.62, 6: 0.001})], 1)
# Unscaled: maximise -1.67 x0 + 4 x1 + x2 + 2 x3. The dual simplex
# and then the primal simplex from its basis stopped undecided at x2 = -1e-5,
# whose only way back to its bound is a pivot of 1.2e-10 (x3 = -s0/1e5 moves
# row 4 by 1.17e-5 per unit, beside the entry 1e5 of x2).
# glpsol --exact: 41.015657051282.
UNSCALED_UNDECIDED = ([-1.67, 4.0, 1.0, 2.0], [-INF, 0.0, 0.0, -INF], [INF, INF, INF, 2.0],
                      [(7.0, INF, {3: -1e5}),
                       (-8.935, INF, {0: 0.24, 1: -1e5, 3: 3.27}),
                       (-3.0, INF, {0: 0.001, 1: 0.001, 2: 0.001}),
                       (-20000.0, INF, {0: 4.0, 1: -1.0, 3: -2.0}),
                       (1.0, 1.5, {1: -0.001, 2: -1e5, 3: -1.17})], -1)
SIMPLEX_CASES = {
    "basic_value_rounded_off_a_row": (SIMPLEX_NO_PRESOLVE, {}, -900056997.0),
    "dual_phase1_unbounded_by_rounding": (PHASE1_ROUNDING, {}, -15.409545),
    "unscaled_undecided_from_the_dual_basis": (UNSCALED_UNDECIDED, {"simplex_scale_strategy": 0},
                                               41.015657051282),
}


@pytest.mark.parametrize("name", sorted(SIMPLEX_CASES))
def test_simplex_without_presolve_gives_the_optimum(name):
    model, options, exact = SIMPLEX_CASES[name]
    s = make_solver(model, presolve="false", **options)
    assert s.run() == ST.kOk
    check_optimum(s, model, exact)


# After the first optimum a row 3 x0 - x3 + x5 >= -4 is added; the re-solve from
# the basis put the basic x0 at -1.6669921875 (rounded on the grid of the
# activity 4e12 of row 1) instead of -5/3, leaving the new row by 9.8e-4.
# glpsol --exact: -40010001.666666667 (= -40010001 - 2/3) at x0 = -5/3, x2 = 4.001e7, x5 = 1.
ADD_ROW_BASE = ([4.0, 4.0, -1.0, 4.0, 0.0, 5.0], [-INF, 0.0, 0.0, 0.0, -INF, 1.0],
                [INF, INF, INF, INF, 0.0, 3.0],
                [(-INF, 40010.0, {2: 0.001, 4: -3.0}),
                 (10000.0, INF, {0: 7 / 3, 1: 7.98, 2: 1e5, 3: 0.001, 4: 0.001, 5: 2.74}),
                 (8.0, INF, {1: -1.0, 2: 9.0, 5: -1.0}),
                 (-80000.0, INF, {1: 3.0, 2: 0.001, 3: 1.26, 4: 3.0})], 1)
ADDED_ROW = (-4.0, INF, {0: 3.0, 3: -1.0, 5: 1.0})


def test_resolve_after_add_row_refines_the_basic_values():
    s = make_solver(ADD_ROW_BASE)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    add_row(s, ADDED_ROW)
    assert s.run() == ST.kOk
    cost, lower, upper, rows, sense = ADD_ROW_BASE
    check_optimum(s, (cost, lower, upper, rows + [ADDED_ROW], sense), -40010001 - 2 / 3)


# Interior point on an LP whose optimum has x3 = 1.35e11 beside entries 1e5: the
# iterate ends imprecise at -812980858.88 (x0 = 3.2, not -1). glpsol --exact:
# -812981024.996 (exactly -162596204999199999999729/2e14 from its basis x0 = -1,
# x2 = -3, x4 = 0 with rows 2, 3, 4 tight). With crossover the simplex clean-up
# gives that optimum; without it the interior point is the answer asked for and
# stands, never as optimal unless its point holds.
IPM_IMPRECISE = ([-0.001, 0.0, -5.0, -0.001, -5.0, -5.0], [-1.0, 0.0, -3.0, 0.0, 0.0, 1.0],
                 [INF, INF, -3.0, INF, INF, INF],
                 [(-7.0, INF, {1: 1e5, 2: 2.44, 3: 1e5, 4: -5.0, 5: -2.0}),
                  (5.689, INF, {0: -7.28, 5: 3.0}),
                  (-INF, 4.0, {1: -1e5, 2: -0.001, 4: -4.0, 5: 6.0}),
                  (-2.0, -2.0, {0: -4.0, 1: -7 / 3, 3: -0.001, 4: -1e5, 5: 1.0}),
                  (0.0, INF, {1: -0.001, 2: -2.71}),
                  (-20000.0, INF, {0: -1e5, 2: -1e5, 4: 1e5})], 1)


@pytest.mark.parametrize("presolve", ["true", "false"])
@pytest.mark.parametrize("crossover", ["true", "false"])
def test_imprecise_interior_point(presolve, crossover):
    s = make_solver(IPM_IMPRECISE, solver="ipm", run_crossover=crossover, presolve=presolve)
    s.run()
    if crossover == "false" and s.modelStatusToString(s.getModelStatus()) == "Unknown":
        return
    check_optimum(s, IPM_IMPRECISE, -162596204999199999999729 / 2e14)


# Maximise -2 x0 + 3 x1 - 5 x3 + 3 x4 + 1e5 x5: the first run ends unbounded;
# after a boxed row is added, the dual simplex started from that basis (duals
# up to 6e11 beside costs 1e5) failed its ratio test through the excessive
# dual values and the run ended in a solve error. clp, cbc, glpsol: unbounded
# (along x1 = 1, x0 = 8.997/7.0015, x5 = 1 + x0/2, x4 = 1 + (3 x0 - x5/1000)/1e5).
UNBOUNDED_BASE = ([-2.0, 3.0, 0.0, -5.0, 3.0, 1e5, 0.0], [-INF, -INF, 3.0, -INF, -INF, 3.5, -INF],
                  [INF, INF, 5.0, INF, INF, INF, INF],
                  [(3.0, 3.0, {0: -7 / 3, 1: 3.0, 2: 6.0, 3: -0.001, 5: -0.001, 6: -0.001}),
                   (-3.0, INF, {4: -0.001, 5: 9.0, 6: -0.001}),
                   (-INF, 2.0, {0: -3.0, 1: -1e5, 2: -7 / 3, 3: -1e5, 4: 1e5, 5: 0.001, 6: -4.0})], -1)
ADDED_BOXED_ROW = (1.0, 5.0, {0: -1.0, 1: -2.0, 5: 2.0, 6: -1.0})


def test_resolve_after_add_row_with_excessive_duals_is_settled_by_the_primal_simplex():
    s = make_solver(UNBOUNDED_BASE)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Unbounded"
    add_row(s, ADDED_BOXED_ROW)
    assert s.run() == ST.kOk
    assert s.modelStatusToString(s.getModelStatus()) == "Unbounded"
    cost, lower, upper, rows, _ = UNBOUNDED_BASE
    st, has_ray, ray = s.getPrimalRay()
    assert st == ST.kOk and has_ray
    ray = np.array(ray, float)
    # The objective rises along the ray, which keeps every bound and row (the
    # ray is one solve through the basis: its rounding is allowed for).
    assert np.dot(cost, ray) > 1e-6 * np.max(np.abs(cost)) * np.max(np.abs(ray))
    for j, r in enumerate(ray):
        assert (lower[j] == -INF or r >= -1e-9) and (upper[j] == INF or r <= 1e-9)
    for lo, up, co in rows + [ADDED_BOXED_ROW]:
        activity = sum(a * ray[j] for j, a in co.items())
        rounding = 1e-7 * sum(abs(a * ray[j]) for j, a in co.items())
        assert (lo == -INF or activity >= -rounding) and (up == INF or activity <= rounding), (lo, activity, up)


# Unscaled, without presolve: the dual phase 1 failed its ratio test through
# the excessive dual values beside the cost 1e5 and the run ended in a solve
# error. Row 0 fixes x2 = 3/7, and row 3 (0.21 x2 - 0.001 x3 + 2 x7 <= -9999.5
# with x3 <= 3, x7 >= 0) cannot hold: clp, cbc, glpsol: infeasible.
UNSCALED_INFEASIBLE = ([-5.0, -1e5, -7 / 3, -1.0, 0.0, 1.0, -5.0, -1.0],
                       [-INF, -INF, -INF, -INF, -INF, 2.0, 2.5, 0.0], [6.0, INF, 3.0, 3.0, INF, 7.0, 2.5, INF],
                       [(1.0, 1.0, {2: 7 / 3}),
                        (5.0, INF, {1: -7 / 3, 2: 0.001, 3: -5.0, 4: 6.42, 5: 3.0, 6: 6.0, 7: -1.0}),
                        (6.0, INF, {0: -6.36, 2: 5.0, 3: -9.17, 4: 6.0, 6: -0.001, 7: 5.0}),
                        (-INF, -9999.5, {2: 0.21, 3: -0.001, 7: 2.0}),
                        (-INF, 10.268, {1: 6.0, 2: 2.53, 3: 9.21, 4: -4.0, 5: 3.0, 6: 9.0}),
                        (9.0, 9.0, {0: 1e5, 1: 4.0, 2: 6.0, 3: 4.0, 4: -0.001, 5: 0.001, 6: -1.0, 7: -2.48}),
                        (-INF, INF, {1: -5.0, 5: 1e5, 6: -2.0, 7: -1e5})], 1)


def test_unscaled_dual_with_excessive_duals_proves_infeasibility_by_the_primal_simplex():
    s = make_solver(UNSCALED_INFEASIBLE, simplex_scale_strategy=0, presolve="false")
    assert s.run() == ST.kOk
    assert s.modelStatusToString(s.getModelStatus()) == "Infeasible"
