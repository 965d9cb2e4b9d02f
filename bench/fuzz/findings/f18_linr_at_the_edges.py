"""The framework LP solver LINR at the edges (linr s2700-s2702 and LP-file probes;
mended): each line prints our answer and glpsol --exact's.

- a feasible LP with entries from 7e-9 to 7 (zero objective) was answered
  infeasible (20): every pivot-row entry fell under the absolute pivot tolerance;
- min -3e-5 x0 with 5e8 x0 - 4e5 x1 = 5000, x >= 0 (unbounded) was answered
  optimal (10): the reduced cost -2.4e-8 lay under the cost tolerance;
- a semi-continuous column (0 or [2, 5]) was solved over [2, 5]: x + y <= 1
  answered infeasible (20), expected optimal 0;
- min x, x >= -3, x free answered 101 ("optimality is not proven"), expected -3."""
import glob, os, re, tempfile
import palvex.zelkor_engine as ze


def run(name, text):
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, name)
    open(path, "w").write(text)
    m = ze.manager()
    m.init({"c": "(no)", "log_console_enable": "false", "log_file_folder": folder, "linr.algorithm_enable": "true",
            "linr.simplex_mode": "1", "linr.show_solving_frequency": "1", "lp": path})
    status = m.run()
    m.stop()
    log = "".join(open(p).read() for p in glob.glob(os.path.join(folder, "*.log")))
    values = re.findall(r"LINR objective value = (\S+)", log)
    return status, values[-1] if values else None


print(run("tiny.mps", "NAME t\nROWS\n N obj\n L r0\n L r1\n E r2\n G r3\nCOLUMNS\n x0 r0 8e-05\n x0 r1 -7e-05\n"
          " x0 r3 7.0\n x1 r0 -7e-09\n x1 r2 0.0002\n x1 r3 0.0008\n x2 r0 8e-08\n x2 r1 5e-08\n x2 r2 -0.009\n"
          " x2 r3 -0.006\n x0 obj 0\nRHS\n rhs r0 6e-05\n rhs r1 -3e-05\n rhs r3 7.0\nBOUNDS\n FR bnd x0\n"
          " UP bnd x1 80000\n LO bnd x2 -3000\n UP bnd x2 3000\nENDATA\n"), "expected: 10, value 0")
print(run("cost.mps", "NAME t\nROWS\n N obj\n E r0\nCOLUMNS\n x0 obj -3e-05\n x0 r0 5e8\n x1 r0 -4e5\nRHS\n"
          " rhs r0 5000\nENDATA\n"), "expected: unbounded (0, not 10)")
print(run("semi.lp", "minimize\n obj: x + y\nsubject to\n c1: x + y <= 1\nbounds\n 2 <= x <= 5\nsemi-continuous\n x\n"
          "end\n"), "expected: 10, value 0")
print(run("free.lp", "minimize\n obj: x\nsubject to\n c1: x >= -3\nbounds\n x free\nend\n"), "expected: 10, value -3")
