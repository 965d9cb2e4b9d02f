"""Convex QPs whose curvature along some direction is tiny or absent, where
the solver's diagonal regularisation (1e-7 on every solve) is larger than the
model's own curvature. The regularised program then has its optimum
elsewhere than the model's, and neither an Unbounded claim nor an Optimal one
may rest on it:

- a column whose only curvature is 2^-24 (below the regularisation) with a
  cost pulling it towards an infinite bound has a finite optimum at
  -cost / 2^-24; it was answered Unbounded (bound-only start) or undetermined
  (the iteration took the direction for a ray);
- a rank-one Hessian over five columns leaves flat directions along which the
  costs fall until bounds of 2^40 stop them; the regularised optimum near
  |x| = 1.5e7 was answered Optimal, 7e4 times above the model's optimum.

Every answer is judged against the route's exact rational oracle
(bench.fuzz.exact_qp) and the route's KKT check of the point and duals.
A column without any curvature stays Unbounded (the control)."""
import math
import os
import sys
import tempfile

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_qp  # noqa: E402

INF = math.inf
BIG = 2.0 ** 40


def _case(cost, lower, upper, rows, factor, sense=1):
    n = len(cost)
    hessian = [[sense * sum(a * b for a, b in zip(factor[i], factor[j])) for j in range(n)] for i in range(n)]
    return {"n": n, "cost": cost, "lower": lower, "upper": upper, "rows": rows, "integer": [False] * n,
            "sense": sense, "offset": 0.0, "factor": factor, "hessian": hessian}


Q24 = 2.0 ** -12  # factor entry: curvature 2^-24
OPTIMA = {
    # min -3 x + 2^-25 x^2, x >= 0: optimum x = 3 * 2^24
    "tiny_curvature_lower_bound": _case([-3.0], [0.0], [INF], [], [[Q24]]),
    # the mirror image, x <= 0
    "tiny_curvature_upper_bound": _case([3.0], [-INF], [0.0], [], [[Q24]]),
    # free column, and the same as a maximisation
    "tiny_curvature_free": _case([-3.0], [-INF], [INF], [], [[Q24]]),
    "tiny_curvature_free_max": _case([3.0], [-INF], [INF], [], [[Q24]], sense=-1),
    # beside a well-curved column (curvature 4) and with a row
    "tiny_curvature_beside_curved_row": _case([-3.0, 1.0], [0.0, -INF], [INF, INF], [[-INF, 1e9, {"0": 1.0, "1": 1.0}]],
                                              [[Q24, 0.0], [0.0, 2.0]]),
    # fuzz s10050 c162 ("curvature-spread"): a curvature of 1.5e-8 on x5
    # beside Hessian entries of 6.7e7; optimum x5 = 335544310
    "curvature_spread_s10050_c162": _case(
        [-3.0, 1.0, 8.92, -9.38, 9.5, -5.0], [-2.5, 0.0, 0.0, -INF, 0.0, 0.0], [-2.5, INF, INF, 1.0, INF, INF], [],
        [[0.000244140625, 0.0, 0.000732421875, 0.0, 0.0, 0.00048828125],
         [0.0001220703125, -0.000244140625, 0.0, 0.0, 0.0, 0.0],
         [-0.0001220703125, 0.0, 0.0001220703125, 0.0, 0.0, 0.0],
         [0.0, -4096.0, 0.0, -2048.0, 0.0, 0.0], [0.0, 0.0, 0.0, 0.0, 8192.0, 0.0],
         [0.0, 0.0, 0.0, 0.0, 0.0, -0.0001220703125]]),
}


@pytest.mark.parametrize("name", sorted(OPTIMA))
@pytest.mark.parametrize("way", ["passModel/default", "passHessian/default"])
def test_tiny_curvature_has_its_optimum(name, way):
    case = OPTIMA[name]
    folder = tempfile.mkdtemp()
    truth = route_qp.oracle(case, folder)
    assert truth["status"] == "optimal"
    word, obj, x, duals = route_qp.solve(case, way, folder)
    assert word == "optimal", word
    assert obj == pytest.approx(truth["objective"], rel=1e-9)
    assert route_qp.kkt_problems(case, x, *duals) is None


def test_flat_column_stays_unbounded():
    # the control: x1 has no curvature at all and cost -1
    case = _case([1.0, -1.0], [-INF, 0.0], [INF, INF], [], [[1.0, 0.0], [0.0, 0.0]])
    folder = tempfile.mkdtemp()
    assert route_qp.oracle(case, folder)["status"] == "unbounded"
    word, _, _, _ = route_qp.solve(case, "passModel/default", folder)
    assert word == "unbounded", word


# fuzz s9955 c25 ("huge-bounds", shrunk): Hessian L L' with L = (-0.5, -3, -1, 1, 1)
FLAT_TO_HUGE_BOUNDS = _case(
    [2.0, 3.0, -1.0, 2.0, -2.0], [-INF, -INF, -INF, 0.0, -INF], [INF, INF, INF, BIG, BIG],
    [[-70000.0, -69995.0, {"0": 2.0, "3": -0.6}], [5.0, 5.0, {"0": -2.3333333333333335, "1": -2.3333333333333335}]],
    [[-0.5], [-3.0], [-1.0], [1.0], [1.0]])


# fuzz s10051 c1 ("huge-bounds"): rank one again; the regularised run left x2
# at its lower bound with a reduced cost of -1 among terms of 1e13 and was
# answered Optimal at -6.597e12, 14% above the optimum -7.697e12
FLAT_TO_HUGE_BOUNDS_2 = _case(
    [1.0, -2.0, -3.0, -3.0, 4.0], [-3e11, -1.5, 0.0, -3.0, -BIG], [INF, INF, INF, INF, BIG],
    [[-6.671, -6.671, {"0": -0.001, "1": 6.0}], [-30000.0, INF, {"0": -2.0}]],
    [[-0.5], [-2.0], [2.0], [3.0], [2.0]])


def test_reduced_cost_lost_among_huge_terms_is_priced():
    case = FLAT_TO_HUGE_BOUNDS_2
    folder = tempfile.mkdtemp()
    truth = route_qp.oracle(case, folder)
    word, obj, x, duals = route_qp.solve(case, "passModel/default", folder)
    assert route_qp.judge(case, truth, word, obj, x, duals)[0] == "agree", (word, obj)
    assert obj == pytest.approx(truth["objective"], rel=1e-12)


def test_flat_direction_to_huge_bounds_is_not_the_regularised_optimum():
    """The model's optimum (-3.35e12, at x3 = x4 = 2^40) holds its equality
    row only to 6e-5 in doubles, so the answer may be Unknown, but at that
    point; an Optimal claim must be that optimum with the model's KKT met."""
    case = FLAT_TO_HUGE_BOUNDS
    folder = tempfile.mkdtemp()
    truth = route_qp.oracle(case, folder)
    assert truth["status"] == "optimal"
    word, obj, x, duals = route_qp.solve(case, "passModel/default", folder)
    assert word in ("optimal", "status kUnknown"), word
    if word == "optimal":
        assert obj == pytest.approx(truth["objective"], rel=1e-9)
        assert route_qp.kkt_problems(case, x, *duals) is None
    else:
        assert x is not None
        assert route_qp.objective(case, x) == pytest.approx(truth["objective"], rel=1e-9)
