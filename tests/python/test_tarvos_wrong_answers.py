"""Small LPs and MIPs on which the engine once gave a wrong verdict.  Each
model is given as dense rows; the expected verdict is the one cbc, clp and
glpsol give for the same model, and an answer of Optimal is checked against
the model itself (bounds, rows, integrality)."""
import math

import pytest

from palvex.zelkor_engine import tarvos

from conftest import lp_solver

INF = math.inf
MS = tarvos.TarvosModelStatus
ST = tarvos.TarvosStatus


def make_solver(cost, lower, upper, rows, integer=None, sense=1, offset=0.0, **options):
    """A quiet solver holding the model; rows are (lower, upper, {column: value})."""
    model = {"cost": cost, "lower": lower, "upper": upper, "rows": rows, "sense": sense, "offset": offset,
             "integer": integer if integer else [0] * len(cost)}
    return lp_solver(model, dict({"time_limit": 20.0}, **options))


def exact_mip_optima(cases):
    """The exact optimum of every case = (cost, lower, upper, rows, integer) of a table."""
    from conftest import exact_mip_answer
    out = {}
    for name, (cost, lower, upper, rows, integer) in cases.items():
        a = exact_mip_answer(cost, lower, upper, rows, integer)
        assert a.status == "optimal"
        out[name] = float(a.value)
    return out


def check_exact_mip_optimum(case, presolve, best, rel=None, better_by=None):
    """Solves case = (cost, lower, upper, rows, integer) with mip_rel_gap 0 and checks
    the point against the model and the optimum against the exact one: equal within
    rel when given, else no worse (a point within the tolerance may be a little better,
    by at most better_by relative when given)."""
    cost, lower, upper, rows, integer = case
    s = make_solver(cost, lower, upper, rows, integer, presolve=presolve, mip_rel_gap=0.0)
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    x = list(s.getSolution().col_value)
    assert violation(lower, upper, rows, integer, x) <= 1e-6
    obj = s.getInfo().objective_function_value
    if rel is None:
        assert obj <= best + 1e-9 * abs(best)
        if better_by is not None:
            assert obj >= best - better_by * max(1.0, abs(best))
    else:
        assert obj == pytest.approx(best, rel=rel)


def violation(lower, upper, rows, integer, x):
    """The largest bound, row or integrality violation of the point x."""
    worst = 0.0
    for j, v in enumerate(x):
        worst = max(worst, lower[j] - v, v - upper[j])
        if integer and integer[j]:
            worst = max(worst, abs(v - round(v)))
    for lo, up, co in rows:
        act = sum(a * x[j] for j, a in co.items())
        worst = max(worst, lo - act, act - up)
    return worst


# An all-integer equation whose columns but one share a divisor g forces the
# remaining column onto one residue class modulo g; when its bounds hold no
# value of that class the MIP is infeasible (cbc, glpsol: infeasible).
DIVISOR_CASES = {
    # -x0 - x1 - 3.82 x2 = 4 with x2 = -2: x0 + x1 = 3.64 (scaled by 50: x2 must be a multiple of 50)
    "residue_zero": ([0, 0, 0], [-3, -1, -2], [INF, INF, -2], [(4, 4, {0: -1, 1: -1, 2: -3.82})]),
    # -x0 - x1 - 3.82 x2 = 4.5 with x2 = -2: x0 + x1 = 3.14 (x2 = 25 modulo 50)
    "residue_nonzero": ([0, 0, 0], [-3, -1, -2], [INF, INF, -2], [(4.5, 4.5, {0: -1, 1: -1, 2: -3.82})]),
    # -7/3 x0 - x1 + 8.47 x2 = -7 with x0 = -4: x1 = 49/3 + 8.47 x2 (scaled by 300: x2 a multiple of 100,
    # so x2 = 0 within [-2, 2] and x1 = 49/3 > 0); no x2 in -2..2 gives an integer x1 <= 0
    "residue_leaves_the_row_unmet": ([0, 0, 0], [-4, -INF, -2], [-4, 0, 2], [(-7, -7, {0: -7 / 3, 1: -1, 2: 8.47})]),
}


@pytest.mark.parametrize("name", sorted(DIVISOR_CASES))
@pytest.mark.parametrize("presolve", ["auto", "false"])
def test_integer_equation_without_a_value_for_its_odd_column_is_infeasible(name, presolve):
    cost, lower, upper, rows = DIVISOR_CASES[name]
    s = make_solver(cost, lower, upper, rows, integer=[1, 1, 1], sense=-1, presolve=presolve)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Infeasible"


# Unbounded LP relaxations plus integer columns: the MIP is unbounded (cbc:
# unbounded); the ray is named for each.
UNBOUNDED_MIPS = {
    # maximise 3 x0 + x1; ray x1 = t, x2 = -t/2
    "one_integer_in_rows": ([3, 1, 0], [-2, -INF, -INF], [4, INF, INF],
                            [(2, INF, {0: -1, 1: 2, 2: 1.37}), (0, INF, {0: 3, 1: -2, 2: -4})], [1, 0, 0], -1),
    # minimise 3 x1 with an integer column in no row; ray x3 = x2 = t, x1 = -t - 3.5
    "isolated_integer": ([0, 3, 0, 0, 0], [-INF] * 5, [9, INF, INF, INF, INF],
                         [(-INF, 3, {0: 1, 2: -1, 3: 1}), (-4, -3, {0: 1, 1: 1, 3: 1}), (7, INF, {2: -1, 3: 9})],
                         [0, 0, 0, 0, 1], 1),
    # an all-integer equation left by presolve with a side near 60 that the
    # substitutions at 7e15 moved off an integer: answered infeasible
    # (exact_mip: unbounded)
    "side_rounded_at_7e15": ([1, 0, -1e6, -3, -3], [-INF, -INF, 999999999999996, -2, -INF], [INF, INF, 1e15, -2, INF],
                             [(-6999999999999982, -6999999999999982, {0: -1, 1: -0.25, 2: -7, 3: 0.5, 4: -2}),
                              (-1000000000000056, -1000000000000056, {0: -7, 1: 3, 2: -1, 3: -1, 4: -7})],
                             [1, 1, 0, 1, 1], 1),
}


@pytest.mark.parametrize("name", sorted(UNBOUNDED_MIPS))
def test_mip_with_an_unbounded_relaxation_is_unbounded(name):
    cost, lower, upper, rows, integer, sense = UNBOUNDED_MIPS[name]
    s = make_solver(cost, lower, upper, rows, integer=integer, sense=sense)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Unbounded"
    # the point it keeps is feasible
    assert violation(lower, upper, rows, integer, list(s.getSolution().col_value)) <= 1e-6


def test_bounded_mip_with_free_columns_stays_optimal():
    # the ray check must not fire on a bounded MIP: min x0 + x1, x0 + x1 >= 2.5, x0 - x1 <= 1, free integers
    rows = [(2.5, INF, {0: 1, 1: 1}), (-INF, 1, {0: 1, 1: -1})]
    s = make_solver([1, 1], [-INF, -INF], [INF, INF], rows, integer=[1, 1])
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert s.getInfo().objective_function_value == pytest.approx(3.0)


def test_bounded_mip_whose_cone_lp_crosses_a_bound_by_rounding_stays_optimal():
    # the recession-cone LP answers d3 = -3e-13 against x3 >= 0; with row 0's
    # entry -1e5 that crossing balances 0.001 d5, which x3 >= 0 forbids to balance
    cost = [-5.0, -1.0, -3.0, -1.0, -3.0, -1.0, -2.0, 0.0]
    lower = [-INF, -INF, 0.0, 0.0, -3.0, -INF, -INF, -1.0]
    upper = [9.25, 6.0, 6.0, INF, INF, INF, 2.0, 2.0]
    rows = [(-3.392, INF, {0: 9.0, 1: 5.0, 2: 1.0, 3: -1e5, 5: 0.001, 6: 2.34, 7: 2.0}),
            (-INF, -74410.0, {0: -1.86, 2: -8.93, 5: 5.0, 6: -2.0}),
            (-INF, 40005.0, {0: 7.88, 1: 2.0, 2: -7 / 3, 3: 5.0, 4: -3.37, 5: -8.73, 6: 4.04, 7: 9.0}),
            (6.0, 11.0, {0: -1.0, 1: -2.0, 2: -2.0, 3: 5.0, 4: -3.0, 5: -1e5, 6: -1e5, 7: 0.001})]
    integer = [0] * 7 + [1]
    best = exact_mip_optima({"f": (cost, lower, upper, rows, integer)})["f"]
    s = make_solver(cost, lower, upper, rows, integer=integer, offset=3.0)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert violation(lower, upper, rows, integer, list(s.getSolution().col_value)) <= 1e-6
    assert s.getInfo().objective_function_value == pytest.approx(best + 3.0, rel=1e-9)


def test_mip_presolve_keeps_a_slack_row_whose_dual_sign_is_only_nearly_implied():
    # x2 (cost 0.001, entry -1e5 in row 4) implies row 4's dual only >= -1e-8: taking row 4 as tight
    # put x2 at 0.0002481 and lost 2.1e-4 (answered -47.7499997519 with mip_rel_gap 0).
    # cbc, glpsol: optimum -47.750209375 at x = [-4, 2, -0.209375, -1.75, 3, 3]
    rows = [(-5, INF, {1: 1, 2: 4, 3: -1.69, 5: -3.04}), (-INF, 19, {1: 8.95, 2: -4, 5: -1}),
            (-INF, 8, {0: 2, 4: -5, 5: 7 / 3}), (-1, 4, {3: -4, 4: -1}),
            (-8, INF, {1: 6.53, 2: -1e5, 3: 3, 4: 3}), (-INF, 12, {0: -1, 2: -7 / 3, 3: 1e5, 4: -7 / 3, 5: -3.41})]
    lower, upper, integer = [-4, 2, -INF, -INF, -3, 2], [INF, 6, INF, INF, 3, INF], [0, 1, 0, 0, 1, 1]
    s = make_solver([4, 0, 0.001, 1, -5, -5], lower, upper, rows, integer=integer, mip_rel_gap=0.0)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert s.getInfo().objective_function_value == pytest.approx(-47.750209375, abs=1e-9)
    assert violation(lower, upper, rows, integer, list(s.getSolution().col_value)) <= 1e-6


def test_lp_presolved_to_empty_is_solved():
    # presolve reduces it to empty; the postsolved basis could not be installed
    # (clp, cbc, glpsol: optimum -35048592833.142857 at x = [8, 24975.12, 0.422, 0])
    rows = [(0.422, INF, {2: 1, 3: 1}), (0, INF, {0: 1, 3: -1}), (-INF, 60000.5, {1: 7 / 3, 2: 1e5})]
    lower, upper = [2, 0, -INF, -INF], [8, INF, INF, INF]
    s = make_solver([1, -1e5, 0, 2], lower, upper, rows)
    assert s.run() == ST.kOk
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert s.getInfo().objective_function_value == pytest.approx(-35048592833.142857, rel=1e-9)
    assert violation(lower, upper, rows, None, list(s.getSolution().col_value)) <= 1e-6


def test_iis_of_an_infeasible_lp_does_not_depend_on_the_objective_sense():
    # row 9 (9 x1 <= -4) and row 1 (6 x1 <= -13) each clash with x1 >= 0 on their own
    rows = [(5, INF, {3: 9}), (-INF, -13, {1: 6}), (-1, INF, {0: -1, 4: -2}),
            (-50000, INF, {0: 3, 1: 1e5, 4: -0.001}), (-6, INF, {1: 3, 2: 2, 3: 3}), (-6, -5, {1: 1e5}),
            (-1, INF, {0: -1e5, 1: -7 / 3, 2: 4, 3: -2, 4: 6.84}), (9, 9.5, {4: 5}), (-INF, -4, {0: -1, 4: -2}),
            (-INF, -4, {1: 9})]
    found = []
    for sense in (1, -1):
        s = make_solver([0] * 5, [-INF, 0, -INF, -INF, -INF], [8.25, INF, INF, INF, INF], rows, sense=sense,
                        offset=3.0, iis_strategy=0)
        iis = tarvos.TarvosIis()
        assert s.getIis(iis) == ST.kOk
        found.append((list(iis.row_index), [int(b) for b in iis.row_bound], list(iis.col_index),
                      [int(b) for b in iis.col_bound]))
        assert s.getLp().sense_ == (tarvos.ObjSense.kMinimize if sense == 1 else tarvos.ObjSense.kMaximize)
    assert found[0] == found[1]
    row_index, row_bound, col_index, col_bound = found[0]
    upper, lower = int(tarvos.IisBoundStatus.kIisBoundStatusUpper), int(tarvos.IisBoundStatus.kIisBoundStatusLower)
    assert len(row_index) == 1 and row_index[0] in (1, 9) and row_bound == [upper]
    assert col_index == [1] and col_bound == [lower]


def test_unscaled_simplex_keeps_the_column_bounds():
    # without scaling a bound shifted by the primal clean-up stayed in place and
    # x0 = -0.065 (x0 >= 0) was reported optimal (clp, glpsol: optimum -827.197375)
    rows = [(2.935, 3.435, {0: 1, 2: -1}), (-INF, 15.297, {0: 1e5, 1: 1}), (6510, 6510.5, {1: 1, 3: 8}),
            (0, INF, {1: 1e5})]
    lower, upper = [0, 0, -INF, 0], [INF, INF, 3, INF]
    for options in ({}, {"simplex_scale_strategy": 0, "presolve": "false"}):
        s = make_solver([0, -1, 0, -1], lower, upper, rows, **options)
        s.run()
        assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
        assert s.getInfo().objective_function_value == pytest.approx(-827.197375, rel=1e-9)
        assert violation(lower, upper, rows, None, list(s.getSolution().col_value)) <= 1e-6


def test_unscaled_unbounded_lp_is_not_called_infeasible():
    # feasible and unbounded (clp, cbc, glpsol --exact); unscaled, the primal phase 1
    # took multipliers whose only gap-closing terms sit on free columns (2e-10) for a
    # proof of infeasibility. Undecided answers are sound, Infeasible is not.
    rows = [(-3.135, INF, {3: 2.13, 4: 0.21}), (0, INF, {0: -7 / 3, 1: 2, 3: -2}),
            (-65560, -65560, {0: 3, 1: 1e5, 2: -7.15, 3: -0.001}), (-INF, 3, {0: 3, 2: 1e5, 4: -0.31}),
            (1, INF, {0: 7 / 3, 1: -6.08, 2: 0.001, 3: -7 / 3, 4: 2}), (-60000, INF, {0: 3, 2: 7.19, 3: -5})]
    s = make_solver([3, -3.84, -5, 4, 2], [0, 0, -INF, -3, -INF], [INF] * 5, rows, sense=-1, offset=3.0,
                    simplex_scale_strategy=0, presolve="false")
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) in ("Unbounded", "Unknown", "Primal infeasible or unbounded")


def test_presolve_off_badly_scaled_infeasible_lp_is_answered():
    # the primal phase 1 found no row for a step and the run failed (kError,
    # "Not Set"); clp, cbc, glpsol: infeasible
    rows = [(-1990, INF, {1: -1, 5: 1}), (7, INF, {2: -1, 4: 0.001}), (-INF, -0.5, {1: -0.001, 3: 1e5, 4: 4, 5: 1}),
            (-INF, 6, {1: 1, 2: 1}), (-INF, -49999, {3: -0.001, 5: 1}), (-86150, -86150, {0: 5, 2: -0.001})]
    s = make_solver([-1, 0.001, 0, 0, 0, -1], [2.5, 0, -INF, 3, -INF, -INF], [INF] * 6, rows, presolve="false")
    assert s.run() != ST.kError
    assert s.modelStatusToString(s.getModelStatus()) == "Infeasible"


def test_iis_deletion_filter_retries_an_undecided_warm_start():
    # a warm-started bound test of the deletion filter ended Unknown and getIis
    # failed (kError); clp, glpsol: infeasible. The IIS found: 3 x0 <= -8,
    # 2 x0 + x1 >= 3, 4.95 x0 - 0.001 x1 - 1e5 x2 >= 8, 4 x0 - 7/3 x1 + 1e5 x2 >= -9
    # (the last two add up to 8.95 x0 - 2.334 x1 >= -1, so x1 <= -9.8 against x1 >= 8.3).
    rows = [(-INF, -7, {0: 7 / 3}), (-8, -8, {0: 3}), (-INF, 2.5, {0: 2, 1: 1}), (-6.514, 3.486, {1: -1, 2: -1e5}),
            (-40000, INF, {1: -0.001}), (3, INF, {0: 2, 1: 1}), (8, INF, {0: 4.95, 1: -0.001, 2: -1e5}),
            (-7, INF, {0: 5, 1: 2, 2: -0.001}), (-9, INF, {0: 4, 1: -7 / 3, 2: 1e5})]
    s = make_solver([4, 4, 0], [-1.5, 1.5, 0], [-1.5, 4.25, INF], rows, offset=-2.5, iis_strategy=1)
    iis = tarvos.TarvosIis()
    assert s.getIis(iis) == ST.kOk
    assert list(iis.row_index) == [1, 5, 6, 8]
    assert [int(b) for b in iis.row_bound] == [3, 2, 2, 2]


@pytest.mark.parametrize("integer", [[0, 1], [0, 0]], ids=["mip", "lp"])
def test_singleton_row_crossing_is_judged_at_the_bound_the_column_keeps(integer):
    # x1 fixed at -1 leaves 1e5 x0 = -3 with x0 >= 0: x0 = 0 misses the row by 3.
    # The crossing was measured against |a| times x0's far bound (4286, from
    # 7/3 x0 <= 10000.5), passed as rounding noise, and the MIP presolve
    # answered -6.5 at a point breaking the row (Solve error); cbc, glpsol: infeasible.
    rows = [(-INF, 10000.5, {0: 7 / 3}), (-9, -9, {0: 1e5, 1: 6}), (-INF, INF, {0: 7.89, 1: -7 / 3})]
    s = make_solver([-3, 4], [0, -1], [INF, -1], rows, integer=integer, sense=-1, offset=-2.5)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Infeasible"


# MIPs with bounds of 1e11 .. 1e15 beside small entries, whose optima the search
# or presolve cut off through rounding at the bounds' size; each case is
# (cost, lower, upper, rows, integer), its optimum the exact one (bench/fuzz/exact_mip).
HUGE_BOUND_MIPS = {
    # a cut complemented x0 at its upper bound 1e15 - 1: 55 (1e15 - 1) has no
    # double, and cuts off by up to 4 units came back (answered -21)
    "cut_at_a_bound_of_1e15": ([-1, 0, 5, -9], [3, -5, 0, -INF], [1e15 - 1, INF, 1, 3],
                               [(-274, -274, {0: -31, 1: 55, 2: 94}), (-163, -163, {0: -7, 2: 23, 3: -55})],
                               [1, 1, 1, 1]),
    "cut_at_a_bound_of_1e11": ([-1, 0, 5, -9], [3, -5, 0, -INF], [1e11, INF, 1, 3],
                               [(-274, -274, {0: -31, 1: 55, 2: 94}), (-163, -163, {0: -7, 2: 23, 3: -55})],
                               [1, 1, 1, 1]),
    # the same, as presolve finds it in this model (answered 1.125)
    "presolved_to_a_cut_at_1e15": ([0, 1, 1, 1, 1], [0, -INF, -INF, -2, -INF], [1e15, INF, INF, -1, INF],
                                   [(9.0625, 9.0625, {0: 0.5, 1: 0.5, 2: 0.5, 3: 3, 4: 5}),
                                    (-18.3125, -18.3125, {0: -2, 1: 5, 2: 1.5, 3: -2, 4: 3}),
                                    (-13.3125, -13.3125, {0: -1, 1: 3, 2: 1.5, 3: 1, 4: 2})], [1, 1, 0, 1, 1]),
    # and answered infeasible with presolve
    "cut_at_a_bound_of_1e12_infeasible": ([-3, 1, 2, 1e-6, 1, 0], [-4, -1e12, -INF, 3.999999, -5, -5],
                                          [-3, 1e12, INF, 6.0000001, -1, 1],
                                          [(-27.0625, -27.0625, {0: 3, 1: -0.25, 2: -2, 4: 1.5, 5: -2}),
                                           (27.3125, 27.3125, {0: 2, 1: 2, 2: 3, 3: 1.5, 4: 0.5, 5: 0.5}),
                                           (-11.375, -11.375, {0: 1.5, 1: 0.5, 2: 3, 3: -2, 4: 5, 5: -2})],
                                          [1, 1, 1, 1, 0, 1]),
    # presolve derived x1 >= -7.9998 from a row of terms near 7e12 (x1 >= -8
    # exactly), rounded it to x1 >= -7 and answered infeasible
    "presolve_bound_rounded_past_an_integer": ([0.5, 2, 1e-6], [-1, -INF, 999999999996], [-1, INF, 1e12],
                                               [(5000000000043, 5000000000043, {0: -7, 1: -7, 2: 5}),
                                                (-7000000000011, -7000000000011, {0: -1, 1: 5, 2: -7}),
                                                (2000000000002, 2000000000002, {0: -2, 1: -1, 2: 2}),
                                                (-250000000024, -250000000024, {0: 1, 1: 3, 2: -0.25}),
                                                (4999999999974.5, 4999999999974.5, {0: 1.5, 1: 0.5, 2: 5})],
                                               [1, 1, 0]),
    # a singleton row left by presolve held x1 = 1e12 - 4 to 1e-4 only (its
    # side near 6.7e11), and x1 >= 1e12 - 3 came out of the rounding: infeasible
    "presolve_singleton_row_rounded_past_its_value": ([0.5, -3, -1e6, 1e-6], [-2, 999999999996, -5, -2.0 ** 53],
                                                      [2, 1e12, -4, 0],
                                                      [(-249999999997, -249999999997, {0: -7, 1: -0.25, 2: -2, 3: -0.25}),
                                                       (500000000022.875, 500000000022.875,
                                                        {0: 0.5, 1: 0.5, 2: -7, 3: 1.5})], [1, 1, 0, 1]),
    # presolve scaled 2 x1 + 1.5 x2 - x3 - 7 x4 = -999999999999993.75 by 300 (a side no
    # double holds), placed x2 on a residue by the rounded side and left a row without an
    # integer point: infeasible
    "presolve_lattice_of_a_side_near_3e17": ([-1e6, 0, -1, 0, 2], [-3, -INF, -INF, 999999999999996, 0],
                                             [-3, INF, INF, 1e15, 1],
                                             [(-3.75, -0.75, {1: -0.25}),
                                              (-999999999999993.8, -999999999999993.8, {1: 2, 2: 1.5, 3: -1, 4: -7}),
                                              (21.5, 21.5, {0: -7, 1: 1, 2: 1, 4: -0.25}),
                                              (-INF, 499999999999993.5, {0: 0.5, 2: 2, 3: 0.5, 4: -7})],
                                             [0, 1, 0, 1, 1]),
    # presolve added 10/17 of an equation with a column near 1e12 to another row: the rounded
    # entries moved that row by 1e-4 at the model's points, and the search found none: infeasible
    "presolve_row_addition_rounded_at_1e12": ([0, 1, -1, 0, -3, 0], [-1, -2, -INF, -INF, -5, 999999999996],
                                              [-1, 6, INF, INF, -2, 1e12],
                                              [(999999999986.75, 999999999986.75, {1: 1, 2: 2, 3: 3, 4: 5, 5: 1}),
                                               (-999999999991, -999999999991, {0: -2, 1: 2, 2: 3, 3: 5, 4: 1.5, 5: -1}),
                                               (-6999999999942.375, -6999999999942.375,
                                                {0: -7, 1: 1.5, 2: 3, 3: -1, 4: -1, 5: -7})],
                                              [1, 0, 1, 1, 1, 1]),
    # free-column substitutions through rows with 7 x0 (x0 near 1e12) eliminated x4 and x5
    # with the multiplier 1/7: the rounded entries on x0 moved the rows left by 1e-4 at the
    # model's points, and a singleton row on x0 made of them had no value: infeasible
    "presolve_substitution_rounded_at_1e12": ([1e-06, -1, -3, 2, 0.5, -1], [999999999996.0, 1.25, -INF, 0, -INF, -INF],
                                              [1e12, 1.75, INF, 8, INF, INF],
                                              [(-6999999999973.375, -6999999999973.375,
                                                {0: -7, 1: -0.25, 2: 3, 3: -1, 5: -7}),
                                               (-6999999999989.625, -6999999999989.625,
                                                {0: -7, 1: -1, 2: 2, 3: -2, 4: 1, 5: -7}),
                                               (-249999999958.625, -249999999958.625,
                                                {0: -0.25, 1: 1, 2: -2, 4: -7, 5: -7}),
                                               (499999999985.4375, 499999999985.4375,
                                                {0: 0.5, 1: -1, 2: 3, 3: -2, 4: 0.5, 5: 3})],
                                              [1, 0, 1, 1, 0, 0]),
    # integer rows scaled by non-powers of two (8/3 ...) while a column had a bound near
    # 1e15: the activity sums, scaled as a whole, kept the rounding of the factor times
    # the terms at that bound; once the bounds had shrunk a row of small integers reported
    # the least activity 105.111 for 105 and was taken for infeasible
    "presolve_row_scaled_beside_a_bound_of_5e14": ([1e-06, -3, -1e6, -1e6], [-INF, -1e15, -INF, -1e12],
                                                   [INF, 5, INF, 5],
                                                   [(-12.5, -12.5, {0: -2, 1: -7, 3: -2}),
                                                    (-16.5, -16.5, {0: 1.5, 1: -1, 2: 0.5, 3: -2}),
                                                    (-12.125, -12.125, {0: 3, 1: 1, 2: -1, 3: 0.5}),
                                                    (4.875, 4.875, {0: -1, 1: -0.25, 2: 1.5, 3: 1.5})],
                                                   [1, 1, 1, 0]),
    "presolve_row_scaled_beside_a_bound_of_2e53": ([1, 1, -1e6], [-2.0 ** 53, 2, -1e15], [5, 2, 5],
                                                   [(14.5, 14.5, {0: 0.5, 1: 3, 2: 3}),
                                                    (22.5, 22.5, {0: 5, 1: -0.25, 2: -1})], [1, 1, 1]),
    "presolve_row_scaled_beside_a_bound_of_2e53_b": ([-1e6, 1, 0, 0.5], [1.9999989999999999, -2.0 ** 53, -3, -2.7],
                                                     [3.7, 0, 5, -0.2999999999999998],
                                                     [(8, 8, {0: 3, 1: 3, 3: -7}), (0, 0, {0: 2, 1: 0.5, 2: -0.25, 3: 1}),
                                                      (-24, -24, {0: -1, 1: 5, 2: 2, 3: 1}),
                                                      (1, 1, {0: 5, 1: -0.25, 2: 1, 3: 5})], [1, 1, 1, 1]),
    # a doubleton equation -0.05 x0 + 2 x1 = -999999990 (x0 scaled by 20, x0 >= 19999999920) asked
    # x1 >= 3.00000003, 0.05 having no double: rounded with the tolerance in x0's units, whose
    # last places there are 3.8e-6, it gave x1 >= 4 and presolve answered infeasible
    "presolve_doubleton_rounded_beside_a_bound_of_2e10": ([2, 1, -3, 2], [999999996.0, -4.0, -1.0, -1.7],
                                                          [1e9, 1.0, 3.0, 1.0000000999999998],
                                                          [(-999999999.0, -999999999.0, {0: -1, 1: -2, 2: 2, 3: 5}),
                                                           (4999999974.0, 4999999974.0,
                                                            {0: 5, 1: -0.25, 2: 5, 3: 1.5})], [0, 1, 1, 1]),
}
HUGE_BOUND_OPTIMA = {}


@pytest.mark.parametrize("name", sorted(HUGE_BOUND_MIPS))
@pytest.mark.parametrize("presolve", ["auto", "false"])
def test_mip_with_huge_bounds_keeps_its_optimum(name, presolve):
    if not HUGE_BOUND_OPTIMA:
        HUGE_BOUND_OPTIMA.update(exact_mip_optima(HUGE_BOUND_MIPS))
    check_exact_mip_optimum(HUGE_BOUND_MIPS[name], presolve, HUGE_BOUND_OPTIMA[name])


@pytest.mark.parametrize("presolve", ["auto", "false"])
def test_forcing_row_sees_integer_bounds_rounded(presolve):
    # x3 integer in [-1.00000000003e-6, 0.2] (0 its one value): 5 x0 + 3 x1 + 2 x3 = 16.75 forces
    # x1 and x3 to the bounds of its least activity, and the first pass over the rows, before the
    # integer bounds were rounded, fixed x3 at -1.00000000003e-6, no integer: Infeasible
    # (exact_mip: optimum 4.5 at x = [2, 2.25, 0, 0])
    case = ([0, 2, 1e-6, -1], [2, -INF, 0, -1.0000000000287557e-06], [2, INF, 0, 0.19999999999999996],
            [(-INF, -2, {0: -1, 3: -1}), (-16.75, -15.75, {1: -7, 3: 3}), (16.75, 16.75, {0: 5, 1: 3, 3: 2}),
             (2, INF, {0: -0.25, 1: 2, 2: 1})], [1, 0, 0, 1])
    best = exact_mip_optima({"forcing": case})["forcing"]
    assert best == 4.5
    check_exact_mip_optimum(case, presolve, best)
