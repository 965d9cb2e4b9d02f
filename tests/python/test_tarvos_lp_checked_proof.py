"""An LP that the simplex leaves undecided is settled as infeasible when
multipliers of its rows, from an auxiliary solve (the LP of the largest gap
between their least combination of the row sides and the largest over the
column bounds), pass a check against the LP itself: the gap must exceed what
the tolerances, and columns without the needed bound up to 1e12, could close.
In the fixture row 4 is row 0 times 7/3 but for the rounding of its entries,
and its side 0.001 lies beyond row 0's side 0 times 7/3: presolve sees the
parallel rows infeasible after reductions that may cut feasible points, and
the primal simplex's phase 1 finds no proof (the rounding leaves tiny entries
on free columns). A model of the same rows that is feasible (row 4 at 0) is not
called infeasible."""
import math
from fractions import Fraction

import pytest

from conftest import exact_mip_answer, lp_solver
from palvex.zelkor_engine import tarvos as T
from test_tarvos_lp_checked_ray import OPTION_SETS  # the scaled LP route's option sets

INF = math.inf
MS = T.TarvosModelStatus

# (route_lp_scaled seed 8001, case 551)
PARALLEL_ROWS_APART = {
    "cost": [5 / 3, -3.0, -1000.0, -1.0, 0.0, -1.0, 5 / 3],
    "lower": [-INF, -INF, 0.001, -10000.0, 0.001, -INF, -0.001],
    "upper": [INF, 2.0, INF, 90000.0, INF, 7 / 3, 0.0],
    "rows": [[0.0, 0.0, {0: 0.005, 2: -0.001, 3: 0.5, 5: 100000.0, 6: 1.0}],
             [-INF, 0.0, {1: 10000.0, 2: 1.4285714285714286, 4: 2.0, 5: -75000.0}],
             [-1.0, 999.0, {0: 12345.5, 1: -10000.0, 5: -0.001, 6: 1.4285714285714286}],
             [0.003, 0.503, {3: 10000.0}],
             [0.001, INF, {0: 0.011666666666666667, 2: -0.0023333333333333335, 3: 1.1666666666666667,
                           5: 233333.33333333334, 6: 7 / 3}]],
    "sense": -1,
}
FEASIBLE = dict(PARALLEL_ROWS_APART, rows=PARALLEL_ROWS_APART["rows"][:4] + [
    [0.0, INF, PARALLEL_ROWS_APART["rows"][4][2]]])


def exact_status(m):
    cost = [m["sense"] * c for c in m["cost"]]
    return exact_mip_answer(cost, m["lower"], m["upper"], m["rows"], [0] * len(cost)).status


def proof_gap(model, y, largest=1e12):
    """The gap that multipliers y prove, in rationals: the least y'r over the row
    sides less the largest y'A x over the column bounds, a column without the
    needed bound taken up to |x| = largest; -inf when a side is missing."""
    least = Fraction(0)
    for v, (lo, up, _) in zip(y, model["rows"]):
        if v == 0:
            continue
        side = lo if v > 0 else up
        if not math.isfinite(side):
            return -INF
        least += Fraction(v) * Fraction(side)
    most = Fraction(0)
    for j in range(len(model["cost"])):
        g = sum(Fraction(v) * Fraction(co[j]) for v, (_, _, co) in zip(y, model["rows"]) if j in co)
        if g == 0:
            continue
        bound = model["upper"][j] if g > 0 else model["lower"][j]
        most += g * Fraction(bound if math.isfinite(bound) else math.copysign(largest, g))
    return float(least - most)


def test_the_fixtures_are_exactly_infeasible_and_feasible():
    assert exact_status(PARALLEL_ROWS_APART) == "infeasible"
    assert exact_status(FEASIBLE) != "infeasible"


@pytest.mark.parametrize("options", [o for _, o in OPTION_SETS], ids=[n for n, _ in OPTION_SETS])
def test_undecided_infeasible_lp_is_settled_by_checked_multipliers(options):
    s = lp_solver(PARALLEL_ROWS_APART, dict({"time_limit": 20.0}, **options))
    s.run()
    assert s.getModelStatus() == MS.kInfeasible
    status, has_ray, ray = s.getDualRay()
    assert status == T.TarvosStatus.kOk and has_ray
    y = [float(v) for v in ray]
    assert len(y) == len(PARALLEL_ROWS_APART["rows"])
    # either orientation proves it, with every column up to 1e12
    assert max(proof_gap(PARALLEL_ROWS_APART, y), proof_gap(PARALLEL_ROWS_APART, [-v for v in y])) > 1e-7


@pytest.mark.parametrize("options", [o for _, o in OPTION_SETS], ids=[n for n, _ in OPTION_SETS])
def test_feasible_model_of_the_same_rows_is_not_called_infeasible(options):
    s = lp_solver(FEASIBLE, dict({"time_limit": 20.0}, **options))
    s.run()
    assert s.getModelStatus() != MS.kInfeasible
