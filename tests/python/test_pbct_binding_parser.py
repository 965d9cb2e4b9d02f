"""PBParser as Python calls it: a coefficient that does not read as a 64-bit
number fails the read with the library's two error lines, and the next good
file reads again."""
import pytest

import palvex.zelkor_engine as ze
from palvex.zelkor_engine import pbct
from conftest import log_text, quiet_args

COEFFICIENT = "error after reading 64bit value. Bigger coefficients cannot be handled yet."
STOPPED = "c error during parsing .. stoped"
GOOD = "* #variable= 3 #constraint= 2\n+1 x1 +2 x2 >= 1 ;\n+1 x3 -1 x1 >= -1 ;\n"

# (file text, what makes its coefficient unreadable)
BAD = [
    ("* #variable= 3 #constraint= 1\nfoo x1 +2 x2 >= 1 ;\n", "a word"),
    ("* #variable= 3 #constraint= 1\n+1 x1 +99999999999999999999 x2 >= 1 ;\n", "beyond 64 bits"),
    ("* #variable= 3 #constraint= 2\n+1 x1 +2 x2 >= 1 ;\n+2", "the file ends after it"),
    ("* #variable= 3 #constraint= 1\nmin: x1 ;\n+1 x1 >= 1 ;\n", "a literal in its place"),
]


@pytest.mark.parametrize("text,why", BAD, ids=[b[1] for b in BAD])
def test_unreadable_coefficient_fails_the_read(tmp_path, text, why):
    bad, good = tmp_path / "bad.opb", tmp_path / "good.opb"
    bad.write_text(text)
    good.write_text(GOOD)
    logs = tmp_path / "logs"
    logs.mkdir()
    m = ze.manager()
    assert m.init(quiet_args(logs))
    parser = pbct.PBParser()
    assert [repr(c) for c in parser.parse_file(str(good))] == ["+x1+2x2 >= 1", "+x3-1x1 >= -1"]
    assert parser.parse_file(str(bad)) == []
    assert not parser.is_ok()
    assert parser.get_max_var_id() == 3  # kept from the good file
    assert len(parser.parse_file(str(good))) == 2 and parser.is_ok()
    m.stop()
    text = log_text(logs)
    assert text.count(COEFFICIENT) == 1 and text.count(STOPPED) == 1
    assert text.index(COEFFICIENT) < text.index(STOPPED)
