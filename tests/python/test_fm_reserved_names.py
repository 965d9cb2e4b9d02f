"""Names that the evaluated constraint texts need: on the container back end a variable or an index named
range would take the place of Python's range in every loop text (a Sum over j=range(3) failed with
"'Variable' object is not iterable"); it is refused with the reason, and nothing is made. The formula
encoder reads the texts itself, so there the name stays usable."""
import pytest

import palvex.zelkor_engine as ze
from palvex.fm_encoder import Model, Sum, Or
from palvex.fm_encoder._exceptions import VariableError

from test_fm_indexed_models import satisfiable

RESERVED = "Name 'range' is reserved by the model: the evaluated constraint texts call Python's range. " \
           "Change the name to a valid one"


def test_container_back_end_refuses_range_as_a_variable_or_index_name():
    model = Model(ze.manager(), "r")
    with pytest.raises(VariableError) as caught:
        model.create_variables("range", k=3)
    assert caught.value.args == (RESERVED,)
    assert "range" not in model._variables and "range" not in model._used_vars
    assert model._shift_target_variable == 1
    with pytest.raises(VariableError) as caught:
        model.get_indexes(["j", "range"])
    assert caught.value.args == (RESERVED,) and "range" not in model._indexes
    x = model.create_variables("x", k=3)          # the model goes on: loops over range still work
    j = model._indexes["j"]
    model.add_constraint(Sum(x[j], j=range(3)) >= 2)
    assert model.build_cnf()


@pytest.mark.skipif(not hasattr(ze.manager, "create_formula_encoder"), reason="needs the formula encoder")
def test_encoder_back_end_takes_range_as_a_name():
    model = Model(ze.manager(), "r", use_formula_encoder=True)
    r = model.create_variables("range", k=3)
    x = model.create_variables("x", k=3)
    j = model.get_indexes(["j"])
    model.add_constraint(Sum(x[j], j=range(3)) >= 2)
    model.add_constraint(Or(r[j], j=range(3)))
    assert model.build_cnf()
    stor = model.get_cnf_storage()
    lits = [stor.get_input_lit(k) for k in range(stor.get_input_lits_count())]
    clauses, current = [], []
    for lit in lits:
        if lit == 0:
            clauses.append(current)
            current = []
        else:
            current.append(lit)
    mapping = model.get_var_mapping().get_var_map()
    xs = [mapping[f"x[{k}]"] for k in range(3)]
    rs = [mapping[f"range[{k}]"] for k in range(3)]
    for bits in range(64):
        xv, rv = [bits >> k & 1 for k in range(3)], [bits >> (k + 3) & 1 for k in range(3)]
        units = [v if b else -v for v, b in zip(xs + rs, xv + rv)]
        assert satisfiable(clauses, units) == (sum(xv) >= 2 and any(rv))


def test_first_linear_interface_refuses_range_as_a_variable_or_index_name():
    from palvex.fm_encoder.linear_parser import LinearModel, VariableType
    m = LinearModel()
    with pytest.raises(ValueError) as caught:
        m.get_variables("range", VariableType.REAL, 0, 1, k=3)
    assert caught.value.args == ("Linear variable name range is reserved",)
    assert m._general_shift_variable == 0 and "range" not in m._variables
    with pytest.raises(ValueError) as caught:
        m.get_indexes(["i", "range"])
    assert caught.value.args == ("Index name range is reserved",)
    x = m.get_variables("x", VariableType.REAL, 0, 1, k=3)
    i = m._indexes["i"]
    m.add_constraint(x[i] <= 1, i=range(3))       # loops over range still work
    assert m._tarvos_model.getNumRow() == 3


@pytest.mark.parametrize("use_encoder", [False, True] if hasattr(ze.manager, "create_formula_encoder") else [False],
                         ids=lambda e: "encoder" if e else "container")
@pytest.mark.parametrize("name", ["for", "lambda", "True", "None", "and"])
def test_a_python_keyword_is_no_variable_name(use_encoder, name):
    model = Model(ze.manager(), "k", use_formula_encoder=use_encoder)
    with pytest.raises(ValueError) as caught:
        model.create_variables(name, k=2)
    assert caught.value.args == ("Variable name " + name + " is a Python keyword, which the constraint texts "
                                 "cannot name. Change the name to a valid one",)
    assert model._shift_target_variable == (0 if use_encoder else 1) and name not in model._used_vars
    x = model.create_variables("x", k=2)
    model.add_constraint(x[0] | x[1])
    assert model.build_cnf()
