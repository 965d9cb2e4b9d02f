"""The lines and statuses of the presolve driver and its rule switches as a
user of tarvos.LinearSolver meets them: the reduction limit, the rules
switched off, the rule table of an LP (and none for a MIP), and the
objective sense of the presolved model."""
import gc
import os

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

from test_tarvos import COL_LO, COL_UP, COST, INDEX, OK, ROW_LO, ROW_UP, START, VALUE
from test_tarvos_presolve import dense_solver

PS = tarvos.TarvosPresolveStatus
INF = tarvos.kTarvosInf


def logged(tmp_path, options, integrality=(0, 0, 0), action="presolve"):
    """(solver, log text) after action on the small LP x0 + 2 x1 in [1, 4], x1 - x2 <= 3
    (with the given integrality) under the given options."""
    gc.collect()
    log = os.path.join(str(tmp_path), "presolve.log")
    open(log, "w").close()
    s = tarvos.LinearSolver()
    assert s.setOptionValue("log_to_console", False) == OK
    assert s.setOptionValue("log_file", log) == OK
    for key, value in options.items():
        assert s.setOptionValue(key, value) == OK, key
    assert s.passModel(3, 2, 4, 1, 1, 0.0, COST, COL_LO, COL_UP, ROW_LO, ROW_UP, START, INDEX, VALUE,
                       np.array(integrality, dtype=np.int32)) == OK
    assert getattr(s, action)() == OK
    assert s.setOptionValue("log_file", "") == OK
    with open(log) as f:
        return s, f.read()


LIMITS = [
    # limit, dev log, status, lines present, lines absent
    (0, 0, PS.kNotReduced, ["Presolving model is started.\n", "Presolve performed 0 of 0 permitted reductions\n"],
     ["Presolving: "]),
    (1, 1, PS.kReduced, ["HPresolve::okSetInput reductionLimit = 1\n",
                         "Presolve performed 1 of 1 permitted reductions\n"], []),
    (-1, 1, PS.kReducedToEmpty, ["Presolving: 1 rows, 2 cols, 2 nonzeros \n",
                                 "Presolving: 0 rows, 0 cols, 0 nonzeros \n"],
     ["Presolve performed", "reductionLimit"]),
]


@pytest.mark.parametrize("limit,dev,status,present,absent", LIMITS)
def test_the_reduction_limit_stops_presolve_and_is_reported(tmp_path, limit, dev, status, present, absent):
    s, text = logged(tmp_path, {"presolve_reduction_limit": limit, "log_dev_level": dev})
    assert s.getModelPresolveStatus() == status
    for line in present:
        assert line in text, line
    for line in absent:
        assert line not in text, line
    lp = s.getPresolvedLp()
    # the reductions made stand: at most the limit's worth of rows and columns gone
    if limit >= 0:
        assert (2 - lp.num_row_) + (3 - lp.num_col_) <= 2 * limit


RULES = [
    (0, [], ["Presolve rules not allowed"]),
    (4096 + 1, ["Presolve rules not allowed:\n", "WARNING: Cannot disallow rule  0 (bit    1): Empty row\n",
                "   Rule 12 (bit 4096): Aggregator\n"], ["Rule  0 (bit"]),
    (2048, ["   Rule 11 (bit 2048): Dependent free columns\n"], ["Cannot disallow"]),
    (8192 + 32, ["WARNING: Cannot disallow rule  5 (bit   32): Dominated col\n",
                 "   Rule 13 (bit 8192): Parallel rows and columns\n"], []),
]


@pytest.mark.parametrize("off,present,absent", RULES)
def test_rules_switched_off_are_listed(tmp_path, off, present, absent):
    s, text = logged(tmp_path, {"presolve_rule_off": off})
    for line in present:
        assert line in text, line
    for line in absent:
        assert line not in text, line
    # rules 0 to 5 stay on: the small LP still presolves to empty
    assert s.getModelPresolveStatus() == PS.kReducedToEmpty


def test_the_rule_table_of_an_lp_books_every_deletion(tmp_path):
    s, text = logged(tmp_path, {"presolve_rule_logging": True, "log_dev_level": 1})
    lp = s.getPresolvedLp()
    assert "%-25s      Rows      Cols     Calls\n" % "Presolve rule removed" in text
    rows = cols = 0
    names = {"Empty row", "Singleton row", "Redundant row", "Empty column", "Fixed column", "Dominated col",
             "Forcing row", "Forcing col", "Free col substitution", "Doubleton equation", "Dependent equations",
             "Dependent free columns", "Aggregator", "Parallel rows and columns"}
    for line in text.splitlines():
        if line[:25].strip() in names:
            r, c, calls = (int(v) for v in line[25:].split())
            assert calls >= 1
            rows, cols = rows + r, cols + c
    # the table's totals are what the presolved model lost
    assert (rows, cols) == (2 - lp.num_row_, 3 - lp.num_col_)
    assert "%-25s %9d %9d\n" % ("Total reductions", rows, cols) in text
    assert "%-25s %9d %9d\n" % ("Original  model", 2, 3) in text
    assert "%-25s %9d %9d\n" % ("Presolved model", lp.num_row_, lp.num_col_) in text


def test_a_mip_has_no_rule_table(tmp_path):
    s, text = logged(tmp_path, {"presolve_rule_logging": True, "log_dev_level": 1}, integrality=(1, 1, 0),
                     action="run")
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    assert "Presolve rule removed" not in text
    assert "Presolving model is started.\n" in text


def test_a_presolved_maximisation_minimises_the_negated_objective(tmp_path):
    s, _ = logged(tmp_path, {"presolve_reduction_limit": 1, "output_flag": False})
    assert s.changeObjectiveSense(tarvos.ObjSense.kMaximize) == OK
    assert s.changeObjectiveOffset(2.5) == OK
    assert s.presolve() == OK and s.getModelPresolveStatus() == PS.kReduced
    lp = s.getPresolvedLp()
    assert lp.sense_ == tarvos.ObjSense.kMinimize
    assert lp.offset_ == -2.5
    # the columns kept have their costs negated (one reduction leaves the columns in place)
    assert lp.num_col_ == 3 and list(lp.col_cost_) == [-c for c in COST]


DEPENDENT = [
    # the second equation is twice the first, right-hand side included: it goes
    ([4.0, 8.0, 1.0], 50.0, 1, 4, "1.00"),
    # the same coefficients with another right-hand side: the side keeps them apart
    ([4.0, 9.0, 1.0], 200000.0, 0, 0, "1000.00"),
    ([4.0, 8.0, 1.0], INF, 1, 4, "1000.00"),
]


@pytest.mark.parametrize("sides,time_limit,removed,nonzeros,limit", DEPENDENT)
def test_dependent_equations_are_found_with_their_right_hand_sides(tmp_path, sides, time_limit, removed, nonzeros,
                                                                   limit):
    gc.collect()
    rows = [[1.0, 2.0, 3.0, 1.0], [2.0, 4.0, 6.0, 2.0], [1.0, -1.0, 1.0, 0.0]]
    s = dense_solver([1.0, 2.0, 3.0, 1.0], [0.0] * 4, [10.0] * 4, sides, sides, rows, 1)
    log = os.path.join(str(tmp_path), "dependent.log")
    open(log, "w").close()
    for key, value in {"output_flag": True, "log_to_console": False, "log_file": log,
                       "presolve_rule_off": 8192, "time_limit": time_limit}.items():
        assert s.setOptionValue(key, value) == OK
    assert s.presolve() == OK
    assert s.setOptionValue("log_file", "") == OK
    text = open(log).read()
    assert ("Dependent equations search running on 3 equations with time limit of %s (sec)\n" % limit) in text
    assert ("Dependent equations search removed %d rows and %d nonzeros in 0.00 sec (limit = %s sec)\n"
            % (removed, nonzeros, limit)) in text
    assert s.getPresolvedLp().num_row_ == 3 - removed
    # the dependence is a fact of the rows: rank 2 with the sides when they agree
    a = np.array(rows)
    assert np.linalg.matrix_rank(np.column_stack([a, sides])) == 3 - removed


def test_parallel_columns_with_proportional_costs_merge_and_split_back():
    # x1's column is twice x0's and so is its cost: the two merge into x0 with
    # bounds [0, 1 + 2 * 1]; the run splits the merged value back within both boxes
    rows = [[1.0, 2.0, 1.0, 0.0], [3.0, 6.0, -1.0, 1.0], [0.0, 0.0, 1.0, 1.0]]
    cost = [1.0, 2.0, 1.5, -1.0]
    args = (cost, [0.0] * 4, [1.0, 1.0, 5.0, 5.0], [1.0, -INF, 1.0], [INF, 8.0, 4.0], rows, 1)
    s = dense_solver(*args)
    assert s.presolve() == OK and s.getModelPresolveStatus() == PS.kReduced
    lp = s.getPresolvedLp()
    assert lp.num_col_ == 3
    assert (lp.col_lower_[0], lp.col_upper_[0], lp.col_cost_[0]) == (0.0, 3.0, 1.0)
    optima = []
    for presolve in ("true", "false"):
        t = dense_solver(*args)
        assert t.setOptionValue("presolve", presolve) == OK
        assert t.run() == OK and t.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
        x = np.array(t.getSolution().col_value)
        assert np.all(x >= -1e-9) and np.all(x <= np.array([1.0, 1.0, 5.0, 5.0]) + 1e-9)
        a = np.array(rows)
        assert a[0] @ x >= 1 - 1e-9 and a[1] @ x <= 8 + 1e-9 and 1 - 1e-9 <= a[2] @ x <= 4 + 1e-9
        optima.append(np.array(cost) @ x)
    # the minimum by hand: x3 = 4, x2 = 0 and x0 + 2 x1 = 1 (cost 1) give 1 - 4 = -3
    assert optima[0] == pytest.approx(-3.0) and optima[1] == pytest.approx(-3.0)
