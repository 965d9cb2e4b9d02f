"""What the modelling interfaces write to the engine log, and when: every refusal logs its exact text at
error level before the exception with the same text; Python's own refusals log nothing; the Model's
banner, progress and debug lines read as the users' log parsers expect them."""
import inspect
import re

import numpy as np
import pytest

import palvex.zelkor_engine as ze
from palvex.fm_encoder import Model, Sum, SumIt, AndIt, OrIt, XorIt, Equiv, Implication, IfThenElse, One
from palvex.fm_encoder.core import fm_logger
from palvex.fm_encoder.encode.expressions import VariableProxy
from palvex.fm_encoder._exceptions import FormulaError, SolverError, VariableError
from palvex.fm_encoder.linear_parser import LinearModel, VariableType
from palvex.fm_encoder.linear_parser import SumIt as LinearSumIt, Sum as LinearSum
from palvex.fm_encoder.linear_parser.linear_expression import LinearExpression as TextExpression
from palvex.fm_encoder.linear_parser.compiled_linear_expressions import CompiledLinearExpression
import palvex.fm_encoder.linear_parser2 as lp2

L = ze.log_level_type


@pytest.fixture
def logged(monkeypatch):
    """The (level, text) pairs that the package hands to the engine log, in order."""
    lines = []
    monkeypatch.setattr(fm_logger.ze, "log_encoder", lambda msg, level: lines.append((level, msg)))
    return lines


def model_lines(lines):
    """The lines of the modelling interface itself, without the core formula's debug lines."""
    return [line for line in lines if not line[1].startswith(("FormulaPB before ", "Sum to_pb result ", "Bx formula from FormulaPB", "Bx literal "))]


x, y = VariableProxy("x"), VariableProxy("y")

E_LEFT = "Type 'Expression' is expected for left side of expression"
E_SEQ = "Variable 'expressions' must contain only objects of type 'Expression'"


@pytest.mark.parametrize("call, error, message, level", [
    (lambda: x + 5, TypeError, E_LEFT, L.error),
    (lambda: x - 1, TypeError, E_LEFT, L.error),
    (lambda: x & 1, TypeError, E_LEFT, L.error),
    (lambda: x | "y", TypeError, E_LEFT, L.error),
    (lambda: x ^ None, TypeError, E_LEFT, L.error),
    (lambda: 2.5 * x, TypeError, "Type 'Expression' or 'int' is expected for expression", L.error),
    (lambda: x >= y, TypeError, "Type 'int' is expected for left side of expression", L.error),
    (lambda: Sum(3, i=range(2)), TypeError, "Type 'Expression' is expected for variable 'expression'", L.error),
    (lambda: Equiv(x, y, 0), TypeError, E_SEQ, L.error),
    (lambda: Implication(x, None), TypeError,
     "Type 'Expression' is expected for variables 'if_expr' and 'then_expr'", L.error),
    (lambda: IfThenElse(x, y, 0), TypeError,
     "Type 'Expression' is expected for variables 'if_expr', 'then_expr' and 'else_expr'", L.error),
    (lambda: SumIt(e for e in [x]), TypeError, "Use an iterable sequence as SumIt input argument", L.error),
    (lambda: SumIt({1: x}), TypeError, "Use an iterable sequence as SumIt input argument", L.error),
    (lambda: AndIt([x, 3]), TypeError, E_SEQ, L.error),
    (lambda: XorIt("ab"), TypeError, E_SEQ, L.error),
])
def test_expression_refusals_log_their_text_first(logged, call, error, message, level):
    with pytest.raises(error) as caught:
        call()
    assert caught.value.args == (message,)
    assert logged == [(level, message)]


@pytest.mark.parametrize("call, message", [
    (lambda: AndIt(e for e in [x]), "Use an iterable sequence as AndIt input argument"),
    (lambda: OrIt(iter([x])), "Use an iterable sequence as OrIt input argument"),
    (lambda: XorIt({1: x}), "Use an iterable sequence as XorIt input argument"),
    (lambda: 5 + x, None),
    (lambda: 5 - x, None),
    (lambda: x < 5, None),
    (lambda: x ** 2, None),
])
def test_refusals_that_log_nothing(logged, call, message):
    with pytest.raises(TypeError) as caught:
        call()
    if message is not None:
        assert caught.value.args == (message,)
    assert logged == []


@pytest.mark.parametrize("make, text", [
    (lambda: SumIt([]), "Sum(*[])"),
    (lambda: XorIt(()), "bx.xor_s([])"),
    (lambda: OrIt(range(0)), "bx.or_s([])"),
])
def test_an_empty_sequence_is_only_a_warning(logged, make, text):
    assert str(make()) == text
    assert logged == [(L.warning, "The input sequence has zero length")]


def test_sequence_of_one_element_logs_nothing(logged):
    assert str(AndIt([x])) == "bx.and_s([x.to_bx()])" and logged == []


def test_model_banner_variables_and_refusals(logged):
    zm = ze.manager()
    Model(zm, "m")
    assert logged == [(L.info, " python version : " + ze.get_python_version()),
                      (L.info, "     model name : m"),
                      (L.info, "           zkfe : False"),
                      (L.info, "    add new var : dummy_var{'d': 1} = [1]")]
    del logged[:]
    model = Model(zm, "", use_formula_encoder=True)
    assert logged[2] == (L.info, "           zkfe : True") and len(logged) == 3
    del logged[:]
    model.create_variables("x", i=2, j=3)
    model.create_variables("y")
    assert logged == [(L.info, "    add new var : x{'i': 2, 'j': 3} = [6]"),
                      (L.info, "    add new var : y{} = [1]")]
    for call, error, message in [
            (lambda: model.create_variables("x1"), ValueError,
             "Variable must have a non-empty name containing only letters"),
            (lambda: model.create_variables(""), ValueError,
             "Variable must have a non-empty name containing only letters"),
            (lambda: model.get_indexes([]), ValueError,
             "The indexes parameter must contain a non-empty sequence of index names"),
            (lambda: model.get_indexes(["_bxpr_aux"]), VariableError,
             "Names '_bxpr_aux' and '_pbct_aux' are reserved. Change the name to a valid one")]:
        del logged[:]
        with pytest.raises(error) as caught:
            call()
        assert caught.value.args == (message,) and logged == [(L.error, message)]


def test_model_constraint_target_and_build_lines(logged):
    zm = ze.manager()
    model = Model(zm, "m")
    v = model.create_variables("v", k=3)
    k = model.get_indexes(["k"])
    del logged[:]
    c = v[k] | v[k + 1]
    model.add_constraint(c, k=range(2))
    assert logged == [(L.debug, "     constraint : " + str(c) + "___{'k': range(0, 2)}"),
                      (L.trace, "Enumerating hard utility variables")]
    del logged[:]
    model.add_constraint(One | v[0]); line = inspect.currentframe().f_lineno
    assert logged[-1] == (L.warning, "Redundant constraint was detected in formula model.add_constraint(One | v[0]); "
                                     "line = inspect.currentframe().f_lineno, line " + str(line))
    del logged[:]
    target = v[0] + v[1] + v[2]
    model.add_target(target)
    model.add_target(target)
    assert logged == [(L.warning, "Target already used")]
    del logged[:]
    assert model.build_cnf(1, True)
    logged[:] = model_lines(logged)
    assert logged[:2] == [(L.info, "Building target"), (L.debug, "Enumerating target utility variables")]
    assert logged[2] == (L.info, "      CNF build : started. Model <m>; Target variables = 3")
    assert logged[-1][0] == L.info
    assert re.fullmatch(r"         action : CNF build finished\. Duration = \d\d:\d\d:\d\d\.\d\d\d", logged[-1][1])
    del logged[:]
    assert model.build_cnf(3, True)      # every assignment has at most three true items
    assert (L.warning, "Redundant constraint was detected in target") in logged
    del logged[:]
    with pytest.raises(FormulaError) as caught:
        model.build_cnf(-1, True)
    assert caught.value.args == ("Contradiction was detected in target",)
    assert (L.error, "Contradiction was detected in target") in logged


def test_soft_model_lines(logged):
    zm = ze.manager()
    model = Model(zm, "w")
    v = model.create_variables("v", k=2)
    del logged[:]
    model.add_soft_constraint(v[0] + v[1], 3)
    assert model_lines(logged) == [(L.debug, "Building soft constraint: v(0).to_pb() + v(1).to_pb()")]
    del logged[:]
    assert model.build_wcnf()
    assert logged[0] == (L.info, "     WCNF build : started. Model <w>; Target variables = 2")
    assert logged[-1] == (L.info, "         action : WCNF build finished.")
    del logged[:]
    model.add_preliminary_var_value(2, True)
    assert logged == [(L.debug, "Preliminary variable value was added: -2")]
    assert list(zm.get_cnf_storage().get_prefatory_values()) == [-2]


T_BORDERS = "It is forbidden to change the formula after setting the boundaries"
T_LEFT = "Type 'LinearExpression' is expected for left side of expression"


@pytest.mark.parametrize("call, error, message", [
    (lambda e: (e <= 5) + 1, FormulaError, T_BORDERS),
    (lambda e: 1 + (e <= 5), FormulaError, T_BORDERS),
    (lambda e: (e <= 5) * 2, FormulaError, T_BORDERS),
    (lambda e: e - (e <= 5), FormulaError, T_BORDERS),
    (lambda e: (e <= 5) >= 0, FormulaError, T_BORDERS),
    (lambda e: LinearSum(e <= 5), FormulaError, T_BORDERS),
    (lambda e: LinearSumIt([e, e <= 5]), FormulaError, T_BORDERS),
    (lambda e: e + "a", TypeError, T_LEFT),
    (lambda e: e * None, TypeError, T_LEFT),
    (lambda e: LinearSum(3), TypeError, "Type 'LinearExpression' is expected for variable 'expression'"),
    (lambda e: LinearSumIt(iter([e])), TypeError, "Use an iterable sequence as SumIt input argument"),
    (lambda e: LinearSumIt([e, 3]), TypeError,
     "Variable 'expressions' must contain only objects of type 'LinearExpression'"),
])
def test_linear_text_refusals_log_their_text_first(logged, call, error, message):
    with pytest.raises(error) as caught:
        call(TextExpression("x"))
    assert caught.value.args == (message,) and logged == [(L.error, message)]


def test_linear_text_and_compiled_lines(logged):
    assert str(LinearSumIt([])) == "CompiledSum([])"
    assert logged == [(L.warning, "The input sequence has zero length")]
    del logged[:]
    m = LinearModel()
    a = m.get_variables("a", VariableType.REAL, 0, 1)
    b = m.get_variables("b", VariableType.REAL, 0, 1)
    product = a() * b()
    for call, message in [(lambda: a() + "s", "Type 'LinearExpression' is expected for left side of expression"),
                          (lambda: a() * "s", "Type 'LinearExpression' or 'int' is expected for expression"),
                          (lambda: product * a(), "Type 'LinearExpression' or 'int' is expected for expression")]:
        del logged[:]
        with pytest.raises(TypeError) as caught:
            call()
        assert caught.value.args == (message,) and logged == [(L.error, message)]
    assert isinstance(product * 2, CompiledLinearExpression)


NO_SOLUTION = "There is no solution to the problem. Run 'solve' to find it"


@pytest.mark.parametrize("interface", ["first", "second"])
def test_result_readers_before_a_solve_log_and_raise(logged, interface):
    if interface == "first":
        m = LinearModel()
        m.get_variables("x", VariableType.REAL, 0, 1)
    else:
        m = lp2.LinearModel()
        m.get_variable("x", lp2.VariableType.REAL, 0, 1)
    for read in [lambda: m.objective_value, m.get_tarvos_solution, lambda: m.get_result("x")]:
        del logged[:]
        with pytest.raises(SolverError) as caught:
            read()
        assert caught.value.args == (NO_SOLUTION,) and logged == [(L.error, NO_SOLUTION)]


def test_borders_given_twice_are_not_logged(logged):
    m = LinearModel()
    x = m.get_variables("x", VariableType.REAL, 0, 10)
    del logged[:]
    for call, message in [(lambda: m.add_constraint(x[()] <= 5, hi=4), "The border is set twice"),
                          (lambda: m.add_constraint(x[()] <= 5, eq=3), "The borders is set twice")]:
        with pytest.raises(ValueError) as caught:
            call()
        assert caught.value.args == (message,)
    assert logged == []


def test_second_interface_row_refusals_log_their_text_first(logged):
    m = lp2.LinearModel()
    v = m.get_variable("v", lp2.VariableType.REAL, 0, 10, rows=5)
    x, rows = v[2], v[1:4]
    for call, error, message in [
            (lambda: (x == 3) + 1, FormulaError, "Operations with expressions with defined boundaries are not allowed."),
            (lambda: (x >= 1) >= 2, FormulaError, "The expression already has a lower bound set."),
            (lambda: (x <= 1) <= 2, FormulaError, "The expression already has a upper bound set."),
            (lambda: (x <= 1) == 2, FormulaError, "The expression already has one of the boundaries set."),
            (lambda: x + "a", TypeError, "Type 'float', 'int' or 'LinearExpression' is expected for left side of "
                                         "expression"),
            (lambda: (x * x) * x, ValueError, "Creating a quadratic expression is only available for linear "
                                              "expressions"),
            (lambda: rows * rows, TypeError, "Type 'float' or 'int' is expected for left side of expression"),
            (lambda: rows >= np.array([1, 2]), FormulaError,
             "The size of the border must match the number of constraints."),
            (lambda: (rows <= 5).sum(), FormulaError, "The expression already has one of the boundaries set."),
            (lambda: v[1.0], IndexError, "Undefined type <class 'float'> for indexing")]:
        del logged[:]
        with pytest.raises(error) as caught:
            call()
        assert caught.value.args == (message,) and logged == [(L.error, message)], message
