"""var_mapping, witness_data, witness_index_node and witness_interpreter."""
import pytest

import palvex.zelkor_engine as ze


def test_var_mapping():
    v = ze.var_mapping()
    assert v.get_var_map() == {} and v.get_inverse_map() == [] and not v.build_inverse_map()
    v.add_var("A", 0)
    v.add_var("B", 1)
    assert v.build_inverse_map() and v.get_inverse_map() == ["A", "B"]
    v.add_var("C", 2)
    assert v.get_inverse_map() == ["A", "B"]        # stale until the next build
    v.clear_data()
    v.add_var("A", 5)
    # A name stands for one variable: a second add_var of it (which moved the
    # name silently) is refused and the mapping stays as it was.
    for index in (0, 5):
        with pytest.raises(ValueError, match="var_mapping.add_var: the name 'A' is already mapped \\(to index 5\\)"):
            v.add_var("A", index)
    assert v.get_var_map() == {"A": 5} and not v.build_inverse_map()
    w = ze.var_mapping()
    w.set_var_map({"X": 0, "Y": 1})
    assert w.build_inverse_map() and w.get_inverse_map() == ["X", "Y"]
    for bad in ([("X", 0)], {"X": -1}, {1: 0}):
        with pytest.raises(TypeError):
            w.set_var_map(bad)
    assert w.get_var_map() == {"X": 0, "Y": 1}   # refused dicts change nothing


def test_witness_data_defaults():
    w = ze.witness_data()
    assert w.get_res_status() == ze.result_status.unknown
    assert (w.get_variable_count(), w.get_optimum_value(), w.get_witness()) == (0, -1, [])
    assert w.is_empty() and not w.check_witness()
    assert w.get_algorithm_name() == "" and w.get_input_file_name() == ""
    w.reset_data()
    assert w.is_empty()


def test_index_node():
    n = ze.witness_index_node()
    assert n.indexes == [] and n.name_number == 0 and n.is_empty() and n.to_string() == "[]<0>=-1"
    m = ze.witness_index_node([2, 0, 5], 3)
    assert m.indexes == [2, 0, 5] and m.name_number == 3 and not m.is_empty()
    assert m.to_string() == "[2, 0, 5]<3>=-1"
    m.indexes.append(1)
    assert m.indexes == [2, 0, 5]
    assert ze.witness_index_node([1], 0).is_empty()
    with pytest.raises(AttributeError):
        m.name_number = 4


def test_interpreter_empty_and_auxiliary():
    wi = ze.witness_interpreter()
    assert wi.get_var_mapping() is None and not wi.build_mapping_tables(True)
    assert not wi.apply_witness(None) and wi.get_var_values("x") is None
    wi.set_auxiliary_vars(["aux", "t"])
    assert wi.check_auxiliary_var_name("aux")
    assert not wi.check_auxiliary_var_name("Aux") and not wi.check_auxiliary_var_name("au")
    v = ze.var_mapping()
    wi.set_var_mapping(v)
    assert wi.get_var_mapping() is v
    wi.reset_data()
    assert wi.get_var_mapping() is None


def test_interpreter_tables_from_a_mapping():
    # q is a 2 x 3 business variable on solver variables 1..6; _aux[0] is auxiliary.
    v = ze.var_mapping()
    index = 1
    for i in range(2):
        for j in range(3):
            v.add_var("q[%d,%d]" % (i, j), index)
            index += 1
    v.add_var("_aux[0]", 7)
    wi = ze.witness_interpreter()
    wi.set_auxiliary_vars(["_aux"])
    wi.set_var_mapping(v)
    assert wi.build_mapping_tables(True)
    assert wi.get_var_values("q") is None           # no witness applied yet
    assert not wi.apply_witness(ze.witness_data())  # an empty answer is refused
    wi.set_var_mapping(v)                            # tables must be built again
    assert not wi.apply_witness(None)
