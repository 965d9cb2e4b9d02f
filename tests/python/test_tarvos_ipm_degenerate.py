"""The interior point without crossover on the degenerate LPs of
bench/tarvos_ipm/degenerate_lp_gen.py. The badly scaled ones have equality
rows with entries over four magnitudes, parallel rows and bounds up to 1e4;
without presolve the iterations
of scaled_200_2 and scaled_800_2 stall at mu 1e-6 past a feasible and optimal
point, with values 1.6e-7 off their bounds beside duals up to 34: no such
point is an optimal answer. It is handed out as an unknown one, as it stands:
moved onto the bounds its duals ask for (what an optimal answer would get),
beside entries 400 its rows missed their rhs by 4.4e-2. Every point is judged
here by numpy on the user's LP. The LPs of the exact families, whose data are
exact in doubles, are judged also by their known optimum."""
import os
import sys

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "bench", "tarvos_ipm"))
import degenerate_lp_gen as gen  # noqa: E402

TOL = 1e-7


def solve(path, presolve):
    s = tarvos.LinearSolver()
    for key, value in {"output_flag": False, "solver": "ipm", "run_crossover": "false",
                       "presolve": presolve}.items():
        s.setOptionValue(key, value)
    s.readModel(path)
    s.run()
    return s


def violations(s):
    """Largest row violation (activities recomputed from the values) and
    largest violation of the optimality conditions of the returned point."""
    lp, sol = s.getLp(), s.getSolution()
    n, m = lp.num_col_, lp.num_row_
    a = lp.a_matrix_
    start, index, value = np.array(a.start_), np.array(a.index_), np.array(a.value_)
    x, y, z = np.array(sol.col_value), np.array(sol.row_dual), np.array(sol.col_dual)
    cols = np.repeat(np.arange(n), np.diff(start[: n + 1]))
    act = np.zeros(m)
    np.add.at(act, index, value * x[cols])
    reduced = np.array(lp.col_cost_, float)
    np.add.at(reduced, cols, -value * y[index])
    size = np.zeros(n)
    np.add.at(size, cols, np.abs(value * y[index]))

    def items(lo, up, v, d):
        primal, dual = gen.item_violations(lo, up, v, d, TOL)
        return primal.max(initial=0.0), dual.max(initial=0.0)

    col_p, col_d = items(lp.col_lower_, lp.col_upper_, x, z)
    row_p, row_d = items(lp.row_lower_, lp.row_upper_, act, y)
    residual = (np.abs(reduced - z) - 4 * np.finfo(float).eps * size).max(initial=0.0)
    return max(col_p, row_p), max(col_p, row_p, col_d, row_d, residual)


@pytest.mark.parametrize("size,seed", [(200, 2), (800, 2)])
def test_stalled_optimal_end_is_unknown_with_its_own_point(tmp_path, size, seed):
    path = gen.write_family(str(tmp_path), "scaled", size, seed)
    s = solve(path, "false")
    status = s.modelStatusToString(s.getModelStatus())
    primal, worst = violations(s)
    if status == "Optimal":
        assert worst <= TOL * 1.0001
    else:
        assert status == "Unknown"
        # the iterate's rows are within 3e-8 of their bounds
        assert primal <= 1e-6


def assert_optimal_answer(s, family, size, seed):
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    optimum = gen.exact_optimum(family, size, seed)
    objective = s.getInfo().objective_function_value
    assert abs(objective - optimum) <= 1e-9 * abs(optimum)
    assert violations(s)[1] <= TOL * 1.0001


@pytest.mark.parametrize("presolve", ["true", "false"])
def test_point_that_meets_the_check_within_the_polish_level_is_optimal(tmp_path, presolve):
    # dyadicnp_800_0: exact data with a known optimum. The iterations end
    # with a point 5.5e-8 off the check of the user's LP: beyond the margin
    # the solve keeps when it can, within the 0.9 of the tolerance a
    # polished point may keep. Nothing was polished, and it was unknown.
    path = gen.write_family(str(tmp_path), "dyadicnp", 800, 0)
    assert_optimal_answer(solve(path, presolve), "dyadicnp", 800, 0)


@pytest.mark.parametrize("family,size,seed", [("scaled", 800, 2), ("dyadic", 800, 5)])
def test_stalled_run_beside_a_feasible_point_is_no_infeasibility(tmp_path, family, size, seed):
    # The iterations on the presolved LP stall with a primal iterate within
    # 5e-9 of its rows while blocked dual steps throw the dual residual from
    # 3e-9 to 0.7 and the dual objective to 6.7e7: the objectives diverge
    # beside a feasible point, which is no sign of an infeasible LP. Called
    # infeasible, the LP went to the simplex clean-up, which on scaled_800_2
    # ended in a solve error.
    path = gen.write_family(str(tmp_path), family, size, seed)
    s = solve(path, "true")
    assert s.getInfo().simplex_iteration_count == 0
    status = s.modelStatusToString(s.getModelStatus())
    if family in gen.EXACT_FAMILIES:
        assert_optimal_answer(s, family, size, seed)
    else:
        assert status in ("Optimal", "Unknown")
        if status == "Optimal":
            assert violations(s)[1] <= TOL * 1.0001


@pytest.mark.parametrize("size,seed,presolve", [(800, 0, "true"), (800, 0, "false"), (2000, 1, "false")])
def test_imprecise_end_is_solved_again_in_the_other_form(tmp_path, size, seed, presolve):
    # The exact LPs have no point strictly inside their rows and bounds
    # (forcing rows fix 126 of the columns of dyadic_800_0), so their optimal
    # row duals are unbounded. The primal form's iterates follow them to
    # 1.4e8 (5.7e10 on dyadic_2000_1), where the rounding of c - A'y blocks
    # the dual steps against bound duals of 1e-17 and the iterations end
    # 3.3e-5 (9.7e-6) off the check of the user's LP; the dual form's
    # iterates meet it, on dyadic_2000_1 only unscaled. With presolve the
    # reduced LP of dyadic_800_0 ends optimal, but its postsolved duals miss
    # a reduced cost and the LP is solved unreduced.
    path = gen.write_family(str(tmp_path), "dyadic", size, seed)
    assert_optimal_answer(solve(path, presolve), "dyadic", size, seed)


def objective_bound(family, size, seed):
    # c'x0 at the point that generated the LP, which meets it exactly: no
    # optimum of the minimisation lies above it
    lp = gen.make_lp(family, size, seed)
    return float(np.dot(lp[3], gen.generating_point(family, size, seed)))


@pytest.mark.parametrize("family,size,seed,presolve,must_be_optimal", [
    ("gangeslike", 500, 4, "true", True), ("gangeslike", 500, 4, "false", False),
    ("gangesforcing", 1000, 5, "false", False), ("woodwlike", 500, 0, "false", True)])
def test_lp_without_inner_point_is_optimal_or_unknown(tmp_path, family, size, seed, presolve, must_be_optimal):
    # Forcing rows of the netlib-like families hold columns at their bounds,
    # so the LPs have no point strictly inside their rows and bounds. Without
    # presolve the iterates of gangeslike_500_4 converge to the optimum of the
    # LP perturbed by their own residual (-350793.0 against -350759.53, with
    # row duals of 1.5e6 and a primal residual of 3.8e-7) and stall there: no
    # optimal answer, and no infeasibility. Presolve removes the forcing rows
    # and the reduced LP ends optimal. gangesforcing_1000_5 has optima within
    # the tolerances from -85777.68 to -85777.43.
    path = gen.write_family(str(tmp_path), family, size, seed)
    s = solve(path, presolve)
    status = s.modelStatusToString(s.getModelStatus())
    if must_be_optimal:
        assert status == "Optimal"
    assert status in ("Optimal", "Unknown")
    if status == "Optimal":
        assert violations(s)[1] <= TOL * 1.0001
        bound = objective_bound(family, size, seed)
        assert s.getInfo().objective_function_value <= bound + 1e-9 * abs(bound)
