"""Results and start values of both linear interfaces land on the elements they belong to: each element of
a two-axis variable is pinned to its own value by an equality row, and the solved array must show that
value at that element; start values given as an array are read back from the solver's start vector at the
columns of their elements (the first interface numbers the first index fastest, the second row-major)."""
import numpy as np
import pytest

from palvex.fm_encoder.linear_parser import LinearModel, VariableType, SolutionStatus
import palvex.fm_encoder.linear_parser2 as lp2

A, B = 2, 3
VALUES = np.array([[10 * a + b - 7 for b in range(B)] for a in range(A)])


@pytest.mark.parametrize("kind", ["REAL", "INTEGER"])
def test_first_interface_results_by_element(kind):
    m = LinearModel()
    m.get_variables("w", VariableType.REAL, 0, 1)
    y = m.get_variables("y", getattr(VariableType, kind), -100, 100, a=A, b=B)
    for a in range(A):
        for b in range(B):
            m.add_constraint(y[a, b] == int(VALUES[a, b]))
    m.add_target(y[0, 0], True)
    start = VALUES * 2
    m.set_solution("y", start)
    assert all(m._prev_solution[1 + a + A * b] == start[a, b] for a in range(A) for b in range(B))
    assert m.solve() == SolutionStatus.OPTIMAL
    result = m.get_result("y")
    assert result.shape == (A, B) and np.array_equal(result, VALUES)
    assert result.dtype == (np.float64 if kind == "REAL" else np.int32)
    col = np.array(m.get_tarvos_solution().col_value)
    assert all(abs(col[1 + a + A * b] - VALUES[a, b]) < 1e-9 for a in range(A) for b in range(B))


@pytest.mark.parametrize("kind", ["REAL", "INTEGER"])
def test_second_interface_results_by_element(kind):
    m = lp2.LinearModel()
    m.get_variable("w", lp2.VariableType.REAL, 0, 1)
    y = m.get_variable("y", getattr(lp2.VariableType, kind), -100, 100, a=A, b=B)
    for a in range(A):
        for b in range(B):
            m.add_constraint(y[a, b] == int(VALUES[a, b]))
    m.add_target(y[0, 0], True)
    start = VALUES * 2
    m.set_solution("y", start)
    assert all(m._prev_solution[1 + a * B + b] == start[a, b] for a in range(A) for b in range(B))
    assert m.solve() == lp2.SolutionStatus.OPTIMAL
    result = m.get_result("y")
    assert result.shape == (A, B) and np.array_equal(result, VALUES)
    assert result.dtype == (np.float64 if kind == "REAL" else np.int32)
    col = np.array(m.get_tarvos_solution().col_value)
    assert all(abs(col[1 + a * B + b] - VALUES[a, b]) < 1e-9 for a in range(A) for b in range(B))
