"""The edge-weight share of the fuzz's maxsat route (bench/fuzz/route_maxsat_edge.py):
it leaves every other case of a seed as it was, it reaches each of its families,
and its cases agree with the brute-force optimum on both ways in, with and
without the preprocessor (exactly, or for the weights as the solver's log says
it rounded them)."""
import os
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_maxsat, route_maxsat_edge  # noqa: E402
from bench.fuzz.worker import make_case  # noqa: E402

SEED = 1501


def test_the_share_leaves_the_other_cases_of_a_seed_as_they_were(monkeypatch):
    cases = {(seed, k): make_case("maxsat", seed, k) for seed in (11, SEED) for k in range(200)}
    monkeypatch.setattr(route_maxsat_edge, "SHARE", 0.0)
    edge = 0
    for (seed, k), case in cases.items():
        if route_maxsat_edge.is_edge(case):
            edge += 1
        else:
            assert case == make_case("maxsat", seed, k), (seed, k)
    assert 60 <= edge <= 150          # about a quarter of 400


def test_every_family_is_drawn():
    import random
    families = {route_maxsat_edge.generate(random.Random(k))["edge"] for k in range(200)}
    assert families == set(route_maxsat_edge.FAMILIES)


def _edge_cases(count):
    out, k = [], 0
    while len(out) < count:
        case = make_case("maxsat", SEED, k)
        if route_maxsat_edge.is_edge(case):
            out.append((k, case))
        k += 1
    return out


@pytest.mark.parametrize("index, case", _edge_cases(16), ids=lambda v: str(v) if isinstance(v, int) else "")
def test_edge_cases_agree_with_the_brute_force_optimum(tmp_path, index, case):
    expected = route_maxsat.oracle(case, str(tmp_path))
    for variant in route_maxsat.variants(case):
        if variant.split("/")[0] not in ("alg0", "alg2", "alg3") or "script" in variant:
            continue
        verdict, detail = route_maxsat.check(case, variant, expected, str(tmp_path))
        assert verdict in ("agree", "refused"), "%s case %d %s: %s" % (case["edge"], index, variant, detail)
