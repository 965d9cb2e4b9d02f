"""Badly scaled LPs (rows scaled by 1e-12 to 1e12) whose scaled simplex solve
proves them unbounded while the simplex solve of the unscaled LP that follows
(to clean up the unscaled result) ends without an answer, or optimal within
its tolerances: the proof stands.
Each answer is checked on its own: the primal ray moves no column against a
finite bound and no row against a finite side and improves the objective, the
point is feasible, and clp reads the same LP as unbounded."""
import math
import shutil
import subprocess
from fractions import Fraction

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos as T

INF = math.inf

# name, sense, cost, lower, upper, rows as (lower, upper, {column: value}); the unscaled solve
# of the first five ends undecided, of the last three optimal (glpsol --exact: unbounded)
MODELS = [
    ("2-76", 1, [-1.0, -1.0, 3.0, -5.0, 1.0], [-0.5, 0.0, 0.0, -INF, 0.0], [INF, INF, 5.0, 1.0, INF],
     [(5711000000000.0, INF, {0: -950000000000.0, 1: 9450000000000.0, 3: -2000000000000.0, 4: -3000000000000.0}), (-6.0, INF, {0: -1.0, 1: 4.69, 2: -1.0, 4: 9.0}), (-INF, -6500000000000.0, {0: -2000000000000.0, 2: 4000000000000.0, 3: -3000000000000.0}), (9000000000000.0, INF, {1: 8650000000000.0, 4: 3000000000000.0})]),
    ("1-2797", -1, [3.0, -5.0, 1.0, 4.0, -2.0, 2.0], [-INF, -INF, -INF, 3.0, 0.0, -INF], [INF, -0.75, INF, 4.0, INF, INF],
     [(4062999999999.9995, INF, {0: -2000000000000.0, 2: -5500000000000.0, 5: 3000000000000.0}), (-4e-06, -4e-06, {2: 4e-06, 3: 6e-06, 4: 6e-06}), (6.0, 6.0, {1: -4.0, 2: 1.78, 5: -2.0}), (-1764000.0, INF, {0: -4000000.0, 1: -2000000.0, 2: -3000000.0, 4: 6220000.0}), (-INF, 1.0, {0: -2.0, 1: 5.0, 2: -9.84, 4: -5.5, 5: 6.8}), (-INF, -8.5e-06, {0: -4.9999999999999996e-06, 2: 9e-06, 4: 1e-06})]),
    ("2-93", -1, [-4.0, 1.0, 1.0, -1.0, 4.0, 4.0], [-INF, 0.0, -2.0, 0.0, 0.0, -INF], [INF, 3.0, -2.0, INF, INF, INF],
     [(-INF, 6000000000000.0, {0: 2930000000000.0, 2: -4000000000000.0, 3: 1000000000000.0, 4: -5000000000000.0}), (-INF, -2e-06, {0: 6e-06}), (-INF, 7e-06, {0: -8.04e-06, 2: -1e-06, 4: -4.9999999999999996e-06}), (-INF, 9000000.0, {1: 5000000.0, 2: -2000000.0, 3: -4000000.0}), (-INF, 10000000000000.0, {0: -4000000000000.0, 3: -5000000000000.0, 4: -3000000000000.0, 5: 2000000000000.0})]),
    ("3-316", -1, [-1.0, 0.0, 0.0, 8.27, -3.0, -5.0, 3.0, 3.0], [-INF, 2.5, -INF, 0.0, -INF, -INF, -INF, -3.0], [INF, 2.5, 7.25, INF, 5.0, INF, INF, -1.0],
     [(-INF, 7000000.0, {0: 3000000.0, 2: -3000000.0, 4: 4000000.0, 5: -6720000.0, 6: 3000000.0, 7: -390000.0}), (-2848000000000.0, INF, {0: 9500000000000.0, 1: -6500000000000.0, 3: -2330000000000.0, 5: -1930000000000.0, 6: 3000000000000.0}), (-INF, 7.5, {0: 9.0, 2: 2.0, 3: 6.0, 4: 5.0}), (-INF, -3969000000000.0005, {0: -6400000000000.0, 2: 6000000000000.0, 4: -5060000000000.0, 5: 1000000000000.0, 6: 1000000000000.0}), (-INF, -2000000000000.0, {1: -1000000000000.0, 2: 1000000000000.0, 3: -5000000000000.0, 4: -3000000000000.0, 5: -2000000000000.0, 7: -7380000000000.0}), (-4057000000000.0005, INF, {0: -5000000000000.0, 2: -3910000000000.0, 3: 9000000000000.0, 5: -2000000000000.0, 6: -5000000000000.0, 7: 4000000000000.0})]),
    ("1-1532", -1, [-1.0, 3.0, 2.0, -1.0, -2.0, -2.0], [0.0, -2.0, -INF, -INF, 0.0, 0.0], [INF, INF, INF, INF, INF, INF],
     [(-INF, -7e-06, {0: -4e-06, 1: -2.35e-06, 2: -4.9999999999999996e-06, 3: -4e-06, 4: 3e-06}), (-INF, 4000000000000.0, {0: -920000000000.0, 1: -4000000000000.0, 4: -5000000000000.0, 5: 5310000000000.0}), (1.0, INF, {0: -2.0, 1: 1.0, 2: -7.77, 3: 3.0, 4: -4.48})]),
    ("1-4284", 1, [-1.0, 2.0, 6.53], [-INF, -INF, 0.0], [9.0, INF, INF],
     [(-INF, -2.0, {0: -1.0, 1: 9.0, 2: -4.0}), (-INF, 1898000000000.0002, {0: 9000000000000.0, 1: -1000000000000.0, 2: 4000000000000.0}), (-INF, -6000000000000.0, {1: 6000000000000.0})]),
    ("2-263", -1, [-2.0, 1.0, -3.0, 9.0, -6.04, 0.0, -3.0, -2.3333333333333335], [-3.0, 0.0, -1.0, -INF, -INF, 0.0, 0.0, 2.0], [-3.0, INF, 3.0, INF, INF, INF, INF, 7.0],
     [(2e+16, INF, {0: 9000000000000.0, 1: -2333333333333.3335, 2: 2000000000000.0, 3: 1000000000.0, 4: -6750000000000.0, 5: -1000000000.0, 6: -2000000000000.0}), (-INF, 8.831, {0: 0.001, 1: 9.0, 2: -2.3333333333333335, 4: -1.0, 6: -3.0}), (3.0, INF, {0: -1.81, 2: -4.0, 3: -100000.0, 4: -0.14, 7: 0.001}), (-INF, -4208000000000.0, {1: -1000000000000.0, 3: 2000000000000.0, 4: 4370000000000.0, 5: 1000000000000.0, 6: -2333333333333.3335, 7: -3000000000000.0})]),
    ("3-8495", 1, [-4.37, 0.0, 2.0, -8.72, 0.0, 2.0, -3.0, -1.0], [-INF, 0.0, -3.0, -INF, -INF, 0.0, 0.0, 0.0], [INF, INF, 1.0, INF, 3.0, INF, INF, INF],
     [(-6992000.0, -6492000.0, {1: 6000000.0, 2: 6720000.0, 6: 1470000.0, 7: -1900000.0}), (6000000000000.0, 16000000000000.0, {0: 2000000000000.0, 3: 4000000000000.0, 7: -3410000000000.0}), (-9.0, INF, {0: 6.0, 2: -3.0}), (-5000000000000.0, INF, {0: 4000000000000.0, 1: 6000000000000.0, 2: -4090000000000.0, 3: -4000000000000.0, 4: 5430000000000.0, 5: 5000000000000.0, 7: 1390000000000.0}), (-INF, 3e-06, {0: 2.6899999999999997e-06, 1: -5.17e-06, 2: -2.6099999999999996e-06, 3: -1e-06, 4: -1e-06, 5: -1e-06, 6: -4.9199999999999995e-06, 7: 1.1499999999999998e-06}), (-8e-06, -3e-06, {3: -4.24e-06, 4: 9e-06})]),
]


def solver(model):
    _, sense, cost, lower, upper, rows = model
    n = len(cost)
    columns = [[] for _ in range(n)]
    for i, (_, _, entries) in enumerate(rows):
        for j, v in entries.items():
            columns[j].append((i, v))
    start = np.cumsum([0] + [len(c) for c in columns[:-1]]).astype(np.int32)
    index = np.array([i for c in columns for i, _ in c], dtype=np.int32)
    value = np.array([v for c in columns for _, v in c])
    s = T.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.passModel(n, len(rows), len(index), 1, sense, 0.0, np.array(cost), np.array(lower), np.array(upper),
                       np.array([r[0] for r in rows]), np.array([r[1] for r in rows]), start, index, value,
                       np.zeros(n, dtype=np.int32)) == T.TarvosStatus.kOk
    return s


def ray_holds(model, ray):
    """Exact arithmetic on the stored doubles: each row's change along the ray, against the
    sides it has, within 1e-9 of its terms; columns move only away from finite bounds."""
    _, sense, cost, lower, upper, rows = model
    d = [Fraction(float(v)) for v in ray]
    if any((v < 0 and lo > -INF) or (v > 0 and up < INF) for v, lo, up in zip(d, lower, upper)):
        return False
    for lo, up, entries in rows:
        change = sum(Fraction(a) * d[j] for j, a in entries.items())
        size = sum(abs(Fraction(a) * d[j]) for j, a in entries.items())
        if (lo > -INF and change < -Fraction(1, 10 ** 9) * size) or (up < INF and change > Fraction(1, 10 ** 9) * size):
            return False
    return sense * sum(Fraction(c) * v for c, v in zip(cost, d)) < 0


def point_feasible(model, x):
    _, _, _, lower, upper, rows = model
    tol = 1e-7
    if any(v < lo - tol * (1 + abs(lo)) or v > up + tol * (1 + abs(up)) for v, lo, up in zip(x, lower, upper)):
        return False
    for lo, up, entries in rows:
        activity = sum(a * x[j] for j, a in entries.items())
        size = sum(abs(a * x[j]) for j, a in entries.items())
        if activity < lo - tol * (1 + size) or activity > up + tol * (1 + size):
            return False
    return True


def assert_unbounded_answer(model, s):
    """The run of s ends unbounded with a primal ray that holds and a feasible point."""
    assert s.run() == T.TarvosStatus.kOk
    assert s.getModelStatus() == T.TarvosModelStatus.kUnbounded
    status, has_ray, ray = s.getPrimalRay()
    assert status == T.TarvosStatus.kOk and has_ray
    assert ray_holds(model, ray)
    assert point_feasible(model, list(s.getSolution().col_value))


@pytest.mark.parametrize("model", MODELS, ids=[m[0] for m in MODELS])
def test_an_unbounded_proof_of_the_scaled_solve_is_kept(model, tmp_path):
    s = solver(model)
    assert_unbounded_answer(model, s)
    if shutil.which("clp"):
        path = str(tmp_path / "model.mps")
        assert s.writeModel(path) != T.TarvosStatus.kError
        out = subprocess.run(["clp", path, "-primals"], capture_output=True, text=True, timeout=60).stdout
        assert "unbounded" in out.lower() or "dual infeasible" in out.lower()
