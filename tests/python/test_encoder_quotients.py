"""Quotients in the bound of a comparison divide as Python does: 3 / 2 is
1.5. A bound with a quotient that is no integer is refused (truncated,
x[0] + x[1] == 3 / 2, which no assignment meets, read == 1 and was
satisfiable); whole quotients keep their meaning, checked against Python's
evaluation of the text for every assignment."""
import itertools

import pytest

from test_encoder_semantics import hard_clauses, python_holds, satisfiable

ARRAYS = [("x", [4])]


@pytest.mark.parametrize("text", [
    "bx.and_s(x[0] + x[1] == 3 / 2)",
    "bx.and_s(x[0] + x[1] == -3 / 2)",
    "bx.and_s(x[0] + x[1] < 1 + 7 / 2)",
    "bx.or_s(x[0] + x[1] > 3 / 2, x[3])",
    "FormulaPB(x[0] + x[1], pb.GEQ, 3 / 2)",
    "FormulaPB(x[0] + x[1] + x[2], pb.LEQ, 5 / 2)",
    "FormulaPB(x[0] + x[1], pb.BOTH, 6 / 2 / 2)",
])
def test_a_bound_that_is_no_integer_is_refused(manager, text):
    e = manager.create_formula_encoder("quotients")
    e.create_variables("x", [4])
    e.add_constraint(text, "Foralls: {}")
    assert not e.generate_cnf()
    assert e.get_cnf_storage() is None


@pytest.mark.parametrize("text", [
    "bx.and_s(x[0] + x[1] == 4 / 2)",
    "bx.and_s(x[0] + x[1] > 6 / (1 + 1))",
    "bx.and_s(x[0] + x[1] + x[2] < -4 / 2 + 3)",
    "FormulaPB(x[0] + x[1], pb.GEQ, 4 / 2 / 2)",
    "FormulaPB(x[0] + x[1] + x[2] + x[3], pb.BOTH, 9 / 3 - 1)",
])
def test_a_whole_quotient_keeps_its_meaning(manager, text):
    e = manager.create_formula_encoder("quotients")
    e.create_variables("x", [4])
    e.add_constraint(text, "Foralls: {}")
    assert e.generate_cnf(), text
    clauses = hard_clauses(e.get_cnf_storage())
    for values in itertools.product([0, 1], repeat=4):
        fixed = {i + 1: bool(v) for i, v in enumerate(values)}
        assert satisfiable(clauses, fixed) == python_holds(text, "Foralls: {}", ARRAYS, values), (text, values)
