"""A column with an infinite cost is fixed at the bound its cost drives it to
for the run and given back its bounds afterwards. With bounds that cross (or
integer bounds with no integer between them) there is no such bound: fixing
one side moved it onto the other and the infeasible model was answered
Optimal (x0 = 5 outside [5, 1]; x0 = 3 outside [2.5, 2.7]). The bounds now
stay crossed for the run, and the run does not answer Optimal; the same
models with a finite cost are Infeasible."""
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos
from conftest import lp_solver

MS = tarvos.TarvosModelStatus
INF = math.inf


@pytest.mark.parametrize("lower, upper, integer", [
    (5.0, 1.0, 0),       # crossing bounds
    (2.5, 2.7, 1),       # no integer in [2.5, 2.7]
], ids=["crossing", "no-integer-between"])
@pytest.mark.parametrize("cost", [INF, -INF, 1.0], ids=["+inf", "-inf", "finite"])
def test_an_infinite_cost_column_without_a_value_is_no_optimum(lower, upper, integer, cost):
    s = lp_solver({"cost": [0.0, 1.0], "lower": [0.0, 0.0], "upper": [10.0, 10.0], "sense": 1,
                   "integer": [integer, 0], "rows": [[0.0, 100.0, {0: 1.0, 1: 1.0}]]})
    s.changeColBounds(0, lower, upper)
    s.changeColCost(0, cost)
    s.run()
    status = s.getModelStatus()
    if cost == 1.0:
        assert status == MS.kInfeasible
    else:
        assert status in (MS.kInfeasible, MS.kUnknown), status
    # the model gets its bounds (an integer column's rounded inwards, as the run saved them) and cost back
    lp = s.getModel().lp_
    kept = (math.ceil(lower), math.floor(upper)) if integer and cost != 1.0 else (lower, upper)
    assert (lp.col_lower_[0], lp.col_upper_[0], lp.col_cost_[0]) == kept + (cost,)


@pytest.mark.parametrize("cost, value", [(INF, 0.0), (-INF, 10.0)], ids=["+inf", "-inf"])
def test_an_infinite_cost_column_with_room_is_fixed_at_its_bound(cost, value):
    # min inf * x0 + x1 with x0 + x1 >= 3, x0 in [0, 10]: x0 goes down to 0; -inf drives it to 10
    s = lp_solver({"cost": [0.0, 1.0], "lower": [0.0, 0.0], "upper": [10.0, 10.0], "sense": 1,
                   "rows": [[3.0, INF, {0: 1.0, 1: 1.0}]]})
    s.changeColCost(0, cost)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    assert x[0] == value
    assert x[1] == pytest.approx(max(0.0, 3.0 - value))
