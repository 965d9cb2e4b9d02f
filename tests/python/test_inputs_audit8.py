"""Inputs that were taken without a word and broke a later call:

- start values of a linear model that are no real numbers: None and NaN were
  kept in the start vector, so every later solve failed in the engine's
  setSolution ("col_value[0] is NaN") until that variable's values were set
  again; a complex value lost its imaginary part with only NumPy's warning.
"""
import numpy as np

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
