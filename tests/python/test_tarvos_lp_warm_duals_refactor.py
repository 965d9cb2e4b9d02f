"""Duals of a warm re-solve are the reduced costs of its row duals by the
simplex itself, without the solve of the unscaled LP that would put right
duals missing c - A'y (simplex_unscaled_solution_strategy 0 leaves the
scaled solve's answer as it is).

The re-solve starts from the kept basis, whose fresh factorisation solves with
an error of 2e-7; four updates later the basis is optimal and the random
accuracy test of the factorisation, on four of its seven columns, passes. The
duals computed at that rebuild leave residuals of 2e-8 on the basic columns
(0 with exact solves), and unscaled a fixed column's reduced cost missed
c - A'y by 1e-4 of its terms. An optimum is declared only from duals whose
basic residuals are at rounding level: here after one more factorisation."""
import math

import pytest

from conftest import lp_solver
from palvex.zelkor_engine import tarvos as T
from test_tarvos_lp_warm_duals import MODEL, flipped, worst_dual_residual

MS = T.TarvosModelStatus
UNGUARDED = {"simplex_unscaled_solution_strategy": 0}
# id, options, modification of the solved model (on the solver, and on the model text)
CASES = [
    ("sense", {}, lambda s: s.changeObjectiveSense(T.ObjSense.kMinimize), flipped),
    ("sense-no-presolve", {"presolve": "false"}, lambda s: s.changeObjectiveSense(T.ObjSense.kMinimize), flipped),
    ("sense-primal", {"simplex_strategy": 4}, lambda s: s.changeObjectiveSense(T.ObjSense.kMinimize), flipped),
]


@pytest.mark.parametrize("options, modify, modified", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_warm_resolve_duals_meet_the_reduced_costs_unguarded(options, modify, modified):
    s = lp_solver(MODEL, dict(UNGUARDED, **options))
    assert s.run() == T.TarvosStatus.kOk and s.getModelStatus() == MS.kOptimal
    assert worst_dual_residual(MODEL, s.getSolution()) < 1e-9
    assert modify(s) == T.TarvosStatus.kOk
    assert s.run() == T.TarvosStatus.kOk and s.getModelStatus() == MS.kOptimal
    warm = s.getSolution()
    assert warm.dual_valid
    assert worst_dual_residual(modified(MODEL), warm) < 1e-9
    cold = lp_solver(modified(MODEL), options)
    assert cold.run() == T.TarvosStatus.kOk and cold.getModelStatus() == MS.kOptimal
    assert s.getInfo().objective_function_value == pytest.approx(cold.getInfo().objective_function_value,
                                                                 rel=1e-9)
    # and the basis of the warm optimum prices out: no dual of the wrong sign
    basis = s.getBasis()
    for j, status in enumerate(basis.col_status):
        d = warm.col_dual[j]
        if status == T.TarvosBasisStatus.kLower:
            assert d >= -1e-7
        elif status == T.TarvosBasisStatus.kUpper:
            assert d <= 1e-7
        elif status == T.TarvosBasisStatus.kBasic:
            assert abs(d) <= 1e-7
    assert all(math.isfinite(v) for v in warm.row_dual)
