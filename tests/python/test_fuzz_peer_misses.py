"""Fuzz oracle cases where the peers, not Tarvos, miss the answer, told apart
by glpsol's exact simplex:

- route mip, seed 690, case 659: a ray of the continuous columns with the
  slope 3e-8 (x2 up by 1, x3 down by 1e-8 in a row 0.001 x2 + 1e5 x3 = 9e4);
  cbc and glpsol take the slope for 0 and answer optimal 31.04; the MIP is
  unbounded, as Tarvos says.
- route modify, seed 2848, case 87, step 3: cbc answers -46.03 on the
  modified MIP written with a ranged row as two rows, glpsol a point off a
  row; Tarvos' warm and fresh runs reach -47.99986 at a point that is exactly
  feasible with its integers fixed.
- route modify, seed 729, case 46, step 4: an LP whose exact optimum is
  -339.3103696 (rational simplex); clp, cbc and glpsol answer -339.3116 within
  their tolerances, Tarvos' warm and fresh runs the exact value.
"""
import os
import shutil
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import common, route_lp, route_modify, routes  # noqa: E402
from bench.fuzz.common import DISAGREE, SPLIT  # noqa: E402
from bench.fuzz.worker import make_case  # noqa: E402

needs_peers = pytest.mark.skipif(shutil.which("glpsol") is None or shutil.which("cbc") is None,
                                 reason="glpsol or cbc missing")


@needs_peers
def test_a_ray_with_a_slope_below_the_peers_tolerance_is_exactly_unbounded(tmp_path):
    case = make_case("mip", 690, 659)
    assert route_lp.exactly_unbounded_at_peer_integers(case, str(tmp_path))
    # with the cost of x3 at 0 the ray no longer improves the objective
    flat = dict(case, cost=[0.0 if j == 3 else c for j, c in enumerate(case["cost"])])
    assert not route_lp.exactly_unbounded_at_peer_integers(flat, str(tmp_path))


@needs_peers
def test_the_mip_route_names_the_unbounded_answer_a_split(tmp_path):
    case = make_case("mip", 690, 659)
    route = routes.get("mip")
    expected = route.oracle(case, str(tmp_path))
    verdict, detail = route.check(case, "passModel/default", expected, str(tmp_path))
    assert verdict == SPLIT, detail
    assert "unbounded" in detail


@needs_peers
@pytest.mark.parametrize("step", ["step3-sense", "step6-integrality"])
def test_a_warm_optimum_the_peers_miss_is_a_split(step, tmp_path, monkeypatch):
    monkeypatch.setattr(route_modify, "EDGE_SHARE", 0.0)      # the case as drawn before the route's edge share
    case = make_case("modify", 2848, 87)
    verdict, detail = route_modify.Route().check(case, step, None, str(tmp_path))
    assert verdict == SPLIT, detail
    assert "exactly feasible" in detail


@needs_peers
def test_a_warm_optimum_worse_than_the_peers_stays_a_disagreement(tmp_path, monkeypatch):
    # the same case with the exact simplex reporting a worse objective at our integers
    monkeypatch.setattr(route_modify, "EDGE_SHARE", 0.0)
    case = make_case("modify", 2848, 87)
    monkeypatch.setattr(route_lp, "exact_lp_with_integers_fixed", lambda *a, **k: ("optimal", -40.0))
    verdict, detail = route_modify.Route().check(case, "step3-sense", None, str(tmp_path))
    assert verdict == DISAGREE, detail


@needs_peers
@pytest.mark.parametrize("exact, verdict", [(None, SPLIT), (-339.3116, DISAGREE), (-339.0, DISAGREE)])
def test_an_lp_optimum_the_peers_miss_is_told_by_the_exact_simplex(exact, verdict, tmp_path, monkeypatch):
    # exact None: the rational simplex itself; otherwise an exact optimum that agrees with
    # the peers or with no one leaves the disagreement standing
    case = make_case("modify", 729, 46)
    if exact is not None:
        monkeypatch.setattr(common, "exact_mip_optimum", lambda *a, **k: ("optimal", exact))
    got, detail = route_modify.Route().check(case, "step4-coeff", None, str(tmp_path))
    assert got == verdict, detail
    if verdict == SPLIT:
        assert "exact optimum -339.3103696" in detail
