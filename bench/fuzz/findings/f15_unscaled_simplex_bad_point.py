"""Without scaling (simplex_scale_strategy 0, presolve off) the simplex answers
Optimal with x0 = -0.065 although x0 >= 0 (the optimum is at a
point that keeps every bound, as the default run below: about -827.2).
min -x1 - x3;  x0, x1, x3 >= 0, x2 <= 3
  2.935 <= x0 - x2 <= 3.435
  1e5 x0 + x1 <= 15.297
  6510 <= x1 + 8 x3 <= 6510.5
  1e5 x1 >= 0"""
import numpy as np
from palvex.zelkor_engine import tarvos
inf = np.inf
rows = [(2.935, 3.435, {0: 1.0, 2: -1.0}), (-inf, 15.297, {0: 1e5, 1: 1.0}), (6510.0, 6510.5, {1: 1.0, 3: 8.0}),
        (0.0, inf, {1: 1e5})]
for opts in ({}, {"simplex_scale_strategy": 0, "presolve": "false"}):
    s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False)
    for k, v in opts.items(): s.setOptionValue(k, v)
    s.addVars(4, np.array([0.0, 0.0, -inf, 0.0]), np.array([inf, inf, 3.0, inf]))
    s.changeColsCost(2, np.array([1, 3], dtype=np.int32), np.array([-1.0, -1.0]))
    for lo, up, co in rows:
        s.addRow(lo, up, len(co), np.array(list(co), dtype=np.int32), np.array(list(co.values())))
    s.run()
    print(opts, s.modelStatusToString(s.getModelStatus()), s.getInfo().objective_function_value,
          list(s.getSolution().col_value))
