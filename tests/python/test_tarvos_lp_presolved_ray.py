"""The primal ray of an unbounded LP that presolve reduces is a ray of the LP
itself: one entry per column of the model, never one of the presolved LP's
(fewer) columns. The presolved LP is solved and found unbounded; its ray is
dropped with the rest of the simplex data, and the ray handed out comes from
a solve of the LP without presolve. An LP that its ray columns settle as
unbounded (the simplex left it undecided) hands out those columns' ray, of the
LP's columns too, whatever LP the simplex held last."""
import math

import pytest

from conftest import lp_solver
from palvex.zelkor_engine import tarvos as T
from test_tarvos_lp_small_pivots import ray_moves_wrong

INF = math.inf

# minimise -x0 - x1: x0 = x1 = t for growing t meets every row; x2 is fixed,
# row 0 a singleton and x4 bounded, so presolve removes two rows and two columns
# and leaves the unboundedness to the simplex
REDUCIBLE = {
    "cost": [-1.0, -1.0, 3.0, 0.0, 1.0],
    "lower": [0.0, 0.0, 2.0, -1.0, 0.0],
    "upper": [INF, INF, 2.0, 4.0, 5.0],
    "rows": [[-INF, 7.0, {4: 2.0}],
             [-INF, 2.0, {0: 1.0, 1: -1.0, 2: 1.0}],
             [-INF, 3.0, {0: -1.0, 1: 1.0, 4: 1.0}],
             [-INF, 9.0, {0: 2.0, 1: -2.0, 3: 1.0}],
             [-5.0, INF, {0: 1.0, 1: -1.0, 3: 1.0}]],
    "sense": 1,
}
MAXIMISED = dict(REDUCIBLE, cost=[-c for c in REDUCIBLE["cost"]], sense=-1)
# id, model, options
CASES = [
    ("dual", REDUCIBLE, {}),
    ("primal", REDUCIBLE, {"simplex_strategy": 4}),
    ("unscaled", REDUCIBLE, {"simplex_scale_strategy": 0}),
    ("maximised", MAXIMISED, {}),
]


def test_presolve_reduces_the_fixture_and_leaves_it_to_the_simplex():
    s = lp_solver(REDUCIBLE)
    s.presolve()
    assert s.getModelPresolveStatus() == T.TarvosPresolveStatus.kReduced
    reduced = s.getPresolvedLp()
    assert 0 < reduced.num_col_ < len(REDUCIBLE["cost"])


@pytest.mark.parametrize("model, options", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_primal_ray_of_a_presolved_unbounded_lp_has_the_lps_columns(model, options):
    s = lp_solver(model, options)
    assert s.run() == T.TarvosStatus.kOk
    assert s.modelStatusToString(s.getModelStatus()) == "Unbounded"
    for _ in range(2):  # the ray recorded by the first call is handed out again
        status, has_ray, ray = s.getPrimalRay()
        assert status == T.TarvosStatus.kOk and has_ray
        ray = [float(v) for v in ray]
        assert len(ray) == len(model["cost"])
        assert ray_moves_wrong(model, ray) is None


def test_lp_settled_through_its_ray_columns_hands_out_their_ray():
    # the simplex leaves it undecided (its points lie near 1e15); the ray
    # columns settle it unbounded and are its ray, without another solve
    from test_tarvos_lp_ray_columns import BASE, MAXIMISED
    for model in (BASE, MAXIMISED):
        s = lp_solver(model)
        assert s.run() == T.TarvosStatus.kOk
        assert s.modelStatusToString(s.getModelStatus()) == "Unbounded"
        assert s.getPrimalRayExist() == (T.TarvosStatus.kOk, True)
        status, has_ray, ray = s.getPrimalRay()
        assert status == T.TarvosStatus.kOk and has_ray
        ray = [float(v) for v in ray]
        assert len(ray) == len(model["cost"])
        assert ray_moves_wrong(model, ray) is None
