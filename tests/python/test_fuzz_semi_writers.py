"""The semi-variable share of the fuzz's writers route: cbc's default reading of
a file of ours with semi-variables, which its preprocessing gets wrong, is named
as that peer split only when our reader on the same file, cbc with its
preprocessing off on the same file and cbc on the oracle's binary reformulation
all reach the reference; otherwise it stays a disagreement."""
import math
import os
import shutil
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import peers, route_semi  # noqa: E402
from bench.fuzz.common import DISAGREE, SPLIT  # noqa: E402
from bench.fuzz.route_lp import OPTION_SETS, new_solver, run_solver  # noqa: E402
from bench.fuzz.route_writers import _plain_oracle  # noqa: E402

INF = math.inf
pytestmark = pytest.mark.skipif(shutil.which("cbc") is None or shutil.which("glpsol") is None,
                                reason="cbc or glpsol missing")

# writers route, seed 601, case 33 cut down: x0 semi-continuous in [2, 8], x1 integer;
# cbc with its preprocessing calls the model infeasible, the optimum is x0 = 8, x1 = 3
CASE_33 = {'n': 2, 'cost': [-2.0, 4.0], 'lower': [2.0, 0.0], 'upper': [8.0, INF],
           'rows': [[-INF, -5.0, {'0': 1.0, '1': -4.93}]], 'integer': [False, True], 'sense': 1, 'offset': 3.0,
           'semi': [2, 0]}
# writers route, seed 601, case 513: cbc with its preprocessing ends at x6 = 0 (cost -3, room to 2),
# -11.5 instead of -16.5
CASE_513 = {'n': 8, 'cost': [-1.0, -1.0, 5.0, 2.0, 2.0, -1.0, -3.0, 4.0],
            'lower': [-1.0, 3.0, 0.0, -1.0, 3.0, 0.0, -2.0, 0.0],
            'upper': [6.0, 8.0, INF, 3.0, 7.0, 200000.0, 2.0, 5.0],
            'rows': [[-INF, -3.942, {'0': -3.28, '3': 3.0, '5': -3.0, '6': 1.0, '7': 5.0}],
                     [-INF, 0.0, {'4': -2.0, '5': -3.0}],
                     [-8.0, INF, {'0': -2.0, '1': -3.0, '2': -9.36, '3': -5.0, '4': 1.48, '5': -2.0, '6': -1.0,
                                  '7': 9.0}],
                     [4.0, INF, {'7': 2.0}]],
            'integer': [True] * 8, 'sense': 1, 'offset': -2.5, 'semi': [0, 0, 0, 0, 3, 3, 0, 0]}
CASES = [(CASE_33, ("optimal", -1.0)), (CASE_513, ("optimal", -16.5))]


def writers_check(case, folder):
    expected = route_semi.oracle(case, folder, _plain_oracle)
    return expected, route_semi.writers_check(case, "lp/cbc", expected, folder, new_solver, run_solver,
                                              OPTION_SETS, _plain_oracle)


@pytest.mark.parametrize("case,reference", CASES, ids=["c33", "c513"])
def test_cbc_preprocessing_of_semi_variables_is_named(case, reference, tmp_path):
    expected, (verdict, detail) = writers_check(case, str(tmp_path))
    assert expected["consensus"][0] == reference[0]
    assert expected["consensus"][1] == pytest.approx(reference[1], abs=1e-6)
    assert verdict == SPLIT, detail
    assert detail.startswith("cbc's preprocessing of semi-variables: cbc on our lp file: ")
    assert "with -preprocess off cbc reaches optimal %r" % expected["consensus"][1] in detail


def _coin_without_preprocessing_as(answer):
    """peers.coin, except that cbc with its preprocessing off gives `answer`."""
    coin = peers.coin

    def fake(binary, path, n, extra=(), colmap=peers.c_names):
        if "-preprocess" in extra:
            return answer(coin(binary, path, n, extra, colmap))
        return coin(binary, path, n, extra, colmap)
    return fake


@pytest.mark.parametrize("answer", [
    lambda got: ("infeasible", None),                                 # cbc wrong without its preprocessing too
    lambda got: (got[0], [v + (1.0 if j == 1 else 0.0) for j, v in enumerate(got[1])]),   # a worse point
], ids=["infeasible", "worse-point"])
def test_not_named_when_cbc_without_preprocessing_differs(answer, tmp_path, monkeypatch):
    monkeypatch.setattr(peers, "coin", _coin_without_preprocessing_as(answer))
    verdict, detail = writers_check(CASE_33, str(tmp_path))[1]
    assert verdict == DISAGREE, detail


def test_not_named_when_our_reader_or_the_reformulation_differs(tmp_path):
    expected = route_semi.oracle(CASE_33, str(tmp_path), _plain_oracle)
    ref = tuple(expected["consensus"])

    def named(expected, run_solver):
        return route_semi.cbc_preprocessing_split(CASE_33, "lp", _written(CASE_33, tmp_path), ref, expected,
                                                  new_solver, run_solver)

    def ours_elsewhere(s):
        """Our reader at the point x0 = 8, x1 = 4 (feasible, 4 worse)."""
        word, obj, x = run_solver(s)
        return word, obj + 4, [x[0], x[1] + 1]

    assert named(expected, run_solver) is not None
    assert named(expected, ours_elsewhere) is None
    # cbc on the binary reformulation finding another optimum
    assert named(dict(expected, peers=dict(expected["peers"], cbc=["optimal", ref[1] + 1])), run_solver) is None


def _written(case, folder):
    w, st = route_semi.pass_model(case, {}, new_solver)
    path = os.path.join(str(folder), "written.lp")
    assert w.writeModel(path) in (route_semi.OK, route_semi.WARN)
    return path
