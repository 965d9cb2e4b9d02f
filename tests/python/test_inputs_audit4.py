"""Bad input at the model edits and the model files gets a clear refusal or a
warning, never a silent change of the model:

- `changeCoeff` with an infinite value or one at or above `large_matrix_value`
  returned kOk, and the next run failed (a written model held "inf");
- an MPS read that dropped repeated entries ended kOk when a later clean
  section followed; the fixed-format reader took the last of repeated costs,
  RHS and range values without a word and refused a repeated matrix entry,
  where the free-format reader keeps the first with a warning;
- LINR answered with the first of two values for one matrix cell;
- `bxpr.Array.get_slice` with its start after its end said "vector too long";
- an infinite objective offset (changed, passed or read) or linear-objective
  part gave "optimal" with an infinite or NaN objective; an integrality code or
  objective sense that names nothing was stored;
- a feasibility relaxation whose elastic LP has no optimum returned kOk with a
  meaningless point, and NaN penalties were taken;
- a NaN right-hand side of a basis solve answered 0;
- a WCNF storage weight limit at or below 0 made every soft clause hard.
"""
import math
import re

import numpy as np

import pytest

import palvex.zelkor_engine as ze
from test_linr_inputs_audit import run_linr
from palvex.zelkor_engine import tarvos as T

INF = math.inf
NAN = math.nan
OK, WARNING, ERROR = T.TarvosStatus.kOk, T.TarvosStatus.kWarning, T.TarvosStatus.kError


def logged_solver(tmp_path):
    s = T.LinearSolver()
    s.setOptionValue("log_to_console", False)
    s.setOptionValue("log_file", str(tmp_path / "tarvos.log"))
    return s


def read_log(s, tmp_path):
    s.setOptionValue("log_file", "")
    return (tmp_path / "tarvos.log").read_text()


def two_column_lp(s):
    """min -x0 - x1 subject to x0 + x1 <= 1.5, 0 <= x <= 1: optimum -1.5."""
    assert s.addVars(2, [0.0, 0.0], [1.0, 1.0]) == OK
    assert s.addRow(-INF, 1.5, 2, [0, 1], [1.0, 1.0]) == OK
    assert s.changeColsCost(2, [0, 1], [-1.0, -1.0]) == OK


def matrix_of(s):
    lp = s.getLp()
    m = lp.a_matrix_
    return list(m.start_), list(m.index_), list(m.value_)


# ---------------------------------------------------------------- changeCoeff

TOO_LARGE = "|Value| of {} supplied to Tarvos::changeCoeff is greater than or equal to {}"
COEFF_CASES = {
    # name: (options, value, refused message or None)
    "plus infinity": ({}, INF, TOO_LARGE.format("inf", "1e+15")),
    "minus infinity": ({}, -INF, TOO_LARGE.format("inf", "1e+15")),
    "the limit itself": ({}, 1e15, TOO_LARGE.format("1e+15", "1e+15")),
    "beyond the limit": ({}, -1e16, TOO_LARGE.format("1e+16", "1e+15")),
    "a lowered limit": ({"large_matrix_value": 100.0}, 250.0, TOO_LARGE.format("250", "100")),
    "below a lowered limit": ({"large_matrix_value": 100.0}, 99.0, None),
    "large but finite": ({}, 1e14, None),
}


@pytest.mark.parametrize("case", list(COEFF_CASES))
def test_change_coeff_refuses_a_value_the_matrix_check_refuses(tmp_path, case):
    options, value, refused = COEFF_CASES[case]
    s = logged_solver(tmp_path)
    for key, v in options.items():
        assert s.setOptionValue(key, v) == OK
    two_column_lp(s)
    before = matrix_of(s)
    status = s.changeCoeff(0, 0, value)
    log = read_log(s, tmp_path)
    if refused is None:
        assert status == OK
        assert matrix_of(s)[2][0] == value
        return
    assert status == ERROR
    assert "ERROR: " + refused in log
    assert matrix_of(s) == before                     # the model is as it was
    assert s.run() == OK                              # and still solves
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert s.getInfo().objective_function_value == pytest.approx(-1.5)
    path = tmp_path / "model.mps"
    assert s.writeModel(str(path)) != ERROR           # (a warning about constructed names)
    assert "inf" not in path.read_text().lower()


# ---------------------------------------------------------------- MPS reads

def fixed_line(name1, name2, value=None, kind=""):
    """One fixed-format record: kind in columns 2-3, names at 5 and 15, value from 25."""
    line = f" {kind:<2} {name1:<8}  {name2:<8}"
    if value is not None:
        line += f"  {value:>12}"
    return line.rstrip() + "\n"


def mps(columns, rhs=(("c1", "4"),), ranges=(), bounds=(), rows=(("L", "c1"), ("G", "c2"))):
    """An MPS file in the fixed layout (read alike by both readers)."""
    text = "NAME          t\nROWS\n N  obj\n"
    text += "".join(f" {kind}  {name}\n" for kind, name in rows)
    text += "COLUMNS\n" + "".join(fixed_line(c, r, v) for c, r, v in columns)
    text += "RHS\n" + "".join(fixed_line("rhs", r, v) for r, v in rhs)
    if ranges:
        text += "RANGES\n" + "".join(fixed_line("rng", r, v) for r, v in ranges)
    if bounds:
        text += "BOUNDS\n" + "".join(fixed_line("bnd", c, v, kind) for kind, c, v in bounds)
    return text + "ENDATA\n"


X = [("x", "obj", "1"), ("x", "c1", "1"), ("x", "c2", "1")]
Y = [("y", "c1", "2")]
MPS_CASES = {
    # name: (file, what the model must hold, a warning line of the log)
    "a repeated matrix entry, then a clean RHS": (
        mps(X + [("x", "c1", "7")] + Y),
        lambda lp: list(lp.a_matrix_.value_) == [1, 1, 2],
        'Column "x" has duplicate nonzero 7 in row "c1": ignored'),
    "a repeated cost, then a clean RHS": (
        mps(X + [("x", "obj", "5")] + Y),
        lambda lp: list(lp.col_cost_) == [1, 0],
        'Column "x" has duplicate nonzero 5 in objective row "obj": ignored'),
    "a repeated RHS value, then a clean BOUNDS": (
        mps(X + Y, rhs=(("c1", "4"), ("c1", "9")), bounds=(("UP", "x", "3"),)),
        lambda lp: list(lp.row_upper_)[0] == 4 and list(lp.col_upper_)[0] == 3,
        'Row name "c1" in RHS section has duplicate value 9: ignored'),
    "a repeated range, then a clean BOUNDS": (
        mps(X + Y, ranges=(("c1", "2"), ("c1", "3")), bounds=(("UP", "x", "3"),)),
        lambda lp: list(lp.row_lower_)[0] == 2 and list(lp.row_upper_)[0] == 4,
        'Row name "c1" in RANGES section has duplicate value 3: ignored'),
}


def read_mps(tmp_path, text, free):
    path = tmp_path / "model.mps"
    path.write_text(text)
    s = logged_solver(tmp_path)
    assert s.setOptionValue("mps_parser_type_free", free) == OK
    status = s.readModel(str(path))
    return status, s.getLp(), read_log(s, tmp_path)


@pytest.mark.parametrize("free", [True, False], ids=["free reader", "fixed reader"])
@pytest.mark.parametrize("case", list(MPS_CASES))
def test_an_mps_read_that_ignored_entries_ends_with_a_warning(tmp_path, free, case):
    text, holds, warning = MPS_CASES[case]
    status, lp, log = read_mps(tmp_path, text, free)
    assert status == WARNING, log
    assert "WARNING: " + warning in log
    assert holds(lp)


@pytest.mark.parametrize("case", list(MPS_CASES))
def test_both_mps_readers_read_the_same_model(tmp_path, case):
    text = MPS_CASES[case][0]
    free, fixed = (read_mps(tmp_path, text, f)[1] for f in (True, False))
    for field in ("col_cost_", "col_lower_", "col_upper_", "row_lower_", "row_upper_"):
        assert list(getattr(free, field)) == list(getattr(fixed, field)), field
    assert matrix_of_lp(free) == matrix_of_lp(fixed)


def matrix_of_lp(lp):
    m = lp.a_matrix_
    return list(m.start_), list(m.index_), list(m.value_)


@pytest.mark.parametrize("free", [True, False], ids=["free reader", "fixed reader"])
def test_a_clean_file_still_reads_ok(tmp_path, free):
    status, lp, log = read_mps(tmp_path, mps(X + Y), free)
    assert status == OK and "WARNING" not in log


def test_a_missing_objective_row_alone_is_cleared_by_a_clean_section(tmp_path):
    # Nothing of the file is dropped, so the warning does not outlive the clean COLUMNS section.
    text = "NAME          t\nROWS\n L  c1\nCOLUMNS\n" + fixed_line("x", "c1", "1") + "RHS\n" + \
        fixed_line("rhs", "c1", "4") + "ENDATA\n"
    status, lp, log = read_mps(tmp_path, text, True)
    assert status == OK and "WARNING: No objective row found" in log


@pytest.mark.parametrize("free", [True, False], ids=["free reader", "fixed reader"])
def test_a_negative_upper_bound_reads_alike_in_both_readers(tmp_path, free):
    text = mps(X + Y, bounds=(("UP", "x", "-5"), ("LO", "y", "0"), ("UP", "y", "-5")))
    status, lp, log = read_mps(tmp_path, text, free)
    assert status == WARNING
    assert 'WARNING: Column "x" has upper bound -5 < 0 and lower bound 0: lower bound set to -inf' in log
    assert list(lp.col_lower_) == [-INF, 0] and list(lp.col_upper_) == [-5, -5]


# ---------------------------------------------------------------- LINR

LINR_MPS = """NAME T
ROWS
 N obj
 G c1
COLUMNS
 x obj 1 c1 2
 x c1 {a}
RHS
 rhs c1 1
ENDATA
"""


@pytest.mark.parametrize("second", ["4", "2"])
def test_linr_does_not_load_a_model_with_two_values_for_one_cell(tmp_path, second):
    path = tmp_path / "model.mps"
    path.write_text(LINR_MPS.format(a=second))
    status, log = run_linr(tmp_path / "run", path)
    assert status == 101
    assert "Loading: duplicated index in block for cell[0, 0, 2]" in log
    assert "1 matrix entries of the LP storage repeat a cell already given: the model is not loaded." in log
    assert "LINR objective value" not in log


def test_linr_still_solves_the_model_with_one_value_per_cell(tmp_path):
    path = tmp_path / "model.mps"
    path.write_text(LINR_MPS.replace(" x c1 {a}\n", ""))
    status, log = run_linr(tmp_path / "run", path)
    assert status == 10
    assert float(re.findall(r"LINR objective value = (\S+)", log)[-1]) == pytest.approx(0.5)   # min x, 2x >= 1


# ---------------------------------------------------------------- bxpr

@pytest.mark.parametrize("start, stop, shown", [(2, 1, "start 2 lies after end 1"), (-1, 1, "start -1 lies after end 1"),
                                                (3, 0, "start 3 lies after end 0")])
def test_get_slice_with_its_start_after_its_end_says_so(start, stop, shown):
    ctx = ze.bxpr.Context()
    a = ze.bxpr.Array([ctx.get_var(n) for n in "abc"])
    with pytest.raises(ValueError, match="^Array.get_slice: " + shown + " in an array of 3 elements$"):
        a.get_slice(start, stop)


# ---------------------------------------------------------------- further Tarvos entries

def objective(coefficients, weight=1.0, offset=0.0):
    o = T.TarvosLinearObjective()
    o.coefficients, o.weight, o.offset = coefficients, weight, offset
    return o


NOT_FINITE = {
    # name: (call, logged error)
    "offset +inf": (lambda s: s.changeObjectiveOffset(INF),
                    "Offset inf supplied to Tarvos::changeObjectiveOffset is not finite"),
    "offset -inf": (lambda s: s.changeObjectiveOffset(-INF),
                    "Offset -inf supplied to Tarvos::changeObjectiveOffset is not finite"),
    "objective coefficient inf": (lambda s: s.addLinearObjective(objective([INF, 1.0])),
                                  "Linear objective has a weight, offset or coefficient that is not finite"),
    "objective weight inf": (lambda s: s.addLinearObjective(objective([-1.0, -1.0], weight=INF)),
                             "Linear objective has a weight, offset or coefficient that is not finite"),
    "objective offset -inf": (lambda s: s.addLinearObjective(objective([-1.0, -1.0], offset=-INF)),
                              "Linear objective has a weight, offset or coefficient that is not finite"),
}


@pytest.mark.parametrize("case", list(NOT_FINITE))
def test_an_infinite_objective_part_is_refused(tmp_path, case):
    call, message = NOT_FINITE[case]
    s = logged_solver(tmp_path)
    two_column_lp(s)
    assert call(s) == ERROR
    assert "ERROR: " + message in read_log(s, tmp_path)
    assert s.getObjectiveOffset() == (OK, 0.0) or s.getObjectiveOffset() == 0.0
    assert s.run() == OK                              # the model and its objective are as they were
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    assert s.getInfo().objective_function_value == pytest.approx(-1.5)


def test_finite_objective_parts_are_still_taken():
    s = T.LinearSolver()
    s.setOptionValue("output_flag", False)
    two_column_lp(s)
    assert s.changeObjectiveOffset(2.0) == OK
    assert s.addLinearObjective(objective([-1.0, 0.0], weight=2.0, offset=3.0)) == OK
    assert s.run() == OK
    # The blend replaces the objective (its offset included) by 2 (-x0 + 3): 4 at x0 = 1.
    assert s.getInfo().objective_function_value == pytest.approx(4.0)


def infeasible_lp(s):
    """x0 + x1 >= 3 with 0 <= x <= 1."""
    assert s.addVars(2, [0.0, 0.0], [1.0, 1.0]) == OK
    assert s.addRow(3.0, INF, 2, [0, 1], [1.0, 1.0]) == OK


@pytest.mark.parametrize("penalties, where", [
    ((NAN, 1.0, 1.0, None), "global_lower_penalty is NaN"),
    ((1.0, NAN, 1.0, None), "global_upper_penalty is NaN"),
    ((1.0, 1.0, NAN, None), "global_rhs_penalty is NaN"),
    ((1.0, 1.0, 1.0, [NAN]), r"local_rhs_penalty\[0\] is NaN"),
])
def test_a_nan_penalty_is_refused(penalties, where):
    s = T.LinearSolver()
    s.setOptionValue("output_flag", False)
    infeasible_lp(s)
    lower, upper, rhs, local = penalties
    with pytest.raises(ValueError, match="^feasibilityRelaxation: " + where):
        s.feasibilityRelaxation(lower, upper, rhs, local_rhs_penalty=local)
    assert s.getNumCol() == 2 and s.getNumRow() == 1


@pytest.mark.parametrize("case", ["every bound and row kept hard", "crossing column bounds"])
def test_a_relaxation_whose_elastic_lp_has_no_optimum_gives_no_point(tmp_path, case):
    s = logged_solver(tmp_path)
    infeasible_lp(s)
    if case == "crossing column bounds":
        s.changeColBounds(1, 3.0, 2.0)
        status = s.feasibilityRelaxation(1.0, 1.0, 1.0)
    else:
        status = s.feasibilityRelaxation(-1.0, -1.0, -1.0)
    log = read_log(s, tmp_path)
    assert status == ERROR
    assert "ERROR: Elastic LP of the feasibility relaxation ends with model status Infeasible: no point is returned" \
        in log
    assert not s.getSolution().value_valid
    assert s.getNumCol() == 2 and s.getNumRow() == 1
    assert list(s.getLp().col_upper_) == [1.0, 1.0 if case != "crossing column bounds" else 2.0]


def test_a_relaxation_with_a_least_violation_point_still_returns_it():
    s = T.LinearSolver()
    s.setOptionValue("output_flag", False)
    infeasible_lp(s)
    assert s.feasibilityRelaxation(1.0, 1.0, 1.0) == OK
    x = list(s.getSolution().col_value)
    assert s.getInfo().objective_function_value == pytest.approx(1.0)   # one unit of violation, wherever
    assert sum(x) >= 3 - 1e-9 or max(x) <= 1 + 1e-9


@pytest.mark.parametrize("method", ["getBasisSolve", "getBasisSolveSparse", "getBasisTransposeSolve",
                                    "getBasisTransposeSolveSparse"])
def test_a_basis_solve_refuses_a_nan_right_hand_side(method):
    s = T.LinearSolver()
    s.setOptionValue("output_flag", False)
    two_column_lp(s)
    assert s.run() == OK
    with pytest.raises(ValueError, match=fr"^{method}: rhs\[0\] is NaN$"):
        getattr(s, method)(np.array([math.nan]))
    result = getattr(s, method)(np.array([2.0]))
    assert result[0] == OK and abs(result[1][0]) == pytest.approx(2.0)     # B = [1] or [-1] here


# ---------------------------------------------------------------- WCNF storage

@pytest.mark.parametrize("limit, shown", [(0, "0"), (-1.5, "-1.5"), (-INF, "-inf"), (-(2 ** 70), str(-(2 ** 70)))])
def test_a_weight_limit_that_makes_every_soft_clause_hard_is_refused(limit, shown):
    s = ze.wcnf_storage()
    s.add_soft_clause([1], 2.0)
    before = s.to_string()
    with pytest.raises(ValueError, match=re.escape(f"wcnf_storage.set_weight_limit: the limit {shown} is not "
                                                   "positive (every soft clause would be hard)")):
        s.set_weight_limit(limit)
    assert s.get_weight_limit() == 2.0 ** 64 and s.to_string() == before
    s.set_weight_limit(3)                   # a positive limit is taken (soft weights below it stay soft)
    assert s.get_weight_limit() == 3.0


# ---------------------------------------------------------------- codes and offsets of whole models

def flat_lp(s, offset):
    f = lambda *v: np.array(v, dtype=float)
    i = lambda *v: np.array(v, dtype=np.int32)
    return s.passModel(2, 1, 2, 1, 1, offset, f(-1.0, -1.0), f(0.0, 0.0), f(1.0, 1.0), f(-INF), f(1.5), i(0, 1),
                       i(0, 0), f(1.0, 1.0), i(0, 0))


def record_lp(s, offset):
    lp = T.TarvosLp()
    lp.num_col_, lp.num_row_ = 2, 1
    lp.col_cost_, lp.col_lower_, lp.col_upper_ = [-1.0, -1.0], [0.0, 0.0], [1.0, 1.0]
    lp.row_lower_, lp.row_upper_ = [-INF], [1.5]
    lp.offset_ = offset
    m = lp.a_matrix_
    m.format_ = T.MatrixFormat.kColwise
    m.start_, m.index_, m.value_ = [0, 1, 2], [0, 0], [1.0, 1.0]
    lp.a_matrix_ = m
    return s.passModel(lp)


def mps_lp(s, offset, tmp_path):
    path = tmp_path / "offset.mps"
    path.write_text("NAME t\nROWS\n N obj\n L c1\nCOLUMNS\n x obj -1 c1 1\n y obj -1 c1 1\nRHS\n rhs c1 1.5\n"
                    f" rhs obj {-offset!r}\nBOUNDS\n UP bnd x 1\n UP bnd y 1\nENDATA\n".replace("inf", "1e400"))
    return s.readModel(str(path))


@pytest.mark.parametrize("route", ["flat", "record", "mps"])
@pytest.mark.parametrize("offset", [INF, -INF, 2.0])
def test_a_model_with_an_infinite_offset_is_not_taken(tmp_path, route, offset):
    s = logged_solver(tmp_path)
    status = {"flat": lambda: flat_lp(s, offset), "record": lambda: record_lp(s, offset),
              "mps": lambda: mps_lp(s, offset, tmp_path)}[route]()
    log = read_log(s, tmp_path)
    if math.isfinite(offset):
        assert status in (OK, WARNING) and s.run() == OK
        assert s.getInfo().objective_function_value == pytest.approx(-1.5 + offset)
        return
    assert status == ERROR
    assert f"ERROR: LP has an objective offset of {offset:g}, which is not finite" in log
    assert s.getNumCol() == 0


def test_codes_that_name_no_type_or_sense_are_refused(tmp_path):
    s = logged_solver(tmp_path)
    two_column_lp(s)
    assert s.changeColIntegrality(1, T.TarvosVarType(9)) == ERROR
    assert s.changeObjectiveSense(T.ObjSense(7)) == ERROR
    log = read_log(s, tmp_path)
    assert "ERROR: Integrality code 9 at position 0 of the data supplied is not a variable type" in log
    assert "ERROR: Objective sense 7 supplied to Tarvos::changeObjectiveSense is neither 1 (minimise) nor -1 " \
           "(maximise)" in log
    lp = s.getLp()
    assert list(lp.integrality_) in ([], [K.kContinuous] * 2) and lp.sense_ == T.ObjSense.kMinimize
    assert s.changeColIntegrality(1, K.kInteger) == OK
    assert s.changeObjectiveSense(T.ObjSense.kMaximize) == OK
    assert list(s.getLp().integrality_) == [K.kContinuous, K.kInteger]


K = T.TarvosVarType
