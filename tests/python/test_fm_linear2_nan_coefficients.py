"""A NaN coefficient or constant in an expression of the second linear
interface is refused before it reaches the engine, with a ValueError that
names the variable element whose coefficient is NaN (x * nan also makes the
expression's constant NaN, which the engine would only report as a NaN row
bound), or the constant when only the constant is NaN. The model keeps the
rows and costs it had."""
import numpy as np
import pytest

from palvex.fm_encoder.linear_parser2 import LinearModel, VariableType

import lp_oracle as orc

NAN = float("nan")


def model():
    m = LinearModel()
    x = m.get_variable("x", VariableType.REAL, 0, 10, i=2, j=3)
    y = m.get_variable("y", VariableType.REAL, 0, 10, k=4)
    m.add_constraint(x[0, 0] + y[1] >= 1)
    return m, x, y


# id, the call on (model, x, y), the message
REFUSED = [
    ("row-coefficient-times-nan", lambda m, x, y: m.add_constraint(x[1, 2] * NAN + y[0], lower_bound=1),
     "The constraint: the coefficient of x[1, 2] is NaN"),
    ("row-nan-times-a-later-variable", lambda m, x, y: m.add_constraint(y[0] + NAN * y[3] <= 4),
     "The constraint: the coefficient of y[3] is NaN"),
    ("row-nan-constant", lambda m, x, y: m.add_constraint(x[0, 1] + NAN, upper_bound=2),
     "The constraint: the constant is NaN"),
    ("block-coefficient", lambda m, x, y: m.add_constraints(y[0:2] * np.array([1.0, NAN]),
                                                            lower_bounds=np.zeros(2)),
     "Constraint 1 of the block: the coefficient of y[1] is NaN"),
    ("block-constant", lambda m, x, y: m.add_constraints(y[1:4] + NAN, upper_bounds=np.ones(3)),
     "Constraint 0 of the block: the constant is NaN"),
    ("target-coefficient", lambda m, x, y: m.add_target(2 * x[0, 0] + NAN * x[1, 0], True),
     "The target: the coefficient of x[1, 0] is NaN"),
    ("target-constant", lambda m, x, y: m.add_target(x[0, 0] + NAN, False),
     "The target: the constant is NaN"),
]


@pytest.mark.parametrize("call, message", [c[1:] for c in REFUSED], ids=[c[0] for c in REFUSED])
def test_a_nan_is_refused_by_name(call, message):
    m, x, y = model()
    before = orc.model_data(m._tarvos_model)
    with pytest.raises(ValueError) as raised:
        call(m, x, y)
    assert str(raised.value) == message
    after = orc.model_data(m._tarvos_model)
    assert after.matrix.shape == before.matrix.shape
    assert list(after.row_lower) == list(before.row_lower) and list(after.row_upper) == list(before.row_upper)


def test_finite_coefficients_still_reach_the_engine():
    m, x, y = model()
    m.add_constraint(x[1, 2] * 2.5 + y[0], lower_bound=1)
    m.add_constraints(y[0:2] * np.array([1.0, 3.0]), lower_bounds=np.zeros(2))
    d = orc.model_data(m._tarvos_model)
    assert d.matrix.shape[0] == 4
    assert d.matrix[1, 5] == 2.5 and d.matrix[1, 6] == 1 and d.matrix[3, 7] == 3
