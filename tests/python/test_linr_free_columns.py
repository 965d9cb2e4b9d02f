"""LINR with free columns whose cost is not zero. The slack basis leaves a free
column nonbasic at 0 whatever its reduced cost; the test that sends a run
through phase one looked at one-sided columns only, so phase two stopped at a
primal feasible basis that was not dual feasible and the run ended with
"optimality is not proven" (101) on LPs as small as min x, x >= -3; and a
nonbasic column left inside its bounds (a free column boxed by phase one) was
never let into the basis. The optima below are glpsol --exact's."""
import re

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

CASES = {
    "free-column": ("minimize\n obj: x\nsubject to\n c1: x >= -3\nbounds\n x free\nend\n", -3.0),
    "free-column-beside-a-bounded-one": (
        "minimize\n obj: x\nsubject to\n c1: x + y >= -3\nbounds\n x free\n y <= 0\nend\n", -3.0),
    "ranged-row": ("minimize\n obj: x\nsubject to\n r1: -6 <= x + y <= 4\nbounds\n x free\n y <= 1\nend\n", -7.0),
    # x0 = 0 from two dependent rows, x1 = 1: phase one left x0 at 0 inside the box it gives free
    # columns, where the ratio test never let it enter (answered 101)
    "free-columns-with-dependent-rows": (
        "minimize\n obj: - x1\nsubject to\n r0: 2 x0 + 2 x1 <= 2\n r1: 2 x0 + 2 x1 = 2\n r2: x1 <= 1\n"
        " r3: 3 x0 = 0\n r4: - 2 x0 = 0\nbounds\n x0 free\n x1 free\nend\n", -1.0),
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
