"""The interior point without crossover on LPs whose optimal row duals are
unbounded (the exact families of bench/tarvos_ipm/degenerate_lp_gen.py: no
point lies strictly inside their rows and bounds). Solved in the dual form,
the iterates follow the duals far out (row duals of 1e9 to 1e11), where
c - A'y of the returned row duals, summed exactly, leaves columns strictly
inside their bounds with reduced costs above the dual tolerance (1.1e-6 on
dyadic_2000_0). Such an answer is no optimum within the tolerances: it is
handed out as unknown. An optimal answer is judged here by exact sums of the
user's data, independently of the engine, and by the known optimum of the
LP."""
import os
import sys
from fractions import Fraction

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "bench", "tarvos_ipm"))
import degenerate_lp_gen as gen  # noqa: E402

TOL = 1e-7


def solve(path, dualize):
    s = tarvos.LinearSolver()
    for key, value in {"output_flag": False, "solver": "ipm", "run_crossover": "false", "presolve": "false",
                       "ipk_dualize_strategy": dualize}.items():
        s.setOptionValue(key, value)
    s.readModel(path)
    s.run()
    return s


def exact_kkt_violation(s):
    """Largest violation, in exact sums of the returned doubles, of the
    optimality conditions: bounds of columns and row activities, every dual
    of an item off its bounds at most TOL, duals of the sign their bound
    allows, and |c - A'y - z| (relative to 1 + |c_j|) past half a last place
    of z_j."""
    lp, sol = s.getLp(), s.getSolution()
    n, m = lp.num_col_, lp.num_row_
    a = lp.a_matrix_
    x = [Fraction(v) for v in sol.col_value]
    y = [Fraction(v) for v in sol.row_dual]
    activity = [Fraction(0)] * m
    worst = 0.0
    for j in range(n):
        reduced = Fraction(lp.col_cost_[j]) - Fraction(sol.col_dual[j])
        for k in range(a.start_[j], a.start_[j + 1]):
            i, v = a.index_[k], Fraction(a.value_[k])
            activity[i] += v * x[j]
            reduced -= v * y[i]
        miss = abs(float(reduced)) - 0.5 * float(np.spacing(abs(sol.col_dual[j])))
        worst = max(worst, miss / (1.0 + abs(lp.col_cost_[j])))
    row_value = np.array([float(v) for v in activity])
    for lo, up, v, d in ((lp.col_lower_, lp.col_upper_, np.array(sol.col_value), np.array(sol.col_dual)),
                         (lp.row_lower_, lp.row_upper_, row_value, np.array(sol.row_dual))):
        primal, dual = gen.item_violations(lo, up, v, d, TOL)
        worst = max(worst, primal.max(initial=0.0), dual.max(initial=0.0))
    return worst


@pytest.mark.parametrize("family,seed", [("dyadic", 0), ("dyadicnp", 2)])
@pytest.mark.parametrize("dualize", [1, 0])
def test_far_out_duals_are_no_optimal_answer(tmp_path, family, seed, dualize):
    path = gen.write_family(str(tmp_path), family, 2000, seed)
    s = solve(path, dualize)
    status = s.modelStatusToString(s.getModelStatus())
    assert status in ("Optimal", "Unknown")
    if status == "Optimal":
        optimum = gen.exact_optimum(family, 2000, seed)
        assert abs(s.getInfo().objective_function_value - optimum) <= 1e-9 * abs(optimum)
        assert exact_kkt_violation(s) <= TOL * 1.0001
    else:
        # the point handed out is still the interior point's: on its rows
        sol = s.getSolution()
        assert sol.value_valid
