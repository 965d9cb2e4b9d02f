"""The LINR dual simplex on small badly scaled LPs (entries from 1e-9 to 1e8,
costs far below the cost tolerance). Its tolerances are absolute, so it took a
feasible LP for infeasible (every pivot-row entry under the pivot tolerance)
and unbounded LPs for optimal (a real reduced cost under the cost tolerance).
The answers below are glpsol --exact's; clp agrees on each."""
import re

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args


def mps(rows, columns, rhs, bounds):
    """rows: [(type, name)]; columns: [(column, row, value)]; rhs: [(row, value)]; bounds: MPS lines."""
    text = ["NAME scaled", "ROWS", " N obj"] + [" %s %s" % r for r in rows] + ["COLUMNS"]
    text += [" %s %s %r" % c for c in columns] + ["RHS"] + [" rhs %s %r" % r for r in rhs]
    return "\n".join(text + ["BOUNDS"] + [" " + b for b in bounds] + ["ENDATA", ""])


CASES = {
    # feasible (x = (1.00002..., 0, 0.03)-like points); the zero objective makes it optimal at 0
    "feasible-tiny-entries": (mps(
        [("L", "r0"), ("L", "r1"), ("E", "r2"), ("G", "r3")],
        [("x0", "r0", 8e-05), ("x0", "r1", -7e-05), ("x0", "r3", 7.0),
         ("x1", "r0", -7e-09), ("x1", "r2", 0.0002), ("x1", "r3", 0.0008),
         ("x2", "r0", 8e-08), ("x2", "r1", 5e-08), ("x2", "r2", -0.009), ("x2", "r3", -0.006)],
        [("r0", 6e-05), ("r1", -3e-05), ("r2", 0.0), ("r3", 7.0)],
        ["FR bnd x0", "UP bnd x1 80000", "LO bnd x2 -3000", "UP bnd x2 3000"]), 0.0),
    # min -3e-5 x0, 5e8 x0 - 4e5 x1 = 5000, x >= 0: x0 grows with x1 without end
    "unbounded-small-cost": (mps(
        [("E", "r0")], [("x0", "obj", -3e-05), ("x0", "r0", 5e8), ("x1", "r0", -4e5)], [("r0", 5000.0)], []), None),
    # min -5e-4 x1 with x1 >= 0 and x2 free: x1 grows while x2 and x0 keep the rows
    "unbounded-mixed-rows": (mps(
        [("L", "r0"), ("G", "r1"), ("L", "r2")],
        [("x0", "r2", -80000.0), ("x1", "obj", -0.0005), ("x1", "r0", 7.0), ("x1", "r2", -200000.0),
         ("x2", "r0", 0.0009), ("x2", "r1", -0.009)],
        [("r0", -0.0007), ("r1", 0.006), ("r2", -6000.0)], ["UP bnd x0 0.005", "FR bnd x2"]), None),
    # min -2e-5 x0, -7e4 x0 - 200 x1 = 800, x1 <= -5: x0 grows with -x1
    "unbounded-upper-bounded": (mps(
        [("E", "r0")], [("x0", "obj", -2e-05), ("x0", "r0", -70000.0), ("x1", "r0", -200.0)], [("r0", 800.0)],
        ["MI bnd x1", "UP bnd x1 -5"]), None),
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_badly_scaled_lp_answers(tmp_path, name):
    text, optimum = CASES[name]
    path = tmp_path / "model.mps"
    path.write_text(text)
    m = ze.manager()
    assert m.init(quiet_args(tmp_path / "run", **{"linr.algorithm_enable": "true", "linr.simplex_mode": "1",
                                                    "linr.show_solving_frequency": "1", "lp": str(path)}))
    status = m.run()
    m.stop()
    log = log_text(tmp_path / "run")
    if optimum is None:
        # unbounded: unknown (0) or a refusal, never an optimum
        assert status != 10, "an unbounded LP answered optimal"
        return
    assert status == 10, "a feasible bounded LP answered %d" % status
    value = float(re.findall(r"LINR objective value = (\S+)", log)[-1])
    assert value == pytest.approx(optimum, abs=1e-9)
