"""The loop indexes of the modelling interface and of the first linear interface are two classes of their
own with the same behaviour: each one's arithmetic gives its own kind, and texts of either kind combine."""
import pytest

from palvex.fm_encoder import Model
from palvex.fm_encoder.encode.variables import Index as ModelIndex, Variable
from palvex.fm_encoder.linear_parser import LinearModel, VariableType
from palvex.fm_encoder.linear_parser.linear_variables import Index as LinearIndex, LinearVariable
import palvex.zelkor_engine as ze


def test_two_classes_of_their_own():
    assert ModelIndex is not LinearIndex
    assert ModelIndex.__bases__ == (object,) and LinearIndex.__bases__ == (object,)
    assert ModelIndex.__name__ == LinearIndex.__name__ == "Index"
    assert ModelIndex.__module__ == "palvex.fm_encoder.encode.variables"
    assert LinearIndex.__module__ == "palvex.fm_encoder.linear_parser.linear_variables"
    assert not isinstance(LinearIndex("i"), ModelIndex) and not isinstance(ModelIndex("i"), LinearIndex)


@pytest.mark.parametrize("cls", [ModelIndex, LinearIndex])
@pytest.mark.parametrize("make, text", [
    (lambda i, j: i + 1, "i + 1"), (lambda i, j: 3 * i, "3 * i"), (lambda i, j: 2 * (i + 1), "2 * (i + 1)"),
    (lambda i, j: i - j, "i - j"), (lambda i, j: i + (j - 1), "i + (j - 1)"), (lambda i, j: i - (j + 1), "i - (j + 1)"),
])
def test_arithmetic_keeps_the_class_and_mixes_kinds(cls, make, text):
    other = LinearIndex if cls is ModelIndex else ModelIndex
    for j in (cls("j"), other("j")):
        result = make(cls("i"), j)
        assert type(result) is cls and result.name == "i" and str(result) == text


def test_each_model_hands_out_its_own_kind():
    model = Model(ze.manager(), "m")
    i, j = model.get_indexes(["i", "j"])
    assert type(i) is ModelIndex and type(j) is ModelIndex
    x = model.create_variables("x", a=2, b=3)
    assert str(x[i, j + 1]) == "x(i,j + 1)"
    lm = LinearModel()
    k = lm.get_indexes(["k"])
    assert type(k) is LinearIndex
    y = lm.get_variables("y", VariableType.REAL, 0, 1, k=3)
    assert str(y[k - 1]) == "y(k - 1)" and str(Variable("z", {"n": 2}, 0)[k]) == "z(k)"
    assert str(LinearVariable("w", 0, 1, {"n": 2}, 0, type_var="float64")[i + 1]) == "w(i + 1)"
