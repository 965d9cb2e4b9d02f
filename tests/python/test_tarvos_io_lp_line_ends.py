"""LP files read alike whatever their line ends (\\n, \\r\\n, a lone \\r as in
old Mac files, a \\r inside a line) and with vertical tabs or form feeds
between tokens: the same columns, costs, rows and bounds as the file with
plain line feeds. A comment ends at its line's end, whichever it is."""
import pytest

from palvex.zelkor_engine import tarvos

OK = tarvos.TarvosStatus.kOk
TEXT = ("\\ a comment\nmaximize\n obj: 2 x + 3 y \\ costs\n - z\nsubject to\n c1: x + y + z <= 4\n"
        " c2: x - y >= -1\nbounds\n x <= 3\n -1 <= z <= 2\ngeneral\n y\nend\n")


def read(tmp_path, text):
    path = tmp_path / "m.lp"
    path.write_bytes(text.encode())
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    st = s.readModel(str(path))
    lp = s.getLp()
    m = lp.a_matrix_
    return st, (list(lp.col_names_), list(lp.col_cost_), list(lp.col_lower_), list(lp.col_upper_),
                list(lp.row_names_), list(lp.row_lower_), list(lp.row_upper_), list(m.start_), list(m.index_),
                list(m.value_), list(lp.integrality_), lp.sense_)


@pytest.mark.parametrize("variant", [
    lambda t: t.replace("\n", "\r\n"),
    lambda t: t.replace("\n", "\r"),
    lambda t: t.replace(" + y + z", "\r + y\r\n + z"),        # a statement over lines of each kind
    lambda t: t.replace("2 x + 3 y", "2\vx +\f3 y"),
], ids=["crlf", "cr", "cr-inside", "vt-ff"])
def test_lp_line_ends_and_whitespace_read_alike(tmp_path, variant):
    st, want = read(tmp_path, TEXT)
    assert st == OK
    assert want[0] == ["x", "y", "z"] and want[1] == [2.0, 3.0, -1.0] and want[4] == ["c1", "c2"]
    got_st, got = read(tmp_path, variant(TEXT))
    assert got_st == OK and got == want
