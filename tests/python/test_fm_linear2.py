"""The second linear interface (fm_encoder.linear_parser2): single rows, row
sets, variable arrays and their indexing, and the LinearModel over tarvos.

The models of the first interface's table are stated with arrays and checked
the same two ways: the solver's data go to an LP file the test writes, solved
by cbc and glpsol with every row and bound checked here; solving through
`solve` runs once the engine's LP/MIP/QP solvers answer a trivial model.
"""
import os
import subprocess
import sys

import numpy as np
import pytest
from scipy.sparse import csr_array, csc_array

from palvex.zelkor_engine import tarvos
import palvex.fm_encoder as fm
import palvex.fm_encoder.linear_parser2 as lp2
from palvex.fm_encoder.linear_parser2 import LinearModel, VariableType, SolutionStatus, inf, sumexp, dot
from palvex.fm_encoder.linear_parser2 import _expression as ex_mod, variable as var_mod, model as model_mod
from palvex.fm_encoder.linear_parser2._expression import LinearExpression, LinearExpressionsArr
from palvex.fm_encoder.linear_parser2.variable import VariableArray
from palvex.fm_encoder._exceptions import VariableError, FormulaError, BuildError, SolverError

import lp_oracle as orc
import test_fm_linear as f3

OK, ERR = tarvos.TarvosStatus.kOk, tarvos.TarvosStatus.kError
MS = tarvos.TarvosModelStatus


@pytest.fixture(params=[False, "1"], ids=["debug-off", "debug-on"])
def debug(request, monkeypatch):
    for module in (ex_mod, var_mod, model_mod):
        monkeypatch.setattr(module, "DEBUG", request.param)
    return request.param


def row(e: LinearExpression, n=None):
    a = e.linear_coefficients.toarray().ravel()
    return a if n is None else np.pad(a, (0, max(0, n - a.size)))[:n]


def single(columns, n=5, values=None):
    columns = np.asarray(columns)
    values = np.ones(columns.size) if values is None else np.asarray(values, dtype=float)
    return LinearExpression(csr_array((values, (columns,)), shape=(n,)))


def selection(columns, n=20):
    k = len(columns)
    return LinearExpressionsArr(csr_array((np.ones(k), (np.arange(k), np.asarray(columns))), shape=(k, n)),
                                is_init=True)


# --- single rows ------------------------------------------------------------------------------------

def test_single_row_arithmetic(debug):
    x, y = single([2]), single([4])
    assert LinearExpression(x.linear_coefficients).constant == 0.0
    e = 3 * x + 1
    assert e.constant == 1 and list(row(e)) == [0, 0, 3, 0, 0] and (x * 3).constant == 0
    q = (x * y).quadratic_coefficients
    assert isinstance(q, csc_array) and q.toarray()[2, 4] == q.toarray()[4, 2] == 0.5 and q.nnz == 2
    assert (x * x).quadratic_coefficients.toarray()[2, 2] == 1
    p = (x + 2) * (y + 3)
    assert p.constant == 6 and list(row(p)) == [0, 0, 3, 0, 2]
    assert (2 * (x * y)).quadratic_coefficients.toarray()[2, 4] == 1
    assert ((x * y) + x).quadratic_coefficients.toarray()[2, 4] == 0.5
    assert (x - y * y).quadratic_coefficients.toarray()[4, 4] == -1
    assert (y * y - x).quadratic_coefficients.toarray()[4, 4] == 1
    r = 5 - x
    assert r.constant == 5 and row(r)[2] == -1
    # NumPy scalars count as numbers on either side
    assert row(np.float64(2) * x)[2] == 2 and row(x * np.int64(2))[2] == 2
    # coefficients stay float64: no int32 wrap
    big = 100000 * (100000 * x)
    assert row(big)[2] == 1e10 and big.linear_coefficients.dtype == np.float64
    # expressions of different lengths (a variable made in between) are padded
    longer = single([6], n=8)
    assert list(row(x + longer)) == [0, 0, 1, 0, 0, 0, 1, 0]
    assert (x * longer).quadratic_coefficients.shape == (8, 8)
    assert ((x * x) + (longer * longer)).quadratic_coefficients.shape == (8, 8)


def test_single_row_bounds_and_refusals(debug):
    x, y = single([2]), single([4])
    assert (x == 3).lower_bound == (x == 3).upper_bound == 3 and (1 <= x).lower_bound == 1
    assert ((x >= 1) <= 2).upper_bound == 2 and ((x >= 1) <= 2).lower_bound is None
    for op, text in [(lambda: (x == 3) + 1, "Operations with expressions with defined boundaries are not allowed."),
                     (lambda: 1 + (x == 3), "Operations with expressions with defined boundaries are not allowed."),
                     (lambda: x * (y <= 1), "Operations with expressions with defined boundaries are not allowed."),
                     (lambda: (x >= 1) >= 2, "The expression already has a lower bound set."),
                     (lambda: (x <= 1) <= 2, "The expression already has a upper bound set."),
                     (lambda: (x <= 1) == 2, "The expression already has one of the boundaries set.")]:
        with pytest.raises(FormulaError, match="^" + text.replace(".", r"\.") + "$"):
            op()
    with pytest.raises(TypeError, match="^Type 'float', 'int' or 'LinearExpression' is expected"):
        x + "a"
    with pytest.raises(ValueError, match="Creating a quadratic expression is only available for linear expressions"):
        (x * y) * x
    with pytest.raises(TypeError):
        -x
    with pytest.raises(TypeError):
        x / 2
    with pytest.raises(TypeError):
        hash(x)
    with pytest.raises(TypeError, match="bound must be a number"):
        x == y
    with pytest.raises(FormulaError, match="no truth value"):
        1 <= x <= 2
    with pytest.raises(FormulaError, match="no truth value"):
        x != 3
    with pytest.raises(TypeError, match="Type 'float', 'int' or 'LinearExpression'"):
        x + selection([1, 2])


def test_constructor_checks_only_with_debug(debug):
    a = single([1]).linear_coefficients
    if debug:
        with pytest.raises(TypeError, match="Constant must be a float or int number"):
            LinearExpression(a, constant="1")
        with pytest.raises(TypeError, match="Linear coefficients must be a csr array"):
            LinearExpression(a.toarray())
        with pytest.raises(TypeError, match="Linear coefficients must be a csr array with 2 dimensions."):
            LinearExpressionsArr(a)
    else:
        assert LinearExpression(a, constant="1").constant == "1"


# --- row sets ---------------------------------------------------------------------------------------------

def dense_rows(s: LinearExpressionsArr, n=20):
    a = s.linear_coefficients.toarray()
    return np.pad(a, ((0, 0), (0, max(0, n - a.shape[1]))))[:, :n]


def test_row_sets(debug):
    x, w = selection([10, 11, 12]), np.array([1, 2, 3])
    assert x.num_constraints == 3 and list(x.constants) == [0, 0, 0] and x._is_init
    assert (x + 1).linear_coefficients is x.linear_coefficients and list((x + 1).constants) == [1] * 3
    assert list((x - 1).constants) == [-1] * 3 and (2 * x)._is_init and dense_rows(x * 2)[0, 10] == 2
    r = 1 - x
    assert list(r.constants) == [1] * 3 and dense_rows(r)[1, 11] == -1
    xx = x + x
    assert not xx._is_init and dense_rows(xx)[2, 12] == 2
    with pytest.raises(FormulaError, match="Expression smust have the same number of elements."):
        x + selection([1, 2])
    scaled = x * w
    assert [dense_rows(scaled)[k, 10 + k] for k in range(3)] == [1, 2, 3]
    # a NumPy vector on the left defers to the row set: the rows are scaled, not wrapped in an object array
    left = w * x
    assert isinstance(left, LinearExpressionsArr) and np.array_equal(dense_rows(left), dense_rows(scaled))
    with pytest.raises(TypeError, match="Type 'float' or 'int' is expected for left side of expression"):
        x * x
    e = x == 5
    assert e.lower_bounds is e.upper_bounds and list(e.lower_bounds) == [5] * 3
    assert list((x >= 1.5).lower_bounds) == [1.5] * 3 and (x >= 1.5).lower_bounds.dtype == np.float64
    assert list((x <= inf).upper_bounds) == [inf] * 3
    assert list((x <= [1, 2, 3]).upper_bounds) == [1, 2, 3]
    assert list((np.array([1, 2, 3]) <= x).lower_bounds) == [1, 2, 3]
    with pytest.raises(FormulaError, match="The size of the border must match the number of constraints."):
        x >= np.array([1, 2])
    with pytest.raises(TypeError):
        x == single([1])
    with pytest.raises(FormulaError, match="The expression already has a lower bounds set."):
        (x >= 0) >= 1
    assert ((x >= 0) <= 4).lower_bounds is None
    for op in (lambda: (x == 5) + 1, lambda: (x <= 5).sum()):
        with pytest.raises(FormulaError, match="The expression already has one of the boundaries set."):
            op()
    assert row((x <= 5).dot(w))[10] == 1
    with pytest.raises(FormulaError, match="no truth value"):
        0 <= x <= 1
    s = x.sum()
    assert s.constant == 0 and s.linear_coefficients.shape == (20,) and list(row(s)[10:13]) == [1, 1, 1]
    assert sumexp(x + 2).constant == 6 and list(row((x + x).sum())[10:13]) == [2, 2, 2]
    assert isinstance((x + x).sum().linear_coefficients, csr_array)
    assert row(selection([10, 10, 11]).sum())[10] == 2
    for d in (x.dot(w), dot(x, w), dot(w, x)):
        assert d.constant == 0 and list(row(d)[10:13]) == [1, 2, 3]
    assert (x + 1).dot(w).constant == 6
    if debug:
        with pytest.raises(TypeError, match="Undefined type <class 'list'>"):
            x.dot([1, 2, 3])
        with pytest.raises(FormulaError, match="One of the arguments must be of type"):
            dot(x, x)
    else:
        assert dot(w, w) == 14
    # row sets over different column counts are padded
    assert dense_rows(x + selection([1, 2, 15], n=16)).shape == (3, 20)


# --- variable arrays and indexing ---------------------------------------------------------------------

def make_array(shape, shift=3):
    VariableArray._total_created_variables = max(VariableArray._total_created_variables, shift + int(np.prod(shape)))
    return VariableArray("v", shape, 0, 1, np.int32, shift)


def selected_columns(e, n):
    if isinstance(e, LinearExpression):
        return [int(c) for c in np.flatnonzero(row(e, n))]
    d = dense_rows(e, n)
    assert np.all((d != 0).sum(axis=1) == 1) and np.all(d[d != 0] == 1.0)
    return [int(np.flatnonzero(r)[0]) for r in d]


ONE_AXIS = [2, np.int64(3), slice(1, 4), slice(None, None, -1), slice(0, 4, 3), slice(3, 1), slice(None),
            [3, 3, 0], [], np.array([1, 2]), np.array([True, False, True, True])]
TWO_AXES = [np.array([[False, False, True], [True, False, False]]), (1, slice(0, 3, 2)), (slice(0, 2), 1), (1, 2),
            (slice(None), slice(None, None, -1)), np.array([5, 0, 5]), [4, 1]]


@pytest.mark.parametrize("shape, items", [((4,), ONE_AXIS), ((2, 3), TWO_AXES)])
def test_indexing_equals_the_same_selection_on_a_dense_copy(shape, items, debug):
    v = make_array(shape)
    n = VariableArray._total_created_variables
    copy = 3 + np.arange(int(np.prod(shape))).reshape(shape)
    for item in items:
        e = v[item]
        if isinstance(item, (list, np.ndarray)) and not (isinstance(item, np.ndarray) and item.dtype == bool):
            expected = copy.ravel()[np.asarray(item, dtype=int)]
            one = False
        else:
            expected = np.ravel(copy[item])
            one = np.ndim(copy[item]) == 0
        assert isinstance(e, LinearExpression) == one, item
        got = selected_columns(e, n)
        if isinstance(e, LinearExpression):
            assert got == sorted(expected.tolist()), item
        else:
            assert got == expected.tolist(), item
            assert e.linear_coefficients.dtype == np.float64


def test_index_refusals(debug):
    v, m = make_array((4,)), make_array((2, 3))
    for item in [-1, 4, [4], [-1], np.array([4]), np.array([0.5]), np.array([[0]]), np.array([True, False])]:
        with pytest.raises(IndexError, match="is not a valid index"):
            v[item]
    for item in [(2, 0), (0, -1), (0, 1, 2)]:
        with pytest.raises(IndexError):
            m[item]
    with pytest.raises(IndexError, match="The dimension of the variable is 2, but 3 dimensions are obtained."):
        m[0, 1, 2]
    with pytest.raises(ValueError, match="Unsupported index type for multiindex: <class 'list'>"):
        m[[0], 1]
    with pytest.raises(IndexError, match="Undefined type <class 'float'> for indexing"):
        v[1.0]
    if debug:
        with pytest.raises(IndexError, match="Variable can only have one index"):
            m[1]
    else:
        assert selected_columns(m[4], VariableArray._total_created_variables) == [7]


def test_variable_array_layout():
    v = VariableArray("v", [2, 3], 0, 1, np.float64, 5)
    assert list(v._map()) == list(range(5, 11)) and v._map().dtype == np.int32 and v.shape == (2, 3)
    e = VariableArray("e", (), 0, 1, np.float64)
    assert list(e._map()) == [0] and e._shift == 0 and e.name == "e" and e.type == np.float64


def test_debug_switch_is_read_from_the_environment():
    code = ("import palvex.fm_encoder.linear_parser2.model as m, palvex.fm_encoder.linear_parser2.variable as v, "
            "palvex.fm_encoder.linear_parser2._expression as e; print(repr(m.DEBUG), repr(v.DEBUG), repr(e.DEBUG))")
    for value, expected in [("0", "'0' True '0'"), ("", "'' False ''"), (None, "False False False")]:
        env = dict(os.environ)
        env.pop("DEBUG_SOLVER_MODE", None)
        if value is not None:
            env["DEBUG_SOLVER_MODE"] = value
        out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
        assert out.stdout.strip() == expected


# --- the model ----------------------------------------------------------------------------------------------

def test_package_exports():
    ns = {}
    exec("from palvex.fm_encoder.linear_parser2 import *", ns)
    assert sorted(k for k in ns if k != "__builtins__") == sorted(lp2.__all__)
    assert lp2.__all__ == ["LinearModel", "VariableType", "SolutionStatus", "inf", "sumexp", "dot"]
    assert lp2.__doc__ is None and lp2.LinearModel is model_mod.LinearModel and lp2.LinearModel is not fm.LinearModel
    assert lp2.inf == float("inf") and SolutionStatus.INFEASIBLE.value == 3 and VariableType.INTEGER.value == 2


def test_options_and_variables(monkeypatch, debug):
    rec = f3.Recorder()
    with monkeypatch.context() as mp:
        mp.setattr(tarvos, "LinearSolver", lambda: rec)
        LinearModel(log_solver=True, time_limit=10.0, mip_rel_gap=0.01)
    assert rec.calls == [("setOptionValue", "log_to_console", True), ("setOptionValue", "time_limit", 10.0),
                         ("setOptionValue", "mip_rel_gap", 0.01)]
    with pytest.raises(ValueError, match="no_such_option"):
        LinearModel(no_such_option=True)
    m = LinearModel()
    before = VariableArray._total_created_variables
    x = m.get_variable("x", VariableType.REAL)
    y = m.get_variable("y", VariableType.REAL, 0, 10, rows=2, cols=3)
    b = m.get_variable("b", VariableType.BINARY, 5, 7, i=2)
    k = m.get_variable("k", VariableType.INTEGER)
    assert x.shape == () and list(x._map()) == [0] and y.shape == (2, 3) and list(y._map()) == list(range(1, 7))
    assert (b.lower_bound, b.upper_bound, b.type, y.type) == (0, 1, np.int32, np.float64)
    assert VariableArray._total_created_variables == before + 10
    lp = m._tarvos_model.getLp()
    assert list(lp.col_lower_) == [-inf] + [0] * 8 + [-inf] and list(lp.col_upper_) == [inf] + [10] * 6 + [1, 1, inf]
    assert [v == tarvos.TarvosVarType.kInteger for v in lp.integrality_] == [False] * 7 + [True] * 3
    second = LinearModel()
    assert list(second.get_variable("x", VariableType.REAL)._map()) == [0]
    with pytest.raises(VariableError, match="Linear variable named x is already in use"):
        m.get_variable("x", VariableType.REAL)
    for args, kwargs, text in [(("", VariableType.REAL), {}, "non-empty name"), (("2x", VariableType.REAL), {}, "name"),
                               (("for", VariableType.REAL), {}, "reserved"),
                               (("z", f3.VariableType.REAL), {}, "Invalid variable format"),
                               (("z", VariableType.REAL), {"i": 1.5}, "non-negative integer, not 1.5"),
                               (("z", VariableType.REAL), {"i": -2},
                                "^The length of axis i of variable z must be a non-negative integer, not -2$"),
                               (("z", VariableType.REAL), {"rows": 2, "cols": False},
                                "non-negative integer, not False"),
                               (("z", VariableType.REAL), {"lo": 0}, "^Unknown keyword lo of get_variable"),
                               (("z", VariableType.REAL), {"hi": 4}, "^Unknown keyword hi of get_variable"),
                               (("z", VariableType.REAL, "a"), {}, "must be numbers")]:
        with pytest.raises(ValueError, match=text):
            m.get_variable(*args, **kwargs)
    if debug:
        for bound in (0.5, np.int64(1)):
            with pytest.raises(ValueError, match="For integer variables, the boundaries must be integers"):
                m.get_variable("z", VariableType.INTEGER, bound, 5)
    assert m._tarvos_model.getNumCol() == 10 and "z" not in m._used_vars
    m.get_variable("z", VariableType.INTEGER, True, 5)      # the name stayed free
    m.get_variable("x_2", VariableType.REAL)


def test_constraints_reach_the_engine(debug):
    m = LinearModel()
    x = m.get_variable("x", VariableType.REAL, 0, 10, i=3)
    e = x[0] + 2 * x[1] + 3
    m.add_constraint(e >= 2)
    m.add_constraint(x[0] + 1, equation_bound=5)
    m.add_constraint(x[2], lower_bound=0, upper_bound=inf)
    m.add_constraints(x[:])
    m.add_constraints(x[:] + 1, equation_bounds=np.array([1, 2, 3]))
    m.add_constraints(x[[0, 1]] * np.array([2.0, 3.0]) <= np.array([4, 5]))
    d = orc.model_data(m._tarvos_model)
    assert list(d.row_lower) == [-1, 4, 0, -inf, -inf, -inf, 0, 1, 2, -inf, -inf]
    assert list(d.row_upper) == [inf, 4, inf, inf, inf, inf, 0, 1, 2, 4, 5]
    assert list(d.matrix[0]) == [1, 2, 0] and d.matrix[9, 0] == 2 and d.matrix[10, 1] == 3
    with pytest.raises(ValueError, match="^The border is set twice$"):
        m.add_constraint(x[0] >= 1, lower_bound=0)
    with pytest.raises(ValueError, match="^The border is set twice$"):
        m.add_constraints(x[:] >= 1, lower_bounds=np.zeros(3))
    with pytest.raises(FormulaError, match="The size of the border"):
        m.add_constraints(x[:], upper_bounds=np.zeros(2))
    with pytest.raises(FormulaError, match="linear"):
        m.add_constraint(x[0] * x[1] <= 1)
    if debug:
        with pytest.raises(BuildError, match="^The border is set twice$"):
            m.add_constraint(x[0], lower_bound=0, equation_bound=1)
        with pytest.raises(BuildError, match="the 'add_constraints' function is used."):
            m.add_constraint(x[:])
        with pytest.raises(BuildError, match="the 'add_constraint' function is used."):
            m.add_constraints(x[0])
        with pytest.raises(BuildError, match="Unknown type <class 'int'>"):
            m.add_constraint(1)
        with pytest.raises(BuildError):
            LinearModel._set_border(2, 3)
    else:
        assert LinearModel._set_border(2, 3) == 2
    assert LinearModel._set_border(None, 3) == 3
    # an expression over columns this model does not have
    other = LinearModel()
    other.get_variable("w", VariableType.REAL, i=5)
    with pytest.raises(BuildError, match="columns"):
        m.add_constraint(other._variables["w"][4] <= 1)
    assert orc.model_data(m._tarvos_model).matrix.shape[0] == 11


@pytest.mark.parametrize("bounds", [dict(lower_bound=3), dict(upper_bound=0), dict(lower_bound=0, upper_bound=0.5),
                                    dict(lower_bound=float("nan"))], ids=["above", "below", "window", "nan"])
def test_a_bound_that_excludes_the_equation_bound_is_refused(debug, bounds):
    """x0 = 1 together with a bound that excludes 1 has no solution: the equation bound must not
    silently replace that bound (the model would be solved without it)."""
    m = LinearModel()
    x = m.get_variable("x", VariableType.REAL, 0, 10, i=3)
    with pytest.raises(BuildError, match="^The border is set twice$"):
        m.add_constraint(x[0], equation_bound=1, **bounds)
    vectors = {k + "s": np.array([v, -inf, -inf]) if k == "lower_bound" else np.array([v, inf, inf])
               for k, v in bounds.items()}
    with pytest.raises(BuildError, match="^The border is set twice$"):
        m.add_constraints(x[:], equation_bounds=np.array([1.0, 2.0, 3.0]), **vectors)
    assert m._tarvos_model.getNumRow() == 0
    if not debug:       # a bound that the equation implies is replaced by it, as before
        m.add_constraint(x[0], lower_bound=0, upper_bound=2, equation_bound=1)
        m.add_constraints(x[:], lower_bounds=np.zeros(3), equation_bounds=np.array([1.0, 2.0, 3.0]))
        d = orc.model_data(m._tarvos_model)
        assert list(d.row_lower) == [1, 1, 2, 3] and list(d.row_upper) == [1, 1, 2, 3]


def test_target_replaces_the_objective(debug):
    m = LinearModel()
    x = m.get_variable("x", VariableType.REAL, i=2)
    early = x[0] * x[0] - x[0] + 2          # built before more variables: padded to the column count
    y = m.get_variable("y", VariableType.REAL)
    m.add_target(early, True)
    d = orc.model_data(m._tarvos_model)
    assert list(d.cost) == [-1, 0, 0] and d.offset == 2 and np.allclose(d.hessian, np.diag([2, 0, 0]))
    assert d.objective([0.5, 0, 0]) == 1.75
    h = m._tarvos_model.getModel().hessian_     # the lower triangle went in: nothing above the diagonal
    assert h.dim_ == 3 and all(h.index_[el] >= c for c in range(3) for el in range(h.start_[c], h.start_[c + 1]))
    m.add_target(x[0] * y[0 if False else ()] + 3 * x[1], False)
    d = orc.model_data(m._tarvos_model)
    assert d.sense == -1 and list(d.cost) == [0, 3, 0] and d.offset == 0
    assert np.allclose(d.hessian, [[0, 0, 1], [0, 0, 0], [1, 0, 0]])
    m.add_target(x[1] + 0, True)
    d = orc.model_data(m._tarvos_model)
    assert list(d.cost) == [0, 1, 0] and not d.hessian.any() and d.sense == 1
    # a refused target changes nothing, the sense included
    with pytest.raises((BuildError, AttributeError)):
        m.add_target(x[:], False)
    assert orc.model_data(m._tarvos_model).sense == 1
    other = LinearModel()
    w = other.get_variable("w", VariableType.REAL, i=6)
    with pytest.raises(BuildError):
        m.add_target(w[5] * w[5], False)
    assert orc.model_data(m._tarvos_model).sense == 1


# --- the model table stated with arrays --------------------------------------------------------------------

def lp_max(m):
    a = m.get_variable("a", VariableType.REAL, 0, inf, k=2)
    m.add_constraint(a[:].sum() <= 4)
    m.add_constraint(dot(a[:], np.array([1, 3])) <= 6)
    m.add_target(a[:].dot(np.array([3, 2])), False)
    return f3.lp_max, {"a": [4.0, 0.0]}


def lp_loops(m):
    x = m.get_variable("x", VariableType.REAL, 0, 10, i=3)
    m.add_constraint(sumexp(x[:]) == 5)
    m.add_constraints(x[:] <= 3)
    m.add_constraint(x[0] - x[1] >= -1)
    m.add_target(x[:].dot(np.array([1, 2, 3])) - 1, True)
    return f3.lp_loops, {"x": [3.0, 2.0, 0.0]}


def lp_transport(m):
    z = m.get_variable("z", VariableType.REAL, 0, inf, i=2, j=3)
    for i in range(2):
        m.add_constraint(sumexp(z[i, :]) <= 10)
    for j in range(3):
        m.add_constraint(z[:, j].sum() >= 6)
    m.add_target(z[:, :].dot(np.array([4, 6, 9, 5, 3, 8])), True)
    return f3.lp_transport, None


def mip_knapsack(m):
    b = m.get_variable("b", VariableType.BINARY, i=5)
    m.add_constraint(b[:].dot(np.array([3, 4, 5, 8, 9])) <= 15)
    m.add_target(b[:].dot(np.array([5, 6, 7, 10, 12])), False)
    return f3.mip_knapsack, None


def mip_integer(m):
    x = m.get_variable("x", VariableType.INTEGER, -5, 5)
    y = m.get_variable("y", VariableType.INTEGER, 0, 10)
    m.add_constraint(2 * x[()] + 3 * y[()] <= 12)
    m.add_constraint(x[()] - y[()] <= 2)
    m.add_constraint(x[()] + y[()] >= 1.5)
    m.add_target(7 - x[()] - y[()], True)
    return f3.mip_integer, None


def mip_mixed(m):
    n = m.get_variable("n", VariableType.INTEGER, 0, 100, i=2)
    r = m.get_variable("r", VariableType.REAL, 0, 2.5)
    m.add_constraint(n[:].dot(np.array([7, 5])) + r[()] <= 40.5)
    m.add_constraint(n[0] - n[1] == 1)
    m.add_target(n[:].dot(np.array([3, 2])) + 0.5 * r[()], False)
    return f3.mip_mixed, None


def mip_big_coefficients(m):
    x = m.get_variable("x", VariableType.INTEGER, 0, 10, i=1)
    m.add_constraint(100000 * (100000 * x[0]) <= 5e10)
    m.add_target(x[0], False)
    return 5.0, {"x": [5]}


def mip_fractional_bounds(m):
    x = m.get_variable("x", VariableType.INTEGER, 0, 10, i=2)
    m.add_constraints(x[:] >= 1.5)
    m.add_constraints(x[:] <= 3.7)
    m.add_target(x[:].sum(), True)
    return 4.0, {"x": [2, 2]}


def mip_fractional_variable_bounds(m):
    x = m.get_variable("x", VariableType.INTEGER, 0.5, 2.5, i=2)
    m.add_target(x[:].sum(), False)
    return 4.0, {"x": [2, 2]}


MODELS = [lp_max, lp_loops, lp_transport, mip_knapsack, mip_integer, mip_mixed, mip_big_coefficients,
          mip_fractional_bounds, mip_fractional_variable_bounds]


def expected_of(build, m):
    first, point = build(m)
    if callable(first):
        first = first(f3.LinearModel())[0]
    return first, point


@f3.needs_peers
@pytest.mark.parametrize("build", MODELS, ids=lambda f: f.__name__)
def test_models_match_the_first_interface_and_cbc(build, tmp_path, monkeypatch):
    results = []
    for flag in (False, "1"):
        for module in (ex_mod, var_mod, model_mod):
            monkeypatch.setattr(module, "DEBUG", flag)
        m = LinearModel()
        if flag and build is mip_fractional_variable_bounds:
            with pytest.raises(ValueError, match="For integer variables, the boundaries must be integers"):
                build(m)
            continue
        expected, point = expected_of(build, m)
        status, objective, x, data = orc.oracle(m._tarvos_model, tmp_path, "m" + str(bool(flag)))
        assert status == "optimal" and abs(objective - expected) <= 1e-6 * (1 + abs(expected))
        if point:
            for name, values in point.items():
                assert np.allclose(x[m._variables[name]._map()], values, atol=1e-6)
        results.append(data)
    # valid input gives the same model with the debug checks on and off
    a, b = results[0], results[-1]
    for field in ("cost", "col_lower", "col_upper", "row_lower", "row_upper", "matrix", "integer", "hessian"):
        assert np.array_equal(getattr(a, field), getattr(b, field)), field
    for module in (ex_mod, var_mod, model_mod):
        monkeypatch.setattr(module, "DEBUG", False)
    m = LinearModel()
    expected_of(build, m)
    m.write_model(str(tmp_path / "w" / "m.mps"))
    answer = orc.cbc(str(tmp_path / "w" / "m.mps"), a.cost.size)
    assert answer.status == "optimal" and abs(a.objective(answer.x) - expected_of(build, LinearModel())[0]) <= 1e-6 * 50


QP_MODELS = []


def qp_square(m):
    x = m.get_variable("x", VariableType.REAL)
    m.add_target(x[()] * x[()] - x[()], True)
    return -0.25, {"x": 0.5}


def qp_coupled(m):
    x = m.get_variable("x", VariableType.REAL, i=2)
    m.add_constraint(x[:].sum() == 2)
    m.add_target(x[0] * x[0] + x[1] * x[1] + x[0] * x[1] - x[0] + 3, True)
    return 1.75 + 3, {"x": [1.5, 0.5]}


QP_MODELS = [qp_square, qp_coupled]


@pytest.mark.parametrize("build", QP_MODELS, ids=lambda f: f.__name__)
def test_qp_models_hold_the_closed_form(build):
    m = LinearModel()
    expected, point = build(m)
    f3.check_closed_form_qp(m, expected, point)


# --- solving: statuses and results --------------------------------------------------------------------------

def small_model():
    m = LinearModel()
    m.get_variable("y", VariableType.INTEGER, -9, 9, i=2, j=3)
    m.get_variable("r", VariableType.REAL)
    return m


def test_solve_outcomes_and_results():
    m = small_model()
    f3.assert_unsolved_readers_refuse(m, "y")
    values = [0.9999999, -1.0000001, 3, 0.4, -0.6, 5.5000001, 1.25]
    m._tarvos_model = f3.Scripted(m._tarvos_model, OK, MS.kOptimal, values, objective=4.5)
    assert m.solve() == SolutionStatus.OPTIMAL and m.objective_value == 4.5
    y = m.get_result("y")
    assert y.dtype == np.int32 and y.tolist() == [[1, -1, 3], [0, -1, 6]]     # row-major, rounded
    assert m.get_result("r").shape == () and float(m.get_result("r")) == 1.25
    s = m._tarvos_model
    s.model_status = MS.kTimeLimit
    assert m.solve() == SolutionStatus.SUBOPTIMAL
    for primal, valid in [(1, True), (0, True), (2, False)]:
        s.primal, s.valid = primal, valid
        with pytest.raises(SolverError, match=r"^The model was not solved correctly \(model status kTimeLimit\)$"):
            m.solve()
        with pytest.raises(SolverError, match="Run 'solve'"):
            m.get_result("y")
    s.primal, s.valid, s.model_status = 2, True, MS.kInfeasible
    assert m.solve() == SolutionStatus.INFEASIBLE
    with pytest.raises(SolverError, match="kInfeasible"):
        m.solve(is_feasible=True)
    for run_status, status in [(OK, MS.kUnbounded), (OK, MS.kUnboundedOrInfeasible), (ERR, MS.kSolveError),
                               (ERR, MS.kOptimal), (OK, MS.kIterationLimit)]:
        s.run_status, s.model_status = run_status, status
        with pytest.raises(SolverError, match="model status " + status.name):
            m.solve()
        with pytest.raises(SolverError, match="Run 'solve'"):
            m.objective_value
    s.run_status, s.model_status, s.col_value = OK, MS.kOptimal, [-3e9, 0, 0, 0, 0, 0, 0]
    m.solve()
    with pytest.raises(SolverError, match="int32"):
        m.get_result("y")
    with pytest.raises(VariableError, match="variable_name"):
        m.get_result("nope")


def test_start_values(tmp_path):
    m = small_model()
    m.set_solution("y", np.arange(6).reshape(2, 3))
    assert list(m._prev_solution) == [0, 1, 2, 3, 4, 5, 0]
    m.get_variable("late", VariableType.REAL, i=2)
    m.set_solution("late", [7, 8])
    m._tarvos_model = f3.Scripted(m._tarvos_model, OK, MS.kOptimal, [0] * 9)
    m.solve()
    m.solve()
    assert m._tarvos_model.starts == [[0, 1, 2, 3, 4, 5, 0, 7, 8]] * 2
    with pytest.raises(VariableError):
        m.set_solution("nope", 1)
    m.write_model(str(tmp_path / "new" / "m.mps"))
    assert (tmp_path / "new" / "m.mps").exists()
    with pytest.raises(SolverError):
        m.write_model(tmp_path / "m.unknown")


# --- solving through tarvos (runs once the engine's solvers are in) ---------------------------------------

def _solve_and_check(build):
    m = LinearModel()
    expected, point = expected_of(build, m)
    data = orc.model_data(m._tarvos_model)
    assert m.solve() == SolutionStatus.OPTIMAL
    assert abs(m.objective_value - expected) <= 1e-6 * (1 + abs(expected))
    x = np.array(m.get_tarvos_solution().col_value)
    orc.check_point(data, x)
    for name, var in m._variables.items():
        result = m.get_result(name)
        assert result.shape == var.shape
        values = x[var._map()].reshape(var.shape)
        if var.type == np.int32:
            assert np.array_equal(result, np.rint(values))
        else:
            assert np.allclose(result, values)
        if point and name in point:
            assert np.allclose(result, point[name], atol=1e-6)


@f3.needs_lp
@pytest.mark.parametrize("build", [lp_max, lp_loops, lp_transport], ids=lambda f: f.__name__)
def test_lp_models_solved_by_tarvos(build):
    _solve_and_check(build)


@f3.needs_mip
@pytest.mark.parametrize("build", MODELS[3:], ids=lambda f: f.__name__)
def test_mip_models_solved_by_tarvos(build):
    _solve_and_check(build)


@f3.needs_qp
@pytest.mark.parametrize("build", QP_MODELS, ids=lambda f: f.__name__)
def test_qp_models_solved_by_tarvos(build):
    _solve_and_check(build)


@f3.needs_lp
def test_infeasible_unbounded_and_time_limited_models_through_tarvos():
    m = LinearModel()
    lp_max(m)
    assert m.solve() == SolutionStatus.OPTIMAL
    a = m._variables["a"]
    m.add_constraint(a[0] >= 5)
    assert m.solve() == SolutionStatus.INFEASIBLE
    for reader in (lambda: m.objective_value, lambda: m.get_result("a")):
        with pytest.raises(SolverError):
            reader()
    with pytest.raises(SolverError, match="kInfeasible"):
        m.solve(is_feasible=True)
    u = LinearModel()
    v = u.get_variable("v", VariableType.REAL, 0, inf, i=2)
    u.add_target(v[:].sum(), False)
    with pytest.raises(SolverError, match="model status kUnbounded"):
        u.solve()
    t = LinearModel(time_limit=0.0)
    mip_knapsack(t)
    try:
        status = t.solve()
    except SolverError as e:
        assert "kTimeLimit" in str(e)
        with pytest.raises(SolverError):
            t.get_result("b")
    else:
        assert status in (SolutionStatus.OPTIMAL, SolutionStatus.SUBOPTIMAL)
        assert t.get_result("b").shape == (5,)
