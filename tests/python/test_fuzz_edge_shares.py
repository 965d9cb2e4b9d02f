"""The edge shares of the fuzz's maxsat, pb and fm routes (bench/fuzz/route_maxsat_edge.py,
route_pb.py, route_fm.py): they leave every other case of a seed as it was, they
reach each of their kinds, and their cases agree with brute force (maxsat:
weights a hair apart, far apart, without a short decimal, subnormal, near 2^53,
tops that weights reach, sums beyond 2^63 - 1, on both ways in and both WCNF
readers, exactly or for the weights as the solver's log says it rounded them;
pb: huge, repeated and zero coefficients, bounds outside the sums, several
conditionals, the incremental constraint tightened step by step, fractional
coefficients refused; fm: soft terms with weights at the edges solved by MaxSAT
on both back ends)."""
import os
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_fm, route_maxsat, route_maxsat_edge, route_pb  # noqa: E402
from bench.fuzz.worker import make_case  # noqa: E402

SEED = 1501


@pytest.mark.parametrize("route, module, attr, key", [("maxsat", route_maxsat_edge, "SHARE", "edge"),
                                                      ("pb", route_pb, "EDGE_SHARE", "edge"),
                                                      ("fm", route_fm, "SOFT_SHARE", "soft")])
def test_the_share_leaves_the_other_cases_of_a_seed_as_they_were(monkeypatch, route, module, attr, key):
    cases = {(seed, k): make_case(route, seed, k) for seed in (11, SEED) for k in range(200)}
    monkeypatch.setattr(module, attr, 0.0)
    shared = 0
    for (seed, k), case in cases.items():
        if case.get(key):
            shared += 1
        else:
            assert case == make_case(route, seed, k), (seed, k)
    assert 60 <= shared <= 150          # about a quarter of 400


@pytest.mark.parametrize("draw, kinds", [(route_pb.gen_edge, route_pb.EDGE_KINDS),
                                         (route_maxsat_edge.generate, route_maxsat_edge.FAMILIES)])
def test_every_kind_is_drawn(draw, kinds):
    import random
    assert {draw(random.Random(k))["edge"] for k in range(200)} == set(kinds)


def _shared(route, key, count):
    out, k = [], 0
    while len(out) < count:
        case = make_case(route, SEED, k)
        if case.get(key):
            out.append((k, case))
        k += 1
    return out


# maxsat: searches 0, 2 and 3 (MSU3, unweighted only), without the preprocessor's scripts
@pytest.mark.parametrize("route, key, count", [("maxsat", "edge", 16), ("pb", "edge", 40), ("fm", "soft", 16)])
def test_shared_cases_agree_with_brute_force(tmp_path, route, key, count):
    mod = {"maxsat": route_maxsat, "pb": route_pb, "fm": route_fm}[route]
    for index, case in _shared(route, key, count):
        expected = mod.oracle(case, str(tmp_path))
        for variant in mod.variants(case):
            if route == "maxsat" and (variant.split("/")[0] not in ("alg0", "alg2", "alg3") or "script" in variant):
                continue
            verdict, detail = mod.check(case, variant, expected, str(tmp_path))
            if verdict == "disagree" and mod.known(case, variant, detail):
                continue
            assert verdict in ("agree", "refused"), "case %d %s: %s" % (index, variant, detail)
