"""Pivots of the primal ratio test that are tiny beside their column.

An unbounded LP, unscaled (route lp, seed 685, case 152): after nine updates
of the factorisation the column of the entering x2 held 1.1e-8 in the row of
x5, whose true entry is 0 (row 0 alone fixes x5). The ratio test took that
row: x2 moved to 1.3e12, x3 to 1.1e16, x5 left its equation by 80000, and the
solve ended Unknown. A pivot that small beside its column is taken only from
a fresh factorisation, where the entry is 0 and the direction is a ray.

The variant of the tiny-pivot ray LP with row 0 an equation is bounded: its
optimum lies 2.1e14 units out along a direction blocked only by a pivot of
-4.7e-15 that is exact (x0 follows x4 through the equation). The BTRAN of its
tableau row drops entries below 1e-14, so the row did not confirm the pivot
and the solve ended Unknown; the refined row confirms it."""
import math
import shutil
from fractions import Fraction

import pytest

from conftest import lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T
from test_tarvos_lp_tiny_pivot_ray import NOSCALE, ROW0_EQUATION, glpsol_exact

INF = math.inf
R = 2.3333333333333335

# maximise; columns: cost, lower, upper; rows: [lower, upper, {column: value}]
STALE_PIVOT = {
    "cost": [2.0, 1.0, -5.0, 1.0, 2.0, -3.0, -3.0],
    "lower": [-INF, 0.0, 0.0, -3.0, 3.0, 0.0, 3.5],
    "upper": [INF, INF, INF, INF, 3.0, INF, 3.5],
    "rows": [[80000.0, 80000.0, {5: 5.46}],
             [-6.0, -6.0, {0: -5.38, 1: 3.0, 2: -R, 5: -3.81}],
             [-INF, 0.734, {5: -7.67}],
             [3.0, INF, {0: -5.0, 3: 5.0, 4: -5.0, 6: 4.0}],
             [-INF, 9.0, {0: 8.5, 1: 9.0, 2: -4.82, 4: -100000.0, 5: 3.52, 6: 5.0}],
             [-INF, 10001.0, {0: 100000.0, 1: R, 2: 3.8, 3: 5.0, 5: R, 6: 100000.0}]],
    "sense": -1, "offset": 3.0,
}
STRATEGIES = [("dual", {}), ("primal", {"simplex_strategy": 4})]


def ray_moves_wrong(model, ray):
    """The first column, row or cost that the direction fails as a ray of the
    LP's recession cone, beyond the rounding of its terms; None when it is one."""
    for j, v in enumerate(ray):
        scale = max(abs(r) for r in ray)
        if (v < -1e-12 * scale and model["lower"][j] > -INF) or (v > 1e-12 * scale and model["upper"][j] < INF):
            return "column %d moves towards its bound: %r" % (j, v)
    for i, (lo, up, co) in enumerate(model["rows"]):
        terms = [Fraction(a) * Fraction(ray[j]) for j, a in co.items()]
        act = float(sum(terms))
        room = 1e-12 * float(sum(abs(t) for t in terms))
        if (act < -room and lo > -INF) or (act > room and up < INF):
            return "row %d moves towards its side: %r" % (i, act)
    gain = -model["sense"] * math.fsum(c * v for c, v in zip(model["cost"], ray))
    return None if gain > 0 else "objective does not improve: %r" % gain


@pytest.mark.parametrize("options", [o for _, o in STRATEGIES], ids=[n for n, _ in STRATEGIES])
def test_pivot_from_a_stale_factorisation_is_not_taken(options):
    s = lp_solver(STALE_PIVOT, dict(NOSCALE, **options))
    run = s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Unbounded"
    assert run == T.TarvosStatus.kOk
    x = list(s.getSolution().col_value)
    assert s.getSolution().value_valid and lp_point_breaks(STALE_PIVOT, x) is None
    assert max(abs(v) for v in x) < 1e12
    _, has_ray, ray = s.getPrimalRay()
    assert has_ray
    assert ray_moves_wrong(STALE_PIVOT, [float(v) for v in ray]) is None


@pytest.mark.parametrize("options", [o for _, o in STRATEGIES], ids=[n for n, _ in STRATEGIES])
def test_exact_tiny_pivot_leads_to_the_optimum(options):
    s = lp_solver(ROW0_EQUATION, dict(NOSCALE, **options))
    run = s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert run == T.TarvosStatus.kOk
    x = list(s.getSolution().col_value)
    assert lp_point_breaks(ROW0_EQUATION, x) is None
    # glpsol --exact: 8443911348 (printed to ten digits)
    assert s.getInfo().objective_function_value == pytest.approx(8443911348.0, rel=1e-9)


@pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol not installed")
def test_exact_simplex_agrees_with_the_fixtures():
    from conftest import lp_file_text
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        path = tmp + "/m.lp"
        with open(path, "w") as f:
            f.write(lp_file_text(STALE_PIVOT))
        out = subprocess.run(["glpsol", "--exact", "--lp", path], capture_output=True, text=True,
                             timeout=60).stdout
    assert "PROBLEM HAS UNBOUNDED SOLUTION" in out
    assert glpsol_exact(ROW0_EQUATION)[1] == pytest.approx(8443911348.0, rel=1e-9)
