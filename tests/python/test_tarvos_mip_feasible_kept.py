"""A bin-packing MIP with four linking knapsack rows that the solver once
called infeasible although cbc and glpsol find the optimum -56.01981982.

In the root's separation round the global domain fixed the bins x0, x2, x3
at 1 and cut the upper bound of the continuous x24 to 50000/44400, while the
round's view of the LP had already chosen the variable bound
x24 <= 3.6036 - 0.6757 x3 to substitute.  That bound no longer binds within
[0, 1.126], so the distance to it lies in [1.80, 2.93]; the cut generator
was told it lay in the column's simple range [0, 1.126] and derived from the
last row a cut on x3 alone that no x3 in [0, 1] meets, which emptied the
root node.
"""
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos
import lp_oracle
from test_tarvos_wrong_answers import make_solver, violation

INF = math.inf
MS = tarvos.TarvosModelStatus

# x0..x3 open a bin (cost 1), x4..x22 put an item into a bin (each item in
# exactly one bin, the bins' capacity 31), x23..x26 are continuous amounts
# that only an open bin allows and that four knapsack rows limit.
ROWS = [
    (1.0, 1.0, {4: 1.0}),
    (1.0, 1.0, {5: 1.0, 6: 1.0, 7: 1.0}),
    (1.0, 1.0, {8: 1.0, 9: 1.0, 10: 1.0, 11: 1.0}),
    (1.0, 1.0, {12: 1.0, 13: 1.0, 14: 1.0}),
    (1.0, 1.0, {15: 1.0, 16: 1.0}),
    (1.0, 1.0, {17: 1.0, 18: 1.0}),
    (1.0, 1.0, {19: 1.0, 20: 1.0, 21: 1.0, 22: 1.0}),
    (-INF, 0.0, {0: -31.0, 5: 25.0, 8: 14.0, 12: 10.0, 19: 17.0}),
    (-INF, 0.0, {1: -31.0, 4: 12.0, 9: 14.0, 13: 10.0, 17: 10.0, 20: 17.0}),
    (-INF, 0.0, {2: -31.0, 6: 25.0, 10: 14.0, 15: 6.0, 18: 10.0, 21: 17.0}),
    (-INF, 0.0, {3: -31.0, 7: 25.0, 11: 14.0, 14: 10.0, 16: 6.0, 22: 17.0}),
    (-INF, 0.0, {0: -17.0, 1: -1.0, 3: -5.0, 24: 1.0}),
    (-INF, 0.0, {0: -10.0, 2: -10.0, 25: 1.0}),
    (-INF, 0.0, {2: -1.0, 3: -8.0, 26: 1.0}),
    (-INF, 47.0, {0: 3.0, 1: 3.0, 2: 3.0, 23: 4.23, 26: 3.57}),
    (-INF, 53.0, {0: 1.0, 2: 3.0, 3: 1.0, 23: 1.59, 25: 3.48, 26: 2.88}),
    (-INF, 160000.0, {0: 50000.0, 2: 30000.0, 3: 30000.0, 23: 24200.0, 24: 44400.00000000001}),
]
COST = [1.0] * 4 + [0.0] * 19 + [-0.84, -5.02, -4.52, -2.0]
LOWER = [0.0] * 27
UPPER = [1.0] * 23 + [INF, 1000.0, 10.0, 50.0]
INTEGER = [1] * 23 + [0] * 4
# cbc 2.10.8 and glpsol 5.0 on the model as an LP file
KNOWN_OPTIMUM = -56.01981982


@pytest.fixture(scope="module")
def reference(tmp_path_factory):
    """The optimum by cbc and glpsol when installed, else the one they gave."""
    if not lp_oracle.have_peers():
        return KNOWN_OPTIMUM
    status, objective, _, _ = lp_oracle.oracle(make_solver(COST, LOWER, UPPER, ROWS, INTEGER),
                                               tmp_path_factory.mktemp("peers"))
    assert status == "optimal"
    return objective


@pytest.mark.parametrize("options", [
    {},
    {"presolve": "false"},
    {"mip_heuristic_effort": 0.0},
    {"mip_detect_symmetry": False, "mip_allow_restart": False},
], ids=["default", "no-presolve", "no-heuristics", "no-symmetry-no-restart"])
def test_optimum_is_kept(reference, options):
    s = make_solver(COST, LOWER, UPPER, ROWS, INTEGER, **options)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    assert violation(LOWER, UPPER, ROWS, INTEGER, x) <= 1e-6
    objective = s.getInfo().objective_function_value
    assert objective == pytest.approx(float(np.dot(COST, x)), abs=1e-6)
    assert objective == pytest.approx(reference, abs=1e-6 * (1 + abs(reference)))
