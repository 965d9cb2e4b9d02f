"""An LP that the simplex and the interior point method leave undecided is
settled as unbounded when a ray of its recession cone and a point of its own
rows, each found by an auxiliary solve, both pass a check against the LP
itself. The fixture's two equations are parallel but for the last bits of their
entries (row 1 is row 0 times 1e4, rounded): the scaled solve finds the ray,
but its point lies near x2 = 1e10, where the unscaled rows miss their sides by
their rounding, and the solve of the unscaled LP ends undecided. A model that
is bounded (the same rows, the cost of the ray's column turned round) is not
called unbounded.

A ray is checked in exact arithmetic on the LP's own doubles: it must leave no
dual solution with multipliers up to 1e12, the largest value a proof may
carry (its gain beyond 1e12 times what it moves rows towards their sides), or
be an exact ray. The fixture's rays from the cone miss row 1 by the rounding
of its entries (about 3e-13 against a gain of 1.3e-5), and no ray of doubles
does better: the ray that settles it is refined in double-double (its
doubles are what is handed out). An LP whose ray
snapped to integer ratios, its equation's rounding taken back by a free
column of that row alone, is an exact ray, is settled unbounded by it."""
import math

import pytest

from fractions import Fraction

from conftest import exact_mip_answer, lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T
from test_tarvos_lp_small_pivots import ray_moves_wrong

INF = math.inf
MS = T.TarvosModelStatus

# (route_lp_scaled seed 720, case 270)
NEARLY_PARALLEL_EQUATIONS = {
    "cost": [-1000.0, 0.0, 0.0, 0.001, 1.0, 1.0, 1.0],
    "lower": [-0.002, -100000.0, -INF, -INF, -INF, -10000.0, 0.001],
    "upper": [-0.002, INF, INF, 7 / 3, 0.0, -9997.666666666666, INF],
    "rows": [[-0.003, -0.003,
              {0: -25000.0, 1: 33333.33333333333, 2: 0.3333333333333333, 4: 12345.5, 6: -25000.0}],
             [-30.0, -30.0,
              {0: -250000000.0, 1: 333333333.3333333, 2: 3333.333333333333, 4: 123455000.0, 6: -250000000.0}]],
    "sense": -1,
}

OPTION_SETS = [
    ("default", {}),
    ("nopresolve", {"presolve": "false"}),
    ("noscale", {"simplex_scale_strategy": 0}),
    ("ipm", {"solver": "ipm"}),
    ("ipm-nocrossover", {"solver": "ipm", "run_crossover": "false"}),
    ("primal", {"simplex_strategy": 4}),
]


def test_the_fixture_is_exactly_unbounded():
    m = NEARLY_PARALLEL_EQUATIONS
    cost = [m["sense"] * c for c in m["cost"]]
    assert exact_mip_answer(cost, m["lower"], m["upper"], m["rows"], [0] * 7).status == "unbounded"


@pytest.mark.parametrize("options", [o for _, o in OPTION_SETS], ids=[n for n, _ in OPTION_SETS])
def test_undecided_unbounded_lp_is_settled_by_a_checked_ray_and_point(options):
    m = NEARLY_PARALLEL_EQUATIONS
    s = lp_solver(m, dict({"time_limit": 20.0}, **options))
    s.run()
    assert s.getModelStatus() == MS.kUnbounded
    sol = s.getSolution()
    assert sol.value_valid
    assert lp_point_breaks(m, list(sol.col_value)) is None
    status, has_ray, ray = s.getPrimalRay()
    assert status == T.TarvosStatus.kOk and has_ray
    ray = [float(v) for v in ray]
    assert len(ray) == len(m["cost"])
    assert ray_moves_wrong(m, ray) is None


def test_bounded_model_of_the_same_rows_is_not_called_unbounded():
    # x6 now costs what it gains: the ray of x2 and x6 worsens the objective
    m = dict(NEARLY_PARALLEL_EQUATIONS, cost=[-1000.0, 0.0, 0.0, 0.001, 1.0, 1.0, -1.0])
    cost = [m["sense"] * c for c in m["cost"]]
    exact = exact_mip_answer(cost, m["lower"], m["upper"], m["rows"], [0] * 7).status
    assert exact != "unbounded"
    for _, options in OPTION_SETS:
        s = lp_solver(m, dict({"time_limit": 20.0}, **options))
        s.run()
        assert s.getModelStatus() != MS.kUnbounded, options


def exact_ray_faults(m, ray):
    """What keeps ray from being an exact ray of m (rationals of its doubles):
    a column moving towards a finite bound, a row moving towards a finite side,
    no gain; an empty list when it is one."""
    d = [Fraction(v) for v in ray]
    out = ["column %d" % j for j, v in enumerate(d)
           if (m["lower"][j] > -INF and v < 0) or (m["upper"][j] < INF and v > 0)]
    for i, (lo, up, co) in enumerate(m["rows"]):
        act = sum(Fraction(a) * d[j] for j, a in co.items())
        if (lo > -INF and act < 0) or (up < INF and act > 0):
            out.append("row %d moves by %g" % (i, act))
    if m["sense"] * sum(Fraction(c) * v for c, v in zip(m["cost"], d)) >= 0:
        out.append("no gain")
    return out


# (route_lp_scaled seed 8738, case 319) Exactly unbounded along x2 = 1,
# x5 = 1e4; row 1's entries -23333.333333333336 and 2.3333333333333335 miss the
# ratio 1e4 by their rounding, which the free column x1 of that row alone
# takes back (-9.45e-13). The interior point without crossover ends
# undecided; the cone's float ray (gain 1e-7 per unit) misses rows 1 and 2 by
# their rounding, its ratios snapped to 1 : 1e4 make the exact ray.
SNAPPED_RAY = {
    "cost": [0.5, 2.0, -19999.999, -2.3333333333333335, 0.5, 2.0, 2.0],
    "lower": [-INF, -INF, 0.001, 0.0, 0.0, -3.0, 0.0],
    "upper": [10000.0, INF, INF, 0.001, 100000.0, INF, INF],
    "rows": [[2.5, 1002.5, {0: 0.5, 2: -1000000000.0, 4: 2.3333333333333335, 5: 100000.0, 6: -0.002}],
             [-0.006, -0.006, {1: -1.0, 2: -23333.333333333336, 4: -10000.0, 5: 2.3333333333333335}],
             [-INF, 50000.0, {0: -0.001, 4: -0.002, 5: 1.4285714285714286, 2: -14285.714285714286}],
             [-1.0, -1.0, {0: -10000.0, 3: -25000.0, 4: 10000.0, 5: 1.0, 2: -10000.0}]],
    "sense": -1,
}


def test_a_snapped_ray_settles_only_as_an_exact_ray_of_the_lp():
    m = SNAPPED_RAY
    cost = [m["sense"] * c for c in m["cost"]]
    assert exact_mip_answer(cost, m["lower"], m["upper"], m["rows"], [0] * 7).status == "unbounded"
    s = lp_solver(m, {"time_limit": 20.0, "solver": "ipm", "run_crossover": "false"})
    s.run()
    assert s.getModelStatus() == MS.kUnbounded
    assert lp_point_breaks(m, list(s.getSolution().col_value)) is None
    status, has_ray, ray = s.getPrimalRay()
    assert status == T.TarvosStatus.kOk and has_ray
    assert exact_ray_faults(m, [float(v) for v in ray]) == []
    # the float ray of the cone is no exact ray: the rounding of row 1
    assert exact_ray_faults(m, [0.0, 0.0, 1e-4, 0.0, 0.0, 1.0, 0.0]) != []


# (route_lp_scaled tiny family, seed 11932, case 170) Rows 1 and 4 differ by
# 3e-8 x0 = 0 beside x0 >= 1e-8: exactly infeasible, met within the tolerance
# (by 3e-16), and x2 (cost -1e8, free, in the equation through 1e10 x1) gives a
# ray. The scaled primal simplex proves the ray; the solve of the unscaled LP
# ends undecided, so the instance keeps the proof's ray, with its values, but
# no basis. Asking for the ray must hand out that ray, not solve again (the
# solve again ended Unknown: Unbounded with no ray).
KEPT_RAY_WITHOUT_BASIS = {
    "cost": [1.0, 1e10, -1e8, -5.0, -1e8, 1e10],
    "lower": [1e-08, -INF, -INF, -INF, -INF, -INF],
    "upper": [INF] * 6,
    "rows": [[-INF, 1.0, {0: 1.0, 3: -4.0, 4: 1e10, 5: 2e-09, 1: -7e-08}],
             [-1.0, -1.0, {0: 2e-09, 1: 1e-07, 3: -1.0, 5: -3e-09}],
             [7 / 3, 7 / 3, {3: 7.0, 4: -1.0}],
             [0.0, 0.0, {1: 1e10, 5: 3e-08, 2: 1e-07}],
             [-1.0, -1.0, {0: 3.1999999999999995e-08, 1: 1e-07, 3: -1.0, 5: -3e-09}]],
    "sense": 1,
}


@pytest.mark.parametrize("options", [{"simplex_strategy": 4}, {"simplex_strategy": 4, "presolve": "false"}],
                         ids=["primal", "primal-nopresolve"])
def test_a_kept_ray_without_its_basis_is_handed_out(options):
    m = KEPT_RAY_WITHOUT_BASIS
    s = lp_solver(m, dict({"time_limit": 20.0}, **options))
    s.run()
    assert s.getModelStatus() == MS.kUnbounded
    assert lp_point_breaks(m, list(s.getSolution().col_value)) is None
    for _ in range(2):
        status, has_ray, ray = s.getPrimalRay()
        assert status == T.TarvosStatus.kOk and has_ray
        assert ray_moves_wrong(m, [float(v) for v in ray]) is None
        assert s.getModelStatus() == MS.kUnbounded
