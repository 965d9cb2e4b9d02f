"""LP presolve keeps every point that meets the LP within the tolerance on
badly scaled LPs (bench/tarvos_ipm/degenerate_lp_gen.py, family "scaled":
equations with coefficients over four magnitudes, most columns at a bound).
Substitutions there leave rows whose coefficients and side errors are tiny: a
bound divided out of such a row, or a doubleton equation's bound handed to
the kept column through a small coefficient, cut off the point every other
row needed, and the reduced LP was infeasible. Checked with clp on the
written reduced LP against clp on the LP itself."""
import os
import re
import shutil
import subprocess
import sys

import pytest

from palvex.zelkor_engine import tarvos

from test_tarvos import OK

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench", "tarvos_ipm"))
import degenerate_lp_gen as gen  # noqa: E402

MS = tarvos.TarvosModelStatus
PS = tarvos.TarvosPresolveStatus

pytestmark = pytest.mark.skipif(shutil.which("clp") is None, reason="needs clp")


def clp(path, *args):
    out = subprocess.run(["clp", path, *args, "-dualsimplex"], capture_output=True, text=True).stdout
    m = re.search(r"^Optimal - objective value\s+(\S+)", out, re.M)
    return float(m.group(1)) if m else None


# (size, seed): clp's simplex without its presolve on the LP gives the optimum
# (its presolve misjudges 2000_2 by 5%); the LP's optimum is fixed by the
# tolerances only to about 2e-5 relative (row duals up to 1e8).
CASES = [(800, 0), (2000, 2)]


@pytest.mark.parametrize("size,seed", CASES, ids=["scaled_%d_%d" % c for c in CASES])
def test_presolved_scaled_lp_keeps_the_optimum(size, seed, tmp_path):
    path = gen.write_family(str(tmp_path), "scaled", size, seed)
    optimum = clp(path, "-presolve", "off")
    assert optimum is not None
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    assert s.readModel(path) == OK
    assert s.presolve() == OK
    assert s.getModelPresolveStatus() == PS.kReduced
    reduced = str(tmp_path / "reduced.mps")
    assert s.writePresolvedModel(reduced) == OK
    value = clp(reduced)
    assert value is not None, "the reduced LP is infeasible"
    assert abs(value - optimum) <= 1e-4 * max(1.0, abs(optimum))


def test_scaled_lp_solved_by_interior_point_with_presolve(tmp_path):
    path = gen.write_family(str(tmp_path), "scaled", 800, 0)
    optimum = clp(path, "-presolve", "off")
    s = tarvos.LinearSolver()
    for name, v in dict(output_flag=False, solver="ipm", presolve="true").items():
        assert s.setOptionValue(name, v) == OK
    assert s.readModel(path) == OK
    assert s.run() == OK
    assert s.getModelStatus() == MS.kOptimal
    assert abs(s.getInfo().objective_function_value - optimum) <= 1e-6 * abs(optimum)
    info = s.getInfo()
    assert info.max_primal_infeasibility <= 1e-7 and info.max_dual_infeasibility <= 1e-7
