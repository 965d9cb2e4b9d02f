"""Duals of an interior point solved without presolve and without a basis.

The presolved LP of dyadic_2000_0 (bench/tarvos_ipm/degenerate_lp_gen.py) has
an unbounded optimal dual face: the interior point ends there with row duals
up to 6e10 and column duals up to 3e11, its own residuals small, the
objective right. Formed in double, c - A'y then misses the exact reduced costs
by more than the dual residual tolerance (1e-7 (1 + |c|)) while every dual
has the right sign, and the run said Optimal. The residual is judged here in
exact fractions on the LP the solver holds: an Optimal answer must meet it,
an imprecise end without crossover is Unknown, and with crossover left to the
solver the simplex method finishes the LP."""
import os
import sys
from fractions import Fraction

import pytest

from palvex.zelkor_engine import tarvos

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "bench", "tarvos_ipm"))
import degenerate_lp_gen as gen  # noqa: E402

FAMILY, SIZE, SEED = "dyadic", 2000, 0
DUAL_RESIDUAL_TOLERANCE = 1e-7


def new_solver(crossover):
    s = tarvos.LinearSolver()
    for key, value in {"output_flag": False, "solver": "ipm", "run_crossover": crossover,
                       "presolve": "false"}.items():
        assert s.setOptionValue(key, value) == tarvos.TarvosStatus.kOk
    return s


@pytest.fixture(scope="module")
def presolved(tmp_path_factory):
    folder = tmp_path_factory.mktemp("presolved")
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == tarvos.TarvosStatus.kOk
    assert s.readModel(gen.write_family(str(folder), FAMILY, SIZE, SEED)) == tarvos.TarvosStatus.kOk
    # the reductions of a postsolve without basis
    assert s.setOptionValue("lp_presolve_requires_basis_postsolve", False) == tarvos.TarvosStatus.kOk
    assert s.presolve() == tarvos.TarvosStatus.kOk
    lp = s.getPresolvedLp()
    path = str(folder / "presolved.mps")
    writer = tarvos.LinearSolver()
    assert writer.setOptionValue("output_flag", False) == tarvos.TarvosStatus.kOk
    assert writer.passModel(lp) == tarvos.TarvosStatus.kOk
    assert writer.writeModel(path) == tarvos.TarvosStatus.kOk
    return lp, path


def from_mps(presolved, crossover):
    s = new_solver(crossover)
    assert s.readModel(presolved[1]) == tarvos.TarvosStatus.kOk
    return s


def from_lp(presolved, crossover):
    s = new_solver(crossover)
    assert s.passModel(presolved[0]) == tarvos.TarvosStatus.kOk
    return s


def exact_dual_residual(s):
    """max_j |c_j - (A'y)_j - z_j| / (1 + |c_j|), in exact arithmetic."""
    lp, sol = s.getLp(), s.getSolution()
    a = lp.a_matrix_
    start, index, value = list(a.start_), list(a.index_), list(a.value_)
    y, z, cost = list(sol.row_dual), list(sol.col_dual), list(lp.col_cost_)
    worst = 0.0
    for j in range(lp.num_col_):
        r = Fraction(cost[j]) - Fraction(z[j])
        for e in range(start[j], start[j + 1]):
            r -= Fraction(value[e]) * Fraction(y[index[e]])
        worst = max(worst, abs(float(r)) / (1 + abs(cost[j])))
    return worst


@pytest.mark.parametrize("load", [from_mps, from_lp], ids=["mps", "passModel"])
@pytest.mark.parametrize("crossover", ["false", "auto"])
def test_optimal_interior_point_without_basis_has_sound_duals(presolved, load, crossover):
    s = load(presolved, crossover)
    s.run()
    status = s.modelStatusToString(s.getModelStatus())
    optimum = gen.exact_optimum(FAMILY, SIZE, SEED)
    if crossover == "false" and status == "Unknown":
        # the imprecise end of an interior point without crossover
        return
    # with crossover left to the solver an imprecise interior point is finished by the simplex method
    assert status == "Optimal"
    assert exact_dual_residual(s) <= DUAL_RESIDUAL_TOLERANCE
    assert abs(s.getInfo().objective_function_value - optimum) <= 1e-9 * abs(optimum)
