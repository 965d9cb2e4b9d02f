"""MIPs whose rows have sides near 2^53 or 1e15, where doubles are a unit or
a fraction of one apart: presolve may move such a side only where the move
is exact, or the row loses its integer points (or gains some).

Every expected verdict comes from the exact rational branch and bound of the
fuzz judge (`conftest.exact_mip_answer`); an Optimal answer is checked
against the model itself and against the exact optimum."""
import math
from fractions import Fraction

import pytest

from test_tarvos_wrong_answers import exact_mip_optima, make_solver

INF = math.inf

# (cost, lower, upper, rows, integer), each feasible.
FAR_SIDES = {
    # -x0 + x1 - 0.25 x2 + 5 x3 + 1.5 x5 = -7.75 keeps x2 odd: x2 = 2 x2' + 1
    # moved the side 9007199254740987 of the row with 0.5 x2 by 0.5, onto
    # ...986.5, which no double holds; stored as ...986 it left no integer point
    "lattice_shift_of_half_a_unit_below_2_53": (
        [0, 0.5, 2, -1000000.0, -3, 1], [-1e15, -3.0, 0.0, -2.0, 9007199254740988.0, 2.3],
        [1e15, -1.0, 4.0, 6.0, 9007199254740992.0, 3.2],
        [(-7.75, -7.75, {0: -1, 1: 1, 2: -0.25, 3: 5, 5: 1.5}),
         (9007199254740987.0, 9007199254740987.0, {0: -2, 1: -1, 2: 0.5, 3: -2, 4: 1, 5: 0.5}),
         (9007199254741008.0, 9007199254741008.0, {0: 5, 1: -1, 2: 2, 3: 2, 4: 1, 5: -1})],
        [1, 1, 1, 1, 0, 1]),
    # the same kind of move at 1.4e15, where doubles are 0.25 apart
    "lattice_shift_at_1e15": (
        [0.5, -1, 1, 1e-06, -1], [-1e9, 0.0, -INF, 999999999999996.0, -1.0], [5.0, 1e9, INF, 1e15, 3.0],
        [(500000000000001.0, 500000000000001.0, {0: -2, 1: 1.5, 3: 0.5, 4: 3}),
         (-6999999999999991.0, -6999999999999991.0, {0: -7, 1: 3, 2: 2, 3: -7, 4: 1.5}),
         (1500000000000003.2, 1500000000000003.2, {0: -0.25, 1: 3, 2: 1, 3: 1.5, 4: -2}),
         (500000000000033.0, 500000000000033.0, {0: 1, 1: 5, 2: -0.25, 3: 0.5}),
         (-249999999999985.0, -249999999999985.0, {0: 5, 1: 0.5, 2: 0.5, 3: -0.25, 4: 2})],
        [1, 1, 1, 1, 1]),
    # the equation x0 - 2 x1 - 7 x4 = -3.875 (x0 = -1) replaced x4 by 0.4107 - 2/7 x1 in rows of side
    # 3e12, where doubles are 2^-11 apart: their sides moved by 0.1027, rounded by 1.2e-4, and no point
    # of the presolved rows met them to the tolerance
    "doubleton_offset_on_sides_at_3e12": (
        [-1, -1, 1e-06, 2, 1e-06], [-1.5, -2.0, -2.5, 999999999996.0, -1.5],
        [-0.8, 4.0, -0.2999999999999998, 1000000000000.0, 1.0000000999999998],
        [(2999999999992.0938, 2999999999992.0938, {1: 1.5, 2: 1.5, 3: 3, 4: -0.25}),
         (-3.875, -3.875, {0: 1, 1: -2, 4: -7}),
         (-7000000000001.219, -7000000000001.219, {0: 1, 1: -7, 2: 3, 3: -7, 4: -0.25})],
        [1, 0, 1, 1, 0]),
}
FAR_SIDE_OPTIMA = {}

# Node LPs over rows of 1e15 that the warm dual simplex called infeasible
# (primal infeasibility 0.09) although they have points; the dual ray proved
# nothing, and the node was pruned with the optimum in it. (cost, lower,
# upper, rows, integer), each feasible.
FAR_NODE_LPS = {
    "presolved_integer_equations_beside_a_column_near_1e15": (
        [-1, 0.5, 0.5, 1e-06, -3, 1e-06], [-2.0, -INF, -INF, -1.0, 999999999999996.0, 3.5],
        [6.0, INF, INF, 6.0, 1000000000000000.0, 5.7],
        [(1999999999999984.5, 1999999999999984.5, {1: -2, 2: -1, 3: 0.5, 4: 2, 5: 1.5}),
         (3000000000000006.0, 3000000000000006.0, {1: 5, 2: -7, 3: 1, 4: 3, 5: -1}),
         (4999999999999941.0, 4999999999999941.0, {0: 3, 1: -7, 2: 1, 3: 1.5, 4: 5, 5: -2}),
         (-1000000000000057.0, -1000000000000057.0, {0: -2, 1: -7, 2: -2, 3: 1, 4: -1}),
         (1500000000000032.0, 1500000000000032.0, {1: 3, 2: 0.5, 3: 3, 4: 1.5, 5: 2})],
        [1, 1, 1, 1, 1, 1]),
    "mixed_equations_beside_a_column_near_1e15": (
        [-1, 0.5, 2, 0.5, -3], [1.5, -3.0, 0.0, -INF, 999999999999996.0], [4.000000099999999, -1.0, 1e9, INF, 1e15],
        [(-250000000000000.0, -250000000000000.0, {0: 1.5, 1: -1, 2: -2, 4: -0.25}),
         (2999999999999982.5, 2999999999999982.5, {0: 0.5, 1: -1, 2: -2, 3: 1, 4: 3}),
         (999999999999992.6, 999999999999992.6, {0: 1.5, 1: 3, 2: 3, 3: 2, 4: 1})],
        [0, 1, 0, 1, 1]),
}
FAR_NODE_LP_OPTIMA = {}
# What presolve leaves of the first model above, solved as it stands (its
# search without presolve pruned the optimum's node the same way).
PRESOLVED_NODE_LPS = {
    "integer_equations_beside_a_column_near_1e15": (
        [-1.0, 0.5, 0.5, 1e-06, -3.0, 1e-06], [0.0, 13.0, 1.0, 0.0, 999999999999996.0, 0.0],
        [8.0, 16.0, 5.0, 4.0, 1000000000000000.0, 1.0],
        [(1999999999999965.0, 1999999999999965.0, {1: -2.0, 2: -1.0, 3: 0.5, 4: 2.0, 5: 1.5}),
         (3000000000000046.0, 3000000000000046.0, {1: 5.0, 2: -7.0, 3: 1.0, 4: 3.0, 5: -1.0}),
         (4499999999999853.0, 4499999999999853.0, {0: 2.0, 1: -10.5, 3: 2.0, 4: 4.5, 5: -2.0}),
         (-1000000000000109.0, -1000000000000109.0, {0: -2.0, 1: -7.0, 2: -2.0, 3: 1.0, 4: -1.0}),
         (1500000000000048.0, 1500000000000048.0, {1: 3.0, 2: 0.5, 3: 3.0, 4: 1.5, 5: 2.0})],
        [1, 1, 1, 1, 1, 1]),
}

# An integral objective near 5e14: against the bound of an incumbent one
# better than it, the LP duals give a proof tight at the optimum, whose
# coefficients (-13/6, -19/6) and side, rounded to doubles, cut the optimum
# off by 0.04; the search then ended Optimal one above it. (cost, lower,
# upper, rows, integer).
FAR_OBJECTIVE_BOUNDS = {
    "objective_bound_proof_with_an_integral_objective_near_5e14": (
        [-1, -1, -1, -3], [-1e9, 499999999999994.0, 0.0, 0.0], [-999999999.0, 500000000000000.0, 1.0, 1.0],
        [(-INF, 500007000000002.0, {0: -7, 1: 1}),
         (-500002000000000.0, -500002000000000.0, {0: 2, 1: -1, 3: -1}),
         (-INF, -1500001999999997.0, {0: 2, 1: -3, 2: 3})],
        [1, 1, 1, 1]),
}


@pytest.mark.parametrize("presolve", ["auto", "false"])
@pytest.mark.parametrize("name", sorted(FAR_SIDES))
def test_far_sides_keep_the_optimum(name, presolve):
    if not FAR_SIDE_OPTIMA:
        FAR_SIDE_OPTIMA.update(exact_mip_optima(FAR_SIDES))
    check_optimum(FAR_SIDES[name], presolve, FAR_SIDE_OPTIMA[name])


@pytest.mark.parametrize("presolve", ["auto", "false"])
@pytest.mark.parametrize("name", sorted(FAR_NODE_LPS))
def test_node_lp_called_infeasible_without_proof_keeps_the_optimum(name, presolve):
    if not FAR_NODE_LP_OPTIMA:
        FAR_NODE_LP_OPTIMA.update(exact_mip_optima(FAR_NODE_LPS))
    check_optimum(FAR_NODE_LPS[name], presolve, FAR_NODE_LP_OPTIMA[name])


@pytest.mark.parametrize("name", sorted(PRESOLVED_NODE_LPS))
def test_presolved_node_lp_called_infeasible_without_proof_keeps_the_optimum(name):
    best = exact_mip_optima({name: PRESOLVED_NODE_LPS[name]})[name]
    check_optimum(PRESOLVED_NODE_LPS[name], "false", best)


def check_optimum(case, presolve, best):
    cost, lower, upper, rows, integer = case
    s = make_solver(cost, lower, upper, rows, integer, presolve=presolve, mip_rel_gap=0.0)
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    x = list(s.getSolution().col_value)
    assert exact_violation(lower, upper, rows, integer, x) <= 1e-6
    # points within the rows' rounding may differ by a unit of a column at 1e15
    assert s.getInfo().objective_function_value == pytest.approx(best, rel=1e-12)


def exact_violation(lower, upper, rows, integer, x):
    """The largest bound, row or integrality violation of the point x, the
    rows' activities summed exactly (a float sum at 9e15 rounds by 1)."""
    worst = 0.0
    for j, v in enumerate(x):
        worst = max(worst, lower[j] - v, v - upper[j], abs(v - round(v)) if integer[j] else 0.0)
    for lo, up, co in rows:
        act = sum(Fraction(a) * Fraction(x[j]) for j, a in co.items())
        worst = max(worst, float(Fraction(lo) - act) if lo > -INF else 0.0,
                    float(act - Fraction(up)) if up < INF else 0.0)
    return worst


@pytest.mark.parametrize("name", sorted(FAR_OBJECTIVE_BOUNDS))
def test_objective_bound_proof_near_double_precision_keeps_the_optimum(name):
    best = exact_mip_optima({name: FAR_OBJECTIVE_BOUNDS[name]})[name]
    check_optimum(FAR_OBJECTIVE_BOUNDS[name], "false", best)


# Rows of 7e12 over an integer column near 1e12: a tableau row proved that
# x5 <= 7 keeps x0 <= 999999999996, and the conflict stored for it negated
# that bound as x0 >= 999999999996 + 1e-6, which rounds to 999999999996: with
# x0 = 999999999996 at the optimum, the conflict fixed x5 >= 8 and the search
# without presolve ended Infeasible. (cost, lower, upper, rows, integer).
FAR_IMPLIED_BOUNDS = {
    "implied_bound_negated_at_1e12": (
        [-1000000.0, 2, -1000000.0, -1, 0.5, 2], [999999999996.0, -2.75, -2.0, -1.0, 0.0, 0.0],
        [1000000000000.0, -2.25, 6.0, 6.0, 0.0, 9007199254740992.0],
        [(499999999994.0, 499999999995.0, {0: 0.5, 2: 2, 4: -1, 5: -1}),
         (499999999984.0, 499999999984.0, {0: 0.5, 4: 1.5, 5: -2}),
         (-6999999999937.375, -6999999999937.375, {0: -7, 1: 1.5, 3: 3, 5: 5}),
         (-INF, 20.5, {1: -2, 4: 2, 5: 2}),
         (-INF, -6999999999967.5, {0: -7, 2: 0.5, 5: 0.5})],
        [1, 0, 0, 1, 1, 1]),
}


@pytest.mark.parametrize("presolve", ["auto", "false"])
@pytest.mark.parametrize("name", sorted(FAR_IMPLIED_BOUNDS))
def test_implied_bound_conflict_near_double_precision_keeps_the_optimum(name, presolve):
    best = exact_mip_optima({name: FAR_IMPLIED_BOUNDS[name]})[name]
    assert best == pytest.approx(-999999999997999991.5, rel=1e-15)
    check_optimum(FAR_IMPLIED_BOUNDS[name], presolve, best)


# An integer column x1 bounded by 2^53 propagates bounds near 1.3e17 onto
# the free x0, and the rows' activities reach 6e16, where doubles lie 8
# apart. At the node x1 <= 7, x2 <= -3 (x2 branched onto its propagated
# lower bound) the explanation of the infeasible rows dropped the branching
# on x2, the conflict {x1 <= 7} fixed x1 >= 8 globally and the search
# without presolve ended Infeasible. Exact optimum -93/8 at (-2.125, 7, -2, 2).
FAR_ACTIVITY_CONFLICTS = {
    "conflict_over_rows_with_activities_near_6e16": (
        [-3, -3, -1, 0.5], [-INF, 0.0, -5.0, 2.0], [INF, 9007199254740992.0, 2.0, 2.0],
        [(-41.0625, -41.0625, {0: 0.5, 1: -7, 2: 0.5, 3: 5}),
         (16.125, 16.125, {0: -1, 1: 1.5, 2: -2, 3: -0.25})],
        [0, 1, 1, 1]),
}


@pytest.mark.parametrize("presolve", ["auto", "false"])
@pytest.mark.parametrize("name", sorted(FAR_ACTIVITY_CONFLICTS))
def test_conflict_over_rows_past_double_precision_keeps_the_optimum(name, presolve):
    best = exact_mip_optima({name: FAR_ACTIVITY_CONFLICTS[name]})[name]
    assert Fraction(best) == Fraction(-93, 8)
    check_optimum(FAR_ACTIVITY_CONFLICTS[name], presolve, best)
    s = make_solver(*FAR_ACTIVITY_CONFLICTS[name], presolve=presolve, mip_rel_gap=0.0)
    s.run()
    # the only integer point of the rows within the bounds
    x = [Fraction(v) for v in s.getSolution().col_value]
    assert all(abs(v - e) <= Fraction(1, 10**6) for v, e in zip(x, [Fraction(-17, 8), 7, -2, 2]))
