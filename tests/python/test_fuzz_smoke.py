"""A seeded smoke of the differential fuzz (bench/fuzz): a few dozen cases per
route, each check compared with its independent oracle (minisat, brute force,
clp/cbc/glpsol, truth tables).  A route whose peer binary is missing is
skipped.  Every disagreement fails the test with the check and the oracle's
answer; `python -m bench.fuzz --route ROUTE --seed 11 --first N --cases 1`
redraws a case and writes its reproducer."""
import os
import shutil
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import routes  # noqa: E402
from bench.fuzz.run_fuzz import run_chunk  # noqa: E402

SEED = 11
CASES = {"sat": 40, "maxsat": 25, "pb": 40, "bxpr": 60, "lp": 40, "mip": 25, "iis": 25, "writers": 20, "fm": 30,
         "encoder": 40, "qp": 40, "linr": 40, "modify": 15, "maxsat_mid": 8}


@pytest.mark.parametrize("route", list(CASES))
def test_fuzz_route_agrees_with_its_oracle(route, tmp_path):
    missing = [b for b in routes.get(route).PEERS if shutil.which(b) is None]
    if missing:
        pytest.skip("peer binary missing: " + ", ".join(missing))
    records = run_chunk(route, SEED, 0, CASES[route], str(tmp_path), timeout=60.0)
    checked = [r for r in records if r["verdict"] in ("agree", "disagree")]
    assert len(checked) >= CASES[route] // 2, "too few decided checks: %d" % len(checked)
    bad = [r for r in records if r["verdict"] == "disagree"]
    assert not bad, "\n".join("case %d %s%s: %s | oracle %s" % (
        r["index"], r["variant"], " (known: %s)" % r["known"] if r.get("known") else "", r["detail"][:300],
        (r.get("expected") or "")[:200]) for r in bad)
