"""An LP that the simplex and the interior point method leave undecided is
settled as unbounded when a ray of its recession cone and a point of its own
rows, each found by an auxiliary solve, both pass a check against the LP
itself. The fixture's two equations are parallel but for the last bits of their
entries (row 1 is row 0 times 1e4, rounded): the scaled solve finds the ray,
but its point lies near x2 = 1e10, where the unscaled rows miss their sides by
their rounding, and the solve of the unscaled LP ends undecided. A model that
is bounded (the same rows, the cost of the ray's column turned round) is not
called unbounded."""
import math

import pytest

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
