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


# 5 x0 - 7 x1 - 2 x3 = -6999999999999995 (terms near 7e15, whose last places are 1): a point is
# judged less 64 last places of its terms' magnitudes (about 199 here), as the engine's MIP
# checks judge it; a miss of 2e-6 on small terms stays a miss.
BIG_ROW = {"cost": [0.0] * 4, "lower": [-5.0, 999999999999996.0, 0.0, -math.inf], "upper": [0.0, 1e15, 1.0, math.inf],
           "integer": [1, 1, 0, 1], "rows": [(-6999999999999995.0, -6999999999999995.0, {0: 5, 1: -7, 3: -2})]}


@pytest.mark.parametrize("model, x, breaks", [
    (BIG_ROW, [-5.0, 999999999999996.0, 0.0, -1.0], False),        # meets the row exactly
    (BIG_ROW, [-5.0, 999999999999996.0, 0.0, -15.0], False),       # off by 28: within the rounding of its terms
    (BIG_ROW, [-5.0, 999999999999996.0, 0.0, -115.0], True),       # off by 228
    (MODEL, [1.0, 0.5 - 2e-6], True),                               # small terms: 2e-6 below the row
], ids=["exact", "rounding", "beyond-rounding", "small-terms"])
def test_points_are_judged_less_the_rounding_of_their_terms(model, x, breaks):
    found, _ = route_mip_scaled.judge(model, Exact(), ("Optimal", 1.5, x, 1.5))
    assert ("point breaks model" in found) == breaks


def test_edge_family_draws_the_edges_it_names():
    import random
    rng = random.Random(7)
    models = [route_mip_scaled.generate_edge(rng) for _ in range(300)]
    ints = [(m["lower"][j], m["upper"][j]) for m in models for j in range(len(m["cost"])) if m["integer"][j]]
    assert any(lo == -math.inf and up == math.inf for lo, up in ints)                  # free integer columns
    assert any(max(abs(lo), abs(up)) >= 1e12 for lo, up in ints if math.isfinite(lo) and math.isfinite(up))
    assert any(math.floor(up) < math.ceil(lo) for lo, up in ints)                        # no integer in the box
    assert any(lo != math.floor(lo) for lo, up in ints if math.isfinite(lo))            # fractional bounds
    assert any(all(r[0] == r[1] for r in m["rows"]) and len(m["rows"]) >= 3 for m in models)


@pytest.mark.parametrize("start", [[3.0, 3.0], [0.0, 0.0], [0.4, 2.9]], ids=["worse-point", "off-the-row", "fractional"])
def test_solve_from_a_start_point_reaches_the_optimum(start):
    status, obj, x, bound = route_mip_scaled.solve(MODEL, {"mip_rel_gap": 0.0}, 5.0, start=start)
    assert status == "Optimal"
    assert obj == pytest.approx(1.5, abs=1e-9)
    assert route_mip_scaled.judge(MODEL, Exact(), (status, obj, x, bound))[0] == []


def test_warm_starts_stay_in_the_bounds_and_differ_by_case():
    m = dict(MODEL, lower=[-math.inf, 0.0], upper=[3.0, 1e9])
    a, b = route_mip_scaled.warm_start(m, 1), route_mip_scaled.warm_start(m, 2)
    assert a != b and a == route_mip_scaled.warm_start(m, 1)
    assert all(-10 <= v <= 10 for v in a + b)
    assert all(lo <= v <= up for v, lo, up in zip(a, m["lower"], m["upper"]))
