"""route_mip_scaled solves at mip_rel_gap 0, so an Optimal answer must come
with a dual bound at its objective: one below it by more than mip_abs_gap
(or not finite) is an open gap, one above it a bound past the optimum."""
import math
import os
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_mip_scaled  # noqa: E402

# min x0 + x1 with x0 + x1 >= 1.5, x0 integer in [0, 3], x1 in [0, 3]: optimum 1.5
MODEL = {"cost": [1.0, 1.0], "lower": [0.0, 0.0], "upper": [3.0, 3.0], "integer": [1, 0],
         "rows": [(1.5, math.inf, {0: 1.0, 1: 1.0})]}


class Exact:
    status = "optimal"
    value = 1.5


@pytest.mark.parametrize("objective, bound, expected", [
    (1.5, 1.5, []),
    (1.5, 1.5 - 5e-7, []),              # within the default mip_abs_gap
    (1.5, 1.0, ["open gap"]),
    (1.5, -math.inf, ["open gap"]),
    (1.5, math.nan, ["open gap"]),
    (1.5, 1.6, ["bound above objective"]),
], ids=["closed", "abs-gap", "open", "no-bound", "nan-bound", "bound-above"])
def test_optimal_answer_needs_a_closed_gap(objective, bound, expected):
    found, _ = route_mip_scaled.judge(MODEL, Exact(), ("Optimal", objective, [1.0, 0.5], bound))
    assert found == expected


def test_a_model_without_integer_columns_has_no_search_bound():
    lp = dict(MODEL, integer=[0, 0])
    found, _ = route_mip_scaled.judge(lp, Exact(), ("Optimal", 1.5, [1.0, 0.5], 0.0))
    assert found == []


def test_solve_reports_a_closed_gap_at_gap_zero():
    status, obj, x, bound = route_mip_scaled.solve(MODEL, {"mip_rel_gap": 0.0}, 5.0)
    assert status == "Optimal"
    assert obj == pytest.approx(1.5, abs=1e-9)
    assert bound == pytest.approx(obj, abs=1e-9)
