"""A bounded, badly scaled LP answered Unbounded with presolve off
(clp, cbc: optimal -49999150000; glpsol -49999100000).
min -x2;  x1 in [2, 5]; x0, x2, x3 free
  8 <= 1e5 x1 - x3 <= 9
  -x0 + x3 >= 1
  -x1 - x2 + 1e5 x3 >= 5e4
  0.001 x0 - x2 <= 4"""
import numpy as np
from palvex.zelkor_engine import tarvos
inf = np.inf
rows = [(8.0, 9.0, {1: 1e5, 3: -1.0}), (1.0, inf, {0: -1.0, 3: 1.0}), (5e4, inf, {1: -1.0, 2: -1.0, 3: 1e5}),
        (-inf, 4.0, {0: 0.001, 2: -1.0})]
for opts in ({}, {"presolve": "false"}, {"presolve": "false", "simplex_strategy": 4}, {"presolve": "false", "solver": "ipm"}):
    s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False)
    for k, v in opts.items(): s.setOptionValue(k, v)
    s.addVars(4, np.array([-inf, 2.0, -inf, -inf]), np.array([inf, 5.0, inf, inf]))
    s.changeColCost(2, -1.0)
    for lo, up, co in rows:
        s.addRow(lo, up, len(co), np.array(list(co), dtype=np.int32), np.array(list(co.values())))
    s.run()
    print(opts, s.modelStatusToString(s.getModelStatus()), s.getInfo().objective_function_value)
