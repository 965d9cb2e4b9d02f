"""An infeasible MIP answered Optimal with a point that breaks a fixed bound
(cbc and glpsol: infeasible, since x0 + x1 = 3.64 has no integer solution).
maximise 0;  x0 >= -3, x1 >= -1, x2 = -2 (fixed), all integer
  -x0 - x1 - 3.82 x2 = 4
ours: Optimal, x = [-3, -1, 0]: x2 = 0 lies outside [-2, -2]."""
import numpy as np
from palvex.zelkor_engine import tarvos
inf = np.inf
for presolve in ("auto", "false"):
    s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False); s.setOptionValue("time_limit", 20.0)
    s.setOptionValue("presolve", presolve)
    s.passModel(3, 1, 3, 1, -1, 0.0, np.zeros(3), np.array([-3.0, -1.0, -2.0]), np.array([inf, inf, -2.0]),
                np.array([4.0]), np.array([4.0]), np.array([0, 1, 2], dtype=np.int32), np.array([0, 0, 0], dtype=np.int32),
                np.array([-1.0, -1.0, -3.82]), np.array([1, 1, 1], dtype=np.int32))
    s.run()
    print("presolve", presolve, s.modelStatusToString(s.getModelStatus()), list(s.getSolution().col_value))
