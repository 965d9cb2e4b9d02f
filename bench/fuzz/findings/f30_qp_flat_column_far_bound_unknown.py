"""A convex QP answered Unknown (-2.9e8) where its exact optimum
-16800889000002944 (rational active-set solve, bench.fuzz.exact_qp) has a
point whose doubles meet every bound and the row exactly: x0 = 3e11 (its
upper bound, a column outside the Hessian with cost -4.13), x2 = 8.19e14,
x3 = 4.1e14, x4 = 4.9e15, x5 = -1e12. The regularised iteration holds x0
near 4.13 / 1e-7 = 4.13e7; resumed on the model's own Hessian the working set
leaves x0 free without curvature, the reduced Hessian is singular and the
resumption ends undetermined; the restart from the column bounds puts x0 at
its nearer bound 0 and ends undetermined too (route qp, seed 10712, case 26;
every way in gives it). Mended: expected Optimal -1.6800889000002944e+16."""
import numpy as np
from palvex.zelkor_engine import tarvos
inf = np.inf
F = np.array([[0.0, 0.0], [0.0, 0.0], [0.0625, 0.0625], [0.0, 0.0], [0.015625, -0.0625], [128.0, -256.0],
              [0.375, 0.375]])
H = F @ F.T
n = 7
cost = [-4.13, -2.0, -3.0, 1.0, -3.0, 6.0, 2.0]
lower = [0.0, -3.0, -1099511627776.0, 0.0, 0.0, -1e12, 0.0]
upper = [3e11, 1.0, inf, inf, inf, inf, 3e11]
s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False); s.setOptionValue("time_limit", 20.0)
s.addVars(n, np.array(lower), np.array(upper))
for j, c in enumerate(cost):
    s.changeColCost(j, c)
s.addRow(-6.0, inf, 3, np.array([0, 2, 3], dtype=np.int32), np.array([1.0, -3.0, 6.0]))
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
