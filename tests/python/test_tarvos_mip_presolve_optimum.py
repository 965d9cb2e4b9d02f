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


# Bounded all-integer MIPs whose optimum a known integral point reaches: the
# solver must end Optimal at that point's objective, with a point of its own
# that meets every row and bound. Both once ended Optimal at a worse value with
# an equal dual bound: a conflict learnt in the search named one stack position
# twice (entries x >= 20 and x >= 21 of an older conflict both went back to the
# change that raised x to 21) and kept the looser value, so the stored conflict
# x17 <= 0, x10 >= 2, x9 >= 20 cut off every optimum.

# maximise; 3959 is the optimum (cbc, glpsol)
MAX_MODEL = dict(
    cost=[2, 7, -5, 0, 6, 6, 6, -2, 10, 11, -4, 9, 5, 11, 8, -4, 10, -1, 4],
    lower=[0, -100, -100, -100, 0, 0, -1, -100, 0, 0, 0, -38, 0, -100, 0, -38, -31, 0, 0],
    upper=[100, 180, 145, 100, 100, 100, 100, 100, 100, 100, 117, 100, 100, 100, 100, 100, 100, 75, 100],
    rows=[
        (-INF, 142, {0: -3, 2: 7, 3: -6, 5: -7, 6: 4, 7: -9, 9: 4, 11: -7, 15: 2}),
        (-33, -33, {15: 1, 18: 7, 13: -7, 5: -2}),
        (-INF, -79, {0: -6, 2: -8, 4: -1, 5: 8, 6: 5, 9: -9, 10: -9, 11: 7, 12: -7, 14: 3, 15: -8, 16: 7}),
        (-83, -83, {0: 3, 17: 1, 9: -6}),
        (48, INF, {2: -4, 4: -1, 6: 9, 7: 6, 13: -9, 14: 8, 15: -1, 16: 9, 18: -7}),
        (68, INF, {0: -4, 2: -5, 3: 3, 4: -1, 5: 5, 11: 2, 12: -1, 13: 3, 14: 5, 15: -1}),
        (-INF, 672, {0: -7, 1: -3, 2: 4, 3: 2, 5: -4, 7: -9, 8: 9, 9: 5, 11: 8, 15: 8, 16: 7}),
        (-INF, -97, {2: -4, 4: -5, 6: -3, 8: 2, 10: -9, 13: -4, 14: 5, 17: 1}),
        (1952, 1952, {0: 29, 4: 30, 5: 25, 8: 24, 9: 19, 10: 27, 12: 40, 14: 38}),
        (-INF, 475, {j: 1 for j in range(19)}),
    ],
    sense=-1, offset=5.0,
    point=[40, 180, -89, -98, 1, 0, 16, 35, 1, 34, 2, -30, 0, 100, 1, 100, 100, 1, 81],
)

# the same model after its first 14 presolve reductions (bounds shifted to 0,
# the objective negated, the sum row scaled): minimise, optimum -3959
MIN_MODEL = dict(
    cost=[-2, -7, 5, 0, -6, -6, -6, -2, -10, -11, 4, -9, -5, -11, -8, 4, -10, 3, -4],
    lower=[0] * 19,
    upper=[58, 280, 245, 200, 56, 67, 101, 200, 70, 41, 62, 138, 42, 119, 44, 138, 131, 24, 100],
    rows=[
        (-INF, 2100, {0: -3, 2: 7, 3: 6, 5: -7, 6: 4, 7: 9, 9: 4, 11: -7, 15: 2}),
        (-128, -128, {5: -2, 13: -7, 15: 1, 18: 7}),
        (-INF, -569, {0: -6, 2: -8, 4: -1, 5: 8, 6: 5, 9: -9, 10: -9, 11: 7, 12: -7, 14: 3, 15: -8, 16: 7}),
        (0, 0, {0: 1, 9: -2, 17: 1}),
        (-873, INF, {2: -4, 4: -1, 6: 9, 7: -6, 13: -9, 14: 8, 15: -1, 16: 9, 18: -7}),
        (-637, INF, {0: -4, 2: -5, 3: -3, 4: -1, 5: 5, 11: 2, 12: -1, 13: 3, 14: 5, 15: -1}),
        (-INF, 2227, {0: -7, 1: -3, 2: 4, 3: -2, 5: -4, 7: 9, 8: 9, 9: 5, 11: 8, 15: 8, 16: 7}),
        (-INF, -577, {2: -4, 4: -5, 6: -3, 8: 2, 10: -9, 13: -4, 14: 5, 17: 3}),
        (1686, 1686, {0: 29, 4: 30, 5: 25, 8: 24, 9: 19, 10: 27, 12: 40, 14: 38}),
        (-INF, 8474, {0: 21, 1: 14, 2: 14, 3: -14, 4: 14, 5: 18, 6: 14, 7: -14, 8: 14, 10: 14, 11: 14, 12: 14,
                      13: 28, 14: 14, 15: 12, 16: 14, 17: 49}),
    ],
    sense=1, offset=957.0,
    point=[40, 280, 11, 198, 1, 0, 17, 65, 1, 20, 2, 8, 0, 119, 1, 138, 131, 0, 81],
)

CONFLICT_CASES = {
    "max_presolve_on": (MAX_MODEL, "auto"),
    "max_presolve_off": (MAX_MODEL, "false"),
    "presolved_form_presolve_off": (MIN_MODEL, "false"),
    "presolved_form_presolve_on": (MIN_MODEL, "auto"),
}


@pytest.mark.parametrize("name", sorted(CONFLICT_CASES))
def test_bounded_integer_mip_ends_at_the_optimum_its_point_reaches(name):
    from test_tarvos_wrong_answers import make_solver, violation
    m, presolve = CONFLICT_CASES[name]
    integer = [1] * len(m["cost"])
    point = m["point"]
    # the point is an integral feasible point of the model
    assert violation(m["lower"], m["upper"], m["rows"], integer, point) == 0
    best = m["offset"] + sum(c * v for c, v in zip(m["cost"], point))
    assert abs(abs(best) - 3959) < 1e-9

    s = make_solver(m["cost"], m["lower"], m["upper"], m["rows"], integer, sense=m["sense"], offset=m["offset"],
                    presolve=presolve, mip_rel_gap=0.0)
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    x = list(s.getSolution().col_value)
    assert violation(m["lower"], m["upper"], m["rows"], integer, x) <= 1e-6
    got = s.getInfo().objective_function_value
    assert got == pytest.approx(m["offset"] + sum(c * v for c, v in zip(m["cost"], x)), abs=1e-6)
    assert got == pytest.approx(best, abs=1e-6)
    assert s.getInfo().mip_dual_bound == pytest.approx(best, abs=1e-6)
