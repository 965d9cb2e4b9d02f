"""A warm MIP re-solve that gains through its feasibility tolerance, and the
rule that tells such a tolerance answer from a fault.

Route modify, seed 725, case 3: after a column with the entry 1e5 is added and
presolve is set on, the re-solve starts from the optimum kept from the run
before (an option change keeps it). That start's objective limit lets the root
propagation fix the integer column x2 at 9, and the root LP then ends with x5
basic at -1.66e-7, below its bound 0 within the LP's tolerance on the scaled
model: through the entry 1e5 that is worth 0.0094 of objective (34.8027 where
the exact optimum is 34.7933). The gain shrinks with the tolerance (about a
fifth of it on x5), so the answer stands on the tolerance alone; a fresh solve
branches on x2 and its node LPs end with x5 at its bound.

The judge of route modify files it, by the rule route_mip_tiny uses
(bench/fuzz/common.py), as a tolerance answer, when also the integers of the
point are optimal ones (glpsol --exact with them fixed reaches the exact
optimum); it still reports an optimum worse than the exact one, a point off
the model by more than 1e-6, a fractional integer column and a point whose
integers are not optimal."""
import os
import shutil
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import common, route_modify  # noqa: E402

INF = float("inf")

# the case as generated, and the model after its first four steps and the presolve option
S725_C3 = {
    "model": {"n": 5, "cost": [3.4, 8.46, -1.0, 3.0, 4.0], "lower": [0.0, 3.0, -INF, -1.0, -1.5],
              "upper": [INF, 6.0, INF, -1.0, -1.5],
              "rows": [[-4.0, -4.0, {"0": 9.0, "1": -2.0}],
                       [-INF, 9.0, {"0": 6.0, "1": 7.0, "2": -5.0, "3": -3.0, "4": 2.0}]],
              "integer": [False] * 5, "sense": -1, "offset": -2.5, "hess": None},
    "steps": [["row_bounds", 1, 5.0, 5.0], ["row_bounds", 0, -INF, 1.0], ["integrality", 2, True],
              ["add_col", 4.0, 0.0, 6.0, {"0": -1.0, "1": 100000.0}, False], ["option", "presolve", "true"],
              ["solution"]],
}
CHANGED = {"n": 6, "cost": [3.4, 8.46, -1.0, 3.0, 4.0, 4.0], "lower": [0.0, 3.0, -INF, -1.0, -1.5, 0.0],
           "upper": [INF, 6.0, INF, -1.0, -1.5, 6.0],
           "rows": [[-INF, 1.0, {"0": 9.0, "1": -2.0, "5": -1.0}],
                    [5.0, 5.0, {"0": 6.0, "1": 7.0, "2": -5.0, "3": -3.0, "4": 2.0, "5": 100000.0}]],
           "integer": [False, False, True, False, False, False], "sense": -1, "offset": -2.5, "hess": None}
EXACT = 34.79333333333334          # x = (4/3, 6, 9, -1, -1.5, 0)

needs_peers = pytest.mark.skipif(not (shutil.which("glpsol") and shutil.which("cbc") and shutil.which("clp")),
                                 reason="glpsol, cbc and clp")


def objective(x):
    return sum(c * v for c, v in zip(CHANGED["cost"], x)) + CHANGED["offset"]


def test_the_changed_model_is_the_one_replayed():
    model = route_modify.copy_model(S725_C3["model"])
    for step in S725_C3["steps"][:5]:
        model = route_modify.apply_to_model(model, step)
    assert model == CHANGED
    assert common.exact_mip_optimum(-1, CHANGED["cost"], CHANGED["lower"], CHANGED["upper"], CHANGED["integer"],
                                    CHANGED["rows"], offset=-2.5) == ("optimal", pytest.approx(EXACT, abs=1e-12))


def test_a_started_resolve_gains_by_the_tolerance_only():
    """The kept optimum as a start: the answer beats the exact optimum at a point
    within the tolerance, and by less with a smaller tolerance."""
    fresh, st = route_modify.model_solver(CHANGED, {"presolve": "true"})
    word, obj, x, _ = route_modify.run_word(fresh)
    assert word == "optimal" and obj == pytest.approx(EXACT, abs=1e-9)
    start = fresh.getSolution()
    gains = []
    for tol in (1e-6, 1e-8):
        s, st = route_modify.model_solver(CHANGED, {"presolve": "true", "mip_feasibility_tolerance": tol})
        s.setSolution(start)
        word, obj, x, _ = route_modify.run_word(s)
        assert word == "optimal"
        assert obj == pytest.approx(objective(x), abs=1e-9)
        v, f = common.mip_tolerance_excess(CHANGED, x)
        assert v <= tol and f <= tol
        assert -1 * (obj - EXACT) <= common.MIP_GAP_REL * EXACT        # not worse than the exact optimum
        gains.append(obj - EXACT)
    assert 0 < gains[1] <= 2e-2 * gains[0]             # the gain goes with the tolerance (a hundredth of it)


WARM_X = [1.3361019222180208, 6.0, 9.0, -1.0, -1.5, -1.6611533308122262e-07]


@needs_peers
@pytest.mark.parametrize("x, obj, answer", [
    # the warm run's point: 1.66e-7 below the bound of x5, better than the exact optimum
    (WARM_X, 34.80274587107994, True),
    # the exact optimum itself
    ([4 / 3, 6.0, 9.0, -1.0, -1.5, 0.0], EXACT, True),
    # an exactly feasible point worse than the exact optimum: a fault
    ([7 / 6, 6.0, 9.0, -1.0, -1.5, 1e-5], None, False),
    # 2e-6 below the bound of x5: off the model
    ([4 / 3 + 1e5 * 2e-6 / 6, 6.0, 9.0, -1.0, -1.5, -2e-6], None, False),
    # x2 fractional (rows kept by x0)
    ([4 / 3 + 5 * 0.5 / 6, 6.0, 9.5, -1.0, -1.5, 0.0], None, False),
], ids=["warm-point", "exact", "worse", "off-bound", "fractional"])
def test_the_tolerance_rule(x, obj, answer, tmp_path):
    obj = objective(x) if obj is None else obj
    text = route_modify.tolerance_answer(CHANGED, obj, x, str(tmp_path))
    assert (text is not None) == answer, text
    if answer:
        assert text.startswith("tolerance answer")


@pytest.mark.parametrize("at_integers, answer", [
    (("optimal", EXACT), True),
    # integers whose exact LP is worse than the exact optimum: the point gains more
    # than its continuous columns' tolerance explains
    (("optimal", 30.0), False),
    # no exact point at its integers
    (("infeasible", None), False),
], ids=["optimal-integers", "worse-integers", "no-exact-point"])
def test_the_tolerance_rule_asks_for_optimal_integers(at_integers, answer, tmp_path, monkeypatch):
    monkeypatch.setattr(route_modify.route_lp, "exact_lp_with_integers_fixed", lambda *a, **k: at_integers)
    assert (route_modify.tolerance_answer(CHANGED, 34.80274587107994, WARM_X, str(tmp_path)) is not None) == answer


@pytest.mark.parametrize("sense, obj, status, best, expected", [
    (1, 10.0, "optimal", 10.0005, True),      # a minimum below the exact one
    (1, 10.002, "optimal", 10.0, False),      # above it beyond the gap
    (-1, 10.0005, "optimal", 10.0, True),     # a maximum above the exact one
    (-1, 9.99, "optimal", 10.0, False),
    (1, 3.0, "infeasible", None, True),       # no exact point: ours holds by the tolerance
    (1, 3.0, None, None, False),              # undecided: nothing to lean on
    (1, 3.0, "unbounded", None, False),
])
def test_within_gap_of_exact(sense, obj, status, best, expected):
    assert common.within_gap_of_exact(sense, obj, status, best) == expected


@needs_peers
def test_the_judge_files_it_as_a_tolerance_answer(tmp_path):
    verdict, detail = route_modify.Route().check(S725_C3, "step4-option", None, str(tmp_path))
    assert verdict == common.SPLIT, detail
    assert detail.startswith("tolerance answer: warm optimal 34.8027"), detail
