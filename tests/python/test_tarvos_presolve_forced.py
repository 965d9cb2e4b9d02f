"""LinearSolver.presolve presolves whatever the option presolve says: the
option only keeps a run from presolving. The option takes "true", "false"
and "auto"; other words ("off") are refused and leave the option as it was."""
import itertools

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

from test_tarvos import OK, small_solver

PS = tarvos.TarvosPresolveStatus
MS = tarvos.TarvosModelStatus
ERR = tarvos.TarvosStatus.kError

# minimise -x - y  s.t.  x + 2y <= 4,  3x + y <= 6,  x, y integer in [0, 3]
MIP_COST = [-1.0, -1.0]
MIP_ROWS = [([1.0, 2.0], 4.0), ([3.0, 1.0], 6.0)]


def mip_solver():
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    start = np.array([0, 2, 4], dtype=np.int32)
    index = np.array([0, 1, 0, 1], dtype=np.int32)
    value = np.array([1.0, 3.0, 2.0, 1.0])
    inf = tarvos.kTarvosInf
    status = s.passModel(2, 2, 4, 1, 1, 0.0, np.array(MIP_COST), np.zeros(2), np.full(2, 3.0),
                         np.full(2, -inf), np.array([4.0, 6.0]), start, index, value,
                         np.ones(2, dtype=np.int32))
    assert status == OK
    return s


def mip_brute_force():
    best = None
    for x, y in itertools.product(range(4), repeat=2):
        if all(a[0] * x + a[1] * y <= rhs for a, rhs in MIP_ROWS):
            v = MIP_COST[0] * x + MIP_COST[1] * y
            best = v if best is None else min(best, v)
    return best


@pytest.mark.parametrize("make", [small_solver, mip_solver], ids=["lp", "mip"])
@pytest.mark.parametrize("option", ["false", "true", "auto"])
def test_presolve_runs_whatever_the_option_says(make, option):
    reference = make()
    assert reference.presolve() == OK
    expected = reference.getModelPresolveStatus()
    assert expected != PS.kNotPresolved
    s = make()
    assert s.setOptionValue("presolve", option) == OK
    assert s.presolve() == OK
    assert s.getModelPresolveStatus() == expected
    lp = s.getPresolvedLp()
    ref_lp = reference.getPresolvedLp()
    assert (lp.num_col_, lp.num_row_) == (ref_lp.num_col_, ref_lp.num_row_)


def test_presolve_false_small_lp_postsolves_to_its_optimum():
    # the small LP presolves to nothing; its optimum -4 is worked out by hand
    s = small_solver()
    assert s.setOptionValue("presolve", "false") == OK
    assert s.presolve() == OK and s.getModelPresolveStatus() == PS.kReducedToEmpty
    empty = tarvos.TarvosSolution()
    empty.value_valid = True
    empty.dual_valid = True
    assert s.postsolve2(empty) == OK and s.getModelStatus() == MS.kOptimal
    x = s.getSolution().col_value
    assert sum(c * v for c, v in zip([1.0, -2.0, 0.5], x)) == pytest.approx(-4.0)


def test_run_after_forced_presolve_reaches_the_brute_force_optimum():
    s = mip_solver()
    assert s.setOptionValue("presolve", "false") == OK
    assert s.presolve() == OK
    assert s.run() == OK and s.getModelStatus() == MS.kOptimal
    x = s.getSolution().col_value
    assert all(abs(v - round(v)) < 1e-6 for v in x)
    assert all(a[0] * x[0] + a[1] * x[1] <= rhs + 1e-6 for a, rhs in MIP_ROWS)
    assert MIP_COST[0] * x[0] + MIP_COST[1] * x[1] == pytest.approx(mip_brute_force())


@pytest.mark.parametrize("word", ["off", "on", "False", ""])
def test_presolve_option_refuses_other_words(word):
    s = small_solver()
    assert s.setOptionValue("presolve", word) == ERR
    assert s.getOptionValue("presolve") == (OK, "auto")
    assert s.presolve() == OK and s.getModelPresolveStatus() == PS.kReducedToEmpty
