"""Lines of an LP file that the LP readers left out without a word.

A bounds line that sets nothing (a misspelt "free", a variable that no row
or objective holds, two names or two values around the sense), the words
after a bound's value ("x <= 4 5" set x <= 4 and dropped the 5) and the text
after "end" (a constraint written after it) were read as nothing and the
model was solved without them. The reader still reads the same model; each
such line is now named in a warning. Tarvos's LP reader read a second
relation on a constraint line as a row of its own without terms (see below).
"""
import math
import re

import pytest

from conftest import tarvos_logged
from palvex.zelkor_engine import tarvos as T
from test_linr_inputs_audit import run_linr

HEAD = "min\n obj: x + 2 y\nst\n c1: x + y >= 1\n"

# name: (file text, warning text, LINR objective value)
CASES = {
    "a misspelt free": (HEAD + "bounds\n x fre\nend\n", "Line <bounds> sets no bound: <x fre> is not used.", 1.0),
    "a variable nothing holds": (HEAD + "bounds\n z <= 4\nend\n",
                                 "Line <bounds> sets no bound: <z <= 4> is not used.", 1.0),
    "two values": (HEAD + "bounds\n 1 <= 4\nend\n", "Line <bounds> sets no bound: <1 <= 4> is not used.", 1.0),
    "a word after the value": (HEAD + "bounds\n x <= 4 5\nend\n",
                               "Line <bounds> holds <5> after its bound: it is not read.", 1.0),
    "a constraint after end": (HEAD + "end\n c2: x >= 5\n", "Text after <end> is not read, from <c2: x >= 5> on.",
                               1.0),
    # silent
    "bounds that set something": (HEAD + "bounds\n x <= 4\n -inf <= y <= 3\n y free\nend\n", None, -2.0),
    "keywords after end": (HEAD + "end\nbounds\n", None, 1.0),
}


@pytest.mark.parametrize("case", CASES)
def test_lp_lines_left_out_are_named(tmp_path, case):
    text, warning, value = CASES[case]
    path = tmp_path / "m.lp"
    path.write_text(text)
    status, log = run_linr(tmp_path / "run", path)
    assert status == 10
    assert float(re.findall(r"LINR objective value = (\S+)", log)[-1]) == pytest.approx(value)
    if warning is None:
        assert "is not read" not in log and "sets no bound" not in log
    else:
        assert warning in log


# Tarvos's LP reader: "x + y >= 1 <= 3" reads as the row x + y >= 1 and a row without terms <= 3,
# so the upper bound of the first row was lost without a word; a row without terms is now named.
TARVOS = {
    "a second relation": (HEAD + " c2: x >= 0 <= 3\nend\n", "constraint 2 has no terms", [1.0, 0.0, -math.inf],
                          [math.inf, math.inf, 3.0]),
    "a named row without terms": (HEAD + " c2: >= -5\nend\n", 'constraint "c2" has no terms', [1.0, -5.0],
                                  [math.inf, math.inf]),
    "rows with terms": (HEAD + " c2: 0 x >= -5\nend\n", None, [1.0, -5.0], [math.inf, math.inf]),
}


@pytest.mark.parametrize("case", TARVOS)
def test_tarvos_names_a_row_without_terms(tmp_path, case):
    text, warning, lower, upper = TARVOS[case]
    path = tmp_path / "m.lp"
    path.write_text(text)
    status, s, lines = tarvos_logged(tmp_path, lambda s: s.readModel(str(path)))
    assert status == T.TarvosStatus.kOk
    assert list(s.getLp().row_lower_) == lower and list(s.getLp().row_upper_) == upper
    said = [line for line in lines if "has no terms" in line]
    if warning is None:
        assert said == []
    else:
        assert said == ["WARNING: LP file: %s: it is read as a row without entries" % warning]
