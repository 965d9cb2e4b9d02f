"""Python constructs the constraint language does not have are refused, not
read in part. The analysis read an argument by its first expression, so
bx.or_s(not x[0]) was bx.or_s(x[0]) (false where Python finds it true),
bx.or_s(x[0] and x[1]) was bx.or_s(x[0]), a conditional expression was its
first branch, x[0][1] was x[0] the slice x[1:3] was x[1] and x[0] | [x[1]] was
x[0] | x[1]."""
import pytest

from conftest import log_text


@pytest.mark.parametrize("text, reason", [
    ("bx.or_s(not x[0])", "the operator 'not' (write ~) is not part of the language"),
    ("not x[0]", "the operator 'not' (write ~) is not part of the language"),
    ("bx.or_s(x[0] and x[1])", "the operator 'and' (write & or bx.and_s) is not part of the language"),
    ("bx.and_s(x[0] or x[1], x[2])", "the operator 'or' (write | or bx.or_s) is not part of the language"),
    ("bx.or_s(x[0] if x[1] else x[2])", "a conditional expression (if ... else) is not part of the language"),
    ("bx.or_s(lambda: x[0])", "a lambda is not part of the language"),
    ("bx.or_s([x[i] for i in range(3) if not i])", "the operator 'not'"),
    ("FormulaPB(x[0] + x[1], pb.LEQ, 1 if x[2] else 2)", "a conditional expression"),
    ("x[0][1]", None),
    ("bx.or_s(x[0][1], x[2])", None),
    ("bx.or_s(x[0].y, x[2])", None),
    ("x[1:3]", None),
    ("bx.and_s(x[0:2])", None),
    ("FormulaPB(x[1:] + x[0], pb.GEQ, 1)", None),
    # a list, tuple or generator is no operand of an operator
    ("bx.or_s(x[0] | [x[1]])", "part of the constraint not understood"),
    ("bx.or_s(x[0] | (x[1], x[2]))", "part of the constraint not understood"),
    ("bx.and_s(~[x[1], x[2]])", "part of the constraint not understood"),
    ("FormulaPB(x[0] + [x[1], x[2]], pb.GEQ, 1)", "part of the constraint not understood"),
    ("FormulaPB(2 * (x[i] for i in range(2)), pb.GEQ, 1)", "part of the constraint not understood"),
])
def test_python_words_and_extra_trailers_are_refused(manager, tmp_path, text, reason):
    e = manager.create_formula_encoder("words")
    e.create_variables("x", [4])
    e.add_constraint(text, "Foralls: {}")
    assert not e.generate_cnf(), text
    assert e.get_cnf_storage() is None
    if reason:
        manager.stop()
        assert reason in log_text(tmp_path)
