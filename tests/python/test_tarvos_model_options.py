"""MIPs whose answer depends on how the model is read: semi-variables (0, or
between their bounds) with and without presolve, and models held with the
user's bound and cost scaling. Every optimum is checked against cbc and glpsol
on LP files written here (a semi-variable by its two pieces)."""
import itertools

import numpy as np
import pytest

import lp_oracle
from palvex.zelkor_engine import tarvos

pytestmark = pytest.mark.skipif(not lp_oracle.have_peers(), reason="cbc and glpsol are needed")

MS = tarvos.TarvosModelStatus
VT = tarvos.TarvosVarType
INF = np.inf
CONT, INT, SEMI, SEMI_INT = 0, 1, 2, 3


def solver_for(cost, lower, upper, rows, types, sense=1, **options):
    """rows: (coefficients, lower, upper) per row."""
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    for key, value in options.items():
        assert s.setOptionValue(key, value) == tarvos.TarvosStatus.kOk, key
    n = len(cost)
    dense = np.array([r[0] for r in rows], dtype=float).reshape(len(rows), n)
    start, index, value = [0], [], []
    for j in range(n):
        for i in range(len(rows)):
            if dense[i, j]:
                index.append(i)
                value.append(dense[i, j])
        start.append(len(index))
    assert s.passModel(n, len(rows), len(index), 1, sense, 0.0, np.array(cost, float), np.array(lower, float),
                       np.array(upper, float), np.array([r[1] for r in rows], float),
                       np.array([r[2] for r in rows], float), np.array(start, dtype=np.int32),
                       np.array(index, dtype=np.int32), np.array(value, float),
                       np.array(types, dtype=np.int32)) == tarvos.TarvosStatus.kOk
    return s


def assert_runs_to_the_optimum(s, data, best):
    """Runs s and checks it answers optimal at a point of the model that attains best."""
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = np.array(s.getSolution().col_value)
    lp_oracle.check_point(data, x)
    assert data.objective(x) == pytest.approx(best, abs=1e-6)
    assert s.getInfo().objective_function_value == pytest.approx(best, abs=1e-6)


def peer_optimum(cost, lower, upper, rows, types, sense, folder):
    """Best of the pieces of every semi-variable: fixed at 0, or between its bounds."""
    semi = [j for j, t in enumerate(types) if t in (SEMI, SEMI_INT)]
    best = None
    for k, pieces in enumerate(itertools.product((0, 1), repeat=len(semi))):
        lo, up, plain = list(lower), list(upper), [INT if t in (INT, SEMI_INT) else CONT for t in types]
        for j, zero in zip(semi, pieces):
            if zero:
                lo[j] = up[j] = 0.0
        status, value, _, _ = lp_oracle.oracle(solver_for(cost, lo, up, rows, plain, sense), folder, "piece%d" % k)
        if status == "optimal" and (best is None or sense * value < sense * best):
            best = value
    return best


# cost, lower, upper, rows, types, sense
SEMI_MODELS = {
    "alone_cost_up": ([1.0], [1.0], [2.0], [], [SEMI], 1),
    "alone_max_negative": ([-1.0], [1.0], [1.0], [], [SEMI], -1),
    "semi_integer_alone": ([1.0], [2.0], [2.0], [], [SEMI_INT], 1),
    "cheaper_by_zero": ([3.0, 1.0], [2.0, 0.0], [5.0, 9.0], [([1.0, 1.0], 1.0, INF)], [SEMI, CONT], 1),
    "zero_or_at_least_lower": ([-1.0, 0.5], [4.0, 0.0], [6.0, 10.0], [([1.0, -1.0], -INF, 3.0)], [SEMI, INT], 1),
    "equality_with_integer": ([2.0, 3.0, -1.0], [1.5, 0.0, 0.0], [4.0, 3.0, 2.0],
                              [([1.0, 1.0, 1.0], 3.0, 3.0), ([1.0, 0.0, -2.0], -INF, 1.0)], [SEMI_INT, INT, CONT], 1),
}


@pytest.mark.parametrize("presolve", ["true", "false"])
@pytest.mark.parametrize("name", sorted(SEMI_MODELS))
def test_semi_variables_may_take_zero(name, presolve, tmp_path):
    cost, lower, upper, rows, types, sense = SEMI_MODELS[name]
    s = solver_for(cost, lower, upper, rows, types, sense, presolve=presolve, mip_rel_gap=0.0)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = np.array(s.getSolution().col_value)
    assert x.size == len(cost)
    for j, t in enumerate(types):
        if t in (SEMI, SEMI_INT) and abs(x[j]) <= 1e-9:
            continue
        assert lower[j] - 1e-7 <= x[j] <= upper[j] + 1e-7, (j, x)
        if t in (INT, SEMI_INT):
            assert abs(x[j] - round(x[j])) <= 1e-7, (j, x)
    for a, lo, up in rows:
        assert lo - 1e-7 <= float(np.dot(a, x)) <= up + 1e-7
    best = peer_optimum(cost, lower, upper, rows, types, sense, tmp_path)
    assert float(np.dot(cost, x)) == pytest.approx(best, abs=1e-7)
    assert s.getInfo().objective_function_value == pytest.approx(best, abs=1e-7)


# A MIP held with the user's scaling is solved as held: its answer is the
# optimum of the model the solver reads back.
SCALED_MIPS = {
    "bounds_x2": (dict(user_bound_scale=1),
                  ([-1.0, 5.0, 0.0, -2.0, 2.0, -1.0], [-INF, 0.0, -4.0, -3.0, -INF, 5.0],
                   [7.0, INF, -1.0, INF, -1.0, 11.0],
                   [([0, 0, 1, -3, 0, -1], -7.0, INF), ([2, 0, 2, -2, -2, 0], 7.0, INF),
                    ([0, 0, 0, 3, 4, 3], 8.0, 8.0), ([2, 2, -3, 0, 1, 0], 5.0, INF),
                    ([1, -3, -2, -3, 0, 0], -INF, 10.0)], [INT, INT, CONT, CONT, CONT, INT], 1)),
    "bounds_x2_knapsack": (dict(user_bound_scale=1),
                           ([-5.0, -4.0, -3.0], [0.0, 0.0, 0.0], [3.0, 3.0, 3.0],
                            [([2, 3, 1], -INF, 5.0), ([4, 1, 2], -INF, 11.0)], [INT, INT, INT], 1)),
    "costs_x4_bounds_half": (dict(user_cost_scale=2, user_bound_scale=-1),
                             ([3.0, -2.0, 1.0], [0.0, -2.0, 0.0], [4.0, 6.0, 8.0],
                              [([1, 1, 1], 2.0, 9.0), ([1, -1, 0], -3.0, INF), ([0, 2, -1], -INF, 4.0)],
                              [INT, INT, CONT], 1)),
}


@pytest.mark.parametrize("name", sorted(SCALED_MIPS))
def test_a_user_scaled_mip_is_solved_as_held(name, tmp_path):
    options, (cost, lower, upper, rows, types, sense) = SCALED_MIPS[name]
    s = solver_for(cost, lower, upper, rows, types, sense, mip_rel_gap=0.0, **options)
    status, best, _, data = lp_oracle.oracle(s, tmp_path)      # the held (scaled) model
    b, c = options.get("user_bound_scale", 0), options.get("user_cost_scale", 0)
    assert np.allclose(data.col_upper, np.array(upper) * 2.0 ** b)
    assert np.allclose(data.cost, np.array(cost) * 2.0 ** c)
    assert status == "optimal"
    assert_runs_to_the_optimum(s, data, best)


# A presolve stopped by presolve_reduction_limit hands on what it has reduced
# so far; rows whose columns are all gone must still be satisfied (each model
# here is infeasible, as the peers confirm).
LIMITED_PRESOLVE_MIPS = {
    "two_fixings_disagree": ([-3.0], [-INF], [INF], [([-3.0], -9.0, -9.0), ([-4.0], -8.0, -8.0), ([-3.0], 9.0, 18.0)],
                             [INT], -1),
    "one_column_two_equations": ([3.0], [-INF], [INF], [([-3.0], -9.0, -9.0), ([-4.0], -8.0, -8.0)], [INT], 1),
    "fixed_below_a_lower_row": ([1.0], [0.0], [10.0], [([1.0], 2.0, 2.0), ([1.0], 5.0, INF)], [INT], 1),
}


@pytest.mark.parametrize("limit", [0, 1, 2])
@pytest.mark.parametrize("name", sorted(LIMITED_PRESOLVE_MIPS))
def test_a_presolve_stopped_by_its_reduction_limit_keeps_the_answer(name, limit, tmp_path):
    cost, lower, upper, rows, types, sense = LIMITED_PRESOLVE_MIPS[name]
    s = solver_for(cost, lower, upper, rows, types, sense, presolve_reduction_limit=limit)
    want, best, _, data = lp_oracle.oracle(s, tmp_path)
    s.run()
    assert want == "infeasible"
    assert s.getModelStatus() == MS.kInfeasible


# The parallel dual (PAMI) on LPs whose first, scaled solve ends infeasible:
# the unscaled solve that follows solved its group's columns with the column
# scales of the new basis against the factor of the old one, found the pivots
# inconsistent and refactorised for ever. Run in a subprocess: it may hang.
PAMI_LPS = {
    "infeasible_5x5": ([2.0, -5.0, 3.0, 1.0, 5.0], [0.0, 0.0, 5.0, 3.0, -2.0], [5.0, INF, 5.0, 3.0, INF],
                       [([-1, 0, 4, 2, 2], 6.0, INF), ([-3, 0, -4, -3, 3], -INF, 14.0), ([3, 4, 2, -3, 0], -INF, INF),
                        ([-4, 0, 1, -2, 0], 10.0, 10.0), ([-2, 0, 8, 4, 4], -INF, 12.0)]),
    "infeasible_6x4": ([3.0, 3.0, -4.0, 5.0], [0.0, -INF, 0.0, -2.0], [0.0, INF, INF, -2.0],
                       [([4, 0, 0, 0], -INF, 12.0), ([-3, 0, 0, 0], -10.0, INF), ([0, 0, -4, 4], -INF, 10.0),
                        ([-3, -2, 0, 1], -INF, INF), ([0, 0, 0, 4], 0.0, 9.0), ([-8, 0, 0, 0], -INF, 13.0)]),
}
PAMI_SCRIPT = """
import json, sys
import numpy as np
sys.path.insert(0, {here!r})
from test_tarvos_model_options import solver_for, PAMI_LPS, CONT
cost, lower, upper, rows = PAMI_LPS[{name!r}]
s = solver_for(cost, lower, upper, rows, [CONT] * len(cost), 1, simplex_strategy=3, presolve="false")
s.run()
print(json.dumps([s.getModelStatus().name, s.getInfo().objective_function_value]))
"""


@pytest.mark.parametrize("name", sorted(PAMI_LPS))
def test_pami_after_a_scaled_solve_reaches_the_peer_answer(name, tmp_path):
    import json
    import os
    import subprocess
    import sys
    cost, lower, upper, rows = PAMI_LPS[name]
    want, best, _, _ = lp_oracle.oracle(solver_for(cost, lower, upper, rows, [CONT] * len(cost)), tmp_path)
    script = PAMI_SCRIPT.format(here=os.path.dirname(os.path.abspath(__file__)), name=name)
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=30)
    assert out.returncode == 0, out.stderr[-2000:]
    status, value = json.loads(out.stdout.strip().splitlines()[-1])
    if want == "optimal":
        assert status == "kOptimal" and value == pytest.approx(best, abs=1e-7)
    else:
        assert status == {"infeasible": "kInfeasible", "unbounded": "kUnbounded"}[want]


# An interior point without crossover leaves no basis, so no clean-up solve
# follows the postsolve: the objective reported must be the model's own at
# the postsolved point (the presolved LP minimises and lacks removed columns).
IPM_LPS = {
    "maximise_reduced": (-1, [0.0, 2.0, 3.0, -1.0], [-INF, 0.0, -INF, 5.0], [10.0, 1.0, INF, INF],
                         [([0, -4, -2, 1], 1.0, INF), ([3, 1, 0, 1], 1.0, INF), ([-1, 0, 1, -1], -INF, -1.0),
                          ([2, 0, 2, 0], 5.0, 6.0), ([2, -1, -3, -2], -INF, 9.0), ([0, -4, -2, 1], -INF, 13.0)]),
    "maximise_fixed_column": (-1, [1.0, 1.0, 2.0], [0.0, 0.0, 1.0], [INF, INF, 1.0],
                              [([1, 2, 0], -INF, 4.0), ([3, 1, 1], -INF, 7.0)]),
}


@pytest.mark.parametrize("name", sorted(IPM_LPS))
def test_interior_point_without_crossover_reports_the_model_objective(name, tmp_path):
    sense, cost, lower, upper, rows = IPM_LPS[name]
    types = [CONT] * len(cost)
    want, best, _, data = lp_oracle.oracle(solver_for(cost, lower, upper, rows, types, sense), tmp_path)
    assert want == "optimal"
    s = solver_for(cost, lower, upper, rows, types, sense, solver="ipm", run_crossover="false", presolve="true")
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = np.array(s.getSolution().col_value)
    lp_oracle.check_point(data, x, 1e-6)
    assert data.objective(x) == pytest.approx(best, abs=1e-5)
    assert s.getInfo().objective_function_value == pytest.approx(data.objective(x), abs=1e-9)


# MIPs whose presolved optimum maps back to a point that needs repair; the
# repaired point was worse than the proven optimum and still called optimal.
PRESOLVED_MIPS = {
    "aggregated_parallel_columns": (
        [-5.0, 1.0, -4.0, -5.0, 4.0, -2.0], [0.0, -INF, -INF, -INF, 0.0, -5.0], [INF, INF, 0.0, INF, INF, INF],
        [([0, 3, 3, 3, 0, 0], -4.0, -4.0), ([0, -4, 0, -1, -2, 1], -10.0, INF), ([0, 2, 0, 0, 0, 0], -INF, INF)],
        [CONT, CONT, CONT, INT, INT, CONT], -1),
    # The merged duplicate row is held at its upper side by the dual of the
    # free column x0; 31 / -2 is no integer, so x0 must stay continuous.
    "row_held_at_a_fractional_side": (
        [1.0, -3.0, -5.0, 0.0, 0.0], [-INF, 3.0, 0.0, -INF, 0.0], [9.0, 10.0, 6.0, 0.0, 1.0],
        [([-2, -3, 2, -3, 0], -INF, 1.0), ([-2, -3, 2, -3, 0], -INF, 1.0), ([0, 0, 1, 0, -3], 0.0, INF),
         ([0, 0, 1, 0, -6], -INF, 0.0)], [CONT, CONT, INT, INT, INT], 1),
    # x1 may fall to -inf and so satisfy both its rows, but its cost pulls it
    # up: its rows bind and must stay (the optimum is 1.5, not unbounded).
    "free_integer_pulled_against_its_rows": (
        [1.0, 1.0], [-4.0, -INF], [INF, INF], [([2, 2], -INF, 3.0), ([0, -2], 5.0, INF)], [CONT, INT], -1),
}


@pytest.mark.parametrize("rule_off", [0, 1 << 9], ids=["all_rules", "no_doubleton_equations"])
@pytest.mark.parametrize("name", sorted(PRESOLVED_MIPS))
def test_a_presolved_mip_answer_is_the_model_optimum(name, rule_off, tmp_path):
    cost, lower, upper, rows, types, sense = PRESOLVED_MIPS[name]
    s = solver_for(cost, lower, upper, rows, types, sense, mip_rel_gap=0.0, presolve_rule_off=rule_off)
    want, best, _, data = lp_oracle.oracle(s, tmp_path)
    assert want == "optimal"
    assert_runs_to_the_optimum(s, data, best)
