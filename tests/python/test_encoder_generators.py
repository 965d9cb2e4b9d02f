"""Sums and bx calls over generator arguments and over several operands.

Sum(x[i] for i in range(4)) was read as its element alone, x[i] with i
unbound: FormulaPB(Sum(x[i] for i in range(4)), pb.LEQ, 1) became 1 <= 1 and
vanished. A generator argument now reads as the list [x[i] for i in ...].
A sum over ranges with several operands, Sum(x[i], x[3], i=range(2)), lost
all operands but the first in a comparison. Each text is checked for every
assignment against the Python text beside it."""
import itertools

import pytest

from test_encoder_semantics import hard_clauses, python_holds, satisfiable

ARRAYS = [("x", [4])]

# (constraint text, the same in Python over lists and sum)
CASES = [
    ("FormulaPB(Sum(x[i] for i in range(4)), pb.LEQ, 1)", "FormulaPB(sum([x[i] for i in range(4)]), pb.LEQ, 1)"),
    ("bx.and_s(Sum(x[i] for i in range(4)) == 2)", "bx.and_s(sum([x[i] for i in range(4)]) == 2)"),
    ("FormulaPB(Sum(x[i] for i in range(1, 3)) + x[0], pb.GEQ, 3)",
     "FormulaPB(sum([x[i] for i in range(1, 3)]) + x[0], pb.GEQ, 3)"),
    ("FormulaPB(Sum(2 * x[i] for i in range(2) for j in range(2)), pb.GEQ, 5)",
     "FormulaPB(sum([2 * x[i] for i in range(2) for j in range(2)]), pb.GEQ, 5)"),
    ("FormulaPB(Sum(x[i], x[3], i=range(2)), pb.GEQ, 3)", "FormulaPB(sum([x[i] + x[3] for i in range(2)]), pb.GEQ, 3)"),
    ("FormulaPB(Sum(x[i], 2 * x[3], i=range(2)), pb.LEQ, 2)",
     "FormulaPB(sum([x[i] + 2 * x[3] for i in range(2)]), pb.LEQ, 2)"),
    ("bx.or_s(x[i] for i in range(1, 4))", "bx.or_s([x[i] for i in range(1, 4)])"),
    ("bx.and_s(~x[i] | x[i + 1] for i in range(3))", "bx.and_s([~x[i] | x[i + 1] for i in range(3)])"),
    ("bx.xor_s(x[i] for i in [0, 2, 3])", "bx.xor_s([x[i] for i in [0, 2, 3]])"),
]


@pytest.mark.parametrize("text, python", CASES)
def test_generators_and_operands_keep_every_term(manager, text, python):
    e = manager.create_formula_encoder("generators")
    e.create_variables("x", [4])
    e.add_constraint(text, "Foralls: {}")
    assert e.generate_cnf(), text
    clauses = hard_clauses(e.get_cnf_storage())
    for values in itertools.product([0, 1], repeat=4):
        fixed = {i + 1: bool(v) for i, v in enumerate(values)}
        assert satisfiable(clauses, fixed) == python_holds(python, "Foralls: {}", ARRAYS, values), (text, values)


@pytest.mark.parametrize("text", [
    "FormulaPB(Sum(x[i] for i in range(4) if i != 2), pb.GEQ, 3)",   # a filter is not taken
    "bx.or_s(x[i] for i in range(4) if i > 1)",
    "bx.or_s(x[i] for i in k)",                                      # no range of numbers
])
def test_a_generator_that_cannot_be_read_is_refused(manager, text):
    e = manager.create_formula_encoder("generators")
    e.create_variables("x", [4])
    e.add_constraint(text, "Foralls: {}")
    assert not e.generate_cnf(), text
