"""Lines of an LP file that LINR's LP reader left out without a word.

A bounds line that sets nothing (a misspelt "free", a variable that no row
or objective holds, two names or two values around the sense), the words
after a bound's value ("x <= 4 5" set x <= 4 and dropped the 5) and the text
after "end" (a constraint written after it) were read as nothing and the
model was solved without them. The reader still reads the same model; each
such line is now named in a warning.
"""
import re

import pytest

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
