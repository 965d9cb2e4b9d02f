"""LINR with free columns whose cost is not zero. The slack basis leaves a free
column nonbasic at 0 whatever its reduced cost; the test that sends a run
through phase one looked at one-sided columns only, so phase two stopped at a
primal feasible basis that was not dual feasible and the run ended with
"optimality is not proven" (101) on LPs as small as min x, x >= -3. The
optima below are glpsol --exact's."""
import re

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

CASES = {
    "free-column": ("minimize\n obj: x\nsubject to\n c1: x >= -3\nbounds\n x free\nend\n", -3.0),
    "free-column-beside-a-bounded-one": (
        "minimize\n obj: x\nsubject to\n c1: x + y >= -3\nbounds\n x free\n y <= 0\nend\n", -3.0),
    "ranged-row": ("minimize\n obj: x\nsubject to\n r1: -6 <= x + y <= 4\nbounds\n x free\n y <= 1\nend\n", -7.0),
    "ranged-row-maximised": (
        "maximize\n obj: x\nsubject to\n r1: 4 >= x + y >= -6\nbounds\n x free\n y >= -1\nend\n", 5.0),
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_free_columns_reach_the_optimum(tmp_path, name):
    text, optimum = CASES[name]
    path = tmp_path / "model.lp"
    path.write_text(text)
    m = ze.manager()
    assert m.init(quiet_args(tmp_path / "run", **{"linr.algorithm_enable": "true", "linr.simplex_mode": "1",
                                                    "linr.show_solving_frequency": "1", "linr.solution_verify": "true",
                                                    "lp": str(path)}))
    status = m.run()
    m.stop()
    log = log_text(tmp_path / "run")
    assert status == 10, "answered %d" % status
    assert float(re.findall(r"LINR objective value = (\S+)", log)[-1]) == pytest.approx(optimum, abs=1e-9)
