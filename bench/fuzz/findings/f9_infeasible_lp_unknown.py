"""A small badly scaled infeasible LP answered "Unknown" (run kWarning); clp, cbc
and glpsol: infeasible (1e5 x0 >= 1e5 against x1 - x3 >= -6 in row r2_up).
The same LP with r1 as one ranged row is answered Infeasible."""
import os, tempfile
from palvex.zelkor_engine import tarvos
text = """Minimize
 obj: + 0 c0 + 0 c1 + 100000 c2 + 0 c3
Subject To
 r0_lo: + 1 c1 - 1 c3 >= -6
 r1_lo: - 100000 c2 >= -3
 r1_up: - 100000 c2 <= -1
 r2_up: + 100000 c0 + 1 c1 - 0.001 c2 - 1 c3 <= 0.839
Bounds
 c0 >= 1
 c1 free
 c2 free
 c3 free
End
"""
path = os.path.join(tempfile.mkdtemp(), "u.lp"); open(path, "w").write(text)
s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False)
print("readModel", s.readModel(path), "run", s.run(), s.modelStatusToString(s.getModelStatus()))
