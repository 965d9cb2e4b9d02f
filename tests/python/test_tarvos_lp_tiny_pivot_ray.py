"""An unbounded LP whose ray the primal simplex reaches through a basis that
holds row 0 at its upper side: along the entering direction the basic column
x0 moves towards its lower bound by about 5e-10 per unit of the free column
x1 (a pivot of -4.7e-15 that no tableau row confirms), so the direction of the
basis is no ray. Without that movement row 0 moves away from its side and the
rest is a ray. The ray test refused every direction that moved a column
towards a finite bound by more than 1e-10, and the solve ended undecided.
A variant that turns row 0 into an equation is bounded (glpsol's exact
simplex finds an optimum near 8.4e9): its direction must not pass for a ray."""
import math
import shutil
import subprocess
from fractions import Fraction

import pytest

from conftest import lp_file_text, lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T

INF = math.inf
MS = T.TarvosModelStatus
R = 2.3333333333333335

# maximise; columns: cost, lower, upper; rows: [lower, upper, {column: value}]
TINY_PIVOT = {
    "cost": [-5.0, 4.0, -2.0, 2.0, 4.0],
    "lower": [-1.0, -INF, 1.0, 0.0, -INF],
    "upper": [0.0, INF, 3.0, INF, 2.0],
    "rows": [[-INF, -0.5, {0: -1e5, 4: 2.03}],
             [4.0, 5.0, {2: -1.0, 3: -R, 4: -R}],
             [4.0, INF, {1: 1e5, 2: -0.001, 3: -1.0, 4: 0.001}],
             [-2.0, INF, {0: 9.0, 4: -4.0}],
             [-INF, -5.0, {0: 9.0, 1: -R, 3: -1.0, 4: 3.24}],
             [3.0, 13.0, {1: R, 3: -1e5, 4: -5.0}],
             [0.0, INF, {0: -R, 1: 1e5, 2: -1e5, 3: -3.0, 4: 2.0}]],
    "sense": -1, "offset": 0.0,
}
# row 0 an equation: x4 moving with x1 now drags x0 below its bound
ROW0_EQUATION = dict(TINY_PIVOT, rows=[[-0.5, -0.5, {0: -1e5, 4: 2.03}]] + TINY_PIVOT["rows"][1:])

NOSCALE = {"simplex_scale_strategy": 0, "presolve": "false"}
# id, model, options
UNBOUNDED = [
    ("noscale", TINY_PIVOT, NOSCALE),
    ("noscale-primal", TINY_PIVOT, dict(NOSCALE, simplex_strategy=4)),
]


def solve(model, options):
    s = lp_solver(model, options)
    return s, s.run()


breaks = lp_point_breaks


def ray_breaks(model, ray):
    """Checked exactly in rationals: the first column, row or cost that the
    direction fails as a ray of the LP's recession cone, or None."""
    d = [Fraction(v) for v in ray]
    for j, v in enumerate(d):
        if (v < 0 and model["lower"][j] > -INF) or (v > 0 and model["upper"][j] < INF):
            return "column %d moves towards its bound: %r" % (j, float(v))
    for i, (lo, up, co) in enumerate(model["rows"]):
        act = sum(Fraction(a) * d[j] for j, a in co.items())
        if (act < 0 and lo > -INF) or (act > 0 and up < INF):
            return "row %d moves towards its side: %r" % (i, float(act))
    gain = -model["sense"] * sum(Fraction(c) * v for c, v in zip(model["cost"], d))
    if not gain > 0:
        return "objective does not improve: %r" % float(gain)
    return None


def exact_ray_near(model, ray):
    """The rational direction on the ray's columns that keeps exactly at 0 the
    rows the ray keeps within rounding (|activity| at most 1e-12 of its terms)
    and agrees with the ray's largest entry; None when there is none within
    1e-9 of the ray. A floating ray cannot hold a two-sided row exactly."""
    support = [j for j, v in enumerate(ray) if v != 0]
    lead = max(support, key=lambda j: abs(ray[j]))
    equations = []
    for lo, up, co in model["rows"]:
        terms = [a * ray[j] for j, a in co.items()]
        if (lo > -INF or up < INF) and abs(math.fsum(terms)) <= 1e-12 * sum(map(abs, terms)):
            equations.append([Fraction(co.get(j, 0.0)) for j in support] + [Fraction(0)])
    equations.append([Fraction(int(j == lead)) for j in support] + [Fraction(ray[lead])])
    # reduced row echelon form; a column without a pivot keeps the ray's value
    n, pivots, r = len(support), [], 0
    for c in range(n):
        p = next((k for k in range(r, len(equations)) if equations[k][c] != 0), None)
        if p is None:
            continue
        equations[r], equations[p] = equations[p], equations[r]
        equations[r] = [v / equations[r][c] for v in equations[r]]
        for k in range(len(equations)):
            if k != r and equations[k][c] != 0:
                f = equations[k][c]
                equations[k] = [a - f * b for a, b in zip(equations[k], equations[r])]
        pivots.append(c)
        r += 1
    if any(all(v == 0 for v in e[:n]) and e[n] != 0 for e in equations):
        return None
    d = {support[c]: Fraction(ray[support[c]]) for c in range(n) if c not in pivots}
    for k, c in enumerate(pivots):
        d[support[c]] = equations[k][n] - sum(equations[k][c2] * d[support[c2]] for c2 in range(n)
                                              if c2 not in pivots)
    exact = [d.get(j, Fraction(0)) for j in range(len(ray))]
    if any(abs(float(e) - v) > 1e-9 * abs(ray[lead]) for e, v in zip(exact, ray)):
        return None
    return exact


@pytest.mark.parametrize("model, options", [c[1:] for c in UNBOUNDED], ids=[c[0] for c in UNBOUNDED])
def test_ray_behind_a_tiny_unconfirmed_pivot_is_proved(model, options):
    s, run = solve(model, options)
    assert s.modelStatusToString(s.getModelStatus()) == "Unbounded"
    assert run == T.TarvosStatus.kOk
    _, has_ray, ray = s.getPrimalRay()
    assert has_ray
    ray = [float(v) for v in ray]
    # no column moves towards a bound and the cost improves, as computed; the
    # rows hold for the exact direction whose rounding the ray is
    exact = exact_ray_near(model, ray)
    assert exact is not None and [math.copysign(1, v) for v in exact if v] == [math.copysign(1, v) for v in ray if v]
    assert ray_breaks(model, exact) is None
    x = list(s.getSolution().col_value)
    assert s.getSolution().value_valid and breaks(model, x) is None


def test_bounded_variant_is_not_taken_for_unbounded():
    # the direction without x0's movement breaks the equation: no ray
    s, run = solve(ROW0_EQUATION, NOSCALE)
    assert s.getModelStatus() not in (MS.kUnbounded, MS.kUnboundedOrInfeasible, MS.kInfeasible)
    if s.getModelStatus() == MS.kOptimal:
        assert breaks(ROW0_EQUATION, list(s.getSolution().col_value)) is None
        if shutil.which("glpsol") is not None:
            want = glpsol_exact(ROW0_EQUATION)[1]
            assert s.getInfo().objective_function_value == pytest.approx(want, rel=1e-6)


lp_text = lp_file_text


def glpsol_exact(model):
    """glpsol's exact simplex: (verdict text, objective or None)."""
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        path = tmp + "/m.lp"
        with open(path, "w") as f:
            f.write(lp_text(model))
        out = subprocess.run(["glpsol", "--exact", "--lp", path, "-o", tmp + "/sol.txt"], capture_output=True,
                             text=True, timeout=60).stdout
        objective = None
        if "OPTIMAL SOLUTION FOUND" in out:
            for line in open(tmp + "/sol.txt"):
                if line.startswith("Objective:"):
                    objective = float(line.split("=")[1].split()[0])
        return out, objective


@pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol not installed")
def test_exact_simplex_agrees_with_the_fixtures():
    assert "PROBLEM HAS UNBOUNDED SOLUTION" in glpsol_exact(TINY_PIVOT)[0]
    assert "OPTIMAL SOLUTION FOUND" in glpsol_exact(ROW0_EQUATION)[0]
