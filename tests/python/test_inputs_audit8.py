"""Inputs that were taken without a word and broke a later call:

- start values of a linear model that are no real numbers: None and NaN were
  kept in the start vector, so every later solve failed in the engine's
  setSolution ("col_value[0] is NaN") until that variable's values were set
  again; a complex value lost its imaginary part with only NumPy's warning;
- in the second linear interface an infinite coefficient was reported as a
  NaN constant (x * inf makes the constant 0 * inf), or, built directly, as
  "The solver refused addRow"; a NaN bound of a block of rows reached the
  engine binding, which named only its own vector ("addRows: upper[1] is
  NaN").
"""
import numpy as np
from scipy.sparse import csr_array

import pytest

from palvex.fm_encoder import LinearModel as LinearModel1, VariableType as VariableType1
from palvex.fm_encoder.linear_parser import SumIt
import palvex.fm_encoder.linear_parser2 as lp2


def first_interface():
    m = LinearModel1()
    x = m.get_variables("x", VariableType1.REAL, 0, 10, i=3)
    m.add_constraint(SumIt([x[0], x[1], x[2]]) >= 2)
    m.add_target(SumIt([x[0], 2 * x[1], 3 * x[2]]), minimization=True)
    return m


def second_interface():
    m = lp2.LinearModel()
    x = m.get_variable("x", lp2.VariableType.REAL, 0, 10, i=3)
    m.add_constraint(x[0] + x[1] + x[2] >= 2)
    m.add_target(x[0] + 2 * x[1] + 3 * x[2], True)
    return m


MODELS = [pytest.param(first_interface, id="linear_parser"), pytest.param(second_interface, id="linear_parser2")]


@pytest.mark.parametrize("make", MODELS)
@pytest.mark.parametrize("values, shown", [
    (np.array([1.0, np.nan, 0.0]), "value 1 is NaN or None"),
    (np.array([None, 1, 0], dtype=object), "value 0 is NaN or None"),
    ([0.0, 1.0, float("nan")], "value 2 is NaN or None"),
    (np.array([1 + 2j, 0, 0]), "real numbers, not complex ones"),
])
def test_start_values_that_are_no_numbers_are_refused_and_leave_the_model_solvable(make, values, shown):
    m = make()
    m.set_solution("x", np.array([2.0, 0.0, 0.0]))
    with pytest.raises(ValueError, match="The start values of variable x must be .*" + shown):
        m.set_solution("x", values)
    # the refused values were not written: the start vector still holds the earlier ones
    assert list(m._prev_solution) == [2.0, 0.0, 0.0]
    m.solve()
    assert m.objective_value == pytest.approx(2.0)
    assert m.get_result("x") == pytest.approx([2.0, 0.0, 0.0])


@pytest.mark.parametrize("make", MODELS)
def test_finite_and_infinite_start_values_are_still_taken(make):
    m = make()
    m.set_solution("x", [0.5, 1.5, np.inf])
    assert list(m._prev_solution) == [0.5, 1.5, np.inf]
    m.set_solution("x", 1)                       # one value for every element
    assert list(m._prev_solution) == [1.0, 1.0, 1.0]
    m.solve()
    assert m.objective_value == pytest.approx(2.0)


INF = float("inf")


def second_interface_rows():
    m = lp2.LinearModel()
    return m, m.get_variable("y", lp2.VariableType.REAL, 0, 10, i=3)


@pytest.mark.parametrize("add, error, shown", [
    (lambda m, y: m.add_constraint(y[1] * INF <= 3), ValueError, "The constraint: the coefficient of y[1] is inf"),
    (lambda m, y: m.add_constraint(lp2_row(-INF) <= 3), ValueError, "The constraint: the coefficient of y[1] is -inf"),
    (lambda m, y: m.add_target(y[0] * INF, True), ValueError, "The target: the coefficient of y[0] is inf"),
    (lambda m, y: m.add_constraints(y[0:3] * np.array([1.0, INF, 1.0]) <= 1), ValueError,
     "Constraint 1 of the block: the coefficient of y[1] is inf"),
    (lambda m, y: m.add_constraints(y[0:3] <= np.array([1.0, np.nan, 1.0])), TypeError,
     "The bounds of the constraints must be numbers: bound 1 is NaN"),
    (lambda m, y: m.add_constraints(y[0:3], lower_bounds=np.array([np.nan, 0.0, 1.0])), TypeError,
     "The bounds of the constraints must be numbers: bound 0 is NaN"),
    (lambda m, y: m.add_constraints(y[0:3], equation_bounds=np.array([1.0, 1.0, np.nan])), TypeError,
     "The bounds of the constraints must be numbers: bound 2 is NaN"),
])
@pytest.mark.filterwarnings("ignore:invalid value encountered")
def test_infinite_coefficients_and_nan_block_bounds_are_named(add, error, shown):
    m, y = second_interface_rows()
    with pytest.raises(error) as caught:
        add(m, y)
    assert str(caught.value) == shown
    assert m._tarvos_model.getNumRow() == 0
    # the model is unchanged and still takes the finite form of the same rows
    m.add_constraints(y[0:3] <= np.array([1.0, 2.0, 3.0]))
    m.add_target(y[0] + y[1] + y[2], False)
    assert m.solve() == lp2.SolutionStatus.OPTIMAL and m.objective_value == pytest.approx(6.0)


def lp2_row(coefficient):
    from palvex.fm_encoder.linear_parser2._expression import LinearExpression
    return LinearExpression(csr_array((np.array([coefficient]), (np.array([1]),)), shape=(3,)), constant=0.0)
