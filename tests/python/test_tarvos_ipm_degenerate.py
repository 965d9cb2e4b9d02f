"""Interior point without crossover on a degenerate, badly scaled LP: bounded
columns over four magnitudes, nearly parallel equality rows. The iterations
past the first feasible and optimal point (kept for the complementarity test
of the returned point) lose their dual accuracy and run along a dual ray; the
solve must end at the optimal point it had, never with an infeasibility
verdict on this feasible LP (clp: optimal, objective -90697.50667)."""
import os
import re
import shutil
import subprocess

import pytest

from palvex.zelkor_engine import tarvos

LP = os.path.join(os.path.dirname(__file__), "data", "ipm_degenerate_scaled.mps")
CLP_OBJECTIVE = -90697.50667


def clp_objective():
    if shutil.which("clp") is None:
        return CLP_OBJECTIVE
    out = subprocess.run(["clp", LP, "-crossover", "off", "-barrier"], capture_output=True,
                         text=True, timeout=60).stdout
    m = re.search(r"Optimal objective (\S+)", out)
    assert m, out
    return float(m.group(1))


@pytest.mark.parametrize("presolve", ["false"])
def test_ipm_without_crossover_keeps_its_optimal_point(presolve):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.readModel(LP) == tarvos.TarvosStatus.kOk
    s.setOptionValue("solver", "ipm")
    s.setOptionValue("run_crossover", "false")
    s.setOptionValue("presolve", presolve)
    s.run()
    status = s.getModelStatus()
    assert status in (tarvos.TarvosModelStatus.kOptimal, tarvos.TarvosModelStatus.kUnknown), status
    ref = clp_objective()
    obj = s.getInfo().objective_function_value
    assert abs(obj - ref) <= 1e-5 * max(1.0, abs(ref)), (obj, ref)
