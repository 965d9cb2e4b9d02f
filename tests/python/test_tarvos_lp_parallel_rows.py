"""LPs whose rows are parallel at ratios of 1e4, from the badly scaled LP
route, solved without presolve and judged by the rational simplex.

- An unbounded LP (seed 3655, case 27): the scaled solve found the ray, but
  the unscaled solve's primal phase 1 was left with an infeasibility of
  1.2e-7 (the rounding of an equation at 1e9). With the dual tolerance
  lowered it took a pivot of -4.2e-12 (below the usual pivot tolerance)
  whose tableau row of a fresh factorisation held an exact 0: the next
  factorisation was singular and the solve failed. Such a pivot is refused
  in phase 1 as in phase 2.
- An infeasible LP (seed 3652, case 58): row 3 is 1e4 times row 1 but for
  its side. The refined dual ray held multipliers of 5e-21 on rows the proof
  does not need, whose product on a column without upper bound broke the
  proof, and the solve ended Unknown. Without them the ray proves the
  infeasibility exactly.
"""
import math
import os
import sys
from fractions import Fraction

import pytest

from conftest import lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)
from bench.fuzz import exact_mip  # noqa: E402

INF = math.inf
NOPRESOLVE = {"presolve": "false"}

UNBOUNDED_PARALLEL = {
    "cost": [0.0005, 0.5, 1.0, -3.0, -0.0025, 10000.0, 0.5],
    "lower": [-INF, -INF, -INF, -0.001, -2.0, -INF, -0.001],
    "upper": [INF, INF, 10000.0, 2.3323333333333336, -1.998, 10000.0, 0.999],
    "rows": [[100000.0, INF, {0: 0.0003333333333333333, 1: 0.3333333333333333, 2: 75000.0, 3: 5.0, 5: 30000.0,
                              6: 1.0}],
             [1000000000.0, 1000000000.0, {0: 3.333333333333333, 1: 3333.333333333333, 2: 750000000.0,
                                           3: 50000.0, 5: 300000000.0, 6: 10000.0}]],
    "sense": -1,
}
INFEASIBLE_PARALLEL = {
    "cost": [0.0, 1.0, -3.0, -3.0, -1.0],
    "lower": [-INF, -INF, 0.001, 0.0, -2.0],
    "upper": [10000.0, 10000.0, INF, 1.0, -1.0],
    "rows": [[-0.003, -0.003, {0: -1.0, 1: -100000.0, 2: 7.0, 3: -4.0, 4: 0.005}],
             [100.0, 100.0, {1: 0.0025, 3: 75000.0, 4: 1.6666666666666667}],
             [-0.002, -0.002, {0: 10000.0, 1: 1.0, 2: 10000.0, 3: -25000.0, 4: 5.0}],
             [-INF, 999999.998, {1: 25.0, 3: 750000000.0, 4: 16666.666666666668}]],
    "sense": -1,
}
CASES = [("unbounded", UNBOUNDED_PARALLEL, "Unbounded"), ("infeasible", INFEASIBLE_PARALLEL, "Infeasible")]


def exact_status(model):
    cost = [model["sense"] * c for c in model["cost"]]
    return exact_mip.solve_lp(cost, model["lower"], model["upper"], model["rows"])[0]


def ray_fails(model, ray):
    """Why the direction is no primal ray of the LP (exactly, beyond 1e-12 of
    its terms), or None."""
    scale = max(abs(v) for v in ray)
    for j, v in enumerate(ray):
        if (v < -1e-12 * scale and model["lower"][j] > -INF) or (v > 1e-12 * scale and model["upper"][j] < INF):
            return "column %d moves towards its bound: %r" % (j, v)
    for i, (lo, up, co) in enumerate(model["rows"]):
        terms = [Fraction(a) * Fraction(ray[j]) for j, a in co.items()]
        act, room = sum(terms), Fraction(1e-12) * sum(abs(t) for t in terms)
        if (act < -room and lo > -INF) or (act > room and up < INF):
            return "row %d moves towards its side: %r" % (i, float(act))
    gain = -model["sense"] * sum(Fraction(c) * Fraction(v) for c, v in zip(model["cost"], ray))
    return None if gain > 0 else "objective does not improve: %r" % float(gain)


def farkas_proves(model, y):
    """Whether the multipliers y (by row, either orientation) prove exactly that
    no point within the bounds meets the rows."""
    n = len(model["cost"])
    for sign in (1, -1):
        w = [Fraction(sign * v) for v in y]
        least = Fraction(0)
        ok = True
        for wi, (lo, up, _) in zip(w, model["rows"]):
            if wi == 0:
                continue
            side = lo if wi > 0 else up
            if not math.isfinite(side):
                ok = False
                break
            least += wi * Fraction(side)
        if not ok:
            continue
        most = Fraction(0)
        for j in range(n):
            g = sum(wi * Fraction(co[j]) for wi, (_, _, co) in zip(w, model["rows"]) if j in co)
            if g == 0:
                continue
            bound = model["upper"][j] if g > 0 else model["lower"][j]
            if not math.isfinite(bound):
                ok = False
                break
            most += g * Fraction(bound)
        if ok and least > most:
            return True
    return False


@pytest.mark.parametrize("name,model,verdict", CASES, ids=[c[0] for c in CASES])
def test_rows_parallel_at_large_ratios_get_the_exact_verdict(name, model, verdict):
    assert exact_status(model) == verdict.lower()
    s = lp_solver(model, NOPRESOLVE)
    run = s.run()
    assert s.modelStatusToString(s.getModelStatus()) == verdict
    assert run == T.TarvosStatus.kOk
    if verdict == "Unbounded":
        x = list(s.getSolution().col_value)
        assert lp_point_breaks(model, x) is None
        _, has_ray, ray = s.getPrimalRay()
        assert has_ray
        assert ray_fails(model, [float(v) for v in ray]) is None
    else:
        _, has_ray, ray = s.getDualRay()
        assert has_ray
        assert farkas_proves(model, [float(v) for v in ray])


# Row 4 is -3 times row 0 but for its side, with terms of 2.25e9 (seed 3652,
# case 155): the solves reach the exact optimum, but the basic value of row 4
# carries the rounding of those terms (1.9e-7 beyond its side, though the
# column values meet it within 5e-8), and they ended Unknown.
OPTIMAL_PARALLEL = {
    "cost": [0.3333333333333333, 2.0, -1.0, 1.0, 2.3333333333333335, -1.0, 0.0, 0.3333333333333333],
    "lower": [-0.001, 0.0, 0.0, 2.3333333333333335, -10000.0, -3.0, 0.0, -INF],
    "upper": [99999.999, 100000.0, 2.3333333333333335, 2.3333333333333335, -9999.999, INF, 2.3333333333333335,
              INF],
    "rows": [[1.0, 1.0, {0: -0.002, 1: 0.005, 2: 2.0, 3: 0.0025, 4: 75000.0, 5: 5.0, 6: 10000.0, 7: 100000.0}],
             [-INF, 0.001, {0: 100000.0, 1: 12345.5, 2: 0.0025, 3: 100000.0, 6: -0.2857142857142857, 7: -75000.0}],
             [0.0, 0.5, {1: 7.0, 2: -3.0, 4: 0.0025, 5: 1.4285714285714286}],
             [-0.003, INF, {0: 0.0025, 2: 7.0, 3: 5.0, 6: 0.3333333333333333}],
             [-INF, -2.9999999, {0: 0.006, 1: -0.015, 2: -6.0, 3: -0.0075, 4: -225000.0, 5: -15.0, 6: -30000.0,
                                 7: -300000.0}],
             [-0.003, -0.003, {6: -0.001, 0: 1.0}]],
    "sense": 1,
}
OPTIMAL_WAYS = [("default", {}), ("nopresolve", NOPRESOLVE), ("primal", {"simplex_strategy": 4})]


@pytest.mark.parametrize("options", [o for _, o in OPTIMAL_WAYS], ids=[n for n, _ in OPTIMAL_WAYS])
def test_optimum_whose_basic_values_carry_the_rounding_of_huge_terms(options):
    model = OPTIMAL_PARALLEL
    cost = [model["sense"] * c for c in model["cost"]]
    status, exact_objective, _ = exact_mip.solve_lp(cost, model["lower"], model["upper"], model["rows"])
    assert status == "optimal"
    s = lp_solver(model, options)
    run = s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert run == T.TarvosStatus.kOk
    solution = s.getSolution()
    x = list(solution.col_value)
    assert lp_point_breaks(model, x) is None
    objective = s.getInfo().objective_function_value
    assert abs(objective - float(exact_objective)) <= 1e-6 * max(1.0, abs(float(exact_objective)))
    # the reported row values meet their sides
    for (lo, up, _), value in zip(model["rows"], solution.row_value):
        assert lo - 1e-7 <= value <= up + 1e-7
