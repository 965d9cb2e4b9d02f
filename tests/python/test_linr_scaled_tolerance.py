"""The LINR dual simplex equilibrates its run's model, and its bound-violation
test (1e-7 plus 1e-9 of the bound) is meant for the loaded model's values. On
min c x0 + x1 with -60000 x0 = -0.005 the row is scaled by about 2^-16, its
right-hand side becomes -7.6e-8, and the slack basis (x0 = 0, the row 0.005 off
its side) passed as optimal: objective 0 where glpsol --exact gives c/1.2e7,
and a point that the solution check then refused. The test holds on the
scaled values too: the loaded model's 1e-7 alone is loose on a column of
entries near 1e8. Each case's answer below is glpsol --exact's."""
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


def run_linr(tmp_path, path, verify):
    """LINR's dual simplex on the file, with or without its solution check: the run's status."""
    m = ze.manager()
    assert m.init(quiet_args(tmp_path / "run", **{"linr.algorithm_enable": "true", "linr.simplex_mode": "1",
                                                    "linr.show_solving_frequency": "1", "lp": str(path),
                                                    "linr.solution_verify": "true" if verify else "false"}))
    status = m.run()
    m.stop()
    return status


@pytest.mark.skipif(not shutil.which("glpsol"), reason="glpsol")
@pytest.mark.parametrize("verify", [False, True], ids=["plain", "verified"])
@pytest.mark.parametrize("name", sorted(CASES))
def test_scaled_rows_keep_the_models_tolerance(tmp_path, name, verify):
    path = tmp_path / "model.mps"
    path.write_text(mps(*CASES[name]))
    optimum = exact_optimum(path)
    status = run_linr(tmp_path, path, verify)
    assert status == 10
    value = float(re.findall(r"LINR objective value = (\S+)", log_text(tmp_path / "run"))[-1])
    assert value == pytest.approx(optimum, rel=1e-6, abs=1e-9)


# min x0 with 0.0006 x0 - 10 x1 >= 0, 500 x0 + 9e7 x1 = 0.09, 0.001 x0 + 600 x1 = -3e-6, x >= 0: the last
# row has no non-negative solution. With the loaded model's 1e-7 alone on the column of entries near 1e8,
# x1 = -7.6e-9 passed for 0 (moving the second row by 0.68) and the LP was answered optimal.
INFEASIBLE_BIG_COLUMN = "\n".join([
    "NAME bigcol", "ROWS", " N obj", " G r0", " E r1", " E r2", "COLUMNS", " x0 obj 1.0", " x0 r0 0.0006000000000000001",
    " x0 r1 500.0", " x0 r2 0.001", " x1 r0 -10.0", " x1 r1 90000000.0", " x1 r2 600.0", "RHS",
    " rhs r1 0.09000000000000001", " rhs r2 -3e-06", "BOUNDS", "ENDATA", ""])


@pytest.mark.skipif(not shutil.which("glpsol"), reason="glpsol")
@pytest.mark.parametrize("verify", [False, True], ids=["plain", "verified"])
def test_a_column_of_large_entries_keeps_the_scaled_tolerance(tmp_path, verify):
    path = tmp_path / "model.mps"
    path.write_text(INFEASIBLE_BIG_COLUMN)
    out = str(path) + ".glp"
    subprocess.run(["glpsol", "--freemps", str(path), "--exact", "-o", out], capture_output=True, check=True)
    assert "INFEASIBLE" in open(out).read()
    status = run_linr(tmp_path, path, verify)
    assert status == 20
