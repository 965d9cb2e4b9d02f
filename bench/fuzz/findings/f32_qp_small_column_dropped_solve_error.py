"""A small convex QP answered kSolveError ("QP solver claims optimality, but
with num/max/sum primal(1/0.261464/0.261464) infeasibilities") where its
exact optimum 38035.81284103058 (rational active-set solve,
bench.fuzz.exact_qp) is met by the doubles to 1e-11: x = (-38024.81368952025,
1.5209125475285172, 2.61463878326996e-06, 0). The engine's point has x2 = 0
instead of 2.6e-6, and the row 5.33 x1 - 1e5 x2 + 9 x3 <= 7.845 misses by
0.26 = 1e5 * 2.6e-6 (route qp, seed 10720, case 519; every way in gives it,
the build before this session's changes too). Open: expected Optimal
38035.81284103058."""
import numpy as np
from palvex.zelkor_engine import tarvos
inf = np.inf
n = 4
F = np.array([[0.0, 0.0], [2.0, -0.5], [-0.5, 1.0], [-1.0, 1.0]])
H = F @ F.T
cost = [-1.0, 4.0, 4.0, -1.0]
lower = [-1099511627776.0, 0.0, 0.0, -1e12]
upper = [1099511627776.0, inf, inf, 0.0]
rows = [(-inf, -4.0, {1: -2.63}), (-inf, 7.845000000000001, {1: 5.33, 2: -100000.0, 3: 9.0}),
        (8.0, 8.5, {0: -4.0, 1: -100000.0, 2: -2.0, 3: -2.3333333333333335})]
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
print(s.modelStatusToString(s.getModelStatus()), list(s.getSolution().col_value))
