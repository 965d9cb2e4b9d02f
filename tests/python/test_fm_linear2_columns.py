"""Coefficient vectors of the second linear interface are as long as the columns
of the array's own model, not as all columns that every model of the process
has made: in a long-running process the latter grows with each model, and a
product of two selections holds a square matrix of that side (its compressed
column starts alone are 8 bytes per column ever made). The models' answers
are checked against their closed forms."""
import math

import numpy as np
import pytest

from palvex.fm_encoder.linear_parser2 import LinearModel, VariableType, SolutionStatus
from palvex.fm_encoder.linear_parser2.variable import VariableArray

# the columns that earlier models of a long-running process have made
EARLIER = 3_000_000


@pytest.fixture
def long_running(monkeypatch):
    monkeypatch.setattr(VariableArray, "_total_created_variables", VariableArray._total_created_variables + EARLIER)


def test_a_new_models_vectors_do_not_grow_with_earlier_models(long_running):
    before = VariableArray._total_created_variables
    m = LinearModel()
    x = m.get_variable("x", VariableType.REAL, -10, 10, i=2)
    first = x[0]
    y = m.get_variable("y", VariableType.REAL, 0, 1.5)
    product = x[0] * x[1]
    assert first.linear_coefficients.shape == (2,)           # built before y: the model had 2 columns
    assert y[()].linear_coefficients.shape == (3,)
    assert x[:].linear_coefficients.shape == (2, 3)
    assert product.quadratic_coefficients.shape == (3, 3)
    assert product.quadratic_coefficients.indptr.size == 4
    # the process-wide count still counts every column made
    assert VariableArray._total_created_variables == before + 3


@pytest.mark.parametrize("earlier_models", [0, 2])
def test_models_after_others_solve_to_the_closed_form(long_running, earlier_models):
    for k in range(earlier_models):
        other = LinearModel()
        other.get_variable("big", VariableType.REAL, 0, 1, i=1000 + k)
    m = LinearModel()
    x = m.get_variable("x", VariableType.REAL, -10, 10, i=2)
    y = m.get_variable("y", VariableType.REAL, 0, 1.5)
    # min (x0 - 1)^2 + (x1 + 2)^2 + (y - 2)^2 subject to x0 + x1 + y >= 1:
    # unconstrained optimum (1, -2, 1.5) has x0 + x1 + y = 0.5, so the row binds;
    # with y at its bound 1.5 (its multiplier pulls it up), x0 - 1 = x1 + 2 = t and 2t = 0.5
    m.add_constraint(x[0] + x[1] + y[()] >= 1)
    m.add_target((x[0] - 1) * (x[0] - 1) + (x[1] + 2) * (x[1] + 2) + (y[()] - 2) * (y[()] - 2), True)
    assert m.solve() == SolutionStatus.OPTIMAL
    xs, ys = m.get_result("x"), float(m.get_result("y"))
    assert np.allclose(xs, [1.25, -1.75], atol=1e-6) and math.isclose(ys, 1.5, abs_tol=1e-6)
    assert math.isclose(m.objective_value, 2 * 0.25 ** 2 + 0.25, abs_tol=1e-6)
