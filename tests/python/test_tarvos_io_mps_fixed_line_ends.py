"""The fixed-format MPS reader ends a line at a lone carriage return as at a
line feed: netlib models with old Mac (CR) and DOS (CRLF) line ends read as
the same model as the plain file, in fixed and in free format."""
import os

import pytest

from palvex.zelkor_engine import tarvos

DATA = os.environ.get("PALVEX_DATA_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "data"))
NETLIB = os.path.join(DATA, "lp", "netlib")
OK = tarvos.TarvosStatus.kOk


def read(path, free):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.setOptionValue("mps_parser_type_free", free)
    st = s.readModel(path)
    lp = s.getLp()
    m = lp.a_matrix_
    return st, (list(lp.col_names_), list(lp.row_names_), list(lp.col_cost_), list(lp.col_lower_),
                list(lp.col_upper_), list(lp.row_lower_), list(lp.row_upper_), list(m.start_), list(m.index_),
                list(m.value_), lp.offset_)


@pytest.mark.parametrize("name", ["afiro", "sc50a", "boeing2"])
@pytest.mark.parametrize("end", ["\r", "\r\n"])
def test_fixed_mps_line_ends_read_alike(tmp_path, name, end):
    src = os.path.join(NETLIB, name + ".mps")
    st, want = read(src, False)
    assert st == OK and want[0]
    text = open(src, newline="").read().replace("\r\n", "\n")
    path = str(tmp_path / (name + ".mps"))
    with open(path, "w", newline="") as f:
        f.write(text.replace("\n", end))
    for free in (False, True):
        got_st, got = read(path, free)
        assert got_st == OK and got == want, free
