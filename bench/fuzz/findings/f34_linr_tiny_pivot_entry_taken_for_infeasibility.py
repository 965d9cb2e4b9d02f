"""LINR answered 20 (infeasible) for a feasible, unbounded LP (linr route edge
share "tiny-beside-big": s11284 c248; clp and glpsol --exact: unbounded).

The point x = (3, 0, 0, -7 / 3e-7, -1 - 3e-7) meets every row exactly and the
direction (0, 0, 3e-7 / 7e6, -1, 0) keeps every row and lowers the objective
(checked in fractions by tests/python/test_linr_no_answer_from_lost_digits.py).

Root cause: phase one finds the LP dual infeasible and the zero-cost pass then
asks whether any point exists; the equation r2 (-1e7 x1 - 7e6 x2 - 3e-7 x3 = 7)
leaves the basis below its side, and the only entries of its pivot row that
move it back are -4.3e-14 (the slack of r1, through 3e-7 / 7e6) and 1.3e-17
(the free x4): exact to their last places, but below every pivot tolerance
(1e-7, then 1e-14 of the row's largest entry 2.5e6), so the row was taken for
a proof of infeasibility.

Mended: before that claim each entry is measured against its own rounding
(1e-14 of the sum of |rho_i a_ik| it is formed from); an entry above it that
moves the row back leaves the claim unproven: 101 ("Row of variable 7 is moved
back only by pivot entries below the tolerances; infeasibility is not
proven.").  Pivoting on it cycled to the iteration limit; the unbounded answer
itself is open.
"""
MPS = 'NAME fuzz\nROWS\n N obj\n L r0\n G r1\n E r2\n G r3\n E r4\nCOLUMNS\n x0 obj 1e-07\n x0 r0 -2.0\n x0 r1 3e-07\n x0 r3 10000000.0\n x0 r4 1e-07\n x1 obj 0.0\n x1 r0 2.0\n x1 r1 -1.0\n x1 r2 -10000000.0\n x1 r3 -3e-07\n x1 r4 -7000000.0\n x2 obj -1e-07\n x2 r2 -7000000.0\n x3 obj 3e-07\n x3 r1 -7000000.0\n x3 r2 -3e-07\n x3 r3 -3e-07\n x4 obj 0.0\n x4 r1 3e-07\n x4 r3 3e-07\n x4 r4 1.0\nRHS\n rhs r0 -5.0\n rhs r1 -3.0\n rhs r2 7.0\n rhs r3 -9.0\n rhs r4 -1.0\nBOUNDS\n MI bnd x0\n UP bnd x0 4.0\n MI bnd x3\n UP bnd x3 9.0\n FR bnd x4\nENDATA\n'
import glob, os, re, tempfile
import palvex.zelkor_engine as ze

folder = tempfile.mkdtemp()
path = os.path.join(folder, "case.mps")
open(path, "w").write(MPS)
m = ze.manager()
m.init({"c": "(no)", "log_console_enable": "false", "log_file_folder": folder, "linr.algorithm_enable": "true",
        "linr.simplex_mode": "1", "lp": path})
status = m.run()
m.stop()
log = "".join(open(p).read() for p in glob.glob(os.path.join(folder, "*.log")))
print("status", status, "objective", re.findall(r"LINR objective value = (\S+)", log))
print([l.split("] ", 1)[-1] for l in log.splitlines() if "not proven" in l])
