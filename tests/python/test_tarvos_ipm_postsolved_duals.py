"""Duals of an interior point without crossover, mapped back through presolve.

The exact LPs of bench/tarvos_ipm/degenerate_lp_gen.py (dyadic_2000_0,
dyadicnp_800_2) have a known optimal pair of moderate size, but their
optimal dual faces are unbounded: the interior point ends on the presolved LP
with row duals up to 6e10, and undoing the doubleton equations and forcing
rows divides them by entries down to 4e-4 on the way back. The postsolved row
duals reached 7.8e18 and the column duals 2.5e20, so c - A'y - z missed by
32768 (the rounding of the 1e20 terms) while every dual had the right sign:
the run said Optimal. Every answer is judged here by numpy on the user's LP:
an Optimal one must carry duals of moderate size that meet c - A'y - z within
1e-6 (1 + |c|)."""
import os
import sys

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "bench", "tarvos_ipm"))
import degenerate_lp_gen as gen  # noqa: E402

INF = float("inf")
CASES = [("dyadic", 2000, 0), ("dyadicnp", 800, 2)]


def new_solver():
    s = tarvos.LinearSolver()
    for key, value in {"output_flag": False, "solver": "ipm", "run_crossover": "false"}.items():
        assert s.setOptionValue(key, value) == tarvos.TarvosStatus.kOk
    return s


def from_mps(tmp_path, family, size, seed):
    s = new_solver()
    assert s.readModel(gen.write_family(str(tmp_path), family, size, seed)) == tarvos.TarvosStatus.kOk
    return s


def from_arrays(tmp_path, family, size, seed):
    rows, senses, rhs, cost, lower, upper = gen.make_lp(family, size, seed)
    n, m = len(cost), len(rows)
    cols = [[] for _ in range(n)]
    for i, row in enumerate(rows):
        for j, a in sorted(row.items()):
            cols[j].append((i, float(a)))
    start = np.cumsum([0] + [len(c) for c in cols]).astype(np.int32)
    index = np.array([i for c in cols for i, _ in c], dtype=np.int32)
    value = np.array([a for c in cols for _, a in c])
    row_lo = np.array([b if sense in "EG" else -INF for sense, b in zip(senses, rhs)])
    row_up = np.array([b if sense in "EL" else INF for sense, b in zip(senses, rhs)])
    s = new_solver()
    assert s.passModel(n, m, len(value), 1, 1, 0.0, np.array(cost), np.array(lower), np.array(upper), row_lo,
                       row_up, start, index, value, np.zeros(n, dtype=np.int32)) == tarvos.TarvosStatus.kOk
    return s


def dual_residual_and_size(s):
    lp, sol = s.getLp(), s.getSolution()
    n = lp.num_col_
    a = lp.a_matrix_
    start, index, value = np.array(a.start_), np.array(a.index_), np.array(a.value_)
    y, z = np.array(sol.row_dual), np.array(sol.col_dual)
    cost = np.array(lp.col_cost_, float)
    cols = np.repeat(np.arange(n), np.diff(start[: n + 1]))
    reduced = cost.copy()
    np.add.at(reduced, cols, -value * y[index])
    residual = (np.abs(reduced - z) / (1 + np.abs(cost))).max(initial=0.0)
    size = max(np.abs(y).max(initial=0.0), np.abs(z).max(initial=0.0))
    return residual, size


@pytest.mark.parametrize("family,size,seed", CASES)
@pytest.mark.parametrize("load", [from_mps, from_arrays], ids=["mps", "passModel"])
def test_optimal_answer_after_postsolve_has_sound_duals(tmp_path, load, family, size, seed):
    s = load(tmp_path, family, size, seed)
    s.run()
    status = s.modelStatusToString(s.getModelStatus())
    if status == "Optimal":
        residual, dual_size = dual_residual_and_size(s)
        assert residual <= 1e-6
        assert dual_size <= 1e8
        optimum = gen.exact_optimum(family, size, seed)
        assert abs(s.getInfo().objective_function_value - optimum) <= 1e-9 * abs(optimum)
    else:
        # no optimal claim: the imprecise end of an interior point without crossover
        assert status == "Unknown"


def test_postsolve_of_a_callers_interior_point_judges_the_dual_residual(tmp_path):
    # The same mapping called by the user: the presolved LP solved apart by
    # the interior point (optimal, row duals up to 6e10), then postsolved
    # without a basis.
    family, size, seed = CASES[0]
    s = from_mps(tmp_path, family, size, seed)
    assert s.setOptionValue("lp_presolve_requires_basis_postsolve", False) == tarvos.TarvosStatus.kOk
    assert s.presolve() == tarvos.TarvosStatus.kOk
    reduced = new_solver()
    assert reduced.setOptionValue("presolve", "false") == tarvos.TarvosStatus.kOk
    assert reduced.passModel(s.getPresolvedLp()) == tarvos.TarvosStatus.kOk
    reduced.run()
    assert s.postsolve2(reduced.getSolution()) == tarvos.TarvosStatus.kOk
    if s.modelStatusToString(s.getModelStatus()) == "Optimal":
        residual, dual_size = dual_residual_and_size(s)
        assert residual <= 1e-6 and dual_size <= 1e8
    else:
        assert s.modelStatusToString(s.getModelStatus()) == "Unknown"
