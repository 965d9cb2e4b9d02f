"""LINR answers 0 (unbounded) for a bounded LP whose optimum needs a dual of
1e7 (linr route edge share, "tiny-beside-big": s9966 c1520).

min -x1 - 2 x3 with x3 = -7 and, in r0, x0 - 1e-7 x1 - x2 - 1e7 x3 = -2: only the
entry 1e-7 holds x1 (x2 = x0 - 1e-7 x1 + 2 + 7e7 >= 0), so x1 <= 7.00000002e14.
glpsol --exact, glpsol and clp: optimal -700000020000000.

Root cause: the dual simplex's phase one boxes the duals (1 for a one-sided
variable, 10000 for a free one) and calls the LP dual infeasible when no dual
feasible basis lies in those boxes; with a feasible primal that is answered
unbounded.  Here the dual of r0 must be 1e7.  (Primal steps with the model's
costs from the feasible basis, tried as a check before the claim, ended
"failed" on this and on eight truly unbounded LPs of the same run, so they are
not in.)

Fixed: the unbounded answer now needs the phase-one point to be a ray of the
loaded model (signs of the columns, rows at 1e-9 of their terms, objective
falling); when it is none, primal steps with the model's costs start from the
feasible basis of the zero-cost run (their ratio test retried with only the
zero tolerance when an unblocked direction is no ray) and answer optimal,
unbounded on a checked ray, or 101.  This case: 10, -700000020000000.
"""
import glob, os, re, tempfile
import palvex.zelkor_engine as ze

MPS = """NAME fuzz
ROWS
 N obj
 E r0
 G r1
 L r2
COLUMNS
 x0 obj 0.0
 x0 r0 1.0
 x0 r1 -10000000.0
 x0 r2 1e-07
 x1 obj -1.0
 x1 r0 -1e-07
 x1 r2 -1.0
 x2 obj 0.0
 x2 r0 -1.0
 x2 r2 -2.0
 x3 obj -2.0
 x3 r0 -10000000.0
RHS
 rhs r0 -2.0
 rhs r1 -9.0
 rhs r2 9.0
BOUNDS
 LO bnd x3 -7.0
 UP bnd x3 -7.0
ENDATA
"""
folder = tempfile.mkdtemp()
path = os.path.join(folder, "case.mps")
open(path, "w").write(MPS)
m = ze.manager()
m.init({"c": "(no)", "log_console_enable": "false", "log_file_folder": folder, "linr.algorithm_enable": "true",
        "linr.simplex_mode": "1", "lp": path})
print("status", m.run(), "(0: unbounded; expected 10 with objective -700000020000000)")
m.stop()
log = "".join(open(p).read() for p in glob.glob(os.path.join(folder, "*.log")))
print(re.findall(r"Dual simplex outcome: .*", log))
