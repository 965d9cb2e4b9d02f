"""The first-order LP solver sums each entry of A'y over the rows in increasing
order (a sweep of the row-wise copy), so the order in which a column's
entries are given does not change a single bit of the run. With entries of
+-1 the scaling factors are exact too; the LPs below are solved once with
every column in row order and once with every column reversed, and both
runs must agree exactly (iterations, status, point and duals), besides
meeting the LP."""
import math
import random

import numpy as np
import pytest
from palvex.zelkor_engine import tarvos

INF = math.inf
MS = tarvos.TarvosModelStatus


def random_lp(seed, n=5, m=6):
    rng = random.Random(seed)
    cols = [[(i, rng.choice([-1.0, 1.0])) for i in range(m) if rng.random() < 0.8] for _ in range(n)]
    cost = [rng.uniform(-2, 2) for _ in range(n)]
    row_upper = [rng.uniform(1, 5) for _ in range(m)]
    return cols, cost, row_upper


def solve(cols, cost, row_upper, reverse):
    n, m = len(cols), len(row_upper)
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.setOptionValue("solver", "pdhg")
    s.setOptionValue("presolve", "false")
    start, index, value = [], [], []
    for entries in cols:
        start.append(len(index))
        for i, v in (entries[::-1] if reverse else entries):
            index.append(i)
            value.append(v)
    assert s.passModel(n, m, len(index), 1, 1, 0.0, np.array(cost, float), np.zeros(n), np.full(n, 10.0),
                       np.full(m, -INF), np.array(row_upper, float), np.array(start, dtype=np.int32),
                       np.array(index, dtype=np.int32), np.array(value, float),
                       np.zeros(n, dtype=np.int32)) == tarvos.TarvosStatus.kOk
    s.run()
    sol = s.getSolution()
    return (s.getModelStatus(), s.getInfo().pdhg_iteration_count, list(sol.col_value), list(sol.row_value),
            list(sol.col_dual), list(sol.row_dual))


@pytest.mark.parametrize("seed", range(12))
def test_column_entry_order_changes_nothing(seed):
    cols, cost, row_upper = random_lp(seed)
    forward = solve(cols, cost, row_upper, False)
    backward = solve(cols, cost, row_upper, True)
    assert forward == backward
    status, _, x, row_value, _, _ = forward
    if status == MS.kOptimal:
        for j, v in enumerate(x):
            assert -1e-6 <= v <= 10 + 1e-6
        for i, u in enumerate(row_upper):
            activity = sum(v * x[j] for j, entries in enumerate(cols) for r, v in entries if r == i)
            assert activity <= u + 1e-5
            assert abs(activity - row_value[i]) <= 1e-9 * (1 + abs(activity))
