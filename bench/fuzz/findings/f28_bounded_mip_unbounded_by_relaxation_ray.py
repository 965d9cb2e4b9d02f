"""A bounded MIP (one integer column, x7 in [-1, 2]) is answered Unbounded:
the search ends Optimal at -13131868710.002, then the check of the
relaxation's recession cone ("MIP has a feasible solution and its relaxation
an improving ray: the MIP is unbounded") takes a ray that the LP does not
have. The LP relaxation alone (x7 continuous) is answered Optimal with the
same value, so the relaxation has no improving ray; cbc and glpsol: optimal
-13131868713.002 without the offset 3, so -13131868710.002 (route mip, seed
10381, case 231, resolve-after-sense; the changed model solved from scratch
gives the same answer, with presolve on or off). The cone LP's answer (our
LP solver, min c'd over the recession cone with c'd >= -1) is d4 = 0.3333,
d5 = -1.00001e-5: row 3 moves by -3 d4 - 1e5 d5 = 0, but row 0 (lower side
finite) falls by 0.001 d5 = -1e-8 per unit, which the LP's tolerance and
the ray check let pass: row 0 stops d, so d is no ray.
  min -5 x0 - x1 - 3 x2 - x3 - 3 x4 - x5 - 2 x6 + 3
  9 x0 + 5 x1 + x2 - 1e5 x3 + 0.001 x5 + 2.34 x6 + 2 x7 >= -3.392
  -1.86 x0 - 8.93 x2 + 5 x5 - 2 x6 <= -74410
  7.88 x0 + 2 x1 - 7/3 x2 + 5 x3 - 3.37 x4 - 8.73 x5 + 4.04 x6 + 9 x7 <= 40005
  6 <= -x0 - 2 x1 - 2 x2 + 5 x3 - 3 x4 - 1e5 x5 - 1e5 x6 + 0.001 x7 <= 11
  x0 <= 9.25, x1 <= 6, 0 <= x2 <= 6, x3 >= 0, x4 >= -3, x5 free, x6 <= 2, -1 <= x7 <= 2"""
import numpy as np
from palvex.zelkor_engine import tarvos
inf = np.inf
cost = [-5.0, -1.0, -3.0, -1.0, -3.0, -1.0, -2.0, 0.0]
lower = [-inf, -inf, 0.0, 0.0, -3.0, -inf, -inf, -1.0]
upper = [9.25, 6.0, 6.0, inf, inf, inf, 2.0, 2.0]
rows = [(-3.392, inf, {0: 9.0, 1: 5.0, 2: 1.0, 3: -100000.0, 5: 0.001, 6: 2.34, 7: 2.0}),
        (-inf, -74410.0, {0: -1.86, 2: -8.93, 5: 5.0, 6: -2.0}),
        (-inf, 40005.0, {0: 7.88, 1: 2.0, 2: -2.3333333333333335, 3: 5.0, 4: -3.37, 5: -8.73, 6: 4.04, 7: 9.0}),
        (6.0, 11.0, {0: -1.0, 1: -2.0, 2: -2.0, 3: 5.0, 4: -3.0, 5: -100000.0, 6: -100000.0, 7: 0.001})]
for integer in (True, False):
    s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False); s.setOptionValue("time_limit", 20.0)
    s.addVars(8, np.array(lower), np.array(upper))
    for j, c in enumerate(cost):
        s.changeColCost(j, c)
    s.changeObjectiveOffset(3.0)
    for lo, up, co in rows:
        s.addRow(lo, up, len(co), np.array(list(co), dtype=np.int32), np.array(list(co.values())))
    if integer:
        s.changeColsIntegrality(1, np.array([7], dtype=np.int32), np.array([1], dtype=np.uint8))
    s.run()
    print("x7 integer  " if integer else "LP relaxation", s.modelStatusToString(s.getModelStatus()),
          s.getInfo().objective_function_value)
print("expected: Optimal -13131868710.002 for both (cbc, glpsol)")
