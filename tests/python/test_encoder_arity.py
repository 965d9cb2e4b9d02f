"""bx.impl_s is a implies b: two operands, no more and no fewer. With three
the middle one was lost (bx.impl_s(x[0], x[1], x[2]) was x[0] -> x[2]), and a
list of one element implied itself, a constraint that always holds and so
vanished. Such calls are refused; two operands keep their meaning, checked
against Python's evaluation for every assignment."""
import itertools

import pytest

from test_encoder_semantics import hard_clauses, python_holds, satisfiable

ARRAYS = [("x", [4])]


@pytest.mark.parametrize("text", [
    "bx.impl_s(x[0], x[1], x[2])",
    "bx.impl_s(x[0], x[1], x[2], x[3])",
    "bx.impl_s(x[0])",
    "bx.impl_s([x[i] for i in range(3)])",
    "bx.impl_s([x[i] for i in range(1)])",
    "bx.or_s(bx.impl_s(x[0], x[1], x[2]), x[3])",
])
def test_impl_s_without_exactly_two_operands_is_refused(manager, text):
    e = manager.create_formula_encoder("arity")
    e.create_variables("x", [4])
    e.add_constraint(text, "Foralls: {}")
    assert not e.generate_cnf(), text
    assert e.get_cnf_storage() is None


@pytest.mark.parametrize("text, foralls", [
    ("bx.impl_s(x[0], x[1])", "Foralls: {}"),
    ("bx.impl_s(x[i], x[i + 1])", "Foralls: {i: range(3)}"),
    ("bx.and_s([bx.impl_s(x[i], x[i + 1]) for i in range(3)])", "Foralls: {}"),
    ("bx.or_s(bx.impl_s(x[0], x[1]), x[3])", "Foralls: {}"),
])
def test_impl_s_of_two_operands_keeps_its_meaning(manager, text, foralls):
    e = manager.create_formula_encoder("arity")
    e.create_variables("x", [4])
    e.add_constraint(text, foralls)
    assert e.generate_cnf(), text
    clauses = hard_clauses(e.get_cnf_storage())
    for values in itertools.product([0, 1], repeat=4):
        fixed = {i + 1: bool(v) for i, v in enumerate(values)}
        assert satisfiable(clauses, fixed) == python_holds(text, foralls, ARRAYS, values), (text, values)
