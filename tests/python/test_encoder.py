"""The formula_encoder class: creation through the manager, declarations,
constraints, witnesses, text files and bad input from Python."""
import pytest

import palvex.zelkor_engine as ze
from conftest import log_text


def test_created_encoders_are_registered_and_shared(manager):
    e = manager.create_formula_encoder("queens")
    assert isinstance(e, ze.formula_encoder)
    assert manager.get_formula_encoder("queens") is e
    assert manager.get_formula_encoder("other") is None
    e2 = manager.create_formula_encoder("queens")
    assert e2 is not e and manager.get_formula_encoder("queens") is e2
    mapping = e.get_var_mapping()
    assert mapping.get_var_map() == {"dummy_var[0]": 0}
    e.create_variables("x", [2, 3])
    assert e.get_var_mapping().get_var_map()["x[1,2]"] == 6
    assert e.get_cnf_storage() is None


def test_declarations_and_constraints(manager, tmp_path):
    e = manager.create_formula_encoder("e")
    e.create_variables("x", [4])
    with pytest.raises(ValueError, match="<x> already exists"):
        e.create_variables("x", [2])      # duplicate: refused, logged
    with pytest.raises(ValueError, match="size 0"):
        e.create_variables("y", [3, 0])   # zero size: refused
    names = e.get_var_mapping().get_var_map()
    assert "x[3]" in names and "y[0,0]" not in names
    e.add_constraint("bx.or_s([x[i] for i in range(4)])", "Foralls: {}")
    e.add_soft_constraint("~x[0]", "Foralls: {}", 2**62, True)
    for weight in (2**63, 2**64 - 1):    # would become a hard clause in the storage
        with pytest.raises(ValueError, match="beyond 2\\^63 - 1"):
            e.add_soft_constraint("~x[0]", "Foralls: {}", weight, True)
    # the storage holds weights as doubles: 2^63 - 1 would be stored as 2^63, the hard weight
    for weight, stored in ((2**63 - 1, 2**63), (2**53 + 1, 2**53)):
        with pytest.raises(ValueError, match=f"weight {weight} is not exact as a double.*become {stored}\\)"):
            e.add_soft_constraint("~x[0]", "Foralls: {}", weight, True)
    e.add_target("x[1]")
    e.reset()
    program = tmp_path / "p.py"
    program.write_text("bx.and_s(x[0], x[1])\nForalls: {}\n")
    assert e.run_print(str(program))
    assert not e.run_print(str(tmp_path / "missing.py"))
    assert not e.run_print("")
    e.set_witness([1, -2, 3, 4])
    e.set_another_witness([1, -2, 3, 4])
    assert e.check_another_witness()
    e.set_another_witness([1, 2, 3, 4])
    assert not e.check_another_witness()
    manager.stop()
    text = log_text(tmp_path)
    assert "Variable name <x> already exists! No new variable will be added." in text
    assert "Witness python != witness cpp" in text


@pytest.mark.parametrize("call", [
    lambda e: e.create_variables(5, [1]),
    lambda e: e.create_variables("x", [2**40]),
    lambda e: e.create_variables("x", "ab"),
    lambda e: e.add_constraint("x[0]"),
    lambda e: e.add_soft_constraint("x[0]", "Foralls: {}", -1, True),
    lambda e: e.add_soft_constraint("x[0]", "Foralls: {}", 2**64, True),
    lambda e: e.set_witness([1, "a"]),
    lambda e: e.set_witness([2**33]),
])
def test_wrong_python_types_raise(manager, call):
    e = manager.create_formula_encoder("types")
    with pytest.raises(TypeError):
        call(e)


def test_texts_that_are_not_valid_unicode(manager):
    e = manager.create_formula_encoder("u")
    with pytest.raises(TypeError):  # a lone surrogate has no UTF-8 form
        e.add_constraint("x[\udcff]", "Foralls: {}")
    e.add_constraint(b"x[\xff]", "Foralls: {}")  # bytes pass; the parse stage refuses them


def test_a_plain_encoder_fails_without_harm():
    e = ze.formula_encoder()
    with pytest.raises(ValueError, match="not initialized"):
        e.create_variables("x", [2])
    assert e.get_var_mapping() is None


@pytest.mark.parametrize("name, dims, reason", [
    ("x", [5], "variable name <x> already exists"),
    ("", [2], "the variable name is empty"),
    ("v" * 121, [2], "longer than 120 characters"),
    ("w" * 115, [100000], "element names of variable"),
    ("big", [2 ** 13, 2 ** 13], "too many elements"),
])
def test_refused_declarations_raise_and_declare_nothing(manager, name, dims, reason):
    """The caller must not go on with a model that lacks the variable; what was declared stays."""
    e = manager.create_formula_encoder("refusals")
    e.create_variables("x", [3])
    before = dict(e.get_var_mapping().get_var_map())
    with pytest.raises(ValueError, match=reason):
        e.create_variables(name, dims)
    assert e.get_var_mapping().get_var_map() == before
    e.create_variables("y", [2])               # the encoder goes on
    e.add_constraint("bx.and_s([x[2], ~y[1]])", "Foralls: {}")
    assert e.generate_cnf()
    m = e.get_var_mapping().get_var_map()
    assert clauses_of(e.get_cnf_storage()) == sorted([[m["x[2]"]], [-m["y[1]"]]])


def clauses_of(storage):
    lits = [storage.get_input_lit(i) for i in range(storage.get_input_lits_count())]
    clauses, current = [], []
    for lit in lits:
        if lit == 0:
            clauses.append(current)
            current = []
        else:
            current.append(lit)
    return sorted(clauses)
    assert not e.check_another_witness()
    assert e.get_cnf_storage() is None
    e.save_metrics_json("unused.json")


def test_scalar_variables_are_written_without_indexes(manager):
    e = manager.create_formula_encoder("s")
    e.create_variables("y", [])           # a scalar: one element "y[]", written y()
    e.create_variables("z", [1])
    e.add_constraint("bx.or_s([~y().to_bx(), z(0).to_bx()])", "")
    e.add_constraint("bx.or_s([y().to_bx()])", "")
    assert e.generate_cnf()
    names = e.get_var_mapping().get_var_map()
    assert names["y[]"] == 1 and names["z[0]"] == 2
    storage = e.get_cnf_storage()
    lits = [storage.get_input_lit(i) for i in range(storage.get_input_lits_count())]
    clauses, cur = set(), []
    for lit in lits:
        if lit == 0:
            clauses.add(tuple(sorted(cur)))
            cur = []
        else:
            cur.append(lit)
    assert clauses == {(-1, 2), (1,)}


THREADED_GENERATION = """
import threading
import palvex.zelkor_engine as ze
m = ze.manager()
assert m.init({"c": "(no)", "log_console_enable": "false", "log_file_folder": %r})
e = m.create_formula_encoder("t")
e.create_variables("x", [60])
for k in range(60):
    e.add_constraint("bx.or_s([x[%%d], x[%%d]])" %% (k, (k + 1) %% 60), "Foralls: {}")
answers = []
def generate():
    try:
        answers.append(e.generate_cnf())
    except RuntimeError as error:
        answers.append(str(error))
for _ in range(3):
    threads = [threading.Thread(target=generate) for _ in range(4)]
    [t.start() for t in threads]
    [t.join() for t in threads]
print(len(answers), all(a is True or "in use" in a for a in answers), answers.count(True) > 0)
print(e.get_cnf_storage() is not None)
m.stop()
"""


# generate_cnf from several threads on one encoder: one generates, the others
# get RuntimeError (they ran the stages on the same state and corrupted the heap).
def test_generation_from_several_threads_is_refused_while_busy(tmp_path):
    import subprocess
    import sys
    r = subprocess.run([sys.executable, "-c", THREADED_GENERATION % str(tmp_path)], capture_output=True, text=True,
                       timeout=120)
    assert r.returncode == 0, r.stderr[-2000:]
    assert r.stdout.split() == ["12", "True", "True", "True"]
