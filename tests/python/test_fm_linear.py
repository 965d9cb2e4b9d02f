"""The first linear interface (fm_encoder.linear_parser): compiled expressions,
expression texts, variables and indexes, and the LinearModel over tarvos.

Models are checked two ways: the data the solver holds are written to an LP
file by the test and solved with cbc and glpsol (optimum, and every row,
bound and integrality at their points, checked here), and the files that
write_model produces are solved by the peers too.  Solving through `solve`
runs as soon as the engine's LP/MIP/QP solvers answer a trivial model.
"""
import math

import numpy as np
import pytest
from scipy.sparse import coo_array, csr_array

from palvex.zelkor_engine import tarvos
import palvex.fm_encoder as fm
from palvex.fm_encoder import linear_parser as lpkg
from palvex.fm_encoder.linear_parser import LinearModel, SolutionStatus, VariableType, inf, Sum, SumIt
from palvex.fm_encoder.linear_parser import linear_model as lm_mod, linear_expression as le_mod
from palvex.fm_encoder.linear_parser.compiled_linear_expressions import CompiledLinearExpression, CompiledSum
from palvex.fm_encoder.linear_parser.linear_expression import LinearExpression, LinearVariableProxy
from palvex.fm_encoder.linear_parser.linear_variables import LinearVariable, Index
from palvex.fm_encoder._exceptions import VariableError, FormulaError, BuildError, SolverError

import lp_oracle as orc

OK, ERR = tarvos.TarvosStatus.kOk, tarvos.TarvosStatus.kError
MS = tarvos.TarvosModelStatus


def _engine_solves(kind: str) -> bool:
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.addVars(2, np.zeros(2), np.array([4.0, 4.0]))
    s.changeColsCost(2, np.array([0, 1], dtype=np.int32), np.array([-1.0, -1.0]))
    s.addRow(-inf, 5.0, 2, np.array([0, 1], dtype=np.int32), np.array([1.0, 2.0]))
    if kind == "mip":
        s.changeColsIntegrality(1, np.array([0], dtype=np.int32), np.array([1], dtype=np.uint8))
    if kind == "qp":
        s.passHessian(2, 2, 1, np.array([0, 1], dtype=np.int32), np.array([0, 1], dtype=np.int32),
                      np.array([1.0, 1.0]))
    return s.run() != ERR and s.getModelStatus() == MS.kOptimal


needs_lp = pytest.mark.skipif(not _engine_solves("lp"), reason="needs the Tarvos LP/MIP solver")
needs_mip = pytest.mark.skipif(not _engine_solves("mip"), reason="needs the Tarvos LP/MIP solver")
needs_qp = pytest.mark.skipif(not _engine_solves("qp"), reason="needs the Tarvos QP solver")
needs_peers = pytest.mark.skipif(not orc.have_peers(), reason="needs Debian cbc and glpsol")


def dense(e: CompiledLinearExpression, n=None):
    a = e._linear_coefficients.toarray().ravel()
    if n is not None:
        a = np.pad(a, (0, n - a.size))
    return a


# --- compiled expressions ------------------------------------------------------------------------

def col(k):
    return CompiledLinearExpression(coo_array(([1], ([k], [0]))))


def test_compiled_arithmetic_and_quadratic_parts():
    x, y, z = col(0), col(2), col(7)
    e = (x + 1) * (y + 2)
    assert e.constant == 2 and list(dense(e)) == [2, 0, 1]
    assert e._quadratic_coefficients.toarray()[0, 2] == 0.5 == e._quadratic_coefficients.toarray()[2, 0]
    h = e.quadratic_coefficients
    assert h.format == "csc" and h.toarray()[0, 2] == 1.0 and h.toarray()[2, 0] == 1.0
    assert (x * x).quadratic_coefficients.toarray()[0, 0] == 2
    s = (x * y) + z
    assert s._quadratic_coefficients.shape == (3, 3) and s._linear_coefficients.shape == (8, 1)
    d = z - (x * y)
    assert d._quadratic_coefficients.toarray()[0, 2] == -0.5
    assert (x * 0.5).linear_coefficients.dtype.kind == "f" and list(dense(x * 3)) == list(dense(3 * x))
    assert list(dense(x * True)) == [1]
    assert np.allclose(((x * y) * 2)._quadratic_coefficients.toarray(), 2 * (x * y)._quadratic_coefficients.toarray())
    # the sum of a 0..2 and a 7 expression has length 8; plus and minus copy, never share
    t = CompiledSum([x, y]) + z
    assert t._linear_coefficients.shape == (8, 1) and list(t.linear_coefficients_indexes) == [0, 2, 7]
    p = +t
    assert p._linear_coefficients is not t._linear_coefficients and list(dense(p)) == list(dense(t))
    assert list(dense(-t)) == list(-dense(t))
    q = +(x * y)
    assert q._quadratic_coefficients is not (x * y)._quadratic_coefficients
    single = sum([x])
    assert single._linear_coefficients is not x._linear_coefficients and list(dense(single)) == [1]
    zero = CompiledSum([])
    assert zero.constant == 0 and zero.linear_coefficients.size == 0 and zero.quadratic_coefficients is None
    r = CompiledLinearExpression(csr_array(np.array([[0], [3]])))
    assert type(r._linear_coefficients) is coo_array
    c = coo_array(([1], ([0], [0])))
    assert CompiledLinearExpression(c)._linear_coefficients is c


@pytest.mark.parametrize("build", [
    lambda v, n: CompiledSum([(k % 7 - 3) * v(k % 50) for k in range(n)]) + 5,
    lambda v, n: sum(((k % 7 - 3) * v(k % 50) for k in range(n)), 5),
    lambda v, n: -CompiledSum([-(k % 7 - 3) * v(k % 50) - 1 for k in range(n)]) - (n - 5),
], ids=["CompiledSum", "chained +", "negated"])
def test_a_row_of_terms_builds_its_sparse_column_once(monkeypatch, build):
    """Items, multiples and sums keep plain entries; the row's column is made when it is read,
    with the coefficients a column-by-column sum gives (duplicates summed, columns ascending)."""
    v = LinearVariable("v", 0, 1, {"k": 50}, 3, type_var="float64")
    made = []
    original = coo_array.__init__
    monkeypatch.setattr(coo_array, "__init__", lambda self, *a, **kw: (made.append(1), original(self, *a, **kw))[1])
    n = 400
    e = build(v, n)
    indexes, coefficients = e.linear_coefficients_indexes, e.linear_coefficients
    assert len(made) <= 2
    expected = np.zeros(53)
    for k in range(n):
        expected[3 + k % 50] += k % 7 - 3
    assert e.constant == 5 and e._linear_coefficients.shape == (53, 1)
    assert list(indexes) == list(range(3, 53)) and coefficients.dtype == np.float64
    assert np.array_equal(coefficients, expected[3:])


@pytest.mark.parametrize("text, fast", [
    ("CompiledSum([x(0,1), 3 * (x(2,0)), -0.5 * (x(0,1)), 1e-05 * (y()), x(0,1)])", True),
    ("CompiledSum([2 * (x(1,1)), 7 * (x(1,1)), -3 * (y())])", True),
    ("CompiledSum([])", True),
    ("CompiledSum([x(0,1), 3 * (x(2,0)) + 1])", False),
    ("CompiledSum([x(0,1) for i in range(2)])", False),
    ("CompiledSum([x(01)])", False),
    ("CompiledSum([z(0)])", False),
    ("CompiledSum([x(0,1), ])", False),
    ("x(0,1) + CompiledSum([y()])", False),
])
def test_sum_texts_evaluate_as_python_does(text, fast):
    """Sums of items and scaled items are read without compiling the text; the value is the one
    eval gives (entries, their order and types, the constant), and other texts are left to eval."""
    from palvex.fm_encoder.linear_parser._sum_texts import evaluate_sum_text
    x = LinearVariable("x", 0, 1, {"i": 3, "j": 2}, 4, type_var="float64")
    y = LinearVariable("y", 0, 1, {}, 1, type_var="float64")
    namespace = {"CompiledSum": CompiledSum, "x": x, "y": y, "z": 5, "__builtins__": {"range": range}}
    got = evaluate_sum_text(text, namespace, LinearVariable, CompiledSum)
    assert (got is not None) == fast
    if fast:
        want = eval(text, dict(namespace))
        assert isinstance(got, CompiledSum) and got.quadratic_coefficients is None
        assert got.constant == want.constant and type(got.constant) is type(want.constant)
        assert got._linear_coefficients.shape == want._linear_coefficients.shape
        assert list(got.linear_coefficients_indexes) == list(want.linear_coefficients_indexes)
        assert got.linear_coefficients.tolist() == want.linear_coefficients.tolist()


def test_sum_text_items_out_of_range_are_refused_as_by_eval():
    from palvex.fm_encoder.linear_parser._sum_texts import evaluate_sum_text
    x = LinearVariable("x", 0, 1, {"i": 3}, 0, type_var="float64")
    namespace = {"CompiledSum": CompiledSum, "x": x}
    for text in ("CompiledSum([x(1), 2 * (x(3))])", "CompiledSum([x(1,0)])"):
        with pytest.raises(IndexError) as fast:
            evaluate_sum_text(text, namespace, LinearVariable, CompiledSum)
        with pytest.raises(IndexError) as slow:
            eval(text, dict(namespace))
        assert str(fast.value) == str(slow.value)


@pytest.mark.parametrize("op, text", [
    (lambda x, y: x + "a", "Type 'LinearExpression' is expected for left side of expression"),
    (lambda x, y: x - "a", "Type 'LinearExpression' is expected for left side of expression"),
    (lambda x, y: x * "a", "Type 'LinearExpression' or 'int' is expected for expression"),
    (lambda x, y: (x * y) * y, "Type 'LinearExpression' or 'int' is expected for expression"),
    (lambda x, y: (x * y) * (y + 1), "Type 'LinearExpression' or 'int' is expected for expression"),
])
def test_compiled_refusals(op, text):
    with pytest.raises(TypeError, match="^" + text.replace("(", r"\(").replace(")", r"\)") + "$"):
        op(col(0), col(1))


# --- expression texts -----------------------------------------------------------------------------

X, Y, Z = (LinearVariableProxy(n) for n in "xyz")


@pytest.mark.parametrize("expr, text", [
    (lambda: X - (Y + Z), "x - (y + z)"), (lambda: X - Y - Z, "x - (y) - (z)"), (lambda: X + (Y - Z), "x + y - (z)"),
    (lambda: 2 - X, "-(x) + 2"), (lambda: 2 + X, "x + 2"), (lambda: 2 * X, "2 * (x)"), (lambda: X * 2, "2 * (x)"),
    (lambda: X * Y, "(x) * (y)"), (lambda: -X, "-(x)"), (lambda: +X, "+(x)"),
    (lambda: Sum(X), "CompiledSum([x ])"),
    (lambda: Sum(X, i=range(3), j=[0, 1]), "CompiledSum([x for i in range(0, 3) for j in [0, 1]])"),
    (lambda: Sum(X, i=np.arange(2)), "CompiledSum([x for i in [0, 1]])"),
    (lambda: SumIt([X, Y]), "CompiledSum([x, y])"),
])
def test_expression_texts(expr, text):
    assert str(expr()) == text


# A coefficient or constant that is not a finite number is refused where it is
# written (the text was evaluated later, where nan and inf are no names).
@pytest.mark.parametrize("op", [
    lambda: math.nan * X, lambda: X * math.inf, lambda: X + math.nan, lambda: X - (-math.inf),
    lambda: np.float64("nan") - X, lambda: 10 ** 400 * X, lambda: SumIt([X, Y]) + math.inf,
])
def test_non_finite_coefficients_are_refused(op):
    with pytest.raises(ValueError, match="must be a finite number"):
        op()


def test_borders_and_final_expressions():
    e = LinearExpression("x")
    assert (e <= 5).hi == 5 and (e <= 5).lo is None and (5 <= e).lo == 5 and (e == 5).lo == (e == 5).hi == 5
    assert str(e == 5) == "x"
    b = e <= 5
    for op in (lambda: b + 1, lambda: 1 + b, lambda: b * 2, lambda: b - X, lambda: X - b, lambda: b >= 0,
               lambda: b == 1, lambda: Sum(b), lambda: SumIt([b])):
        with pytest.raises(FormulaError, match="It is forbidden to change the formula after setting the boundaries"):
            op()
    assert str(-b) == "-(x)" and (5 - b).lo is None
    # a chained comparison would keep only its last part, and != compares nothing: both refuse
    with pytest.raises(FormulaError, match="no truth value"):
        0 <= e <= 5
    with pytest.raises(FormulaError, match="no truth value"):
        e != 5
    with pytest.raises(TypeError, match="argument 'other'"):
        e == LinearExpression("y")
    with pytest.raises(TypeError):
        {e: 1}
    with pytest.raises(TypeError, match="Type 'LinearExpression' is expected for variable 'expression'"):
        Sum("x")
    with pytest.raises(TypeError, match="Use an iterable sequence as SumIt input argument"):
        SumIt(v for v in [X])
    with pytest.raises(TypeError, match="must contain only objects of type 'LinearExpression'"):
        SumIt([X, 3])
    with pytest.raises(TypeError, match="must contain only objects"):
        SumIt("ab")
    assert str(SumIt([])) == "CompiledSum([])" and repr(X) == "x" == str(X)


# --- variables and indexes ------------------------------------------------------------------------

def test_linear_variable_numbering_and_items():
    x = LinearVariable("x", 0, 10, {"i": 2, "j": 3}, 10, type_var="int32")
    assert x._shifts == [1, 2] and x.shape == (2, 3) and x.map == (10, 12, 14, 11, 13, 15)
    assert (x.lo, x.hi, x.type) == (0, 10, "int32")
    e = x(1, 2)
    assert e._linear_coefficients.shape == (16, 1) and list(e.linear_coefficients_indexes) == [15]
    assert list((10 ** 10 * (10 ** 10 * e)).linear_coefficients) == [1e20]     # never wraps
    y = LinearVariable("y", 0, 1, {}, 5, type_var="int32")
    assert y._shifts == [] and y.shape == () and y.map == (5,) and list(y().linear_coefficients_indexes) == [5]
    assert LinearVariable("e", 0, 1, {"i": 0}, 3, type_var="int32").map == ()
    i, j = Index("i"), Index("j")
    assert str(x[i, j - 1]) == "x(i,j - 1)" and str(x[[0, 2]]) == str(x[0, 2]) == "x(0,2)" and str(x[()]) == "x()"
    assert str(i + 1) == "i + 1" and str(3 * i) == "3 * i" and str(i - 2) == "i - 2"
    assert Index("k", "").expression == ""
    # missing, surplus and out-of-range values would name another variable's column
    for values in [(1,), (1, 2, 7), (2, 0), (0, -1), (0, 1.0), (True, 1)]:
        with pytest.raises(IndexError):
            x(*values)


# --- model construction and variables -------------------------------------------------------------

def test_package_exports():
    ns = {}
    exec("from palvex.fm_encoder.linear_parser import *", ns)
    assert sorted(k for k in ns if k != "__builtins__") == sorted(lpkg.__all__)
    assert lpkg.__all__ == ["LinearModel", "SolutionStatus", "VariableType", "inf", "Sum", "SumIt"]
    assert lpkg.__doc__ is None and lpkg.LinearModel is lm_mod.LinearModel and lpkg.inf is lm_mod.inf
    assert lpkg.Sum is le_mod.Sum and fm.LinearModel is LinearModel and fm.inf == math.inf
    assert SolutionStatus.SUBOPTIMAL.value == 2 and VariableType.BINARY.value == 3 and inf == float("inf")


class Recorder:
    """A solver stand-in that records every call and answers kOk."""

    def __init__(self, answers=None):
        self.calls = []
        self.answers = {} if answers is None else answers

    def __getattr__(self, name):
        def call(*args):
            self.calls.append((name,) + args)
            return self.answers.get(name, OK)
        return call


def test_options_reach_the_engine_and_refusals_raise(monkeypatch):
    rec = Recorder()
    monkeypatch.setattr(tarvos, "LinearSolver", lambda: rec)
    LinearModel()
    assert rec.calls == [("setOptionValue", "log_to_console", False)]
    rec.calls.clear()
    LinearModel(log_solver=True, time_limit=10.0, threads=2)
    assert rec.calls == [("setOptionValue", "log_to_console", True), ("setOptionValue", "time_limit", 10.0),
                         ("setOptionValue", "threads", 2)]
    monkeypatch.undo()
    with pytest.raises(ValueError, match="no_such_option"):
        LinearModel(no_such_option=1)
    with pytest.raises(ValueError, match="time_limit"):
        LinearModel(time_limit="soon")
    with pytest.raises(TypeError):
        LinearModel(time_limit=[1])
    m = LinearModel(log_solver=True, log_to_console=False)
    assert m._general_shift_variable == 0


def test_get_variables_columns_bounds_and_integrality():
    m = LinearModel()
    x = m.get_variables("x", VariableType.REAL)
    y = m.get_variables("y", VariableType.REAL, 0, 10, i=2, j=3)
    z = m.get_variables("z", VariableType.INTEGER, -3, 2.0, k=2)
    b = m.get_variables("b", VariableType.BINARY, i=4)
    big = m.get_variables("big", VariableType.INTEGER, -inf, 3_000_000_000)
    lp = m._tarvos_model.getLp()
    assert x.map == (0,) and x.shape == () and y.map[0] == 1 and y.shape == (2, 3) and z.map == (7, 8)
    assert b.map == (9, 10, 11, 12) and big.map == (13,) and m._general_shift_variable == 14
    assert lp.num_col_ == 14
    assert list(lp.col_lower_) == [-inf] + [0] * 6 + [-3, -3] + [0] * 4 + [-inf]
    assert list(lp.col_upper_) == [inf] + [10] * 6 + [2, 2] + [1] * 4 + [3e9]
    kinds = [v == tarvos.TarvosVarType.kInteger for v in lp.integrality_]
    assert kinds == [False] * 7 + [True] * 7
    assert b.lo == -inf and b.hi == inf and b.type == "int32" and y.type == "float64"


@pytest.mark.parametrize("args, kwargs, exc, text", [
    (("", VariableType.REAL), {}, ValueError, "Linear variable must have a non-empty name containing only letters"),
    (("2x", VariableType.REAL), {}, ValueError, "non-empty name"),
    (("for", VariableType.REAL), {}, ValueError, "reserved"),
    (("CompiledSum", VariableType.REAL), {}, ValueError, "reserved"),
    (("\ufb01", VariableType.REAL), {}, ValueError, "is read by Python as fi .*NFKC"),   # NameError later
    (("z", VariableType.INTEGER, 0, 2.5), {}, ValueError, "For integer variables, the boundaries must be integers"),
    (("z", VariableType.REAL, "a", 1), {}, ValueError, "must be numbers"),
    (("z", VariableType.REAL, math.nan, 1), {}, ValueError, "must be numbers"),
    (("z", 2), {}, ValueError, "Invalid variable format"),
    (("z", VariableType.REAL), {"i": -1}, ValueError,
     "^The size of dimension i of variable z must be a non-negative integer, not -1$"),
    (("z", VariableType.REAL), {"i": 2.0}, ValueError, "non-negative integer, not 2.0"),
    (("z", VariableType.REAL), {"i": 2, "j": True}, ValueError, "non-negative integer, not True"),
    (("z", VariableType.REAL), {"lower_bound": 0}, ValueError, "^Unknown keyword lower_bound of get_variables"),
    (("z", VariableType.REAL), {"upper_bound": 3}, ValueError, "^Unknown keyword upper_bound of get_variables"),
])
def test_refused_variables_leave_the_model_unchanged(args, kwargs, exc, text):
    import palvex.fm_encoder.linear_parser2 as lp2
    m = LinearModel()
    with pytest.raises(exc, match=text):
        m.get_variables(*args, **kwargs)
    assert m._tarvos_model.getNumCol() == 0 and m._general_shift_variable == 0 and not m._variables
    if args[0] == "z":
        m.get_variables("z", VariableType.INTEGER, 0, 1)   # the name stays free
    with pytest.raises(ValueError, match="Invalid variable format"):
        m.get_variables("w", lp2.VariableType.REAL)
    with pytest.raises(VariableError, match="Linear variable named x_2 is already in use"):
        m.get_variables("x_2", VariableType.REAL)
        m.get_variables("x_2", VariableType.REAL)


def test_integer_bounds_accept_infinities_and_integral_values():
    m = LinearModel()
    m.get_variables("a", VariableType.INTEGER)
    m.get_variables("b", VariableType.INTEGER, True, np.int64(4))
    lp = m._tarvos_model.getLp()
    assert list(lp.col_lower_) == [-inf, 1] and list(lp.col_upper_) == [inf, 4]


def test_indexes():
    m = LinearModel()
    m.get_variables("x", VariableType.REAL)
    i, j = m.get_indexes(["i", "j"])
    assert isinstance(i, Index) and i.name == "i" and str(j) == "j"
    assert isinstance(m.get_indexes(["i"]), Index) and len(m.get_indexes("ij")) == 2
    assert m.get_indexes.__doc__ == ("\n        Provides indexes for writing expressions.\n\n"
                                     "        :param indexes: sequence of index names.\n"
                                     "        :return: sequence of indexes or single index.\n        ")
    with pytest.raises(ValueError, match="The indexes parameter must contain a non-empty sequence of index names"):
        m.get_indexes([])
    with pytest.raises(VariableError, match="Index named x is already in use"):
        m.get_indexes(["x"])


# --- constraints and target -----------------------------------------------------------------------

def rows_of(m):
    d = orc.model_data(m._tarvos_model)
    return d.matrix, d.row_lower, d.row_upper


def test_constraint_rows_and_borders():
    m = LinearModel()
    x = m.get_variables("x", VariableType.REAL)
    y = m.get_variables("y", VariableType.REAL)
    z = m.get_variables("z", VariableType.REAL, i=2, j=3)
    i, j = m.get_indexes(["i", "j"])
    m.add_constraint(x[()] <= 5)
    m.add_constraint(x[()] <= 5, lo=1)
    m.add_constraint(x[()] + y[()], eq=3)
    m.add_constraint(x[()] + 2 <= 5)
    m.add_constraint(z[i, j] >= 0, i=range(2), j=[0, 2])
    m.add_constraint(z[i, j] - x[()] + x[()] >= 1, i=np.array([1]), j=[1])
    m.add_constraint(Sum(z[i, j], j=range(3)) == 1, i=range(2))
    m.add_constraint(z[0, 0] >= 0, i=[])
    a, lo, up = rows_of(m)
    assert list(lo[:4]) == [-inf, 1, 3, -inf] and list(up[:4]) == [5, 5, 3, 3]
    assert [int(np.flatnonzero(a[r])[0]) for r in range(4, 8)] == [2, 6, 3, 7]
    assert list(np.flatnonzero(a[8])) == [5] and a[8, 0] == 0     # x - x drops out
    assert [list(np.flatnonzero(a[r])) for r in (9, 10)] == [[2, 4, 6], [3, 5, 7]]
    assert list(lo[9:]) == [1, 1] and a.shape[0] == 11
    with pytest.raises(ValueError, match="^The border is set twice$"):
        m.add_constraint(x[()] <= 5, hi=4)
    with pytest.raises(ValueError, match="^The borders is set twice$"):
        m.add_constraint(x[()] <= 5, eq=3)
    with pytest.raises(FormulaError, match="quadratic"):
        m.add_constraint(x[()] * y[()] + x[()] <= 1)
    with pytest.raises(BuildError, match="addRows"):     # the engine refuses a coefficient of 1e20
        m.add_constraint(10 ** 10 * (10 ** 10 * x[()]) <= 1)
    with pytest.raises(TypeError, match="argument 'expression'"):
        m.add_constraint("x() <= 1")
    with pytest.raises(NameError):
        m.add_constraint(LinearVariableProxy("w()") <= 1)
    with pytest.raises(IndexError):
        m.add_constraint(z[i, j] <= 1, i=range(3), j=[0])
    with pytest.raises(NameError):    # texts see only the model's names and a few built-ins
        m.add_constraint(LinearExpression("__import__('os') and x()") <= 1)
    assert rows_of(m)[0].shape[0] == 11


def test_target_replaces_the_objective():
    m = LinearModel()
    x = m.get_variables("x", VariableType.REAL, 0, 4)
    y = m.get_variables("y", VariableType.REAL, 0, 4)
    m.add_target(x[()] + 3 * y[()] + 7, minimization=False)
    d = orc.model_data(m._tarvos_model)
    assert d.sense == -1 and list(d.cost) == [1, 3] and d.offset == 7 and not d.hessian.any()
    m.add_target(x[()] * x[()] - x[()] + x[()] * y[()], True)
    d = orc.model_data(m._tarvos_model)
    assert d.sense == 1 and list(d.cost) == [-1, 0] and d.offset == 0
    assert np.allclose(d.hessian, [[2, 1], [1, 0]])
    assert d.objective([3, 2]) == 9 - 3 + 6
    h = m._tarvos_model.getModel().hessian_
    assert all(h.index_[el] >= c for c in range(2) for el in range(h.start_[c], h.start_[c + 1]))  # lower triangle
    m.add_target(y[()], True)
    d = orc.model_data(m._tarvos_model)
    assert list(d.cost) == [0, 1] and not d.hessian.any()


# --- the model table: LP, MIP and convex QP ------------------------------------------------------

def lp_max(m):
    a = m.get_variables("a", VariableType.REAL, 0)
    b = m.get_variables("b", VariableType.REAL, 0)
    m.add_constraint(a[()] + b[()] <= 4)
    m.add_constraint(a[()] + 3 * b[()] <= 6)
    m.add_target(3 * a[()] + 2 * b[()], False)
    return 12.0, {"a": 4.0, "b": 0.0}


def lp_loops(m):
    x = m.get_variables("x", VariableType.REAL, 0, 10, i=3)
    i = m.get_indexes(["i"])
    m.add_constraint(Sum(x[i], i=range(3)) == 5)
    m.add_constraint(x[i] <= 3, i=range(3))
    m.add_constraint(x[0] - x[1] >= -1)
    m.add_target(x[0] + 2 * x[1] + 3 * x[2] - 1, True)
    return 6.0, {"x": [3.0, 2.0, 0.0]}


def lp_transport(m):
    z = m.get_variables("z", VariableType.REAL, 0, inf, i=2, j=3)
    i, j = m.get_indexes(["i", "j"])
    cost = [[4, 6, 9], [5, 3, 8]]
    m.add_constraint(Sum(z[i, j], j=range(3)) <= 10, i=range(2))
    m.add_constraint(Sum(z[i, j], i=range(2)) >= 6, j=range(3))
    m.add_target(SumIt([cost[a][b] * z[a, b] for a in range(2) for b in range(3)]), True)
    # demands by the cheaper source where supply allows: 6*4 + 2*9 from the first, 6*3 + 4*8 from the second
    return 24 + 18 + 18 + 32.0, None


def mip_knapsack(m):
    w, v = [3, 4, 5, 8, 9], [5, 6, 7, 10, 12]
    b = m.get_variables("b", VariableType.BINARY, i=5)
    m.add_constraint(SumIt([w[k] * b[k] for k in range(5)]) <= 15)
    m.add_target(SumIt([v[k] * b[k] for k in range(5)]), False)
    best = max(sum(v[k] for k in range(5) if s >> k & 1) for s in range(32)
               if sum(w[k] for k in range(5) if s >> k & 1) <= 15)
    return float(best), None


def mip_integer(m):
    x = m.get_variables("x", VariableType.INTEGER, -5, 5)
    y = m.get_variables("y", VariableType.INTEGER, 0, 10)
    m.add_constraint(2 * x[()] + 3 * y[()] <= 12)
    m.add_constraint(x[()] - y[()] <= 2)
    m.add_constraint(x[()] + y[()] >= 1.5)
    m.add_target(-x[()] - y[()] + 7, True)
    best = min(-a - c + 7 for a in range(-5, 6) for c in range(11) if 2 * a + 3 * c <= 12 and a - c <= 2 and a + c >= 1.5)
    return float(best), None


def mip_mixed(m):
    n = m.get_variables("n", VariableType.INTEGER, 0, 100, i=2)
    r = m.get_variables("r", VariableType.REAL, 0, 2.5)
    m.add_constraint(7 * n[0] + 5 * n[1] + r[()] <= 40.5)
    m.add_constraint(n[0] - n[1] == 1)
    m.add_target(3 * n[0] + 2 * n[1] + 0.5 * r[()], False)
    best = max(3 * a + 2 * (a - 1) + 0.5 * min(2.5, 40.5 - 7 * a - 5 * (a - 1)) for a in range(1, 101)
               if 7 * a + 5 * (a - 1) <= 40.5)
    return float(best), None


def mip_big_coefficients(m):
    x = m.get_variables("x", VariableType.INTEGER, 0, 10)
    m.add_constraint(10 ** 7 * (10 ** 7 * x[()]) <= 5e14)
    m.add_target(x[()], False)
    return 5.0, {"x": 5}


MODELS = [lp_max, lp_loops, lp_transport, mip_knapsack, mip_integer, mip_mixed, mip_big_coefficients]


@needs_peers
@pytest.mark.parametrize("build", MODELS, ids=lambda f: f.__name__)
def test_models_match_cbc_and_glpsol(build, tmp_path):
    m = LinearModel()
    expected, _ = build(m)
    status, objective, x, data = orc.oracle(m._tarvos_model, tmp_path)
    assert status == "optimal" and abs(objective - expected) <= 1e-6 * (1 + abs(expected))
    # the engine's own files: MPS by glpsol and cbc, LP by glpsol; objectives recomputed from the model data
    m.write_model(tmp_path / "out" / "sub" / "m.mps")
    m.write_model(str(tmp_path / "out" / "m.lp"))
    n = data.cost.size
    for answer in (orc.glpsol_mps(str(tmp_path / "out" / "sub" / "m.mps"), n),
                   orc.cbc(str(tmp_path / "out" / "sub" / "m.mps"), n),
                   orc.glpsol_lp(str(tmp_path / "out" / "m.lp"), n)):
        assert answer.status == "optimal"
        orc.check_point(data, answer.x)
        assert abs(data.objective(answer.x) - expected) <= 1e-6 * (1 + abs(expected))


def qp_square(m):
    x = m.get_variables("x", VariableType.REAL)
    m.add_target(x[()] * x[()] - x[()], True)
    return -0.25, {"x": 0.5}


def qp_shifted(m):
    x = m.get_variables("x", VariableType.REAL)
    y = m.get_variables("y", VariableType.REAL, 0)
    m.add_target((x[()] - 1) * (x[()] - 1) + (y[()] + 2) * (y[()] + 2), True)
    return 4.0, {"x": 1.0, "y": 0.0}


def qp_coupled(m):
    x = m.get_variables("x", VariableType.REAL, i=2)
    m.add_constraint(x[0] + x[1] == 2)
    m.add_target(x[0] * x[0] + x[1] * x[1] + x[0] * x[1] - x[0], True)
    # on x1 = 2 - x0 the target is x0^2 - 3 x0 + 4, least at x0 = 1.5
    return 1.5 ** 2 - 3 * 1.5 + 4, {"x": [1.5, 0.5]}


QP_MODELS = [qp_square, qp_shifted, qp_coupled]


def check_closed_form_qp(m, expected, point):
    """The point of a QP model that holds its closed-form optimum: feasible, at the expected objective
    and a KKT point of the convex QP."""
    data = orc.model_data(m._tarvos_model)
    x = np.concatenate([np.ravel(point[name]) for name in point])
    orc.check_point(data, x)
    assert abs(data.objective(x) - expected) <= 1e-12
    # KKT of the convex QP: Hx + c = A'y + bound multipliers with the right signs
    grad = data.hessian @ x + data.cost
    assert np.all(np.linalg.eigvalsh(data.hessian) >= -1e-12)
    free = (x > data.col_lower + 1e-9) & (x < data.col_upper - 1e-9)
    a = data.matrix[:, free]
    if a.shape[0]:
        y, *_ = np.linalg.lstsq(a.T, grad[free], rcond=None)
        assert np.allclose(a.T @ y, grad[free])
    else:
        assert np.allclose(grad[free], 0)
    assert np.all(grad[~free & (x <= data.col_lower + 1e-9)] >= -1e-9)


@pytest.mark.parametrize("build", QP_MODELS, ids=lambda f: f.__name__)
def test_qp_models_hold_the_closed_form(build):
    m = LinearModel()
    expected, point = build(m)
    check_closed_form_qp(m, expected, point)


# --- solving: the status mapping and the results -------------------------------------------------

class Scripted:
    """The model's own solver for everything but the run, whose answer is scripted."""

    def __init__(self, real, run_status, model_status, col_value=(), primal=2, valid=True, objective=0.0):
        self.real, self.run_status, self.model_status = real, run_status, model_status
        self.col_value, self.primal, self.valid, self.objective = list(col_value), primal, valid, objective
        self.starts = []

    def __getattr__(self, name):
        return getattr(self.real, name)

    def setSolution(self, s):
        self.starts.append(list(s.col_value))
        return self.real.setSolution(s)

    def run(self):
        return self.run_status

    def getSolution(self):
        s = tarvos.TarvosSolution()
        s.col_value = self.col_value
        s.value_valid = self.valid
        return s

    def getInfo(self):
        info = tarvos.TarvosInfo()
        info.primal_solution_status = self.primal
        info.objective_function_value = self.objective
        return info

    def getModelStatus(self):
        return self.model_status


def assert_unsolved_readers_refuse(m, name):
    """Before a solve, the objective, the solution and the result of variable name refuse alike."""
    for reader in (lambda: m.objective_value, m.get_tarvos_solution, lambda: m.get_result(name)):
        with pytest.raises(SolverError, match="^There is no solution to the problem. Run 'solve' to find it$"):
            reader()


def small_model():
    m = LinearModel()
    m.get_variables("y", VariableType.INTEGER, -9, 9, i=2, j=3)
    m.get_variables("r", VariableType.REAL)
    return m


def test_solve_outcomes_and_results():
    m = small_model()
    assert_unsolved_readers_refuse(m, "y")
    values = [2.9999, -1.0000001, 3, 0.4, -0.6, 5.5000001, 1.25]
    m._tarvos_model = Scripted(m._tarvos_model, OK, MS.kOptimal, values, objective=4.5)
    assert m.solve() == SolutionStatus.OPTIMAL and m.objective_value == 4.5
    y = m.get_result("y")
    assert y.dtype == np.int32 and y.shape == (2, 3)
    # element (a, b) is column a + 2b, values rounded to the nearest integer
    assert y.tolist() == [[3, 3, -1], [-1, 0, 6]]
    r = m.get_result("r")
    assert r.shape == () and r.dtype == np.float64 and float(r) == 1.25
    with pytest.raises(VariableError, match="variable_name"):
        m.get_result("nope")
    # a time limit counts only with a feasible primal status
    m._tarvos_model.model_status = MS.kTimeLimit
    assert m.solve() == SolutionStatus.SUBOPTIMAL
    m._tarvos_model.primal = 1
    with pytest.raises(SolverError, match=r"^The model was not solved correctly \(model status kTimeLimit\)$"):
        m.solve()
    for reader in (lambda: m.objective_value, lambda: m.get_result("y")):   # old values are gone
        with pytest.raises(SolverError, match="Run 'solve'"):
            reader()
    assert isinstance(m.get_tarvos_solution(), tarvos.TarvosSolution)
    for run_status, status in [(OK, MS.kInfeasible), (OK, MS.kUnbounded), (ERR, MS.kOptimal),
                               (OK, MS.kSolveError), (tarvos.TarvosStatus.kWarning, MS.kIterationLimit)]:
        m._tarvos_model.run_status, m._tarvos_model.model_status, m._tarvos_model.primal = run_status, status, 2
        failed_run = ", run status kError" if run_status == ERR else ""
        with pytest.raises(SolverError, match=r"^The model was not solved correctly \(model status "
                                              + status.name + failed_run + r"\)$"):
            m.solve()
    # values that do not fit int32 are refused, never wrapped
    m._tarvos_model.run_status, m._tarvos_model.model_status = OK, MS.kOptimal
    m._tarvos_model.col_value = [3e9, 0, 0, 0, 0, 0, 0]
    m.solve()
    with pytest.raises(SolverError, match="int32"):
        m.get_result("y")
    # a variable made after the solve has no value yet
    m.get_variables("late", VariableType.REAL)
    with pytest.raises(SolverError, match="created after the last solve"):
        m.get_result("late")


def test_start_values_grow_with_the_model():
    m = small_model()
    m.set_solution("y", np.arange(6).reshape(2, 3))
    assert list(m._prev_solution) == [0, 3, 1, 4, 2, 5, 0]
    m.set_solution("r", 1.5)
    m.get_variables("late", VariableType.REAL, i=2)
    m.set_solution("late", [7, 8])
    m._tarvos_model = Scripted(m._tarvos_model, OK, MS.kOptimal, [0] * 9)
    m.solve()
    assert m._tarvos_model.starts == [[0, 3, 1, 4, 2, 5, 1.5, 7, 8]]
    m.get_variables("later", VariableType.REAL)
    m.solve()
    assert m._tarvos_model.starts[-1] == [0, 3, 1, 4, 2, 5, 1.5, 7, 8, 0]
    m.set_solution("y", 1)
    assert list(m._prev_solution[:6]) == [1] * 6
    with pytest.raises(VariableError):
        m.set_solution("nope", 1)
    with pytest.raises(ValueError):
        m.set_solution("y", [1, 2])


def test_write_model_creates_folders_and_refuses_unknown_formats(tmp_path):
    m = LinearModel()
    lp_max(m)
    m.write_model(str(tmp_path / "out" / "sub" / "model.lp"))
    assert (tmp_path / "out" / "sub" / "model.lp").read_text().strip()
    with pytest.raises(SolverError):
        m.write_model(tmp_path / "model.unknown")


# --- solving through tarvos (runs once the engine's solvers are in) ------------------------------

def _solve_and_check(build, tmp_path):
    m = LinearModel()
    expected, point = build(m)
    data = orc.model_data(m._tarvos_model)
    assert m.solve() == SolutionStatus.OPTIMAL
    assert abs(m.objective_value - expected) <= 1e-6 * (1 + abs(expected))
    x = np.array(m.get_tarvos_solution().col_value)
    orc.check_point(data, x)
    for name, var in m._variables.items():
        result = m.get_result(name)
        values = x[list(var.map)].reshape(var.shape)
        if var.type == "int32":
            assert result.dtype == np.int32 and np.array_equal(result, np.rint(values))
        else:
            assert np.allclose(result, values)
        if point and name in point:
            assert np.allclose(result, point[name], atol=1e-6)
    return m


@needs_lp
@pytest.mark.parametrize("build", [lp_max, lp_loops, lp_transport], ids=lambda f: f.__name__)
def test_lp_models_solved_by_tarvos(build, tmp_path):
    _solve_and_check(build, tmp_path)


@needs_mip
@pytest.mark.parametrize("build", [mip_knapsack, mip_integer, mip_mixed, mip_big_coefficients],
                         ids=lambda f: f.__name__)
def test_mip_models_solved_by_tarvos(build, tmp_path):
    _solve_and_check(build, tmp_path)


def mip_integral_relaxation(m):
    x = m.get_variables("x", VariableType.INTEGER, 0, 10, i=2)
    m.add_constraint(x[0] + x[1] <= 7)
    m.add_constraint(x[0] <= 4)
    m.add_target(2 * x[0] + x[1], False)
    return 11.0, {"x": [4, 3]}


# With solver=simplex the engine answers a MIP by its continuous relaxation;
# integer results made from its fractional values broke the rows (x = 4,
# y = 2 for 2x + 3y <= 12) and came with the relaxation's objective. Such an
# answer is refused; a relaxation that comes out integral is the optimum.
@needs_mip
@needs_peers
@pytest.mark.parametrize("options", [dict(solver="simplex"), dict(solve_relaxation=True)], ids=["simplex", "relax"])
@pytest.mark.parametrize("build, integral", [(mip_integer, False), (mip_knapsack, False), (mip_mixed, False),
                                             (mip_integral_relaxation, True)], ids=lambda v: getattr(v, "__name__", ""))
def test_a_mip_solved_as_its_relaxation_never_returns_broken_integers(build, integral, options, tmp_path):
    m = LinearModel(**options)
    expected, _ = build(m)
    status, best, _, data = orc.oracle(m._tarvos_model, tmp_path)
    assert status == "optimal" and abs(best - expected) <= 1e-6 * (1 + abs(expected))
    if not integral:
        with pytest.raises(SolverError, match=r"^The model has integer variables and was solved as its continuous "
                                              r"relaxation \((solver = simplex|solve_relaxation = true)\)"):
            m.solve()
        with pytest.raises(SolverError, match="^There is no solution to the problem"):
            m.get_result(next(iter(m._variables)))
        return
    assert m.solve() == SolutionStatus.OPTIMAL and abs(m.objective_value - best) <= 1e-6
    x = np.zeros(data.cost.size)
    for name, var in m._variables.items():
        x[list(var.map)] = np.ravel(m.get_result(name))
    orc.check_point(data, x)
    assert abs(data.objective(x) - best) <= 1e-6


@needs_qp
@pytest.mark.parametrize("build", QP_MODELS, ids=lambda f: f.__name__)
def test_qp_models_solved_by_tarvos(build, tmp_path):
    _solve_and_check(build, tmp_path)


@needs_lp
@needs_peers
def test_second_target_and_failed_solves_through_tarvos(tmp_path):
    m = LinearModel()
    lp_max(m)
    assert m.solve() == SolutionStatus.OPTIMAL and abs(m.objective_value - 12) <= 1e-6
    m.add_target(m._variables["b"][()] - 2, False)      # the second target alone, constant included
    _, expected, _, _ = orc.oracle(m._tarvos_model, tmp_path)
    assert m.solve() == SolutionStatus.OPTIMAL and abs(m.objective_value - expected) <= 1e-6
    assert abs(expected - 0) <= 1e-9
    m.add_constraint(m._variables["a"][()] >= 5)      # now infeasible
    with pytest.raises(SolverError, match=r"^The model was not solved correctly \(model status kInfeasible\)$"):
        m.solve()
    with pytest.raises(SolverError):
        m.get_result("a")
    u = LinearModel()
    v = u.get_variables("v", VariableType.REAL, 0)
    u.add_target(v[()], False)
    with pytest.raises(SolverError, match=r"^The model was not solved correctly \(model status kUnbounded\)$"):
        u.solve()
    with pytest.raises(ValueError, match="^Unknown keyword lower_bound of add_constraint"):
        u.add_constraint(v[()] <= 4, lower_bound=0)
    with pytest.raises(SolverError, match=r"^The model was not solved correctly \(model status kModelEmpty\)$"):
        LinearModel().solve()


@needs_mip
@pytest.mark.parametrize("script", ["knapsack_linear.py", "knapsack_linear2.py"])
def test_knapsack_examples_print_the_optimum(script):
    import os
    import subprocess
    import sys
    path = os.path.join(os.path.dirname(fm.__file__), "examples", script)
    out = subprocess.run([sys.executable, path], capture_output=True, text=True, check=True, timeout=120).stdout
    assert "status: OPTIMAL" in out and "value : 21.0" in out and "take  : [1, 1, 0, 1, 0]" in out
    assert "weight: 15" in out


def test_engine_answers_are_inspected(monkeypatch, manager, tmp_path):
    from conftest import log_text
    answers = {}
    monkeypatch.setattr(tarvos, "LinearSolver", lambda: Recorder(answers))
    m = LinearModel()
    answers["addVars"] = tarvos.TarvosStatus.kWarning
    x = m.get_variables("x", VariableType.REAL, 0, 1)
    answers["addVars"] = ERR
    with pytest.raises(BuildError, match="addVars for variable y"):
        m.get_variables("y", VariableType.REAL)
    assert "y" not in m._used_vars and m._general_shift_variable == 1
    answers["addRows"] = ERR
    with pytest.raises(BuildError, match="addRows"):
        m.add_constraint(x[()] <= 1)
    answers["passHessian"] = ERR
    with pytest.raises(BuildError, match="passHessian"):
        m.add_target(x[()] * x[()], True)
    answers["writeModel"] = ERR
    with pytest.raises(SolverError, match="write the model"):
        m.write_model(tmp_path / "m.lp")
    answers["setSolution"] = ERR
    m.set_solution("x", 1)
    with pytest.raises(SolverError, match="setSolution"):
        m.solve()
    manager.stop()
    assert "The solver answered addVars for variable x with a warning" in log_text(tmp_path)
    assert "The solver refused addVars for variable y" in log_text(tmp_path)


@needs_peers
def test_a_second_target_alone_with_its_constant(tmp_path):
    m = LinearModel()
    lp_max(m)
    m.add_target(m._variables["b"][()] - 2 + SumIt([]), False)
    status, objective, x, _ = orc.oracle(m._tarvos_model, tmp_path)
    assert status == "optimal" and abs(objective - 0.0) <= 1e-9 and abs(x[1] - 2) <= 1e-9
    m.add_target(SumIt([]), True)
    assert not orc.model_data(m._tarvos_model).cost.any()
