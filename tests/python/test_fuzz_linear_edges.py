"""The edge shares of the fuzz's linear routes (bench/fuzz/route_linr.py,
route_iis.py, route_qp.py, route_modify.py, route_semi.py): they leave every
other case of a seed as it was, they reach each of their kinds, what they
build is what the engine is meant to see (Hessians above the value the
engine drops, infinities handed in as huge values), and their judges hold
against hand-made models: infinite costs fixed at the bound they drive a
column to, NaN and out-of-range values refused by every changing method and
the model left as it was."""
import math
import os
import random
import sys

import shutil

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_iis, route_linr, route_modify, route_qp, route_semi  # noqa: E402
from bench.fuzz.worker import make_case  # noqa: E402

INF = math.inf
SEED = 9960
peers = pytest.mark.skipif(any(shutil.which(b) is None for b in ("clp", "cbc", "glpsol")),
                           reason="peer binaries missing")


@pytest.mark.parametrize("route, module", [("linr", route_linr), ("iis", route_iis), ("qp", route_qp),
                                           ("modify", route_modify)])
def test_the_share_leaves_the_other_cases_of_a_seed_as_they_were(monkeypatch, route, module):
    cases = {(seed, k): make_case(route, seed, k) for seed in (11, SEED) for k in range(120)}
    monkeypatch.setattr(module, "EDGE_SHARE", 0.0)
    shared = 0
    for (seed, k), case in cases.items():
        if case.get("edge"):
            shared += 1
        else:
            assert case == make_case(route, seed, k), (seed, k)
    assert 40 <= shared <= 110          # about 0.3 of 240


def test_the_semi_share_changes_nothing_but_the_values_handed_in(monkeypatch):
    cases = {k: make_case("mip", SEED, k) for k in range(400)}
    monkeypatch.setattr(route_semi, "EDGE_SHARE", 0.0)
    edged = 0
    for k, case in cases.items():
        plain = make_case("mip", SEED, k)
        if case.get("inf_as"):
            edged += 1
            assert case["semi"] == plain["semi"] and case["rows"] == plain["rows"]
            assert all(a == b or (a > 1e5 and b > 1e5) for a, b in zip(case["upper"], plain["upper"]))
        else:
            assert case == plain, k
    assert edged >= 10


@pytest.mark.parametrize("draw, kinds", [(route_linr.generate_edge, route_linr.EDGE_KINDS),
                                         (route_iis.generate_edge, route_iis.EDGE_KINDS),
                                         (route_qp.generate_edge, route_qp.EDGE_KINDS)])
def test_every_kind_is_drawn(draw, kinds):
    assert {draw(random.Random(k))["edge"] for k in range(300)} == set(kinds)


def test_every_edge_step_kind_is_drawn():
    model = _min_model([1.0, 2.0], [0.0, 0.0], [4.0, 4.0], [[1.0, INF, {"0": 1.0, "1": 1.0}]])
    seen = set()
    for k in range(600):
        step = route_modify.draw_edge_step(random.Random(k), model)
        seen.add(step[1] if step[0] == "bad" else step[0])
    assert {"col_bounds", "row_bounds", "cost", "coeff", "add_row", "add_col", "add_var", "nan_cost",
            "nan_add_row", "lower_infinite", "large_coeff", "infinite_offset"} <= seen


def test_spread_curvature_stays_above_the_value_the_engine_drops():
    # an entry of at most small_matrix_value (1e-9) is dropped from the Hessian, which
    # can leave a matrix that is no longer semidefinite, or none at all
    seen = 0
    for k in range(400):
        case = route_qp.generate_edge(random.Random(k))
        if case["edge"] != "curvature-spread":
            continue
        seen += 1
        values = [abs(v) for row in case["hessian"] for v in row if v]
        assert not values or min(values) > 1e-9, k
        assert max(values or [0]) < 1e15, k
    assert seen > 20


@pytest.mark.parametrize("big", [1e30, 1e20])
def test_infinities_handed_in_as_huge_values_are_held_as_infinities(big):
    case = make_case("qp", 11, 0)
    case = dict(case, inf_as=big, lower=[-INF] * case["n"], upper=[INF] * case["n"])
    s, st = route_qp.by_pass_model(case, {}, "triangle")
    lp = s.getLp()
    assert list(route_qp._given(case["upper"], case)) == [big] * case["n"]
    assert list(lp.col_lower_) == [-INF] * case["n"] and list(lp.col_upper_) == [INF] * case["n"]


def _min_model(cost, lower, upper, rows, sense=1, integer=None):
    n = len(cost)
    return {"n": n, "cost": list(cost), "lower": list(lower), "upper": list(upper), "rows": rows,
            "integer": integer or [False] * n, "sense": sense, "offset": 0.0, "hess": None}


@pytest.mark.parametrize("cost, sense, lower, upper, integer, fixed, part", [
    (INF, 1, 2.0, 5.0, False, (2.0, 2.0), INF),         # minimising: driven down, fixed at 2
    (-INF, 1, 2.0, 5.0, False, (5.0, 5.0), -INF),       # driven up
    (INF, -1, 2.0, 5.0, False, (5.0, 5.0), INF),        # maximising: the other way
    (-INF, 1, 0.5, 3.7, True, (3.0, 3.7), -INF),        # an integer column: the bound rounded in
    (INF, 1, 0.0, 5.0, False, (0.0, 0.0), 0.0),         # at 0 the cost adds nothing
])
def test_infinite_costs_are_settled_at_the_bound_they_drive_to(cost, sense, lower, upper, integer, fixed, part):
    model = _min_model([cost, 1.0], [lower, 0.0], [upper, 4.0], [[1.0, INF, {"0": 1.0, "1": 1.0}]], sense,
                       [integer, False])
    settled, got = route_modify.settle_infinite_costs(model)
    assert (settled["lower"][0], settled["upper"][0]) == fixed and settled["cost"][0] == 0.0
    assert got == part


def test_a_column_driven_to_an_infinite_bound_cannot_be_settled():
    model = _min_model([-INF], [0.0], [INF], [])
    settled, why = route_modify.settle_infinite_costs(model)
    assert settled is None and "driven" in why
    assert route_modify.settle_infinite_costs(_min_model([1.0], [0.0], [1.0], [])) is None


def _chain(model, steps):
    return {"model": model, "steps": steps}


@pytest.mark.parametrize("steps", [
    [["cost", 0, 1e20], ["col_bounds", 1, -1e30, 1e30]],          # x0 fixed at 0, x1 free: x1 = 1
    [["cost", 0, -1e20]],                                           # x0 fixed at 4: objective -inf
    [["cost", 0, -INF], ["col_bounds", 0, 0.0, 1e30]],              # no bound to fix x0 at: the run fails
    [["add_row", -1e30, 1e20, {"0": 1e-10, "1": 1.0}], ["coeff", 0, 1, 1e-12]],
    [["add_col", -1.0, 0.0, 1e30, {}, False]],                     # a column in no row, driven up: unbounded
    [["add_row", 1.0, 2.0, {}]],                                    # an empty row that 0 misses
] + [[["bad", what]] for what in ("nan_cost", "nan_costs", "nan_col_lower", "nan_col_upper", "nan_cols_bounds",
                                  "nan_row_lower", "nan_row_upper", "nan_coeff", "nan_offset", "nan_add_row",
                                  "nan_add_col", "nan_add_var", "lower_infinite", "upper_minus_infinite",
                                  "large_coeff", "infinite_offset")])
@peers
def test_edge_chains_agree_with_the_peers(tmp_path, steps):
    model = _min_model([1.0, 2.0], [0.0, 0.0], [4.0, 4.0], [[1.0, INF, {"0": 1.0, "1": 1.0}]])
    case = _chain(model, steps)
    route = route_modify.Route()
    for variant in route.variants(case):
        verdict, detail = route.check(case, variant, None, str(tmp_path))
        assert verdict == "agree", (variant, detail)


def test_the_linr_edges_write_finite_huge_values_as_numbers():
    case = {"n": 1, "m": 1, "a": [[1.0]], "c": [1.0], "rows": [("G", -1e30)], "bounds": [(-1e30, 2.0 ** 53 + 2)]}
    text = route_linr.mps_text(case)
    assert " rhs r0 -1e+30" in text and " LO bnd x0 -1e+30" in text and " UP bnd x0 9007199254740994.0" in text


@peers
def test_iis_edges_pass_infinities_as_the_huge_value_and_keep_the_judge(tmp_path):
    # x + y >= 1 beside x + y <= 1 - 1e-6, with the free bounds given as 1e30
    model = {"n": 2, "cost": [0.0, 0.0], "lower": [-INF, -INF], "upper": [INF, INF], "integer": [False, False],
             "rows": [[1.0, INF, {"0": 1.0, "1": 1.0}], [-INF, 1.0 - 1e-6, {"0": 1.0, "1": 1.0}]], "sense": 1,
             "offset": 0.0, "inf_as": 1e30, "edge": "near"}
    s, _ = route_iis.passed(model)
    assert list(s.getLp().col_upper_) == [INF, INF]
    feasible = route_iis.oracle(model, str(tmp_path))
    assert feasible is False
    for variant in route_iis.variants(model):
        assert route_iis.check(model, variant, feasible, str(tmp_path))[0] == "agree", variant


def test_brute_force_leaves_a_huge_semi_integer_range_to_the_peers():
    # a semi-integer column in [1, 1e15] was listed value by value (the worker was killed)
    case = {"n": 1, "cost": [-3.0], "lower": [1.0], "upper": [1e15], "rows": [[7.0, INF, {"0": 2.0}]],
            "integer": [True], "sense": -1, "offset": 0.0, "semi": [route_semi.SI]}
    assert route_semi.brute_force(case) is None
    assert route_semi.brute_force(dict(case, upper=[6.0])) == ("optimal", -12.0)     # max -3 x: x = 4
