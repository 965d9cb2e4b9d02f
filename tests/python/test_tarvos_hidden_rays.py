"""Unbounded LPs whose optimal-looking basis hides a primal ray behind the dual
feasibility tolerance, and bounded LPs with reduced costs of the improving
sign inside that tolerance, which must stay optimal.  The verdicts are those
of glpsol's exact simplex and cbc on the model read back from the solver."""
import math

import pytest
from palvex.zelkor_engine import tarvos

import lp_oracle
from test_tarvos_scaled_lp_answers import ray_holds
from test_tarvos_wrong_answers import make_solver, violation

INF = math.inf
ROUTES = [{}, {"presolve": "false"}, {"simplex_strategy": 4}, {"simplex_strategy": 4, "presolve": "false"},
          {"solver": "ipm"}, {"solver": "ipm", "presolve": "false"},
          {"simplex_scale_strategy": 0, "presolve": "false"}]

# min 7/3 x1 - 3 x2 - 2.5, x0 free, x1 >= -3, x2 >= 0.  x0 = t, x2 = 4e-5 t
# keeps row 1 where it is, raises row 0 and lowers the objective by 1.2e-4 t:
# unbounded.  The dual simplex ends with the dual of row 0 at -1.2e-9, the
# wrong sign but inside the tolerance, and every route answered Optimal -9.5003.
TWO_ROWS = dict(
    cost=[0.0, 7 / 3, -3.0], lower=[-INF, -3.0, 0.0], upper=[INF, INF, INF],
    rows=[(6.0, INF, {0: 1e5, 2: 5.0}), (-INF, -4.398, {0: -4.0, 1: 5.0, 2: 1e5})], offset=-2.5)

# Seven rows, six columns: the logical of row 4 keeps a reduced cost of
# 4.3e-8 at the end of the unscaled solve; its direction is a ray (every route
# answered Optimal -20009.9997).
SEVEN_ROWS = dict(
    cost=[-3.0, 9.0, -2.0, -5.0, 0.0, 0.0], lower=[-INF, 0.0, 0.0, -INF, 0.0, -3.5],
    upper=[-1.0, INF, INF, 3.0, INF, INF],
    rows=[(4.0, INF, {0: -1.0, 1: 1e5, 3: -0.001, 4: -3.0}), (-INF, 7.0, {3: -8.67}),
          (4.0, INF, {0: 7 / 3, 2: 4.0, 3: -4.0, 4: 3.3, 5: 0.001}), (6.0, INF, {0: -4.0, 3: 0.001, 4: -2.0, 5: 5.0}),
          (40000.0, INF, {0: 9.0, 1: 4.0, 4: -7 / 3, 5: 1e5}), (-INF, 10005.0, {2: 1.0, 3: 2.0, 4: -0.001}),
          (-90000.0, INF, {0: 6.0, 1: -4.0, 2: 7 / 3, 3: 1.0, 5: 1.0})], offset=0.0)

# TWO_ROWS with x2's cost -0.3 and its 1e5 entries 1e7: the ray x0 = t,
# x2 = 4e-7 t lowers the objective by 1.2e-7 t (glpsol --exact: unbounded;
# cbc, clp and glpsol's floating-point simplex: optimal).  The interior-point
# solver and its crossover ended Optimal with the dual of row 0 at -1.2e-14.
FLAT_RAY = dict(TWO_ROWS, cost=[0.0, 7 / 3, -0.3],
                rows=[(6.0, INF, {0: 1e7, 2: 5.0}), (-INF, -4.398, {0: -4.0, 1: 5.0, 2: 1e7})])
# Rows 0 and 2 parallel but for 1e-9 of x0's entry: the basis that holds
# them takes row duals of -+3.3e16, which cancel on the free column x1, and
# the dual of row 1 computes as 0 where it is exactly -5/3e9 (the improving
# sign, inside the tolerance).  Exactly, x3 = t, x1 = t * 7 / 7e-8 keeps rows 0
# and 2 where they are, raises row 1 (no upper side) by 3e9 t and lowers the
# objective by 5 t: unbounded (glpsol --exact).  Every route answered Optimal
# -3.33e16 (case 236 of the tiny family of the scaled-LP fuzz, seed 11730).
PARALLEL_ROWS = dict(
    cost=[-1e8, 0.0, 1e6, -5.0, -3.0], lower=[0.0, -INF, 0.0, -INF, 0.0], upper=[1e10, INF, 1e6, INF, 1000.0],
    rows=[(-1e12, -999999999999.0, {0: -3.0, 1: -7e-08, 3: 7.0}), (1e12, INF, {2: 2.0, 3: 3e9}),
          (-1e12, -999999999999.0, {0: -3.000000003, 1: -7e-08, 3: 7.0})], offset=0.0)
# Row 0 rising by t moves x2 by 2t, x1 by 2e-8 t and x3 by 2e-7 t (rows 1 and
# 2 held) and lowers the objective by 1.8e-7 t: unbounded (glpsol --exact).
# The plain basis solve drops x3's movement, its intermediate 1e-7 x 2e-8
# being below the solve's zero, so the direction seemed to gain 2e-8 t; the
# refined one shows the ray (case 108 of the tiny family, seed 11594, which
# without scaling answered Optimal -2.978e10).
DROPPED_MOVEMENT = dict(
    cost=[2e-09, 1.0, 0.0, -1.0], lower=[0.0, 1e-08, -INF, -1e12], upper=[1e-07, INF, INF, INF],
    rows=[(1e14, INF, {0: 7.0, 1: -1.0, 2: 0.5}), (-1.0, 0.0, {0: 1e-07, 1: 1.0, 2: -1e-08}),
          (2.3333333333333335, 2.333333335666667, {0: 3e9, 1: 1e-07, 3: -1e-08})], offset=0.0)
# (model, whether cbc finds the ray too)
UNBOUNDED = {"two_rows": (TWO_ROWS, True), "seven_rows": (SEVEN_ROWS, True), "flat_ray": (FLAT_RAY, False),
             "parallel_rows": (PARALLEL_ROWS, False), "dropped_movement": (DROPPED_MOVEMENT, False)}

# Bounded (glpsol --exact and cbc: optimal): a free basic column and reduced
# costs of the improving sign inside the tolerance.  Case 754 of the lp fuzz
# route, seed 261, with row 2 moved to [7, 12], solved afresh and after the
# change.  Its reduced costs inside the tolerance leave some routes at
# -38.670434, 3.5e-6 relative above the exact optimum -38.670571.
CASE_754 = dict(
    cost=[0.0, 3.0, -5.0, -6.69, -2.0, -1.0], lower=[-INF, 0.0, -INF, -4.0, -INF, -INF],
    upper=[0.0, INF, 8.0, -1.0, -2.0, INF],
    rows=[(-1.358, INF, {0: -7 / 3, 1: -4.0, 2: 1.0, 4: 2.0, 5: -7 / 3}),
          (-INF, 3.0, {0: 0.001, 1: -1e5, 3: 5.0, 4: -0.001, 5: 7 / 3}),
          (-3.458, -1.458, {1: -3.0, 2: -0.001, 3: 4.0, 5: 7 / 3})], offset=-2.5)
CASE_754_CHANGE = (2, 7.0, 12.0)

# Bounded (glpsol --exact: optimal 408269.15): the logical of row 2 ends with
# a reduced cost of 4.3e-14 of the improving sign and a free side (generated
# LP 2921 of seed 5 of the lp fuzz route's generator).
EIGHT_COLUMNS = dict(
    cost=[1.0, 0.0, 0.0, 0.0, 1.0, 3.0, 9.0, 1.0], lower=[3.0, -INF, -INF, 0.0, -INF, -INF, 0.0, 0.0],
    upper=[3.0, 4.0, INF, INF, 4.0, -1.75, INF, INF],
    rows=[(10000.0, 10000.0, {0: -3.0, 1: 7 / 3, 2: -7.12, 3: 9.0, 4: 1e5, 5: 1e5, 7: 1e5}),
          (-82120.0, -82119.5, {0: -7 / 3, 2: -1e5, 3: 5.0, 4: 6.0, 5: 7 / 3, 6: 1.0}),
          (-INF, 4.935, {1: 7 / 3, 2: -1.0, 3: 3.0, 4: 1e5, 5: 5.0, 6: -0.001, 7: 1.0}),
          (-INF, 11.449, {0: 5.0, 1: 5.0, 2: 1.0, 4: -1e5, 5: -2.0}), (40000.0, INF, {0: 7 / 3, 5: 0.001, 6: 0.73}),
          (-INF, -7.61, {1: -7.8, 3: 5.0, 5: -3.0, 6: -7 / 3})], offset=3.0)


def with_row_bounds(model, row, lower, upper):
    rows = list(model["rows"])
    rows[row] = (lower, upper, rows[row][2])
    return dict(model, rows=rows)


def solver_of(model, **options):
    return make_solver(model["cost"], model["lower"], model["upper"], model["rows"], offset=model["offset"],
                       **options)


def peer_verdicts(solver, tmp_path):
    """(glpsol --exact, cbc) answers on the model read back from the solver."""
    data = lp_oracle.model_data(solver)
    path = str(tmp_path / "model.lp")
    lp_oracle.write_lp(data, path)
    n = data.cost.size
    return lp_oracle.glpsol(path, n, extra=["--exact"]), lp_oracle.cbc(path, n)


@pytest.mark.parametrize("case", list(UNBOUNDED))
@pytest.mark.parametrize("options", ROUTES, ids=lambda o: ",".join("%s=%s" % kv for kv in o.items()) or "default")
def test_ray_hidden_by_the_dual_tolerance_makes_the_lp_unbounded(case, options, tmp_path):
    model, cbc_finds_it = UNBOUNDED[case]
    s = solver_of(model, **options)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Unbounded"
    _, has_ray, ray = s.getPrimalRay()
    assert has_ray and ray_holds(model["cost"], model["lower"], model["upper"], model["rows"], list(ray))
    if lp_oracle.have_peers():
        exact, cbc = peer_verdicts(s, tmp_path)
        assert exact.status == "unbounded"
        if cbc_finds_it:
            assert cbc.status == "unbounded"


# (model solved first, row change applied before the final solve or None)
BOUNDED = {
    "case_754_fresh": (None, None),
    "case_754_after_change": (CASE_754, CASE_754_CHANGE),
    "eight_columns": (EIGHT_COLUMNS, None),
}


@pytest.mark.parametrize("case", list(BOUNDED))
@pytest.mark.parametrize("options", ROUTES, ids=lambda o: ",".join("%s=%s" % kv for kv in o.items()) or "default")
def test_bounded_lp_with_tiny_improving_reduced_costs_stays_optimal(options, case, tmp_path):
    first, change = BOUNDED[case]
    model = with_row_bounds(CASE_754, *CASE_754_CHANGE) if first is None else first
    if change is not None:
        model = with_row_bounds(first, *change)
        s = solver_of(first, **options)
        s.run()
        s.changeRowBounds(*change)
    else:
        s = solver_of(model, **options)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    x = list(s.getSolution().col_value)
    assert violation(model["lower"], model["upper"], model["rows"], None, x) <= 1e-6
    if lp_oracle.have_peers():
        exact, cbc = peer_verdicts(s, tmp_path)
        assert exact.status == "optimal" and cbc.status == "optimal"
        best = sum(c * v for c, v in zip(model["cost"], exact.x)) + model["offset"]
        assert s.getInfo().objective_function_value == pytest.approx(best, rel=1e-5)


# Bounded (glpsol --exact, clp and cbc: optimal -39.75): case 1458 of the lp
# fuzz route, seed 311.  The unscaled solve ends at -15.5 with the dual of
# row 1 at -1e-8, the wrong sign but inside the tolerance: raising row 1's
# activity by 2.35e9 (x5 up to 25750) lets x3 reach 7, a gain of 24.25.
LONG_STEP = dict(
    cost=[-1.0, 3.0, -7 / 3, -5.0, -2.0, 0.0], lower=[-1.5, 0.0, -INF, 2.0, -2.0, -INF],
    upper=[-0.75, INF, 3.0, 7.0, -2.0, INF],
    rows=[(0.0, 0.0, {0: 3.0, 1: 1e5, 2: -7 / 3, 3: 5.0, 5: -0.001}), (5.0, INF, {0: 2.0, 5: 1e5}),
          (-INF, 14.0, {1: -7 / 3})], offset=-2.5)
LONG_STEP_OPTIMUM = -39.75  # x = (-0.75, 0, 3, 7, -2, 25750)


@pytest.mark.parametrize("options", ROUTES, ids=lambda o: ",".join("%s=%s" % kv for kv in o.items()) or "default")
def test_tiny_improving_reduced_cost_with_a_long_bounded_step_reaches_the_optimum(options, tmp_path):
    s = solver_of(LONG_STEP, **options)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    x = list(s.getSolution().col_value)
    assert violation(LONG_STEP["lower"], LONG_STEP["upper"], LONG_STEP["rows"], None, x) <= 1e-6
    value = sum(c * v for c, v in zip(LONG_STEP["cost"], x)) + LONG_STEP["offset"]
    assert value == pytest.approx(LONG_STEP_OPTIMUM, rel=1e-6)
    assert s.getInfo().objective_function_value == pytest.approx(LONG_STEP_OPTIMUM, rel=1e-6)
    if lp_oracle.have_peers():
        exact, _ = peer_verdicts(s, tmp_path)
        assert exact.status == "optimal"
        best = sum(c * v for c, v in zip(LONG_STEP["cost"], exact.x)) + LONG_STEP["offset"]
        assert best == pytest.approx(LONG_STEP_OPTIMUM, rel=1e-9)


def test_clean_up_cut_short_by_the_iteration_limit_keeps_the_optimum_it_started_from():
    # Unscaled, the dual simplex ends after 3 iterations at -15.5; a limit of
    # 4 stops the primal clean-up, which then gives the first optimum back
    # with a basis the next run starts from.
    s = solver_of(LONG_STEP, simplex_scale_strategy=0, presolve="false", simplex_iteration_limit=4)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    x = list(s.getSolution().col_value)
    assert violation(LONG_STEP["lower"], LONG_STEP["upper"], LONG_STEP["rows"], None, x) <= 1e-6
    assert s.getInfo().objective_function_value == pytest.approx(-15.5, rel=1e-6)
    assert x[3] == pytest.approx(2.3, rel=1e-6)
    assert s.getBasis().valid
    assert s.setOptionValue("simplex_iteration_limit", 1000) == tarvos.TarvosStatus.kOk
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert s.getInfo().objective_function_value == pytest.approx(LONG_STEP_OPTIMUM, rel=1e-6)
