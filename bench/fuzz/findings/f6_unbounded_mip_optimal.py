"""An unbounded MIP answered Optimal (cbc: unbounded; its LP relaxation: Unbounded by Tarvos too).
maximise 3 x0 + x1;  x0 integer in [-2, 4], x1, x2 free
  -x0 + 2 x1 + 1.37 x2 >= 2
  3 x0 - 2 x1 - 4 x2 >= 0
ray: x1 = t, x2 = -t/2 keeps both rows (1.315 t >= 0 and 0 >= 0) and raises the objective."""
import numpy as np
from palvex.zelkor_engine import tarvos
inf = np.inf
for integer in ([1, 0, 0], [0, 0, 0]):
    s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False); s.setOptionValue("time_limit", 20.0)
    s.passModel(3, 2, 6, 1, -1, 0.0, np.array([3.0, 1, 0]), np.array([-2.0, -inf, -inf]), np.array([4.0, inf, inf]),
                np.array([2.0, 0.0]), np.array([inf, inf]), np.array([0, 2, 4], dtype=np.int32),
                np.array([0, 1, 0, 1, 0, 1], dtype=np.int32), np.array([-1.0, 3, 2, -2, 1.37, -4]),
                np.array(integer, dtype=np.int32))
    s.run()
    print("MIP" if integer[0] else "LP ", s.modelStatusToString(s.getModelStatus()), s.getInfo().objective_function_value)
# MIP Optimal 13.437...   <- wrong: unbounded
# LP  Unbounded
