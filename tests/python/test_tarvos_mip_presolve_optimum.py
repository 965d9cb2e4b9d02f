"""MIP presolve keeps the optimum of a small model whose one-sided row has its
integer coefficient tightened against a bound that another row implies.

    max 3 x - 7 y + 8 z - 3 w
        4 x               <= 22.25
        1.5 x - 9 z       <= 7.625
             -3 z - w     <= -0.5
        10 y + v - z       = 25
    x free, z in [-2.5, 7.5] continuous; v in [-5, 1], y in [-1, 4], w in [0, 1] integers.

The equation makes z an integer; the third row gives it the lower bound 0
(-3 z <= w - 0.5 <= 0.5). The second row's largest activity, with x <= 5.5625
from the first row and z >= 0, exceeds its side by less than the coefficient of
z, so that coefficient is cut; its side must then move by the cut times the
bound of z that activity was made of (0 here, not the own bound -2.5).

By hand: z = 10 y + v - 25 with v in [-5, 1] takes the values of [-35, -24],
[-25, -14], ... and of [5, 16] for y = 3, 4: the best z <= 7.5 is 6 (y = 3,
v = 1), worth 48 - 21 = 27; x = 5.5625 (the first row) adds 16.6875, w = 0.
The optimum is 43.6875."""
import os
import re
import shutil
import subprocess

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

INF = np.inf
OPTIMUM = 43.6875

COST = [3.0, 0.0, -7.0, 8.0, -3.0]           # x, v, y, z, w
LOWER = [-INF, -5.0, -1.0, -2.5, 0.0]
UPPER = [INF, 1.0, 4.0, 7.5, 1.0]
INTEGER = [0, 1, 1, 0, 1]
ROWS = [(-INF, 22.25, {0: 4.0}), (-INF, 7.625, {0: 1.5, 3: -9.0}), (-INF, -0.5, {3: -3.0, 4: -1.0}),
        (25.0, 25.0, {1: 1.0, 2: 10.0, 3: -1.0})]
NAMES = ["x", "v", "y", "z", "w"]

# The same model as a minimisation of the negated objective, for the peers.
PEER_MPS = """NAME          PRESOPT
ROWS
 N  obj
 L  r0
 L  r1
 L  r2
 E  r3
COLUMNS
    x         obj       -3             r0        4
    x         r1        1.5
    MARKER    'MARKER'  'INTORG'
    v         r3        1
    y         obj       7              r3        10
    MARKER    'MARKER'  'INTEND'
    z         obj       -8             r1        -9
    z         r2        -3             r3        -1
    MARKER    'MARKER'  'INTORG'
    w         obj       3              r2        -1
    MARKER    'MARKER'  'INTEND'
RHS
    rhs       r0        22.25          r1        7.625
    rhs       r2        -0.5           r3        25
BOUNDS
 FR bnd       x
 LO bnd       v         -5
 UP bnd       v         1
 LO bnd       y         -1
 UP bnd       y         4
 LO bnd       z         -2.5
 UP bnd       z         7.5
 UP bnd       w         1
ENDATA
"""


def peer_optimum(folder):
    """The optimum as cbc or glpsol finds it, or the value worked out by hand."""
    path = os.path.join(str(folder), "peer.mps")
    with open(path, "w") as f:
        f.write(PEER_MPS)
    if shutil.which("cbc"):
        out = subprocess.run(["cbc", path, "solve"], capture_output=True, text=True, timeout=60).stdout
        m = re.search(r"Objective value:\s*(\S+)", out)
        assert m, out
        return -float(m.group(1))
    if shutil.which("glpsol"):
        sol = os.path.join(str(folder), "peer.txt")
        subprocess.run(["glpsol", "--freemps", path, "-o", sol], capture_output=True, text=True, timeout=60)
        with open(sol) as f:
            m = re.search(r"Objective:\s+obj = (\S+)", f.read())
        assert m
        return -float(m.group(1))
    return OPTIMUM


def new_solver(options):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    for k, v in options.items():
        s.setOptionValue(k, v)
    return s


def passed_model(options):
    s = new_solver(options)
    start, index, value = [0], [], []
    for j in range(len(COST)):
        for i, (_, _, coefs) in enumerate(ROWS):
            if j in coefs:
                index.append(i)
                value.append(coefs[j])
        start.append(len(index))
    st = s.passModel(len(COST), len(ROWS), len(index), 1, -1, 0.0, np.array(COST), np.array(LOWER),
                     np.array(UPPER), np.array([r[0] for r in ROWS]), np.array([r[1] for r in ROWS]),
                     np.array(start, dtype=np.int32), np.array(index, dtype=np.int32), np.array(value),
                     np.array(INTEGER, dtype=np.int32))
    assert st == tarvos.TarvosStatus.kOk
    return s


def mps_model(options, folder):
    path = os.path.join(str(folder), "presolve_optimum.mps")
    assert passed_model({}).writeModel(path) in (tarvos.TarvosStatus.kOk, tarvos.TarvosStatus.kWarning)
    s = new_solver(options)
    assert s.readModel(path) == tarvos.TarvosStatus.kOk
    return s


WAYS = {
    "passModel": lambda folder: passed_model({}),
    "mps-file": lambda folder: mps_model({}, folder),
    "passModel-gap0": lambda folder: passed_model({"mip_rel_gap": 0.0}),
    "mps-file-gap0": lambda folder: mps_model({"mip_rel_gap": 0.0}, folder),
}


@pytest.mark.parametrize("way", sorted(WAYS))
def test_a_tightened_coefficient_keeps_the_optimum(way, tmp_path):
    want = peer_optimum(tmp_path)
    assert abs(want - OPTIMUM) < 1e-6
    s = WAYS[way](tmp_path)
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    x = list(s.getSolution().col_value)
    for lo, up, coefs in ROWS:
        act = sum(a * x[j] for j, a in coefs.items())
        assert lo - 1e-6 <= act <= up + 1e-6, (NAMES, x)
    for j in range(len(COST)):
        assert LOWER[j] - 1e-6 <= x[j] <= UPPER[j] + 1e-6
        if INTEGER[j]:
            assert abs(x[j] - round(x[j])) < 1e-6
    assert abs(s.getInfo().objective_function_value - want) < 1e-6
    assert abs(sum(c * v for c, v in zip(COST, x)) - want) < 1e-6
