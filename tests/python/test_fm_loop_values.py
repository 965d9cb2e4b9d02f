"""The values a loop index runs over, in every loop that the model texts write (the loop forms of the
modelling interface, Sum and the foralls of the first linear interface): NumPy arrays, NumPy numbers in a
list or tuple, iterators and dict views are read as the values they hold, as a range is."""
import numpy as np
import pytest

from palvex.fm_encoder import Model, Sum, Or
from palvex.fm_encoder.linear_parser import LinearModel, VariableType, Sum as LinearSum
from palvex.fm_encoder.encode.expressions import Expression
from palvex.fm_encoder.encode.variables import VariableProxy

from test_fm_model import satisfying_sets

VALUES = {
    "range": lambda: range(3),
    "array": lambda: np.arange(3),
    "int32_array": lambda: np.array([0, 1, 2], dtype=np.int32),
    "list_of_numpy_ints": lambda: list(np.arange(3)),
    "tuple_of_numpy_ints": lambda: tuple(np.arange(3, dtype=np.int16)),
    "generator": lambda: (v for v in range(3)),
    "dict_keys": lambda: dict.fromkeys(range(3)).keys(),
}


def test_texts_of_loop_values():
    y = VariableProxy("y(k)")
    assert str(Sum(y, k=np.arange(3))) == "Sum(*[y(k).to_pb() for k in [0, 1, 2]])"
    assert str(Sum(y, k=[np.int64(2), 0])) == "Sum(*[y(k).to_pb() for k in [2, 0]])"
    assert str(Sum(y, k=(0, 1))) == "Sum(*[y(k).to_pb() for k in (0, 1)])"      # Python's own text where it reads back
    assert str(Sum(y, k="range(j)")) == "Sum(*[y(k).to_pb() for k in range(j)])"


@pytest.mark.parametrize("encoder", [False, True], ids=["container", "encoder"])
@pytest.mark.parametrize("kind", VALUES)
def test_modelling_loops_read_the_values(manager, tmp_path, kind, encoder):
    def build(values, other):
        md = Model(manager, "m", use_formula_encoder=encoder)
        x = md.create_variables("x", k=3)
        k = md.get_indexes(["k"])
        md.add_constraint(Sum(x[k], k=values()) == 2)
        md.add_constraint(Or(~x[k], k=other()))
        return satisfying_sets(md, tmp_path, kind)[1]
    expected = build(VALUES["range"], VALUES["range"])
    assert len(expected) == 3
    assert build(VALUES[kind], VALUES[kind]) == expected


@pytest.mark.parametrize("kind", VALUES)
def test_linear_sums_and_foralls_read_the_values(kind):
    model = LinearModel()
    y = model.get_variables("y", VariableType.REAL, 0, 1, k=3)
    z = model.get_variables("z", VariableType.REAL, 0, 1, k=3)
    j = model.get_indexes(["j"])
    model.add_constraint(LinearSum(y[j], j=VALUES[kind]()) <= 1)
    model.add_constraint(z[j] <= 0.25, j=VALUES[kind]())
    model.add_target(LinearSum(y[j], j=range(3)) + LinearSum(z[j], j=range(3)), minimization=False)
    model.solve()
    assert model.objective_value == pytest.approx(1.75)
