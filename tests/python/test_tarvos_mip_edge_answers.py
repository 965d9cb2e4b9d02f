"""MIPs at the numeric edges on which the engine once gave a wrong verdict.

Every expected verdict comes from the exact rational branch and bound of the
fuzz judge (`conftest.exact_mip_answer`); an Optimal answer is checked
against the model itself and against the exact optimum."""
import math

import pytest

from conftest import exact_mip_answer
from test_tarvos_wrong_answers import make_solver, violation

INF = math.inf

# A column without entries whose cost, however small, pushes it towards an
# infinite bound makes a feasible MIP unbounded: there is no dual tolerance
# on a MIP's optimum that could absorb such a cost. Presolve took a cost
# within the dual tolerance as zero, fixed the column at its finite bound and
# answered Optimal. (cost, lower, upper, rows, integer)
EMPTY_COLUMN_RAYS = {
    # the substitution of x3 through the equation moves 8.3e-8 of cost onto x0,
    # which is then empty and free
    "moved_cost_on_free_column": ([1e-06, -3, 0, 0], [-INF, -1.0, -2.75, -INF], [INF, 1.0, -2.25, INF],
                                  [(-16.4375, -16.4375, {0: 3, 1: 2, 2: 2, 3: -0.25})], [0, 1, 0, 0]),
    "positive_cost_no_lower_bound": ([3e-8, 1], [-INF, 0], [5, 4], [(1.5, INF, {1: 1})], [0, 1]),
    "negative_cost_no_upper_bound": ([-1e-8, 1], [0, 0], [INF, 4], [(1.5, INF, {1: 1})], [0, 1]),
    "integer_empty_column": ([-1e-8, 1], [0, 0], [INF, 4], [(1.5, INF, {1: 1})], [1, 1]),
}


@pytest.mark.parametrize("presolve", ["auto", "false"])
@pytest.mark.parametrize("name", sorted(EMPTY_COLUMN_RAYS))
def test_tiny_cost_on_an_empty_column_with_an_infinite_bound_is_unbounded(name, presolve):
    cost, lower, upper, rows, integer = EMPTY_COLUMN_RAYS[name]
    assert exact_mip_answer(cost, lower, upper, rows, integer).status == "unbounded"
    s = make_solver(cost, lower, upper, rows, integer, presolve=presolve, mip_rel_gap=0.0)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Unbounded"
    assert violation(lower, upper, rows, integer, list(s.getSolution().col_value)) <= 1e-6


def test_zero_cost_empty_column_keeps_the_optimum():
    # the same column with cost 0 is fixed at its finite bound: the optimum stands
    cost, lower, upper, rows, integer = [0.0, 1], [-INF, 0], [5, 4], [(1.5, INF, {1: 1})], [0, 1]
    s = make_solver(cost, lower, upper, rows, integer, mip_rel_gap=0.0)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert s.getInfo().objective_function_value == 2.0


# Columns whose bounds lie where doubles are 1 or more apart: an
# interior-point centre that comes back on such a bound says nothing about
# the feasibility tolerance (the centre of [2^53 - 4, 2^53] came back at
# 2^53 - 4 exactly). Fixing the column there cut off every feasible point and
# the search answered Infeasible. (cost, lower, upper, rows, integer)
FAR_BOUND_CENTRES = {
    # -2 x0 + 1.5 x1 + 5 x2 = 45035996273704944: x2 = 2^53 - 4 has no integer x1
    "integer_column_in_the_last_units_below_2_53": (
        [0.5, 1e-06, -1000000.0], [-1.0, -INF, 9007199254740988.0], [-1.0, INF, 9007199254740992.0],
        [(4.503599627370494e+16, 4.503599627370494e+16, {0: -2, 1: 1.5, 2: 5})], [1, 1, 1]),
}
FAR_BOUND_OPTIMA = {}


@pytest.mark.parametrize("presolve", ["auto", "false"])
@pytest.mark.parametrize("name", sorted(FAR_BOUND_CENTRES))
def test_centre_on_a_far_bound_fixes_nothing(name, presolve):
    from test_tarvos_wrong_answers import check_exact_mip_optimum, exact_mip_optima
    if not FAR_BOUND_OPTIMA:
        FAR_BOUND_OPTIMA.update(exact_mip_optima(FAR_BOUND_CENTRES))
    # the points within the rows' rounding are a unit of x2 apart at 1e6 per unit: relative 1e-16
    check_exact_mip_optimum(FAR_BOUND_CENTRES[name], presolve, FAR_BOUND_OPTIMA[name], rel=1e-12)


# A singleton equation that fixes a column within the tolerance of its own
# bound: presolve fixed it at that bound, off the value the row states, and
# the shift, passed on to the column's other rows, took the tolerance that
# rounding an integer column's bound there needed. (cost, lower, upper,
# rows, integer)
SINGLETON_FIXINGS = {
    # 5 x0 = 25 on x0 <= 5.0000001; x0 fixed at 5.0000001 turned -35.75 >= -7 x0
    # - 0.25 x1 into x1 <= 6.9999972, rounded to 6: optimum 4.0000002 for 3
    "equation_beside_the_upper_bound": ([2, -1], [2.3, -INF], [5.000000099999999, INF],
                                        [(25.0, 25.0, {0: 5}), (-2.75, INF, {1: -0.25}),
                                         (-36.75, -35.75, {0: -7, 1: -0.25}), (3.0, INF, {0: 1.0})], [0, 1]),
    # the mirror image: -5 x0 = 25 on x0 >= -5.0000001
    "equation_beside_the_lower_bound": ([-2, -1], [-5.000000099999999, -INF], [-2.3, INF],
                                        [(25.0, 25.0, {0: -5}), (-2.75, INF, {1: -0.25}),
                                         (-36.75, -35.75, {0: 7, 1: -0.25})], [0, 1]),
}
SINGLETON_OPTIMA = {}


@pytest.mark.parametrize("presolve", ["auto", "false"])
@pytest.mark.parametrize("name", sorted(SINGLETON_FIXINGS))
def test_singleton_equation_fixes_its_column_at_the_row_value(name, presolve):
    from test_tarvos_wrong_answers import check_exact_mip_optimum, exact_mip_optima
    if not SINGLETON_OPTIMA:
        SINGLETON_OPTIMA.update(exact_mip_optima(SINGLETON_FIXINGS))
    check_exact_mip_optimum(SINGLETON_FIXINGS[name], presolve, SINGLETON_OPTIMA[name], better_by=1e-6)


# Dual proofs over rows with terms near 5e15: a multiplier times a side
# there rounds by up to 0.5, and the conflict built from such a proof
# (0.635 x3 <= 0.635) cut off the optimum at x3 = 2; without presolve the
# search answered Infeasible. (cost, lower, upper, rows, integer)
FAR_PROOFS = {
    "integer_equations_beside_a_column_near_1e15": (
        [-1, 0.5, 0.5, 1e-06, -3, 1e-06], [-2.0, -INF, -INF, -1.0, 999999999999996.0, 3.5],
        [6.0, INF, INF, 6.0, 1000000000000000.0, 5.7],
        [(1999999999999984.5, 1999999999999984.5, {1: -2, 2: -1, 3: 0.5, 4: 2, 5: 1.5}),
         (3000000000000006.0, 3000000000000006.0, {1: 5, 2: -7, 3: 1, 4: 3, 5: -1}),
         (4999999999999941.0, 4999999999999941.0, {0: 3, 1: -7, 2: 1, 3: 1.5, 4: 5, 5: -2}),
         (-1000000000000057.0, -1000000000000057.0, {0: -2, 1: -7, 2: -2, 3: 1, 4: -1}),
         (1500000000000032.0, 1500000000000032.0, {1: 3, 2: 0.5, 3: 3, 4: 1.5, 5: 2})],
        [1, 1, 1, 1, 1, 1]),
}
FAR_PROOF_OPTIMA = {}


@pytest.mark.parametrize("name", sorted(FAR_PROOFS))
def test_dual_proof_at_far_bounds_keeps_the_optimum(name):
    from test_tarvos_wrong_answers import check_exact_mip_optimum, exact_mip_optima
    if not FAR_PROOF_OPTIMA:
        FAR_PROOF_OPTIMA.update(exact_mip_optima(FAR_PROOFS))
    check_exact_mip_optimum(FAR_PROOFS[name], "false", FAR_PROOF_OPTIMA[name], rel=1e-12)


def test_presolved_optimum_whose_point_breaks_the_model_is_solved_again_without_presolve():
    # -7 x1 = -9.625 fixes x1 = 1.375, so x0 = 2^53 - 7 + 2.75 is no integer:
    # infeasible. Presolve's substitution rounds that side onto an integer; the
    # presolved model's optimum maps back to a point 14.9 off a row, which was
    # answered Unknown; the model itself is answered Infeasible.
    cost, lower, upper, integer = [-1e6, 1e-6], [9007199254740988.0, 0.0], [9007199254740992.0, 5.0], [1, 0]
    rows = [(9007199254740985.0, 9007199254740985.0, {0: 1, 1: -2}), (1.8014398509481976e16, INF, {0: 2}),
            (-INF, 3.375, {1: 1.0}), (1.3510798882111482e16, 1.3510798882111482e16, {0: 1.5, 1: -0.25}),
            (-9.625, -9.625, {1: -7})]
    assert exact_mip_answer(cost, lower, upper, rows, integer).status == "infeasible"
    s = make_solver(cost, lower, upper, rows, integer)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Infeasible"


def test_dual_bound_never_passes_the_objective_of_the_point_handed_out():
    # columns near 1e12 with costs of 1e6: presolve's objective offset put the
    # presolved incumbent 3057 above the point's exact value, and the dual bound,
    # held only below the former, was reported above the objective
    cost = [1, 0.5, 2, -1e6, -1e6, 1]
    lower = [-5.0, 0.0, 999999999996.0, -1.0, -5.0, 3.3]
    upper = [-3.0, 1e12, 1e12, 0.0, -1.0, 6.000000099999999]
    rows = [(-250000000007.1875, -250000000007.1875, {0: 2, 1: 3, 2: -0.25, 5: 0.5}),
            (-249999999977.625, -249999999977.625, {1: 5, 2: -0.25, 3: 2, 4: -7, 5: -2}),
            (4999999999985.031, 4999999999985.031, {0: 0.5, 1: 1.5, 2: 5, 3: -1, 4: -0.25, 5: 1.5}),
            (1999999999979.3125, 1999999999979.3125, {1: 1, 2: 2, 3: 5, 4: 3, 5: 1.5}),
            (500000000040.75, 500000000040.75, {0: -2, 1: 1.5, 2: 0.5, 3: 1.5, 4: -7, 5: 1})]
    integer = [1, 1, 1, 1, 0, 0]
    best = float(exact_mip_answer(cost, lower, upper, rows, integer).value)
    for presolve in ("auto", "false"):
        s = make_solver(cost, lower, upper, rows, integer, presolve=presolve, mip_rel_gap=0.0)
        s.run()
        assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
        obj = s.getInfo().objective_function_value
        assert obj == pytest.approx(best, rel=1e-12)
        assert s.getInfo().mip_dual_bound <= obj


def test_feasibility_search_whose_presolved_point_breaks_the_model_runs_without_presolve():
    # presolve answers "infeasible or unbounded"; the search for any point
    # presolves the model to nothing, and its point misses a row by 3.5, which
    # left the answer undecided; the model has points and an unbounded relaxation
    cost, lower, upper = [-3, 0.5, 1e-6, 0, 0.5], [-INF, -INF, -3.0, -3.0, 999999999999996.0], [INF, INF, 3.0, -3.0, 1e15]
    rows = [(4999999999999986.0, 4999999999999986.0, {3: -2, 4: 5}),
            (1999999999999990.5, 1999999999999990.5, {3: 0.5, 4: 2}),
            (-INF, 29.5, {0: 1.5, 2: 5, 3: -7}),
            (-1000000000000006.5, -1000000000000006.0, {0: -7, 2: -7, 3: 1, 4: -1})]
    integer = [1, 1, 1, 0, 1]
    assert exact_mip_answer(cost, lower, upper, rows, integer).status == "unbounded"
    s = make_solver(cost, lower, upper, rows, integer)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Unbounded"
    assert violation(lower, upper, rows, integer, list(s.getSolution().col_value)) <= 1e-6
