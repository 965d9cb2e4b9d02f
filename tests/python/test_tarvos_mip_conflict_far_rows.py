"""Conflict analysis on rows whose sides lie near 2.5e14 .. 7e15, where doubles
are 0.03 .. 1 apart: a bound change that a row implies is explained by the
local bounds it needs only when the row's activity and the side it must reach
are compared unrounded (the margin that decides it is 1e-5 of a unit).

Every expected optimum comes from the exact rational branch and bound of the
fuzz judge; the point found is checked against the model in fractions."""
import math

import pytest

from test_tarvos_mip_far_sides import check_optimum
from test_tarvos_wrong_answers import exact_mip_optima

INF = math.inf

# (cost, lower, upper, rows, integer), each feasible with one integer point.
FAR_ROW_CONFLICTS = {
    # Branching x1 >= 1 implied x0 <= 1 (row 1) and so x1 >= 2 (row 0); the
    # explanation of x0 <= 1 by the global bounds alone held only after the
    # side -250000000000009 + 5 * 1.99999 had rounded to ...999.0, and the
    # reconvergence cut "x1 >= 2" went into the global domain: Infeasible for
    # the point (2, 0, 999999999999996).
    "reconvergence_at_2_5e14": (
        [0.0, -0.4444444444444444, -1.0], [-INF, -2.0, 999999999999996.0], [4.0, 2.0, 1e15],
        [(-250000000000009.0, -250000000000009.0, {0: -5.0, 1: -2.1111111111111107, 2: -0.25}),
         (-6999999999999973.0, -6999999999999973.0, {0: -0.5, 1: 2.1666666666666665, 2: -7.0})],
        [1, 1, 1]),
    # The model presolve reduced to the one above (route_mip_scaled edge family).
    "edge_model_whose_presolved_form_is_the_above": (
        [-1.0, 0.0, 0.0, 0.0, -1.0], [-1.0, 0.0, -INF, -9007199254740992.0, 999999999999996.0],
        [1.0, 0.0, INF, 5.0, 1e15],
        [(-250000000000029.0, -250000000000029.0, {0: -7, 2: 5, 3: 1, 4: -0.25}),
         (-6999999999999975.0, -6999999999999975.0, {0: 1.5, 1: -1, 2: 0.5, 3: 1.5, 4: -7}),
         (-250000000000029.0, -250000000000029.0, {0: -0.25, 1: 1.5, 2: 5, 3: -2, 4: -0.25})],
        [0, 0, 1, 1, 1]),
}
FAR_ROW_CONFLICT_OPTIMA = {}


@pytest.mark.parametrize("presolve", ["auto", "false"])
@pytest.mark.parametrize("name", sorted(FAR_ROW_CONFLICTS))
def test_conflicts_on_far_rows_keep_the_optimum(name, presolve):
    if not FAR_ROW_CONFLICT_OPTIMA:
        FAR_ROW_CONFLICT_OPTIMA.update(exact_mip_optima(FAR_ROW_CONFLICTS))
    check_optimum(FAR_ROW_CONFLICTS[name], presolve, FAR_ROW_CONFLICT_OPTIMA[name])
