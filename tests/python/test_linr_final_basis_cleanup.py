"""LINR on badly scaled LPs whose phase two ends at a primal feasible basis
that still holds a wrong-signed reduced cost far below the absolute tolerance
of the iterations (a cost of 1e-7 beside costs of 1e5): primal steps from that
basis either reach a proven optimum or a ray that no bound blocks, which
proves the LP unbounded. Each answer is checked against glpsol --exact.

LINR answers 10 at an optimum (with "LINR objective value = ..."), 20 for an
infeasible LP and 0 for an unbounded one; 101 (optimality not proven) would
be a refusal."""
import glob
import os
import re
import shutil
import subprocess

import pytest

import palvex.zelkor_engine as ze
from conftest import quiet_args

pytestmark = pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol not installed")


def mps_text(lp):
    g = lambda v: repr(float(v))
    n, m = len(lp["c"]), len(lp["rows"])
    out = ["NAME case", "ROWS", " N obj"] + [" %s r%d" % (t, i) for i, (t, _) in enumerate(lp["rows"])]
    out.append("COLUMNS")
    for j in range(n):
        out.append(" x%d obj %s" % (j, g(lp["c"][j])))
        out += [" x%d r%d %s" % (j, i, g(lp["a"][i][j])) for i in range(m) if lp["a"][i][j] != 0]
    out.append("RHS")
    out += [" rhs r%d %s" % (i, g(r)) for i, (_, r) in enumerate(lp["rows"])]
    out.append("BOUNDS")
    for j, (lo, up) in enumerate(lp["bounds"]):
        if lo is None and up is None:
            out.append(" FR bnd x%d" % j)
            continue
        if lo is None:
            out.append(" MI bnd x%d" % j)
        elif lo != 0:
            out.append(" LO bnd x%d %s" % (j, g(lo)))
        if up is not None:
            out.append(" UP bnd x%d %s" % (j, g(up)))
    return "\n".join(out + ["ENDATA", ""])


def glpsol_exact(path):
    out = path + ".glp"
    subprocess.run(["glpsol", "--freemps", path, "--exact", "-o", out], capture_output=True, timeout=120)
    with open(out) as f:
        text = f.read()
    status = {"OPTIMAL": "optimal", "INFEASIBLE": "infeasible", "UNBOUNDED": "unbounded"}[
        re.search(r"Status:\s+(\S+)", text).group(1)]
    value = re.search(r"Objective:\s+\S+ = (\S+)", text)
    return status, float(value.group(1)) if status == "optimal" else None


def linr(folder, path):
    logs = os.path.join(str(folder), "logs")
    m = ze.manager()
    assert m.init(quiet_args(logs, **{"linr.algorithm_enable": "true", "linr.simplex_mode": "1",
                                      "linr.show_solving_frequency": "1", "linr.show_input_data": "false",
                                      "linr.solution_verify": "true", "lp": path}))
    try:
        status = m.run()
    finally:
        m.stop()
    text = "".join(open(p, errors="replace").read() for p in sorted(glob.glob(os.path.join(logs, "*.log"))))
    values = re.findall(r"LINR objective value = (\S+)", text)
    return status, float(values[-1]) if values else None, text


# id, LP (rows of a, costs c, row kinds and right-hand sides, column bounds; None = infinite)
CASES = [
    # a free column enters at once; the column of cost -6e-6 then has an unblocked ray
    ("ray-at-the-final-basis", {
        "a": [[3e-4, -10.0, -0.02, -3e-4, 0.007]], "c": [0.0, -6e-06, 0.0, 7000.0, 20.0],
        "rows": [("G", 9e-4)], "bounds": [(0.0, 3.0), (0.0, None), (None, None), (-8.0, 8.0), (-0.7, 0.0)]}),
    # one primal step before the ray of the free column of cost -1e-7
    ("ray-after-a-primal-step", {
        "a": [[80.0, 500000.0, 0.05, 4.0]], "c": [0.5, -1e-07, 200.0, 0.0],
        "rows": [("G", 7.0)], "bounds": [(0.0, 0.6), (None, None), (0.0, 300.0), (-7.0, 5.0)]}),
    # phase one ends within its tolerance of 0; the ray shows at the end of phase two
    ("ray-after-phase-one", {
        "a": [[-0.5, 7e8, -7e9], [-1e-08, 30.0, 0.0], [-0.002, 0.0, 0.0]], "c": [-99999.99999999999, 0.0, -3e-4],
        "rows": [("L", 0.0), ("E", 0.001), ("E", -900.0)], "bounds": [(None, None), (0.0, None), (0.0, None)]}),
    # primal steps reach the optimum that the final basis of phase two missed
    ("optimum-after-primal-steps", {
        "a": [[0.0, 0.0, 60.0, 0.0, -6000.0], [5.0, 8e8, -40000.0, 10000.0, 0.0]],
        "c": [1e7, 0.0, 0.0, 0.0, -0.04], "rows": [("E", 0.2), ("G", 70000.0)],
        "bounds": [(0.0, None), (0.0, None), (0.0, 2.0), (-4.0, 3.0), (0.0, None)]}),
    ("optimum-of-a-wide-equality-block", {
        "a": [[0.0, 0.0, 0.008, 1.0], [-6000.0, 600000.0, -0.004, 2.0],
              [-8000.0, -700000.0, -0.009000000000000001, -4.0], [0.0, 500000.0, 0.009000000000000001, 3.0]],
        "c": [0.0, -8e-05, -7000.0, 0.0], "rows": [("E", 1.0), ("G", -3.0), ("L", 9.0), ("L", 4.0)],
        "bounds": [(0.0, None), (None, None), (-7000.0, 9000.0), (0.0, None)]}),
]


@pytest.mark.parametrize("lp", [c[1] for c in CASES], ids=[c[0] for c in CASES])
def test_the_final_basis_is_cleaned_up_to_a_proven_answer(tmp_path, lp):
    path = str(tmp_path / "case.mps")
    with open(path, "w") as f:
        f.write(mps_text(lp))
    expected, value = glpsol_exact(path)
    status, ours, log = linr(tmp_path, path)
    assert {10: "optimal", 20: "infeasible", 0: "unbounded"}.get(status) == expected, (status, expected)
    assert "optimality is not proven" not in log
    if expected == "optimal":
        assert ours == pytest.approx(value, rel=1e-6, abs=1e-6)
        assert "Solution verification failed" not in log
    else:
        assert "Problem is unbounded" in log
