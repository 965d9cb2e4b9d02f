"""A convex QP (bounds of 1e12 and 2^40, one curved direction L'x with L =
(128, -0.5, -16, 1, -0.25, -32, -0.0625)) answered Optimal -5.94e11; its
exact optimum (rational active-set solve, bench.fuzz.exact_qp) is
-32909170853986.848 at x0 = 3.99e12, x1 = x2 = -1e12 (their bounds),
x5 = 1.65e13. The regularised iteration stops near |x| = 2e9; resumed on
the model's own Hessian from that working set it ends Optimal at the same
point, and every check after it passes: the multipliers meet the KKT
conditions within the tolerances relative to terms of 1e12 (route qp, seed
10393, case 113; every way in gives it)."""
import numpy as np
from palvex.zelkor_engine import tarvos
inf = np.inf
L = np.array([128.0, -0.5, -16.0, 1.0, -0.25, -32.0, -0.0625])
H = np.outer(L, L)
n = 7
cost = [-4.46, -5.0, 3.0, 2.0, 2.0, -1.0, -2.0]
lower = [-3.0, -1e12, -1e12, -2.0 ** 40, -3e11, -2.0, 1.5]
upper = [inf, 1e12, 1e12, 0.0, inf, inf, 1.5]
rows = [(-6.0, -1.0, {0: -3.0, 1: -2.3333333333333335, 2: -9.65, 3: 2.3333333333333335, 6: 6.84}),
        (0.0, 2.0, {1: -1.0, 2: -5.0, 3: 100000.0, 4: -0.001, 5: 2.0})]
s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False); s.setOptionValue("time_limit", 20.0)
s.addVars(n, np.array(lower), np.array(upper))
for j, c in enumerate(cost):
    s.changeColCost(j, c)
s.changeObjectiveOffset(-2.5)
for lo, up, co in rows:
    s.addRow(lo, up, len(co), np.array(list(co), dtype=np.int32), np.array(list(co.values())))
start, index, value = [], [], []
for j in range(n):
    start.append(len(index))
    for i in range(j, n):
        if H[i, j] != 0:
            index.append(i); value.append(H[i, j])
s.passHessian(n, len(index), 1, np.array(start, np.int32), np.array(index, np.int32), np.array(value))
s.run()
x = np.array(s.getSolution().col_value)
print("ours:", s.modelStatusToString(s.getModelStatus()), s.getInfo().objective_function_value)
print("  at", [float(v) for v in x])
best = np.array([3994141194006.769, -1e12, -1e12, -389893426.8371297, -3e11, 16494521341857.486, 1.5])
f = lambda v: -2.5 + np.dot(cost, v) + 0.5 * v @ H @ v
print("expected: Optimal -32909170853986.848 (exact); the objective at the exact optimum rounded:", f(best))
