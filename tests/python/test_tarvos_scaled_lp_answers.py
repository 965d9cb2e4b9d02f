"""Badly scaled LPs on which presolve or the simplex once gave a wrong
verdict.  Each expected verdict comes from clp and glpsol (and is stated per
case); an Optimal answer is checked against the model itself."""
import math
import os
import shutil
import sys

import pytest

from test_tarvos_wrong_answers import make_solver, violation

INF = math.inf
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# Eleven rows of the generated LP scaled_200_5 (bench/tarvos_ipm's degenerate
# generator).  Rows 2, 9 and 10 leave one point: x2 = 105, x10 = 0, x17 = 1 (the
# generator's x0 gives x7 = 719, x9 = 0).  Presolve takes x2 out through row 9,
# where its coefficient is 0.09697, into rows 2 and 10, where it is 92.2: the
# reduced rows then miss their sides by 3.2e-7, 950 times the 3.3e-10 by which
# rounding misses row 9.  clp: optimal, objective -59335.345; the point found
# without presolve violates no row by more than 4e-10.
ELEVEN_ROWS = (
    [0.0, 2.644, -5.861, 0.0, 2.633, 0.0, 2.422, 0.0, 1.062, -6.133, 0.0, 0.0, 0.5001, -0.1182, 0.0, 0.0, 0.0, 0.0,
     -0.4188, -6.26, 0.0, 0.0, 0.0],
    [0.0, 0.0, 0.0, -10000, 0.0, -10000, -1000, 0.0, 0.0, 0.0, 0.0, 0.0, -100, 0.0, 0.0, -1000, 0.0, 0.0, 0.0, 0.0,
     0.0, -1, -1],
    [10.0, 1.0, 1000.0, 10000.0, 10.0, 10000.0, 1000.0, 1000.0, 10.0, 10.0, 1000.0, 10000.0, 100.0, 100.0, 10000.0,
     1000.0, 1.0, 1.0, 10000.0, 10000.0, 10000.0, 1.0, 1.0],
    [(687.328, 687.328, {11: -0.01939, 12: -1.09, 18: 0.05697, 22: -8.628}),
     (0.0, 0.0, {8: 21.74, 9: 1.394, 14: 37.82, 20: 0.01563}),
     (9681.0, INF, {2: 92.2, 10: -0.2738}),
     (-98.76321, -98.76321, {0: 0.08215, 19: -0.01167}),
     (412.6365, 412.6365, {6: -0.6445, 12: -0.1498}),
     (-79648.1978, -79648.1978, {1: -37.5, 3: 7.743, 6: 0.8034, 15: 1.685}),
     (-2340.5964, -2340.5964, {5: 0.3894, 13: -1.599, 16: -0.6964, 18: 0.1714}),
     (-42433.94324, -42433.94324, {4: -0.02131, 7: -4.344, 19: -4.645, 21: -0.02776}),
     (-8700.18361, INF, {1: 0.5511, 5: 0.8751, 7: 0.06991}),
     (26283.66418, 26283.66418, {2: -0.09697, 7: 36.57, 9: 0.6506, 17: 0.01603}),
     (-9681.0, -9681.0, {2: -92.2, 10: 0.2738})],
)


def check_optimal(s, lower, upper, rows, objective, rel=1e-8):
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert s.getInfo().objective_function_value == pytest.approx(objective, rel=rel)
    assert violation(lower, upper, rows, None, list(s.getSolution().col_value)) <= 1e-7


@pytest.mark.parametrize("presolve", ["auto", "false"])
def test_substitution_through_a_small_coefficient_proves_no_infeasibility(presolve):
    cost, lower, upper, rows = ELEVEN_ROWS
    s = make_solver(cost, lower, upper, rows, presolve=presolve)
    s.run()
    check_optimal(s, lower, upper, rows, -59335.345)


# scaled_200_5: a fixed column leaves -3.2e-7 in an emptied row whose terms
# were about 9665 (clp: optimal, objective -28306.15832).  scaled_200_1:
# presolve empties the LP; 38181.981225 is the exact optimum of the file's
# decimal data (the final basis is exactly primal and dual feasible); clp
# with its presolve answers 38181.802, which the exact duals (sum of |y| 8.4e8)
# allow a point that misses its rows by 2e-10.
@pytest.mark.filterwarnings("ignore::DeprecationWarning")
@pytest.mark.parametrize("seed,objective", [(5, -28306.15832), (1, 38181.981225)])
def test_generated_scaled_lp_is_solved_with_presolve(tmp_path, seed, objective):
    sys.path.insert(0, os.path.join(ROOT, "bench", "tarvos_ipm"))
    try:
        import degenerate_lp_gen
    finally:
        sys.path.pop(0)
    path = degenerate_lp_gen.write_family(str(tmp_path), "scaled", 200, seed)
    from palvex.zelkor_engine import tarvos
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.readModel(path)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert s.getInfo().num_primal_infeasibilities == 0
    assert s.getInfo().objective_function_value == pytest.approx(objective, rel=1e-7)


# Rows that presolve may drop without proof of infeasibility still leave the
# verdict to the solve of the full LP: x0 - x1 = 1 at x0 = x1 = 2^33 is off by
# 1, which is within 1e-7 of the row's terms (clp, glpsol: infeasible).
BIG = 2.0 ** 33
TRULY_INFEASIBLE = {
    "alone": ([1, 1], [BIG, BIG], [BIG, BIG], [(1, 1, {0: 1, 1: -1})]),
    # with a ray for x2 that only the dropped row stops from proving nothing
    "beside_a_ray": ([1, 1, -1], [BIG, BIG, 0], [BIG, BIG, INF], [(1, 1, {0: 1, 1: -1}), (-INF, 0, {2: -1})]),
}


@pytest.mark.parametrize("name", sorted(TRULY_INFEASIBLE))
def test_a_real_gap_within_the_row_tolerance_stays_infeasible(name):
    cost, lower, upper, rows = TRULY_INFEASIBLE[name]
    s = make_solver(cost, lower, upper, rows)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Infeasible"


# Seed 130 of the badly scaled LP generator (maximise).  The primal simplex
# meets an entering column whose basis solve gives no leaving row, but
# refined, that column lowers row 1 (at least 3) by 7.8e-9 per unit: the row
# stops it, and the optimum is 7.61865265e16 (glpsol --exact and clp agree).
SEED_130 = (
    [3.0, 4.0, -2.0, -5.0, -1.0, 5.0, -3.0, 5.0, -4.0, -3.0, 4.0, -1.0],
    [-INF, 2.0, -2.0, 0.0, -INF, -1.0, 1.0, -3.0, 4.0, -INF, -INF, -INF],
    [INF, INF, INF, 0.0, 0.0, INF, 1.0, 2.0, 4.0, INF, 4.0, INF],
    [(4.0, INF, {0: 0.001, 3: -2.0, 7: -9.0, 8: 5.98}),
     (3.0, 3.0, {1: 100000.0, 2: -3.15, 4: 100000.0, 9: 5.23, 10: -6.14}),
     (-3.0, INF, {0: -100000.0, 2: 0.001, 4: 7.44, 7: 5.76, 8: -100000.0, 11: -7.0}),
     (6.0, 13.0, {0: 100000.0, 3: 2.3333333333333335, 5: -5.85, 6: -5.12, 8: 6.0, 9: 0.001, 11: 100000.0}),
     (-INF, -8.0, {0: -8.04, 2: 8.93, 3: -2.0, 6: 2.3333333333333335, 9: 1.18}),
     (-INF, -1.0, {1: 2.3333333333333335, 2: 0.001, 6: 1.01, 10: 0.001}),
     (9.0, INF, {2: -100000.0, 3: 5.92, 4: -4.44, 7: 4.0}),
     (4.0, INF, {0: 100000.0, 2: -9.68, 5: -7.0, 6: 4.0, 7: 0.001, 9: -9.0, 11: 2.3333333333333335}),
     (9.0, INF, {2: 8.0, 3: -5.0, 4: 0.001, 5: -7.0, 6: -1.82, 7: 1.99, 8: 1.0})],
)


@pytest.mark.parametrize("presolve", ["auto", "false"])
def test_a_direction_that_a_refined_column_stops_is_no_ray(presolve):
    cost, lower, upper, rows = SEED_130
    s = make_solver(cost, lower, upper, rows, sense=-1, presolve=presolve)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert s.getInfo().objective_function_value == pytest.approx(7.61865265e16, rel=1e-8)


# Seed 1195 of the generator (minimise): feasible and unbounded (glpsol
# --exact and clp), but feasible points need |x| of about 1e13.  Phase 1 of
# the primal simplex stops with multipliers whose y^T A misses zero by 3.7e-11
# on a free column, and not by rounding: that column closes the gap of 512 at
# x of 1.4e13, so the multipliers prove nothing.  With presolve the LP is
# solved to its ray; without it, phase 1 ends undecided.
SEED_1195 = (
    [-2.0, -5.0, 2.0, 5.0, 3.0, 4.0, 4.0, -5.0, -1.0, 2.0, 3.0, -4.0],
    [-1.0, 1.0, -INF, -INF, -INF, -INF, -INF, -2.0, 2.0, -1.0, -INF, -INF],
    [INF, INF, -1.0, INF, INF, INF, 0.0, INF, 4.0, INF, -4.0, 4.0],
    [(4.0, INF, {3: 2.3333333333333335, 9: 2.3333333333333335}),
     (5.0, INF, {2: -7.0, 5: -8.26, 8: 4.0, 9: 2.3333333333333335, 10: -0.05, 11: -7.57}),
     (-INF, -2.0, {1: -6.0, 3: 0.001, 5: 7.0, 6: 1.0}),
     (0.0, 7.0, {2: 3.0, 3: 1.63, 5: 2.3333333333333335, 6: 8.37, 9: -6.84, 11: 5.9}),
     (2.0, INF, {6: 9.0, 8: -5.72, 9: 9.75}),
     (5.0, 8.0, {0: 0.001, 3: 2.3333333333333335, 8: -100000.0}),
     (-4.0, INF, {1: 0.87, 8: -100000.0, 9: 0.001}),
     (-9.0, -9.0, {1: 6.8, 3: 0.001, 10: 0.001, 11: -0.19}),
     (1.0, 6.0, {6: -7.61, 11: 100000.0}),
     (-2.0, 5.0, {0: 0.001, 2: -100000.0, 11: 2.3333333333333335}),
     (9.0, INF, {1: 5.0, 6: -3.93, 7: 100000.0, 8: 0.67, 9: -6.0, 10: -100000.0}),
     (9.0, 9.0, {4: 4.09, 6: -100000.0}),
     (-9.0, -3.0, {3: 0.001, 4: 2.3333333333333335, 5: 3.24, 7: 2.3333333333333335, 8: 2.63}),
     (-INF, 4.0, {0: 3.0, 6: -3.0, 9: -100000.0, 11: 9.0})],
)


@pytest.mark.parametrize("presolve,verdicts", [("auto", ("Unbounded",)), ("false", ("Unbounded", "Unknown"))])
def test_multipliers_that_huge_values_defeat_prove_no_infeasibility(presolve, verdicts):
    cost, lower, upper, rows = SEED_1195
    s = make_solver(cost, lower, upper, rows, presolve=presolve)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) in verdicts


# Case 60 of the lp fuzz route, seed 41 (maximise): clp, cbc and glpsol call
# it unbounded, but no ray exists (rows 0 and 1 force d1 = 2 d3 and
# 12.001 d3 + 0.001 d5 >= 0 with d3, d5 <= 0: every direction is 0), and
# glpsol --exact finds the optimum we report.  The classifier names that peer
# error, and only when both exact checks hold.
@pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol missing")
def test_fuzz_names_peers_that_call_a_bounded_lp_unbounded():
    if ROOT not in sys.path:
        sys.path.insert(0, ROOT)
    from bench.fuzz import route_lp
    from bench.fuzz.worker import make_case
    case = make_case("lp", 41, 60)
    ours = "ours: optimal (our objective %r); peers: unbounded"
    assert route_lp.peers_unbounded_refuted(case, ours % 3600867540.3233337)
    assert not route_lp.peers_unbounded_refuted(case, ours % 3600000000.0)
    # maximise x0 with x0 >= 0 and x0 - x1 <= 1: a ray (1, 1) exists
    unbounded = {"n": 2, "cost": [1.0, 0.0], "lower": [0.0, 0.0], "upper": [INF, INF],
                 "rows": [[-INF, 1.0, {"0": 1.0, "1": -1.0}]], "integer": [False, False], "sense": -1,
                 "offset": 0.0}
    assert not route_lp.peers_unbounded_refuted(unbounded, ours % 5.0)


def ray_holds(cost, lower, upper, rows, ray, sense=1):
    """The direction, read exactly, keeps every finite bound, moves no row
    towards a finite side by more than the rounding of its terms (1e-12 of
    them) and improves the objective."""
    from fractions import Fraction
    d = [Fraction(v) for v in ray]
    if not any(d):
        return False
    for j, v in enumerate(d):
        if (lower[j] > -INF and v < 0) or (upper[j] < INF and v > 0):
            return False
    for lo, up, co in rows:
        a = sum(Fraction(c) * d[j] for j, c in co.items())
        rounding = Fraction(1, 10 ** 12) * sum(abs(Fraction(c) * d[j]) for j, c in co.items())
        if (lo > -INF and a < -rounding) or (up < INF and a > rounding):
            return False
    return sense * sum(Fraction(c) * v for c, v in zip(cost, d)) < 0


# Case 421 of the lp fuzz route, seed 61 (minimise; clp, cbc and glpsol:
# unbounded: x4 = 1 and x0 a little below -0.0002 is a ray in exact arithmetic).  On the way there the primal
# simplex meets the logical of row 2 entering with a pivot of 1.28e-6 in row 1,
# whose basic value is 3.4e10: the tolerance vanishes in that row's space, and
# pivot times quotient fell short of the space, so the row that set the
# relaxed step did not qualify in its own ratio test. No leaving row, a
# direction that is no ray, and the answer was Unknown on every route.
CASE_421 = (
    [0.0, 1.0, -3.0, 3.0, -2.0],
    [-INF, 2.5, -0.5, 2.0, 0.0],
    [INF, INF, 4.25, INF, INF],
    [(-5.0, INF, {0: -0.001, 1: -9.32, 3: -3.0}),
     (-INF, 9.0, {0: 5.0, 2: -2.0, 4: 0.001}),
     (-INF, 5.0, {0: -0.001, 1: 1.97, 2: 4.89, 3: -0.001, 4: -100000.0}),
     (-INF, -5.946, {0: 0.001, 1: -5.99, 2: 100000.0})],
)


@pytest.mark.parametrize("options", [{}, {"presolve": "false"}, {"simplex_strategy": 4},
                                     {"presolve": "false", "simplex_strategy": 4}])
def test_the_row_that_sets_the_relaxed_step_leaves_the_basis(options):
    cost, lower, upper, rows = CASE_421
    s = make_solver(cost, lower, upper, rows, **options)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Unbounded"
    _, has_ray, ray = s.getPrimalRay()
    assert has_ray and ray_holds(cost, lower, upper, rows, list(ray))


# Case 1149 of the lp fuzz route, seed 121 (minimise, offset -2.5; clp, cbc
# and glpsol --exact: optimal, our basis is exactly primal and dual feasible,
# 571526803.733 with the offset).  The dual simplex hands a basis with one
# infeasible basic column (x4 at -32784 below 3) to primal phase 1, whose only
# way on is the logical of row 3: its phase-1 dual is 5.7e-10 in exact
# arithmetic, the sum of its column's entries in the infeasible rows, so even
# at a smaller dual tolerance the ratio test read that entry as below its
# pivot tolerance, met no infeasible row, and phase 1 ended Unknown.
CASE_1149 = (
    [-1.0, 1.0, -3.0, 1.0, -3.0, -2.0],
    [2.0, 0.0, -3.0, -INF, 3.0, 2.0],
    [4.0, INF, INF, INF, 7.0, 4.0],
    [(-INF, 14.123000000000001, {0: 6.0, 1: -7 / 3, 2: 5.0, 4: 4.0, 5: 100000.0}),
     (-INF, 2.0, {0: -3.0, 3: -0.001}),
     (-7.0, INF, {1: 8.28, 2: -3.0, 4: -7 / 3}),
     (-INF, -9999.0, {0: -0.001, 1: -1.0, 3: -100000.0, 4: 0.001, 5: -7 / 3}),
     (-8.0, INF, {2: -5.0, 4: -0.001, 5: 1.0}),
     (-INF, 5.0, {0: -100000.0, 1: 9.0, 2: 5.0, 3: -0.001, 4: 2.0, 5: 100000.0})],
)


@pytest.mark.parametrize("options", [{}, {"presolve": "false"}, {"simplex_strategy": 4},
                                     {"presolve": "false", "simplex_scale_strategy": 0}])
def test_phase_one_reads_the_small_entries_of_a_small_dual(options):
    cost, lower, upper, rows = CASE_1149
    s = make_solver(cost, lower, upper, rows, offset=-2.5, **options)
    s.run()
    check_optimal(s, lower, upper, rows, 571526803.733, rel=1e-10)


# Case 1938 of the lp fuzz route, seed 91, with scaling and presolve off (maximise; clp,
# cbc and glpsol --exact: unbounded).  Primal phase 1 moves basic values to
# 1e9, where an ulp exceeds the feasibility tolerance: a leaving column landed
# a rounding above its bound, kept its phase-1 cost as a nonbasic column, came
# straight back in and the ratio test found no row.  The iterations then went
# on after phase 1 had ended undecided, with infinite steps.
CASE_1938 = (
    [3.0, -1.0, 4.0, -3.0, -5.0, 2.0],
    [-INF, -INF, -INF, -INF, -1.0, -INF],
    [4.25, 2.25, INF, 2.0, -1.0, INF],
    [(7.0, INF, {0: -4.0, 1: 0.001, 2: -2.0, 5: -1.0}),
     (-3.0, INF, {0: -7 / 3, 1: -100000.0, 2: -3.43, 3: 100000.0, 4: 7 / 3, 5: -5.0}),
     (90000.0, INF, {2: -2.0, 4: 2.16}),
     (7.0, INF, {1: -1.72, 2: 9.0, 3: -5.75, 5: -5.0}),
     (90000.0, 90000.0, {0: 4.14, 2: 100000.0, 4: 0.001, 5: -7 / 3})],
)


@pytest.mark.parametrize("options", [{"simplex_scale_strategy": 0, "presolve": "false"}, {}, {"presolve": "false"}])
def test_a_column_that_leaves_in_phase_one_carries_no_phase_one_cost(options):
    cost, lower, upper, rows = CASE_1938
    s = make_solver(cost, lower, upper, rows, sense=-1, offset=3.0, **options)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Unbounded"
    _, has_ray, ray = s.getPrimalRay()
    assert has_ray and ray_holds(cost, lower, upper, rows, list(ray), sense=-1)


def farkas_proves(lower, upper, rows, y):
    """The multipliers y, read exactly, prove that no point meets the rows and
    bounds: y^T A x over the column bounds stays below the least y^T r over
    the row sides, where what y^T A leaves on a column without the needed
    bound is no more than the rounding of its terms (1e-12 of them) and does
    not close the gap before |x| reaches 1e12."""
    from fractions import Fraction
    y = [Fraction(v) for v in y]
    least = Fraction(0)
    for (lo, up, _), v in zip(rows, y):
        if v > 0:
            if lo == -INF:
                return False
            least += v * Fraction(lo)
        elif v < 0:
            if up == INF:
                return False
            least += v * Fraction(up)
    most, leftover = Fraction(0), Fraction(0)
    for j in range(len(lower)):
        terms = [v * Fraction(co[j]) for (_, _, co), v in zip(rows, y) if j in co]
        g = sum(terms)
        bound = upper[j] if g > 0 else lower[j]
        if g == 0:
            continue
        if abs(bound) == INF:
            if abs(g) > Fraction(1, 10 ** 12) * sum(abs(t) for t in terms):
                return False
            leftover += abs(g)
        else:
            most += g * Fraction(bound)
    return least - most > 0 and leftover * 10 ** 12 < least - most


# Infeasible LPs of the fuzz (clp, glpsol --exact: infeasible) whose simplex
# proof was rejected, so Unknown: the proof dropped multipliers that are small
# against their rows' largest entries, and what they cancel on a free column
# was then taken for a residual that spoils the proof (the ray handed out also
# dropped entries below 1e-14); or the rounding left on a basic column was
# held against the gap as if the column could move that far.
INFEASIBLE = {
    # seed 91 case 394 (maximise): a multiplier of 4.9e-13 on an equation
    # cancels 9.7e-13 on a free basic column; the LP misses by 6.9e-5
    "s91_c394": ([4.0, 9.0, -3.0, -1.0, 3.0, -5.0, -1.0, -1.0],
                 [-INF, -INF, 1.0, -2.0, 0.0, -INF, -2.5, 0.0],
                 [7.25, INF, INF, -2.0, INF, INF, INF, INF],
                 [(-7.0, INF, {1: 5.12, 4: -100000.0}),
                  (6.0, 6.0, {0: 7.83, 1: -100000.0, 2: 1.0, 4: 3.0, 5: 0.001, 6: 6.0}),
                  (5.0, 5.0, {0: 6.0, 1: -6.74, 2: -4.0, 4: -100000.0, 6: -3.0, 7: -5.94}),
                  (-70000.0, -69990.0, {0: 3.0, 2: 0.001, 3: 7 / 3, 5: -0.001, 6: 100000.0, 7: 4.92}),
                  (-INF, 11.0, {0: 6.0, 1: -7 / 3, 2: -7 / 3, 5: -7.15, 6: 6.0, 7: 0.001}),
                  (-7.328, 2.6719999999999997, {0: 100000.0, 1: -0.001, 2: -5.64}),
                  (-3.0, -3.0, {0: 1.75, 5: -2.0, 6: -3.0})], -1),
    # seed 61 case 1505
    "s61_c1505": ([-1.0, 0.0, 2.09, -3.0, 0.001], [3.5, 1.0, 0.0, -INF, -INF], [7.25, 1.0, INF, INF, INF],
                  [(-7.0, INF, {0: 5.0, 3: -3.0, 4: -3.0}), (-INF, 12.0, {0: -7.84, 1: 9.0, 4: 4.0}),
                   (0.0, INF, {0: 5.46, 2: 100000.0, 3: 4.0}),
                   (-6.0, -6.0, {0: 7 / 3, 1: -7.32, 2: 1.0, 3: -0.001}),
                   (-60000.0, INF, {0: -7 / 3, 1: 6.0, 3: -100000.0, 4: -0.001}),
                   (-5.0, -5.0, {1: 6.0, 2: 0.001, 3: -1.0, 4: -100000.0})], 1),
    # writers route, seed 61 case 1547: phase 1 of the primal simplex ends
    # exactly optimal with x1 at -929, and its multipliers leave on the
    # basic column x2 3.5e-9, the rounding of terms of 9e7 (exactly zero for
    # the exact multipliers), which alone let x2 close the gap at 2.6e11
    "s61_c1547": ([-5.0, -2.0, 100000.0, -5.0, -1.0], [-INF, 0.0, 0.0, 0.0, -INF], [INF, INF, INF, INF, INF],
                  [(9.0, INF, {0: -1.0, 1: -0.001, 2: 100000.0, 3: 0.001}), (-1.702, -1.702, {2: 0.001, 4: -2.0}),
                   (-50000.0, INF, {2: 7 / 3, 3: -100000.0, 4: 7 / 3}),
                   (-4.0, -2.0, {0: 100000.0, 1: 3.0, 2: -100000.0, 3: 6.0, 4: 3.81}),
                   (-INF, 7.868, {1: 1.0, 2: 4.0}), (-8.0, 2.0, {0: 3.52, 2: -100000.0}),
                   (-60000.0, INF, {3: -7 / 3})], 1),
    # seed 121 case 1267: 3 x3 >= 4.472 with x3 <= 1
    "s121_c1267": ([-2.0, 4.0, 4.0, -5.0], [0.0, -INF, -INF, -4.0], [INF, 4.25, 4.0, 1.0],
                   [(-INF, 13.0, {0: 100000.0, 2: -4.0, 3: -2.0}),
                    (-INF, -4.79, {0: -100000.0, 1: -0.001, 3: -0.001}),
                    (5.655, INF, {0: 0.001, 3: -100000.0}), (4.472, INF, {3: 3.0}),
                    (0.0, 0.5, {0: -0.001, 1: -4.43, 2: 6.0, 3: 0.001}),
                    (6.0, INF, {0: -7 / 3, 1: -7 / 3})], 1),
}


@pytest.mark.parametrize("scale", [0, 1])
@pytest.mark.parametrize("name", sorted(INFEASIBLE))
def test_infeasibility_proofs_that_rounding_alone_spoiled(name, scale):
    cost, lower, upper, rows, sense = INFEASIBLE[name]
    s = make_solver(cost, lower, upper, rows, sense=sense, presolve="false", simplex_scale_strategy=scale)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Infeasible"
    _, has_ray, y = s.getDualRay()
    assert has_ray and farkas_proves(lower, upper, rows, list(y))


# Case 1800 of the lp fuzz route, seed 91: solved, then a row added and
# solved again from the basis (glpsol --exact: optimal -1649738345; our basis
# is exactly primal and dual feasible).  The primal clean-up of the resolve
# took one step through a pivot below its usual tolerance and, the phase
# ending without a fresh factorisation, reported values from the updated
# one: the row activities of the columns missed a side by 8e-4, so Unknown.
CASE_1800 = (
    [-5.0, 3.0, 1.0, -5.0, -2.0, -3.0, -2.0],
    [0.0, -2.0, -INF, -INF, -INF, -INF, -3.0],
    [INF, 4.0, INF, INF, INF, 0.0, INF],
    [(-INF, 40005.0, {0: 0.001, 3: 100000.0, 4: 6.0, 5: 5.0, 6: -100000.0}),
     (6.0, INF, {1: -100000.0, 2: 6.0, 4: 6.0, 5: 0.001}),
     (-INF, 18.0, {3: -0.001, 5: -100000.0, 6: 5.0}),
     (5.0, INF, {1: -0.001, 4: 7 / 3})],
)


def test_a_phase_that_took_small_pivots_ends_on_a_fresh_factorisation():
    import numpy as np
    from palvex.zelkor_engine import tarvos
    cost, lower, upper, rows = CASE_1800
    s = make_solver(cost, lower, upper, rows)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    added = (-5.0, -1.0, {0: -1.0, 5: 1.0, 6: 1.0})
    assert s.addRow(added[0], added[1], 3, np.array([0, 5, 6], dtype=np.int32), np.array([-1.0, 1.0, 1.0])) == tarvos.TarvosStatus.kOk
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert s.getInfo().objective_function_value == pytest.approx(-1649738344.8323333, rel=1e-10)
    x = list(s.getSolution().col_value)
    for lo, up, co in rows + [added]:
        terms = [a * x[j] for j, a in co.items()]
        assert lo - 1e-12 * sum(map(abs, terms)) - 1e-7 <= sum(terms) <= up + 1e-12 * sum(map(abs, terms)) + 1e-7


@pytest.mark.parametrize("integer", [[0, 0, 0, 0], [0, 1, 1, 0]], ids=["lp", "mip"])
@pytest.mark.parametrize("presolve", ["true", "false"])
def test_a_direction_that_meets_a_bound_far_out_is_no_ray(integer, presolve):
    # Raising x0 moves x1 towards its bound -2 at 2e-12 per unit: below every
    # pivot and ray tolerance, so the direction was taken for a ray and the LP
    # called unbounded. x1 meets its bound after a step of 3e12: the optimum
    # is 2.776000006e12 (glpsol --exact, clp); x3 <= 13880 by row 2.
    rows = [(-INF, INF, {0: 1e5, 1: 0.001, 2: 6.0, 3: 1e5}), (-8.0, -3.0, {0: 0.001, 1: 3.0, 3: -1e5}),
            (2.0, 4.0, {1: 4.94, 2: 6.57, 3: 0.001})]
    s = make_solver([2.0, 7 / 3, 1.0, -0.001], [0.0, -2.0, 0.0, -INF], [INF, 4.0, 2.0, INF], rows,
                    integer=integer, sense=-1, offset=-2.5, presolve=presolve)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert s.getInfo().objective_function_value == pytest.approx(2.776000006e12 - 2.5, rel=1e-8)


# Case 1671 of the lp fuzz route, seed 311. Unscaled, the primal phase 2 lets
# x1 enter: x0 moves by 1e-8 per unit of x1 and x2 towards its bound -3 by
# 1e-16, which keeps row 3 on its side; the basic x2 meets -3 only after a
# step of 3e16, the optimum (glpsol --exact: 3.00023012000903e16, x0 = 3.00023e8,
# x1 = -3.00023e16; clp and cbc agree). The direction was taken for a ray as
# the step lies beyond any step limit. Scaled, the dual phase 1 meets a dual
# ray with no cost perturbation left to remove (once a solve error): the
# primal simplex goes on from its basis to the optimum. With x2 free the same
# direction is a ray (glpsol --exact: unbounded).
CASE_1671 = (
    [4.0, -1.0, 0.0, -1.0, 4.0], [-INF, -INF, -3.0, 2.0, 3.5], [INF, INF, INF, 5.0, 3.5],
    [(8.262, 13.262, {0: 1e5, 1: 0.001, 2: -1.0, 3: 0.001, 4: 1.0}), (-8.4, INF, {0: 0.001}),
     (-INF, 10.0, {2: 5.0, 3: -5.0, 4: -7 / 3}), (-9.0, INF, {0: -0.001, 2: -1e5, 4: 4.0})],
)


@pytest.mark.parametrize("x2_lower, scale, expected", [(-3.0, 0, "Optimal"), (-3.0, 1, "Optimal"),
                                                       (-INF, 0, "Unbounded"), (-INF, 1, "Unbounded")],
                         ids=["noscale", "scaled", "x2-free-noscale", "x2-free-scaled"])
def test_a_basic_column_that_meets_its_bound_after_a_huge_step_blocks_the_ray(x2_lower, scale, expected):
    cost, lower, upper, rows = CASE_1671
    lower = [lower[0], lower[1], x2_lower] + lower[3:]
    s = make_solver(cost, lower, upper, rows, sense=-1, presolve="false", simplex_scale_strategy=scale)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == expected
    if expected == "Optimal":
        assert s.getInfo().objective_function_value == pytest.approx(3.00023012000903e16, rel=1e-12)
        x = list(s.getSolution().col_value)
        assert violation(lower, upper, rows, None, x) <= 1e-6
