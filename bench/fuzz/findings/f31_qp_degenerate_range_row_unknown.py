"""A convex QP answered Unknown ("the optimum found lies at |x| up to
6.96e+11, where its rows hold only to the rounding of their terms") at the
point of its exact optimum -599999999999.75 (rational active-set solve,
bench.fuzz.exact_qp): x = (-3e11, 695999999999.0765, 300000000000.75,
431999999999.6088). The optimum is degenerate: the range row
0.125 <= -5 x0 - 3 x1 + 7.72 x2 - 4 x3 <= 10.125 stands at its upper side with
the multiplier 0, and the doubles of the optimum rounded miss it by 8.4e-6.
Two places away, x1 = 695999999999.0768 and x3 = 431999999999.6087, every
row and bound is met exactly (that row 2.4e-4 inside its range) and the
objective and stationarity stay as they are. The engine holds the row at its
side, and its searches over last places move only the columns of the held
rows; released, the row still needs x1 and x3 moved, which no search tries
(route qp, seed 10713, case 150; every way in gives it). Open: expected
Optimal -599999999999.75."""
import numpy as np
from palvex.zelkor_engine import tarvos
inf = np.inf
n = 4
F = np.array([[1.0], [-1.0], [-1.0], [3.0]])
H = F @ F.T
cost = [4.0, -1.0, 0.0, 3.0]
lower = [-3e11, 0.0, -1e12, -1099511627776.0]
upper = [inf, inf, inf, inf]
rows = [(-inf, 5.0, {1: 0.36, 2: -5.0}), (0.125, 10.125, {0: -5.0, 1: -3.0, 2: 7.72, 3: -4.0}),
        (3.0, 3.0, {0: 4.0, 2: 4.0}), (9.0, inf, {0: -3.0, 2: -0.35, 3: 8.26}),
        (-inf, 10.797, {0: 1.33, 1: 1.0, 2: 2.0, 3: -4.0}), (-inf, -1.932, {2: -1.0})]
s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False); s.setOptionValue("time_limit", 20.0)
s.addVars(n, np.array(lower), np.array(upper))
for j, c in enumerate(cost):
    s.changeColCost(j, c)
for lo, up, co in rows:
    s.addRow(lo, up, len(co), np.array(list(co), dtype=np.int32), np.array(list(co.values())))
start, index, value = [], [], []
for j in range(n):
    start.append(len(index))
    for i in range(j, n):
        if H[i, j]:
            index.append(i)
            value.append(H[i, j])
start.append(len(index))
s.passHessian(n, len(index), 1, np.array(start, np.int32), np.array(index, np.int32), np.array(value))
s.run()
print(s.modelStatusToString(s.getModelStatus()), s.getInfo().objective_function_value)
print(list(s.getSolution().col_value))
