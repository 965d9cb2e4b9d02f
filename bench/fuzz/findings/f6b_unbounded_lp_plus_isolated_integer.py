"""An unbounded LP plus one integer column that stands in no row and costs
nothing is answered Optimal (-43.875); without the integer column: Unbounded.
min 3 x1;  x0 <= 9, x1, x2, x3 free, x4 integer free (unused)
  x0 - x2 + x3 <= 3
  -4 <= x0 + x1 + x3 <= -3
  -x2 + 9 x3 >= 7
ray: x3 = x2 = t, x1 = -t - 3.5, x0 = 0 (cbc: unbounded)."""
import numpy as np
from palvex.zelkor_engine import tarvos
inf = np.inf
rows = [(-inf, 3.0, {0: 1.0, 2: -1.0, 3: 1.0}), (-4.0, -3.0, {0: 1.0, 1: 1.0, 3: 1.0}), (7.0, inf, {2: -1.0, 3: 9.0})]
for with_integer in (True, False):
    n = 5 if with_integer else 4
    s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False); s.setOptionValue("time_limit", 20.0)
    s.addVars(n, np.array([-inf] * n), np.array([9.0] + [inf] * (n - 1)))
    s.changeColCost(1, 3.0)
    for lo, up, co in rows:
        s.addRow(lo, up, len(co), np.array(list(co), dtype=np.int32), np.array(list(co.values())))
    if with_integer:
        s.changeColsIntegrality(1, np.array([4], dtype=np.int32), np.array([1], dtype=np.uint8))
    s.run()
    print("with the integer column" if with_integer else "LP alone              ",
          s.modelStatusToString(s.getModelStatus()), s.getInfo().objective_function_value)
