"""Presolve keeps an unbounded LP unbounded: the reduced LP it hands on has an
improving ray whenever the LP has one, so every solver (also the interior
point without crossover, which has no clean-up solve of the full LP) finds
the LP unbounded."""
import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

from test_tarvos import OK
from test_tarvos_presolve import dense_solver

INF = tarvos.kTarvosInf
MS = tarvos.TarvosModelStatus
PS = tarvos.TarvosPresolveStatus

# Two maximisation LPs (rows: lower, upper, {column: coefficient}) with a
# feasible point and an improving ray (found by glpsol --exact on the LP and on
# its recession cone). In both, two inequalities are each held at a side by
# the dual of one column, and each of these arguments leans on the sign of the
# other row's dual: taken together they cut the last improving ray.
UNBOUNDED = {
    "two_rows_forced_by_free_and_bounded_columns": dict(
        cost=[0.0, -2.3333333333333335, 4.0, 4.0, -5.0, 0.0, -2.0, 2.0],
        lower=[1.0, 3.5, -3.0, -2.0, -4.0, -INF, -INF, 0.0],
        upper=[1.0, INF, INF, 3.0, 0.0, INF, INF, INF],
        rows=[(-INF, -9999.0, {1: -3.0, 2: -6.45, 3: 4.48, 5: -2.63, 6: -0.001}),
              (-INF, 1.0, {1: 100000.0, 2: -8.04, 4: 2.0, 7: -100000.0}),
              (0.0, INF, {0: -5.0, 2: 2.0, 3: -2.3333333333333335, 4: -2.3333333333333335, 5: -4.0, 6: -0.001,
                          7: -2.3333333333333335}),
              (-8.0, -8.0, {5: -100000.0, 7: 8.63}),
              (5.0, INF, {0: 3.0, 1: 0.001, 2: 1.0, 3: 5.0, 4: 100000.0, 5: -2.3333333333333335}),
              (-5.0, INF, {2: -7.67, 3: 4.0, 4: 6.0, 5: 2.3333333333333335, 6: -4.29, 7: 2.0})],
        point=[1.0, 949.638089995929, 1107.35624960798, -2.0, -0.0109611449350461, 0.0820260828712447,
               -1537.80855722634, 949.549048334238],
        ray=[0.0, 0.0, 0.720450736364051, 0.0, 0.0, 5.33218673090744e-05, -1.0, 0.617866365110943]),
    "two_rows_forced_after_a_free_column_substitution": dict(
        cost=[5.0, -1.0, 3.0, 3.0, -3.0, 1.0, -1.0, 3.0],
        lower=[-3.0, -3.0, 0.0, 0.0, 0.0, -2.0, -INF, 0.0],
        upper=[-3.0, -3.0, INF, 2.0, INF, 2.0, INF, INF],
        rows=[(-7.0, INF, {3: -4.0, 7: 4.0}),
              (0.0, INF, {2: 4.0, 4: 2.0, 6: -4.0}),
              (8.0, 8.0, {0: -5.0, 2: -3.0, 3: -4.0, 4: 2.0, 5: -2.0, 6: -2.0, 7: 3.0}),
              (-6.0, INF, {1: -1.0, 2: 1.0, 3: 1.5, 4: 5.48}),
              (-INF, 16.0, {0: 4.0, 2: 9.92, 3: 5.0, 4: 2.0, 5: 9.0, 6: -5.31, 7: -5.0})],
        point=[-3.0, -3.0, 1.33333333333333, 1.75, 0.0, -2.0, 0.0, 0.0],
        ray=[0.0, 0.0, 0.724909141738887, 0.0, 0.0, 0.0, 0.412636287391669, 1.0]),
}


def matrix(lp):
    a = np.zeros((len(lp["rows"]), len(lp["cost"])))
    for i, (_, _, entries) in enumerate(lp["rows"]):
        for j, v in entries.items():
            a[i, j] = v
    return a


def solver(lp, **options):
    s = dense_solver(lp["cost"], lp["lower"], lp["upper"], [r[0] for r in lp["rows"]], [r[1] for r in lp["rows"]],
                     matrix(lp), -1)
    for name, v in options.items():
        assert s.setOptionValue(name, v) == OK
    return s


def in_box(v, lower, upper, tol):
    return np.all(v >= lower - tol) and np.all(v <= upper + tol)


def cone(lower, upper):
    """The bounds a direction of the recession cone keeps."""
    lower, upper = np.array(lower), np.array(upper)
    return np.where(np.isfinite(lower), 0.0, -INF), np.where(np.isfinite(upper), 0.0, INF)


@pytest.mark.parametrize("name", sorted(UNBOUNDED))
def test_fixture_is_unbounded(name):
    lp = UNBOUNDED[name]
    a, x, d = matrix(lp), np.array(lp["point"]), np.array(lp["ray"])
    row_lower, row_upper = [r[0] for r in lp["rows"]], [r[1] for r in lp["rows"]]
    assert in_box(x, np.array(lp["lower"]), np.array(lp["upper"]), 1e-9)
    assert in_box(a @ x, np.array(row_lower), np.array(row_upper), 1e-7)
    assert in_box(d, *cone(lp["lower"], lp["upper"]), 1e-12)
    assert in_box(a @ d, *cone(row_lower, row_upper), 1e-9)
    assert np.array(lp["cost"]) @ d > 1.0


@pytest.mark.parametrize("name", sorted(UNBOUNDED))
def test_presolved_lp_stays_unbounded(name):
    lp = UNBOUNDED[name]
    s = solver(lp)
    assert s.presolve() == OK
    status = s.getModelPresolveStatus()
    assert status in (PS.kReduced, PS.kUnboundedOrInfeasible)
    if status == PS.kReduced:
        # the reduced LP on its own, without presolve: still unbounded
        reduced = tarvos.LinearSolver()
        assert reduced.setOptionValue("output_flag", False) == OK
        assert reduced.setOptionValue("presolve", "false") == OK
        assert reduced.passModel(s.getPresolvedLp()) == OK
        assert reduced.run() == OK
        assert reduced.getModelStatus() == MS.kUnbounded


@pytest.mark.parametrize("name", sorted(UNBOUNDED))
@pytest.mark.parametrize("options", [dict(solver="ipm", run_crossover="false"), dict(solver="simplex")],
                         ids=["ipm_without_crossover", "simplex"])
def test_unbounded_lp_is_found_unbounded_with_presolve(name, options):
    lp = UNBOUNDED[name]
    s = solver(lp, presolve="true", **options)
    assert s.run() == OK
    assert s.getModelStatus() == MS.kUnbounded


def mip_solver(**options):
    """min -x0 + x1 with integers x0, x1 >= 0, 0 <= x2 <= 3, x1 + 2 x2 >= 1: x0 is in no row and
    lowers the cost without limit, and (0, 1, 0) is feasible, so the MIP is unbounded."""
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    for name, v in options.items():
        assert s.setOptionValue(name, v) == OK
    assert s.passModel(3, 1, 2, 1, 1, 0.0, np.array([-1.0, 1.0, 0.0]), np.array([0.0, 0.0, 0.0]),
                       np.array([INF, INF, 3.0]), np.array([1.0]), np.array([INF]),
                       np.array([0, 0, 1, 2], dtype=np.int32), np.array([0, 0], dtype=np.int32),
                       np.array([1.0, 2.0]), np.array([1, 1, 0], dtype=np.int32)) == OK
    return s


def test_mip_presolved_to_unbounded_or_infeasible_is_settled_by_its_search():
    s = mip_solver(presolve="true")
    assert s.run() == OK
    assert s.getModelStatus() == MS.kUnbounded
    x = np.array(s.getSolution().col_value)
    assert x[1] + 2 * x[2] >= 1 - 1e-9 and np.all(x >= -1e-9) and x[2] <= 3 + 1e-9
    # allowed to stay undecided, the run keeps presolve's verdict
    s = mip_solver(presolve="true", allow_unbounded_or_infeasible=True)
    assert s.run() == OK
    assert s.getModelStatus() == MS.kUnboundedOrInfeasible
