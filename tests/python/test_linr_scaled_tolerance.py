"""The LINR dual simplex equilibrates its run's model, and its bound-violation
test (1e-7 plus 1e-9 of the bound) is meant for the loaded model's values. On
min c x0 + x1 with -60000 x0 = -0.005 the row is scaled by about 2^-16, its
right-hand side becomes -7.6e-8, and the slack basis (x0 = 0, the row 0.005 off
its side) passed as optimal: objective 0 where glpsol --exact gives c/1.2e7,
and a point that the solution check then refused. Each case's optimum below
is glpsol --exact's."""
import re
import shutil
import subprocess

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args


def mps(cost, entry, rhs, kind="E", extra=()):
    return "\n".join(["NAME scaled", "ROWS", " N obj", " %s r0" % kind, "COLUMNS", " x0 obj %r" % cost,
                      " x0 r0 %r" % entry, " x1 obj 1.0", "RHS", " rhs r0 %r" % rhs, "BOUNDS",
                      " UP bnd x1 8", *extra, "ENDATA", ""])


# name: (cost of x0, the row's entry, right-hand side, row kind)
CASES = {
    "equation-large-entry": (1e6, -60000.00000000001, -0.005, "E"),
    "equation-unit-cost": (1.0, -60000.00000000001, -0.005, "E"),
    "greater-large-entry": (1e6, 2.5e5, 0.01, "G"),
    "less-large-entry-maximum": (-1.0, 4e5, 0.02, "L"),
}


def exact_optimum(path):
    out = str(path) + ".glp"
    subprocess.run(["glpsol", "--freemps", str(path), "--exact", "-o", out], capture_output=True, check=True)
    text = open(out).read()
    assert "OPTIMAL" in text
    return float(re.search(r"Objective:\s+\S+ = (\S+)", text).group(1))


@pytest.mark.skipif(not shutil.which("glpsol"), reason="glpsol")
@pytest.mark.parametrize("verify", [False, True], ids=["plain", "verified"])
@pytest.mark.parametrize("name", sorted(CASES))
def test_scaled_rows_keep_the_models_tolerance(tmp_path, name, verify):
    path = tmp_path / "model.mps"
    path.write_text(mps(*CASES[name]))
    optimum = exact_optimum(path)
    m = ze.manager()
    assert m.init(quiet_args(tmp_path / "run", **{"linr.algorithm_enable": "true", "linr.simplex_mode": "1",
                                                    "linr.show_solving_frequency": "1", "lp": str(path),
                                                    "linr.solution_verify": "true" if verify else "false"}))
    status = m.run()
    m.stop()
    assert status == 10
    value = float(re.findall(r"LINR objective value = (\S+)", log_text(tmp_path / "run"))[-1])
    assert value == pytest.approx(optimum, rel=1e-6, abs=1e-9)
