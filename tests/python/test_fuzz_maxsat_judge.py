"""The MaxSAT route's judge (bench/fuzz/route_maxsat.py) on WCNF files whose
lines of weight 0 the reader leaves out (with a warning): such a line is no
soft clause, and in a file without a header (which declares only the
variables of the clauses it reads) a variable named on such a line alone is
not declared, so a model without it is whole."""
import os
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_maxsat as rm  # noqa: E402
from bench.fuzz import route_weights as rw  # noqa: E402
from bench.fuzz.common import AGREE  # noqa: E402

# variable 3 appears on the weight-0 line only; the optimum is 1 (x1 or x2)
CASE = {"n": 3, "hard": [[1, 2]], "soft": [[1, [-1]], [0, [3, -1]], [2, [-2]]], "cdst": False, "form": "h",
        "script": "", "script_searches": []}


# the weights route's cases of its own families are edge cases: weights 0 only
# (route weights seed 9701, case 129, family hard-only)
EDGE_CASE = {"n": 5, "hard": [[3]], "soft": [[0.0, [-2]], [0.0, [2, 3]], [0, [3]], [0, [-5]], [0, [5]], [0.0, [1, 5]]],
             "edge": "weights-hard-only", "top": None, "hard_w": None, "cdst": False, "form": "h",
             "script": "", "script_searches": []}


@pytest.mark.parametrize("case, soft_count", [(CASE, 2), (EDGE_CASE, 0)], ids=["plain", "edge"])
def test_weight_zero_lines_are_no_soft_clauses_of_either_route(case, soft_count):
    for route in ("file", "storage"):
        hard, soft = rm.stated(case, route)
        assert hard == case["hard"] and all(w > 0 for w, _ in soft) and len(soft) == soft_count


@pytest.mark.parametrize("search", [0, 2])
@pytest.mark.parametrize("case, optimum", [(CASE, "1"), (EDGE_CASE, "0")], ids=["plain", "edge"])
def test_a_header_less_file_declares_no_variable_of_a_weight_zero_line(case, optimum, search, tmp_path):
    expected = rm.oracle(case, str(tmp_path))
    assert expected["file"] == optimum
    verdict, detail = rm.check(case, "alg%d/none/file" % search, expected, str(tmp_path))
    assert verdict == AGREE, detail
    # the weights route hands such a file, weight-0 lines and all, to the same judge
    verdict, detail = rw.check_file_zero(case, "alg%d/none/file" % search, expected, str(tmp_path))
    assert verdict == AGREE, detail
