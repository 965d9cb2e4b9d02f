"""The LP oracle of the differential fuzz (bench/fuzz/route_lp.py): an optimum
that differs from the peers' recomputed objectives is told apart from a wrong
answer only by exact facts: glpsol's exact simplex, or our own duals, whose
every infeasibility is within the dual feasibility tolerance, accounting for
the whole gap to a peer's point."""
import os
import shutil
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import peers, route_lp, route_mipmid, route_semi  # noqa: E402
from bench.fuzz.worker import make_case  # noqa: E402


@pytest.fixture(autouse=True)
def _cases_as_found(monkeypatch):
    # the pinned cases were found before a share of the MIPs got semi-variables
    # and before a share became mid-size structured MIPs
    monkeypatch.setattr(route_semi, "SHARE", 0.0)
    monkeypatch.setattr(route_mipmid, "SHARE", 0.0)

needs_peers = pytest.mark.skipif(shutil.which("glpsol") is None or shutil.which("cbc") is None,
                                 reason="glpsol or cbc missing")

# route lp, seed 261, case 754: after row 2's bounds change to [7, 12] the warm
# dual simplex ends at x0 = -4.56 (free, basic) with row 0's dual -7.3e-9 on the
# wrong side; the exact optimum moves x0 to -8010 and is 1.37e-4 lower, which
# is that dual times row 0's move of 18,690.
OURS_754 = [-4.564525884555045, 8.005675644384774e-05, 8.0, -1.0, -2.0, 6.860674358686856]
DUALS_754 = ([0.0, 0.0, -5.000428546945389, -4.9756971129547205, -2.000000002449053, 0.0],
             [-7.347158969864532e-09, -1.714337092968391e-05, -0.42855429254765787])
EXACT_754 = [-8010.0, 0.0, 8.0, -1.0, -2.0, 6.860571428571427]


def test_dual_tolerance_gap_measures_the_wrongly_signed_duals():
    case = make_case("lp", 261, 754)
    case = route_lp.changed_model(case, case["change"])
    gap = peers.objective(case, OURS_754) - peers.objective(case, EXACT_754)
    slack = route_lp.dual_tolerance_gap(case, OURS_754, DUALS_754, EXACT_754)
    assert gap == pytest.approx(1.3724e-4, rel=1e-3)
    assert slack == pytest.approx(gap, rel=1e-3)
    # a dual beyond the tolerance proves nothing, nor do missing duals
    worse = (DUALS_754[0], [-2e-7] + DUALS_754[1][1:])
    assert route_lp.dual_tolerance_gap(case, OURS_754, worse, EXACT_754) is None
    assert route_lp.dual_tolerance_gap(case, OURS_754, None, EXACT_754) is None
    # row 0's dual put on its right side (0) leaves the column duals missing
    # c - A'y by 2.33 x 7.3e-9 on x0, whose move to the exact point carries the
    # same allowance; column duals made to meet c - A'y give x0 that reduced
    # cost as its own infeasibility: the gap is explained either way, not lost
    right = (DUALS_754[0], [0.0] + DUALS_754[1][1:])
    assert route_lp.dual_tolerance_gap(case, OURS_754, right, EXACT_754) == pytest.approx(gap, rel=1e-3)
    met = ([-2.3333333333333335 * DUALS_754[1][0]] + DUALS_754[0][1:], right[1])
    assert route_lp.dual_tolerance_gap(case, OURS_754, met, EXACT_754) == pytest.approx(gap, rel=1e-3)
    # a column dual that misses c - A'y by more than the tolerance vouches for nothing
    missing = (DUALS_754[0][:2] + [DUALS_754[0][2] + 1e-6] + DUALS_754[0][3:], DUALS_754[1])
    assert route_lp.dual_tolerance_gap(case, OURS_754, missing, EXACT_754) is None


@needs_peers
def test_objective_disagreements_are_explained_only_by_exact_facts(tmp_path):
    route = route_lp.route("lp")
    case = make_case("lp", 261, 754)
    case = route_lp.changed_model(case, case["change"])
    obj = peers.objective(case, OURS_754)
    note = route.explain_lp_objective(case, obj, OURS_754, DUALS_754, [-38.6705714], 1e-6, str(tmp_path))
    assert note and note.startswith("[within the dual tolerance")
    assert "dual feasibility tolerance" in route.known(case, "resolve-after-row_bounds/default", "ours: " + note)
    # without our duals, or with an objective the duals do not account for, nothing is explained
    assert route.explain_lp_objective(case, obj, OURS_754, None, [-38.6705714], 1e-6, str(tmp_path)) is None
    assert route.explain_lp_objective(case, obj + 1e-3, OURS_754, DUALS_754, [-38.6705714], 1e-6,
                                      str(tmp_path)) is None
    # route lp, seed 311, case 1458 without scaling: row 1's dual -1e-8 on the wrong side hides a move of
    # x5 by 2.35e7 that lowers the objective from -15.5 to -39.75: the tolerance explains it, the loss stays
    c1458 = make_case("lp", 311, 1458)
    x1458 = [-1.5, 0.0, 3.0, 2.300000016, -2.0, 8e-05]
    d1458 = ([2.00000002, 100003.0, -4.666666666666667, 0.0, -2.0, 0.0], [-1.0, -1e-08, -0.0])
    note = route.explain_lp_objective(c1458, -15.50000008, x1458, d1458, [-39.75], 1e-6, str(tmp_path))
    assert note and note.startswith("[far from the optimum within the dual tolerance")
    assert "far from the exact optimum" in route.family(c1458, "passModel/noscale", "ours: " + note)
    assert route.known(c1458, "passModel/noscale", "ours: " + note) is None
    # route lp, seed 261, case 813 as the fixed MPS file holds it: clp's and cbc's points are printed
    # with eight digits (62058.803 - 62058.003), so their recomputed objective 23.8 misses the exact 23.80016
    cut = peers.fixed_model(make_case("lp", 261, 813))
    note = route.explain_lp_objective(cut, 23.80015999999887, None, None, [23.8], 1e-6, str(tmp_path))
    assert note and note.startswith("glpsol --exact: 23.80015999")
    assert route.explain_lp_objective(cut, 23.8, None, None, [23.8], 1e-6, str(tmp_path)) is None


@needs_peers
def test_the_exact_simplex_reads_our_lp_file_without_its_constant(tmp_path):
    # route writers, seed 281, case 184: clp and cbc answer "optimal" on our LP file of an unbounded LP
    # (they answer unbounded on the oracle's own); glpsol reads no objective constant, so it is dropped
    from bench.fuzz import route_writers
    case = make_case("writers", 281, 184)
    path, st = route_writers.write(case, "lp", str(tmp_path))
    assert "-2.5" in open(path).read()
    assert route_writers.exact_file_status(path, case["n"], "--lp", peers.x_names)[0] == "unbounded"
    status, detail = route_writers.check(case, "lp/clp", {"consensus": ("unbounded", None),
                                                         "peers": {"clp": ["unbounded", None]}}, str(tmp_path))
    from bench.fuzz.common import AGREE, SPLIT
    assert status == AGREE or (status == SPLIT and "glpsol --exact on that file: unbounded" in detail), detail


@needs_peers
def test_a_tolerance_feasible_point_of_an_exactly_infeasible_lp_is_named(tmp_path):
    # route lp, seed 351, case 536 without presolve: row 4 puts x2 in [7.5e-5, 8e-5] and row 2,
    # 0.001 x2 <= 0, is left by 7.5e-8 only, inside the feasibility tolerance; no exact point exists
    case = make_case("lp", 351, 536)
    x = [0.0, 0.0, 7.5e-05]
    assert route_lp.absolute_violation(case, x) == pytest.approx(7.5e-8, rel=1e-9)
    assert route_lp.exact_status(case, str(tmp_path)) == "infeasible"
    detail = "ours: optimal [our point meets the rows and bounds within the feasibility tolerance 1e-7 only]"
    assert "within the feasibility tolerance" in route_lp.route("lp").known(case, "passModel/nopresolve", detail)


@needs_peers
def test_a_peer_point_of_huge_values_is_settled_by_the_exact_simplex_on_the_file(tmp_path):
    # route writers, seed 381, case 1472: clp on our MPS file ends on the optimal face far out
    # (x0 = 1e10, x1 = -1e10, x5 = 1e10, printed to eight digits); the objective recomputed from
    # the printed point is 16.5 against the optimum 17.2713333
    from bench.fuzz import route_writers
    from bench.fuzz.common import DISAGREE, SPLIT
    case = make_case("writers", 381, 1472)
    printed = [1e10, -1e10, -3.0, 5.25, 0.0, 1e10, 1.25, 3.0]
    best = 17.27133334
    got = peers.objective(case, printed)
    assert abs(got - best) > 0.5
    assert route_writers.printed_digits_explain(case, printed, got, best)
    # a point of ordinary size gives no such excuse
    assert not route_writers.printed_digits_explain(case, [0.0, 0.0, -3.0, 5.25, 0.0, 0.5, 1.25, 3.0], got, best)
    expected = {"consensus": ("optimal", best), "peers": {"clp": ["optimal", best], "glpsol": ["optimal", best]}}
    status, detail = route_writers.check(case, "mps-fixed/clp", expected, str(tmp_path))
    assert status != DISAGREE, detail
    assert status != SPLIT or "glpsol --exact on that file" in detail, detail


def test_a_solve_error_is_named_only_when_the_growth_tolerance_explains_it(tmp_path):
    # route lp, seed 391, case 1712, presolve off with scaling: the dual phase 1 finds no pivot
    # above its growth tolerance 1e-9 and ends "Dual phase-1 not solved"; with 1e-12 it proves the
    # LP unbounded, as clp, cbc and glpsol do
    case = make_case("lp", 391, 1712)
    route = route_lp.route("lp")
    assert "as the peers" in route_lp.growth_tolerance_note(case, "nopresolve", "unbounded")
    # a verdict the lowered tolerance does not reach is not explained
    assert route_lp.growth_tolerance_note(case, "nopresolve", "infeasible") == ""
    status, detail = route.check(case, "passModel/nopresolve",
                                 {"consensus": ("unbounded", None), "peers": {"clp": ["unbounded", None]}},
                                 str(tmp_path))
    from bench.fuzz.common import AGREE
    assert status == AGREE or "growth tolerance" in route.known(case, "passModel/nopresolve", detail), detail


@needs_peers
def test_a_peer_calling_an_infeasible_lp_unbounded_on_our_file_is_settled_by_the_exact_simplex(tmp_path):
    # route writers, seed 431, case 1071: 5 <= -1e5 x1 <= 7 with x1 >= 0 has no point; clp's presolve
    # says so on our MPS file, but its simplex then reports the LP dual infeasible ("unbounded")
    from bench.fuzz import route_writers
    from bench.fuzz.common import DISAGREE, SPLIT
    case = make_case("writers", 431, 1071)
    expected = {"consensus": ("infeasible", None), "peers": {"clp": ["infeasible", None]}}
    for fmt in ("mps-fixed", "mps-free"):
        status, detail = route_writers.check(case, fmt + "/clp", expected, str(tmp_path))
        assert status != DISAGREE, detail
        assert status != SPLIT or "glpsol --exact on that file: infeasible" in detail, detail


@needs_peers
def test_a_peer_mip_optimum_better_only_by_its_printed_digits_is_settled_by_its_integers(tmp_path):
    # route mip, seed 501, case 1030: the optimum is -8.5 (x0 = 6, x1 = 2, x3 = 2, x2 = -17/6);
    # glpsol prints x2 as -2.83333, so its recomputed objective is -8.50001, and cbc's point
    # breaks row 1
    from bench.fuzz.common import DISAGREE, SPLIT
    case = make_case("mip", 501, 1030)
    route = route_lp.route("mip")
    assert "no better than ours" in route_lp.peer_integers_no_better(case, -8.5, 1e-6, str(tmp_path))
    # an objective worse than the peers' integers give is not excused
    assert route_lp.peer_integers_no_better(case, -8.4, 1e-6, str(tmp_path)) is None
    expected = route.oracle(case, str(tmp_path))
    status, detail = route.check(case, "passModel/gap0", expected, str(tmp_path))
    assert status != DISAGREE, detail
    assert status != SPLIT or "no better than ours" in detail, detail


@needs_peers
def test_a_peer_failing_on_our_mip_file_is_settled_by_the_other_peer_on_that_file(tmp_path):
    # route writers, seed 511, case 15: cbc's preprocessing calls our LP file of a small MIP
    # infeasible; glpsol reads the same file and finds the oracle's optimum -41.669
    from bench.fuzz import route_writers
    from bench.fuzz.common import DISAGREE, SPLIT
    case = make_case("writers", 511, 15)
    expected = route_writers.oracle(case, str(tmp_path))
    status, detail = route_writers.check(case, "lp/cbc", expected, str(tmp_path))
    assert status != DISAGREE, detail
    assert status != SPLIT or "glpsol on that file" in detail, detail
    # an optimum the other peer does not reach on the file is no excuse
    wrong = dict(expected, consensus=("optimal", -50.0))
    status, detail = route_writers.check(case, "lp/cbc", wrong, str(tmp_path))
    assert status == DISAGREE, detail


@needs_peers
def test_a_mip_optimum_better_than_the_peers_and_exactly_feasible_splits_them(tmp_path):
    # route mip, seed 541, case 947 (a maximisation): our integers give -23677956.939 exactly;
    # glpsol prints x1 = 38165950 as 38166000 and its recomputed objective is -23677991.8
    from bench.fuzz.common import DISAGREE, SPLIT
    case = make_case("mip", 541, 947)
    route = route_lp.route("mip")
    expected = route.oracle(case, str(tmp_path))
    status, detail = route.check(case, "passModel/gap0", expected, str(tmp_path))
    assert status != DISAGREE, detail
    assert status != SPLIT or "better than every peer's" in detail, detail


# route lp, seed 10390, case 74 (maximisation): clp answers optimal 11.53, cbc and glpsol
# unbounded; glpsol --exact: unbounded.
LP_PEERS_APART = {"n": 4, "cost": [0.0, -4.0, -3.1, 4.0], "lower": [-float("inf")] * 3 + [0.0],
                  "upper": [4.25, 5.25, float("inf"), float("inf")],
                  "rows": [[-3.36, float("inf"), {"0": -9.72, "1": -4.13, "2": 9.0, "3": -1.0}],
                           [-float("inf"), 3.914, {"0": -1.68, "1": 4.0, "3": 6.32}],
                           [-3.0, 7.0, {"0": -2.0, "1": 3.0, "2": -1.0, "3": 0.2}],
                           [-float("inf"), 6.0, {"0": 1.0, "1": 9.0, "2": 4.0, "3": 3.0}]],
                  "integer": [False] * 4, "sense": -1, "offset": 3.0}


@needs_peers
@pytest.mark.parametrize("answer, verdict", [
    (("unbounded", None, None), "agree"),
    (("optimal", 11.530539338, [0.0] * 4), "disagree"),     # clp's answer
])
def test_a_split_of_the_lp_peers_is_settled_by_the_exact_simplex(tmp_path, monkeypatch, answer, verdict):
    route = route_lp.route("lp")
    expected = {"peers": {"clp": ["optimal", 11.530539338], "cbc": ["unbounded", None],
                          "glpsol": ["unbounded", None]}, "consensus": None}
    monkeypatch.setattr(route, "solve", lambda case, variant, folder: answer)
    monkeypatch.setattr(peers, "violation", lambda case, x: None)
    got, detail = route.check(LP_PEERS_APART, "passModel/default", expected, str(tmp_path))
    assert got == verdict, detail
    assert expected["exact-lp"] == ("unbounded", None)


@needs_peers
def test_the_exact_lp_answer_gives_an_optimum_in_the_models_sense_with_its_offset(tmp_path):
    # max 3 x0 - x1 + 1 over x0 + x1 <= 2.5, x1 >= 0.5, x0 >= 0: x0 = 2 at x1 = 0.5 gives 6.5
    lp = {"n": 2, "cost": [3.0, -1.0], "lower": [0.0, 0.5], "upper": [float("inf")] * 2,
          "rows": [[-float("inf"), 2.5, {"0": 1.0, "1": 1.0}]], "integer": [False] * 2, "sense": -1, "offset": 1.0}
    assert route_lp.exact_lp_answer(lp, str(tmp_path)) == ("optimal", 6.5)
    assert route_lp.exact_lp_answer(dict(lp, lower=[0.0, 3.0]), str(tmp_path)) == ("infeasible", None)
    assert route_lp.exact_lp_answer(dict(lp, cost=[3.0, 1.0], rows=[[-float("inf"), 2.5, {"0": 1.0, "1": -1.0}]]),
                                    str(tmp_path)) == ("unbounded", None)
