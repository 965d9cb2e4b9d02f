"""QP answers at the edges of the active-set method, judged by a KKT check of
the point and its duals and by the exact rational QP solver of the fuzz's QP
route (bench/fuzz/exact_qp.py).

- Moving an optimum onto the grid of the doubles so that its held rows meet
  their bounds must keep it stationary. In the maximisation below (rank-one
  Hessian -L L', |x| near 1.5e8, three held rows) the only fine column of
  held row 0 (x2) carries the entry -1e5 in held row 1: meeting row 0 to its
  last place moves x2 by 6e-9 and, through row 1, x3 by 6e-5 along a curved
  direction, and the answer broke stationarity in column 2 by 1.4e-6 of its
  terms. The held system's own solution crossed row 0 by 5.4e-8 (within the
  engine's primal tolerance), so the fallback to it did not apply. Each way
  onto the grid is now kept only when stationarity holds; one that keeps it
  (or the solution as solved) is the answer.
- Degenerate working sets that follow one another in a cycle: an unbounded
  QP (fuzz case qp 4001/919) repeated three working sets at one point until
  the time limit; the iteration now ends undetermined when a window of
  iterations does not lower the objective, and the driver's recession LP
  tells the ray.
- The recession LP meets its rows and bounds within its tolerances: a
  direction entry whose bound forbids it to rise stood at 2e-10 and, through
  a row entry of 1e5, met a row that the true ray meets through a free
  column (fuzz case qp 4004/765, read from an LP file that splits its
  ranged rows). That answer failed the ray test, the retry with every small
  entry fixed at 0 fixed the free column too, and the unbounded model ended
  as a solve error. The entries on the wrong side of 0 are fixed first.
- A vertex far out (|x| near 1.2e9, fuzz case qp 4017/108) whose held
  system's solution is the exact optimum rounded was moved onto the grid to
  a point one place away that crossed row 1 by 1.5e-7, beyond the primal
  tolerance; the optimum rounded itself leaves held row 1 2.1e-7 inside its
  bound, so its multiplier stands off the bound. One place down on every
  column holds all four held rows within 6e-8: with few free columns every
  point a place or two away is weighed, and the answer is optimal."""
import copy
import math
import os
import sys
import tempfile

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import exact_qp, route_qp  # noqa: E402
from bench.fuzz.common import AGREE  # noqa: E402
from test_tarvos_qp_exact_optima import qp  # noqa: E402

inf = math.inf
THIRD = 2.3333333333333335


def grid_case(up0=4.5, up1=4.674, side2=-8.0):
    """Fuzz case qp 706/1322 with the bounds of its three held rows moved."""
    return qp([THIRD, 1.0, 2.0, -5.0, 1.0, -5.0], [-inf, -inf, -inf, 0.5, -inf, -inf],
              [-0.75, inf, 7.25, inf, 4.25, -0.75],
              [[-inf, up0, {"0": -THIRD, "1": 100000.0, "2": 9.0, "4": 9.66}],
               [-inf, up1, {"0": 1.0, "2": -100000.0, "3": 9.0, "5": 100000.0}],
               [side2, side2, {"0": -0.001, "1": -0.001, "5": -9.04}]],
              [[256.0], [0.0], [-3.0], [8.0], [0.0], [0.375]], sense=-1, offset=3.0)


# Each one's answer failed the KKT check in column 2 by 1.2e-3 to 6.5e-3
# against terms near 1.2e3.
GRID_CASES = {
    "row 1 at 4.74": grid_case(up1=4.74),
    "row 1 at 4.938": grid_case(up1=4.938),
    "row 0 at 4.94": grid_case(up0=4.94),
    "row 0 at 4.1": grid_case(up0=4.1),
    "row 2 at -9": grid_case(side2=-9.0),
    "row 2 at -8.5": grid_case(side2=-8.5),
}
WAYS = ["passModel/default", "passModel/steepest", "passModel/dantzig", "passHessian/default",
        "passHessian-square/default"]


def expected_optimum(case):
    exact = exact_qp.solve(case)
    assert exact.status == "optimal"
    return {"status": "optimal", "objective": float(exact.value), "x": [float(v) for v in exact.x], "exact": exact,
            "rounded_violation": exact_qp.rounded_violation(case, exact.x, exact.row_dual, exact.col_dual)}


@pytest.fixture(scope="module")
def grid_optima():
    return {name: expected_optimum(case) for name, case in GRID_CASES.items()}


@pytest.mark.parametrize("way", WAYS)
@pytest.mark.parametrize("name", sorted(GRID_CASES))
def test_optimum_met_on_the_grid_stays_stationary(grid_optima, name, way):
    case, expected = GRID_CASES[name], grid_optima[name]
    word, obj, x, duals = route_qp.solve(case, way, tempfile.mkdtemp())
    assert word == "optimal", word
    assert duals is not None
    assert route_qp.kkt_problems(case, x, *duals) is None
    best = expected["objective"]
    assert abs(obj - best) <= 1e-12 * abs(best)
    assert route_qp.judge(case, expected, word, obj, x, duals)[0] == AGREE


# Fuzz case qp 4001/919: unbounded; the iteration cycled at the objective
# 3.8849936 through working sets of nullspace dimension 3, 3 and 1.
CYCLE_L = [[-768.0, 768.0, -768.0, -128.0, -256.0, 768.0, 512.0, 256.0],
           [-8.0, -16.0, 16.0, 48.0, 16.0, 48.0, 16.0, -32.0], [0.0] * 8,
           [-0.0625, -0.09375, 0.015625, 0.09375, 0.03125, -0.015625, 0.03125, -0.03125], [0.0] * 8,
           [0.0625, 0.03125, -0.0625, -0.015625, -0.09375, 0.03125, -0.015625, -0.015625], [0.0] * 8,
           [512.0, -768.0, 768.0, -256.0, -128.0, 768.0, -512.0, 128.0]]
CYCLE = qp([3.0, -1.0, 1.0, -2.0, 4.89, 0.0, -2.0, 0.0], [0.0, 0.0, -inf, -4.0, 0.0, 0.0, 0.0, -inf],
           [inf, inf, 3.0, 1.0, inf, inf, inf, inf],
           [[-inf, 2.0, {"1": -1.0, "3": 4.23, "4": -3.0, "5": -4.0}],
            [-5.0, inf, {"0": -6.36, "2": 4.0, "3": -2.0, "4": -4.5, "5": -4.25, "7": 2.0}],
            [2.0, inf, {"1": 6.51, "2": -1.0, "5": -5.0}],
            [-inf, 13.923, {"2": -5.13, "4": -5.0, "6": -5.0}]], CYCLE_L)


@pytest.mark.parametrize("way", ["passModel/default", "passModel/presolve", "passHessian/default", "file-lp/default"])
def test_cycling_iteration_ends_with_the_ray(way):
    assert exact_qp.solve(CYCLE).status == "unbounded"
    s_word = route_qp.solve(CYCLE, way, tempfile.mkdtemp())[0]
    assert s_word == "unbounded", s_word


def test_cycling_iteration_ends_quickly():
    s, st = route_qp.by_pass_model(CYCLE, {}, "triangle")
    assert st == route_qp.OK
    s.setOptionValue("time_limit", 5.0)
    s.run()
    assert s.getModelStatus() == route_qp.MS.kUnbounded
    assert s.getInfo().qp_iteration_count < 100000


# Fuzz case qp 4004/765 (maximisation, unbounded): the ranged rows 0 and 2
# split into two rows each, as the LP file holds them.
SPLIT_L = [[-128.0], [8.0], [-0.5], [0.0], [16.0], [0.0], [-0.5]]
SPLIT_ROW0 = {"1": -2.3333333333333335, "2": 100000.0, "5": -4.0, "6": 1.0}
SPLIT_ROW2 = {"0": 6.0, "1": 9.0, "2": 100000.0, "5": 3.0, "6": 0.001}
SPLIT_RANGES = qp([3.0, -0.001, -1.0, 0.001, -3.0, 3.0, -1.0], [0.0, 3.0, -inf, 0.0, -inf, -inf, -inf],
                  [inf, 3.0, -3.0, inf, inf, -3.0, inf],
                  [[-2.0, inf, SPLIT_ROW0], [-inf, 3.0, SPLIT_ROW0], [43290.0, inf, {"2": 6.0, "4": 8.48}],
                   [-9.0, inf, SPLIT_ROW2], [-inf, -8.0, SPLIT_ROW2],
                   [-4.0, -4.0, {"3": -5.0, "5": 9.0, "6": -100000.0}]], SPLIT_L, sense=-1)


# Fuzz case qp 4027/630: unbounded; the recession LP's first answer used a
# column whose bound forbids it to fall, and every way ended as a solve error.
RAY_630 = qp([-1.0, 0.0, 1.0, -3.0, 2.0, 2.0, 0.0], [0.0, -inf, 0.0, 0.0, -inf, 0.0, -inf],
             [inf, inf, inf, inf, inf, inf, 3.0],
             [[-45710.0, -45710.0, {"0": 6.08, "1": -100000.0, "2": 4.0, "3": 0.001, "4": 100000.0, "5": -THIRD,
                                    "6": -3.0}],
              [4.478, inf, {"2": 0.001, "5": 4.85}], [-inf, -4.5, {"4": -5.0}],
              [-9.0, -8.5, {"0": 100000.0, "1": 3.08, "5": -4.0, "6": -THIRD}]],
             [[0.5], [-3.0], [0.0], [0.0], [1.0], [3.0], [-2.0]])
RAY_CASES = {"split ranges 4004/765": SPLIT_RANGES, "fuzz 4027/630": RAY_630}


@pytest.mark.parametrize("way", ["passModel/default", "passHessian/default", "file-lp/default",
                                 "file-mps-qmatrix/default"])
@pytest.mark.parametrize("name", sorted(RAY_CASES))
def test_recession_ray_through_a_column_held_by_its_bound(name, way):
    case = RAY_CASES[name]
    assert exact_qp.solve(case).status == "unbounded"
    word = route_qp.solve(case, way, tempfile.mkdtemp())[0]
    assert word == "unbounded", word


FAR_VERTEX = qp([-1.0, 0.0, 4.0, 7.81], [-inf, -2.0, 0.0, 0.0], [inf] * 4,
                [[-1.354, inf, {"1": 3.0}], [-inf, 60010.0, {"0": -THIRD, "1": 3.0, "3": 6.0}],
                 [60000.0, 60000.0, {"1": 2.0}], [-inf, inf, {"0": 1.0, "2": 6.0, "3": 2.6}],
                 [-inf, 6.5, {"0": -1.0, "1": -6.22, "2": 5.0, "3": -3.0}],
                 [-3.0, inf, {"1": -100000.0, "2": 6.0}]],
                [[-16.0, 16.0, 8.0, 8.0], [0.0] * 4, [2.0, 0.5, 1.0, -0.5], [0.125, 0.25, -0.25, -0.25]])


# The same with -7/3 cut to -2.33333, as a fixed MPS file holds it: the
# point that meets it lies four to seven places from the optimum rounded.
FAR_VERTEX_CUT = copy.deepcopy(FAR_VERTEX)
FAR_VERTEX_CUT["rows"][1][2]["0"] = -2.33333
FAR_VERTICES = {"fuzz 4017/108": FAR_VERTEX, "fuzz 4017/108, cut": FAR_VERTEX_CUT}


@pytest.mark.parametrize("way", ["passModel/default", "passModel/steepest", "passModel/dantzig", "passHessian/default",
                                 "file-lp/default", "linear_parser/default"])
@pytest.mark.parametrize("name", sorted(FAR_VERTICES))
def test_far_vertex_is_met_on_the_grid(name, way):
    case = FAR_VERTICES[name]
    exact = exact_qp.solve(case)
    assert exact.status == "optimal"
    expected = {"status": "optimal", "objective": float(exact.value), "x": [float(v) for v in exact.x],
                "exact": exact, "rounded_violation": exact_qp.rounded_violation(case, exact.x)}
    word, obj, x, duals = route_qp.solve(case, way, tempfile.mkdtemp())
    assert word == "optimal", word
    assert exact_qp.rounded_violation(case, x) <= route_qp.PRIMAL_TOLERANCE
    if duals is not None:
        assert route_qp.kkt_problems(case, x, *duals) is None
    assert route_qp.judge(case, expected, word, obj, x, duals)[0] == AGREE
