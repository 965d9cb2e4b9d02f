"""The interior point without crossover (solver ipm, run_crossover false) answers
Unknown (run kWarning) on a small feasible bounded LP (clp, cbc: optimal -129.00012,
glpsol -129.0); with crossover it is solved.  Seen on 6 of 3000 fuzz LPs, with 2 more
answered "infeasible or unbounded".
min -3 x1 - x4;  x0 >= 1, x1 free, x2 >= 0, x3 <= 5, x4 >= 0
  -x1 + x2 + 6 x3 = 1
  4 <= x0 - x1 + x4 <= 14
  -x0 + 1e5 x2 <= 2"""
import numpy as np
from palvex.zelkor_engine import tarvos
inf = np.inf
rows = [(1.0, 1.0, {1: -1.0, 2: 1.0, 3: 6.0}), (4.0, 14.0, {0: 1.0, 1: -1.0, 4: 1.0}), (-inf, 2.0, {0: -1.0, 2: 1e5})]
for crossover in ("true", "false"):
    s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False)
    s.setOptionValue("solver", "ipm"); s.setOptionValue("run_crossover", crossover)
    s.addVars(5, np.array([1.0, -inf, 0.0, -inf, 0.0]), np.array([inf, inf, inf, 5.0, inf]))
    s.changeColsCost(2, np.array([1, 4], dtype=np.int32), np.array([-3.0, -1.0]))
    for lo, up, co in rows:
        s.addRow(lo, up, len(co), np.array(list(co), dtype=np.int32), np.array(list(co.values())))
    print("crossover", crossover, "run", s.run(), s.modelStatusToString(s.getModelStatus()),
          s.getInfo().objective_function_value)
