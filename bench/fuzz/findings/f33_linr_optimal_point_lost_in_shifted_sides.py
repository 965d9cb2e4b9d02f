"""LINR answered 10 (optimal, objective -1000000000010) for an LP whose exact
optimum is -416666666676.1667 (linr route edge share "huge": s11284 c256).

min -x0 + 2 x2 - x3 with -2 x0 + 5 x1 - 2 x2 >= -3, -x1 + x3 <= 1e20,
-2 x0 - x1 - 2 x2 + 5 x3 >= -1e12, x0 in [-1e30, 1e30], x1 in [-1e12, 1e12],
x2 >= 0, x3 in [-3, 3].  The optimum x = ((10^12 + 12) / 6 * 5/2 + 3/2,
(10^12 + 12) / 6, 0, 3) with the row duals (1/12, 0, 5/12) proves it (see
tests/python/test_linr_no_answer_from_lost_digits.py); glpsol --exact:
-4.166666667e+11.  LINR's point (1e12, -1e12, 0, 3) misses row 0 by 7e12.

Root cause: the standard form shifts x0 by its lower bound -1e30, which moves
the right-hand sides by 2e30; their rounding (1.4e14 a unit) swallows the sides
-3 and -1e12, so the basis passes every feasibility test in the shifted values,
and the point formed again without the shifts misses the rows.

Mended: a final point that misses a bound or a row by more than 1e-6 of the
side and of the row's terms is no answer ("Final point misses row 0 by 7e+12;
optimality is not proven.", 101).  Reaching the optimum itself is open.
"""
MPS = 'NAME fuzz\nROWS\n N obj\n G r0\n L r1\n G r2\nCOLUMNS\n x0 obj -1.0\n x0 r0 -2.0\n x0 r2 -2.0\n x1 obj 0.0\n x1 r0 5.0\n x1 r1 -1.0\n x1 r2 -1.0\n x2 obj 2.0\n x2 r0 -2.0\n x2 r2 -2.0\n x3 obj -1.0\n x3 r1 1.0\n x3 r2 5.0\nRHS\n rhs r0 -3.0\n rhs r1 1e+20\n rhs r2 -1000000000000.0\nBOUNDS\n LO bnd x0 -1e+30\n UP bnd x0 1e+30\n LO bnd x1 -1000000000000.0\n UP bnd x1 1000000000000.0\n LO bnd x3 -3.0\n UP bnd x3 3.0\nENDATA\n'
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
