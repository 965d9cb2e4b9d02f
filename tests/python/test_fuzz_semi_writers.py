"""The semi-variable share of the fuzz's writers route: cbc's default reading of
a file of ours with semi-variables, which its preprocessing gets wrong, is named
as that peer split only when our reader on the same file, cbc with its
preprocessing off on the same file and cbc on the oracle's binary reformulation
all reach the reference; cbc's reading of a semi-variable with lower bound 0 as
one that is 0 or at least 1 is named only when its point reaches the optimum of
the model with that bound raised to 1 (or, when cbc calls the file infeasible,
only when that model is infeasible); otherwise they stay disagreements."""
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
# writers route, seed 612, case 51: cbc with its preprocessing throws ("Illegal index 2 in setColLower")
CASE_612_51 = {'n': 3, 'cost': [6.0, 4.0, 1.0], 'lower': [3.5, -2.0, 0.0], 'upper': [6.5, 4.0, 3.5],
               'rows': [[-INF, 9.0, {'0': -2.3333333333333335, '2': 4.0}], [4.427, 5.427, {'1': 2.3333333333333335}]],
               'integer': [False, True, True], 'sense': 1, 'offset': 3.0, 'semi': [2, 0, 3]}
# writers route, seed 611, case 161: no rows; cbc's preprocessing fails an assertion of its own
CASE_611_161 = {'n': 4, 'cost': [-3.0, 4.0, 1.0, 2.0], 'lower': [3.5, 1.25, 4.0, -3.0], 'upper': [5.5, 5.25, 6.0, 2.0],
                'rows': [], 'integer': [False, False, False, True], 'sense': -1, 'offset': 0.0, 'semi': [2, 2, 2, 0]}
CASES = [(CASE_33, ("optimal", -1.0), "infeasible"), (CASE_513, ("optimal", -16.5), "optimal -11.5"),
         (CASE_612_51, ("optimal", 11.0), "error"), (CASE_611_161, ("optimal", 31.0), "crash")]


def writers_check(case, folder):
    expected = route_semi.oracle(case, folder, _plain_oracle)
    return expected, route_semi.writers_check(case, "lp/cbc", expected, folder, new_solver, run_solver,
                                              OPTION_SETS, _plain_oracle)


@pytest.mark.parametrize("case,reference,cbc", CASES, ids=["601-33", "601-513", "612-51", "611-161"])
def test_cbc_preprocessing_of_semi_variables_is_named(case, reference, cbc, tmp_path):
    expected, (verdict, detail) = writers_check(case, str(tmp_path))
    assert expected["consensus"][0] == reference[0]
    assert expected["consensus"][1] == pytest.approx(reference[1], abs=1e-6)
    assert verdict == SPLIT, detail
    assert detail.startswith("cbc's preprocessing of semi-variables: cbc on our lp file: %s; " % cbc), detail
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

    def holds(expected, run_solver):
        return route_semi.file_holds_reference(CASE_33, "lp", _written(CASE_33, tmp_path), ref, expected,
                                               new_solver, run_solver)

    def ours_elsewhere(s):
        """Our reader at the point x0 = 8, x1 = 4 (feasible, 4 worse)."""
        word, obj, x = run_solver(s)
        return word, obj + 4, [x[0], x[1] + 1]

    assert holds(expected, run_solver)
    assert not holds(expected, ours_elsewhere)
    # cbc on the binary reformulation finding another optimum
    assert not holds(dict(expected, peers=dict(expected["peers"], cbc=["optimal", ref[1] + 1])), run_solver)


# cbc reads a semi-continuous column in [0, 5] as 0 or in [1, 5]: x0 = 0.3 is the optimum, cbc answers x0 = 1
CASE_ZERO = {'n': 2, 'cost': [1.0, 2.0], 'lower': [0.0, 0.0], 'upper': [5.0, 3.0],
             'rows': [[0.3, INF, {'0': 1.0, '1': 1.0}]], 'integer': [False, True], 'sense': 1, 'offset': 0.0,
             'semi': [2, 0]}


@pytest.mark.parametrize("fmt", ["lp", "mps-free"])
def test_cbc_reading_of_a_zero_lower_bound_is_named(fmt, tmp_path):
    expected = route_semi.oracle(CASE_ZERO, str(tmp_path), _plain_oracle)
    assert expected["consensus"][1] == pytest.approx(0.3, abs=1e-9)
    verdict, detail = route_semi.writers_check(CASE_ZERO, fmt + "/cbc", expected, str(tmp_path), new_solver,
                                               run_solver, OPTION_SETS, _plain_oracle)
    assert verdict == SPLIT, detail
    assert detail.startswith("cbc reads a semi-variable with lower bound 0 as 0 or at least 1: cbc on our %s file: "
                             "optimal 1.0; its point meets the model with the lower bounds of the semi-variables [0] "
                             "raised to 1, whose optimum (the oracle's) it reaches: 1.0" % fmt), detail


def test_zero_lower_reading_not_named_for_another_point(tmp_path):
    # x0 = 2 meets the raised model but does not reach its optimum 1
    assert route_semi.cbc_zero_lower_split(CASE_ZERO, [2.0, 0.0], str(tmp_path), _plain_oracle) is None
    assert route_semi.cbc_zero_lower_split(CASE_ZERO, [1.0, 0.0], str(tmp_path), _plain_oracle) is not None
    # no semi-variable with lower bound 0: nothing to name
    assert route_semi.cbc_zero_lower_split(dict(CASE_ZERO, lower=[1.0, 0.0]), [1.0, 0.0], str(tmp_path),
                                           _plain_oracle) is None


# writers route, seed 706, case 1060: x0 semi-continuous in [0, 4], x1 semi-integer in [1, 2e5];
# 9 x0 + 6 x1 = 4 holds at x0 = 4/9, x1 = 0 (optimum -4/3), cbc calls the file infeasible: with x0's
# lower bound raised to 1 no point is left
CASE_1060 = {'n': 2, 'cost': [-3.0, 4.0], 'lower': [0.0, 1.0], 'upper': [4.0, 200000.0],
             'rows': [[4.0, 4.0, {'0': 9.0, '1': 6.0}], [-INF, 18.0, {'0': -6.45}]], 'integer': [False, True],
             'sense': 1, 'offset': 0.0, 'semi': [2, 3]}


def test_cbc_infeasible_reading_of_a_zero_lower_bound_is_named(tmp_path):
    expected = route_semi.oracle(CASE_1060, str(tmp_path), _plain_oracle)
    assert expected["consensus"][1] == pytest.approx(-4.0 / 3, abs=1e-6)
    verdict, detail = route_semi.writers_check(CASE_1060, "lp/cbc", expected, str(tmp_path), new_solver,
                                               run_solver, OPTION_SETS, _plain_oracle)
    assert verdict == SPLIT, detail
    assert "cbc reads a semi-variable with lower bound 0 as 0 or at least 1: cbc on our lp file: infeasible; " \
           "the model with the lower bounds of the semi-variables [0] raised to 1 is infeasible" in detail, detail
    # the raised model of CASE_ZERO is feasible: an infeasible reading of it stays unnamed
    assert route_semi.cbc_zero_lower_split(CASE_ZERO, None, str(tmp_path), _plain_oracle, "infeasible") is None


def _written(case, folder):
    w, st = route_semi.pass_model(case, {}, new_solver)
    path = os.path.join(str(folder), "written.lp")
    assert w.writeModel(path) in (route_semi.OK, route_semi.WARN)
    return path


# writers route, seed 671, case 445: feasible (x7 >= 120000 on the piece x7 >= 3) and unbounded
# (x2 >= 3 with cost -3 in no row); cbc calls the model and its zero-objective copy infeasible
# through its preprocessing ("possible tolerance issue") and glpsol refuses the 10.5 bound of
# an integer column, so cbc's word alone stood as the consensus
CASE_671_445 = {'n': 8, 'cost': [4.0, -3.0, -3.0, 1.0, 9.0, 1.0, -1.0, -1.0],
                'lower': [-INF, 0.0, 3.0, -INF, 4.0, 0.0, -INF, 3.0],
                'upper': [INF, INF, INF, 8.0, 10.5, INF, INF, INF],
                'rows': [[-8.909, INF, {'0': 3.0, '1': 9.0, '4': -4.0, '5': -4.0, '6': 4.9, '7': 6.48}],
                         [-INF, INF, {'0': -4.0, '1': -3.0, '2': 4.0, '3': 3.0, '4': 9.9, '6': 6.0, '7': 4.0}],
                         [-INF, 14.0, {'0': -3.0, '3': -1.0, '7': 2.64}],
                         [-1.0, INF, {'5': -4.0, '6': -5.0, '7': -1.64}],
                         [-INF, -120000.0, {'7': -1.0}]],
                'integer': [True, True, True, True, True, False, True, False], 'sense': 1, 'offset': 0.0,
                'semi': [0, 0, 0, 0, 3, 0, 0, 2]}


def test_a_lone_peer_whose_infeasibility_the_point_check_contradicts_is_not_the_consensus(tmp_path):
    expected = route_semi.oracle(CASE_671_445, str(tmp_path), _plain_oracle)
    assert expected["consensus"] == ["unbounded", None]
    for fmt in ("lp", "mps-free"):
        verdict, detail = route_semi.writers_check(CASE_671_445, fmt + "/ours", expected, str(tmp_path), new_solver,
                                                   run_solver, OPTION_SETS, _plain_oracle)
        assert verdict != DISAGREE, detail


def test_consensus_needs_more_than_one_unconfirmed_peer(tmp_path, monkeypatch):
    # a zero-objective check that no peer decides leaves a lone "infeasible" undecided
    monkeypatch.setattr(peers, "feasible", lambda model, folder: None)
    model = dict(CASE_671_445, semi=None)
    assert peers.consensus({"cbc": ("infeasible", None), "glpsol": ("integer undefined", None)},
                           model=model, folder=str(tmp_path)) is None
    assert peers.consensus({"cbc": ("infeasible", None), "glpsol": ("infeasible", None)},
                           model=model, folder=str(tmp_path)) == ("infeasible", None)


# writers route, seed 684, case 744 cut down: x0 semi-continuous in [0, 0] (so 0) must
# keep row 0 at 0.5 or more with x1 <= 3 on its own; cbc reads the MPS file's "SC BOUND 0"
# as no upper bound and raises x0
CASE_684_744 = {'n': 2, 'cost': [3.0, 4.0], 'lower': [0.0, 0.0], 'upper': [0.0, 3.0],
                'rows': [[0.5, INF, {'0': 1.0, '1': 1.0}]], 'integer': [False, False], 'sense': -1,
                'offset': 0.0, 'semi': [2, 0]}


@pytest.mark.parametrize("fmt", ["mps-free", "mps-fixed"])
def test_cbc_reading_an_sc_bound_of_zero_as_none_is_a_peer_split(tmp_path, fmt):
    folder = str(tmp_path)
    expected = route_semi.oracle(CASE_684_744, folder, _plain_oracle)
    assert expected["consensus"][0] == "optimal" and expected["consensus"][1] == pytest.approx(12.0)
    verdict = route_semi.writers_check(CASE_684_744, fmt + "/cbc", expected, folder, new_solver, run_solver,
                                       OPTION_SETS, _plain_oracle)
    assert verdict[0] == SPLIT and "SC bound of 0" in verdict[1], verdict


# writers route, seed 4055, case 741: 4.31 x1 = 1 holds x1 (semi-continuous in [0, 6]) at 1/4.31;
# x2 (semi-continuous in [4, 2e5]) at 0 would need x0 < 0 in row 0, so x2 = 4, x0 = 1.34226 and the
# optimum is -1.6217771 (by hand). cbc calls our files infeasible: with x1's lower bound raised to 1
# no point is left
CASE_741 = {'n': 3, 'cost': [1.0, -2.0, 0.0], 'lower': [0.0, 0.0, 4.0], 'upper': [INF, 6.0, 200000.0],
            'rows': [[-1.26, -1.26, {'0': 8.52, '1': -3.0, '2': -3.0}], [-9.0, INF, {'0': -1.0, '1': -5.0}],
                     [1.0, 1.0, {'1': 4.31}]],
            'integer': [False, False, False], 'sense': 1, 'offset': -2.5, 'semi': [0, 2, 2]}
OPTIMUM_741 = (-1.26 + 3 / 4.31 + 12) / 8.52 - 2 / 4.31 - 2.5      # x0 - 2 x1 - 2.5


@pytest.mark.parametrize("fmt", ["lp", "mps-free", "mps-fixed"])
def test_cbc_infeasible_reading_of_a_forced_fraction_is_named_only_when_we_reach_the_optimum(fmt, tmp_path):
    expected = route_semi.oracle(CASE_741, str(tmp_path), _plain_oracle)
    assert expected["consensus"][0] == "optimal"
    assert expected["consensus"][1] == pytest.approx(OPTIMUM_741, abs=1e-6)
    verdict, detail = route_semi.writers_check(CASE_741, fmt + "/ours", expected, str(tmp_path), new_solver,
                                               run_solver, OPTION_SETS, _plain_oracle)
    assert verdict == "agree", detail
    verdict, detail = route_semi.writers_check(CASE_741, fmt + "/cbc", expected, str(tmp_path), new_solver,
                                               run_solver, OPTION_SETS, _plain_oracle)
    assert verdict == SPLIT, detail
    assert "cbc on our %s file: infeasible; the model with the lower bounds of the semi-variables [1] raised to 1 " \
           "is infeasible" % fmt in detail, detail

    def ours_as_cbc(s):        # our reader wrong the way cbc is
        run_solver(s)
        return "infeasible", None, None
    for variant in (fmt + "/cbc", fmt + "/ours"):
        verdict, detail = route_semi.writers_check(CASE_741, variant, expected, str(tmp_path), new_solver,
                                                   ours_as_cbc, OPTION_SETS, _plain_oracle)
        assert verdict == DISAGREE, (variant, detail)
