"""run() fails (kError, model status "Not Set") on a small bounded LP that clp,
cbc and glpsol solve (optimum about -3.5049e10); every way in fails alike.
min x0 - 1e5 x1 + 2 x3;  x0 in [2, 8], x1 >= 0, x2, x3 free
  x2 + x3 >= 0.422
  x0 - x3 >= 0
  7/3 x1 + 1e5 x2 <= 60000.5"""
import numpy as np
from palvex.zelkor_engine import tarvos
inf = np.inf
s = tarvos.LinearSolver()   # its log: presolve reduces the LP to empty, then "Solving the original LP from the solution after postsolve"
s.addVars(4, np.array([2.0, 0.0, -inf, -inf]), np.array([8.0, inf, inf, inf]))
s.changeColsCost(3, np.array([0, 1, 3], dtype=np.int32), np.array([1.0, -1e5, 2.0]))
for lo, up, co in [(0.422, inf, {2: 1.0, 3: 1.0}), (0.0, inf, {0: 1.0, 3: -1.0}), (-inf, 60000.5, {1: 7 / 3, 2: 1e5})]:
    s.addRow(lo, up, len(co), np.array(list(co), dtype=np.int32), np.array(list(co.values())))
print("run", s.run(), s.modelStatusToString(s.getModelStatus()))
