"""The encoder's messages for an element outside its array, as logged: the
resolution's own line ("Invalid var index (-1)", nothing appended), the
element named on the next line, then the compiler's line for an element
constraint or the iteration's line under foralls."""
import re

import pytest

from conftest import log_text


@pytest.mark.parametrize("text, foralls, last", [
    ("x[7]", "Foralls: {}", r"Compiling element array: invalid index for var: x\(7\)$"),
    ("bx.or_s(x[i], x[0])", "Foralls: {i: [2, 9]}",
     r"Generating constraint iteration \(IS_VAR\): invalid index for var: x\(i\)$"),
    ("~x[i]", "Foralls: {i: [5]}", r"Generating constraint iteration \(IS_COMP arg\): invalid index for var: x\(i\)$"),
])
def test_an_element_outside_its_array_is_named(manager, tmp_path, text, foralls, last):
    e = manager.create_formula_encoder("messages")
    e.create_variables("x", [4])
    e.add_constraint(text, foralls)
    assert not e.generate_cnf()
    manager.stop()
    lines = [l for l in log_text(tmp_path).splitlines() if "[encd]" in l]
    at = next(k for k, l in enumerate(lines) if re.search(r"\] Invalid var index \(-1\)$", l))
    assert re.search(r"\] the element x\(\w+\) is not an element of a declared array$", lines[at + 1]), lines[at + 1]
    assert re.search(last, lines[at + 2]), lines[at:at + 3]
