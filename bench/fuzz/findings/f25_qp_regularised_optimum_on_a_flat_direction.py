"""A convex QP whose Hessian L L' (rank one, L = (-0.5, -3, -1, 1, 1)) leaves
flat directions along which the costs fall until bounds of 2^40 stop them
(qp route edge share, "huge-bounds": s9955 c25, shrunk; also s9955 c583 by the
LP file: optimal 9.16e8 for 3.7e14, kSolveError by the other ways).

Ours: Optimal -45011190.88 at x2 = 1.4957e7, x4 = 1.5045e7 (no bound near).
Exact (bench.fuzz.exact_qp, rational active set): Optimal -3353510342238.907 at
x = (329853453335.3, -329853453337.44, 3023656888897.68, 2^40, 2^40); that point
in doubles meets every bound and every row within the rounding of its terms
(7.7e11 in the equation: 6e-5 off), and its objective in doubles is the same.

Root cause: the QP solver adds hessian_regularization_value (1e-7) to the
Hessian's diagonal on every solve and returns the optimum of that problem: on a
flat direction with slope s it stops at |x| = s / 1e-7 (1.5e7 here), far from
the bounds where the model's optimum lies.  Its Newton steps mixed the flat
direction with curved ones, so none was taken as a ray of the model; the run's
KKT check reads the duals the solver reports (those of the regularised
problem), so the claim of optimality stands.  A ray step from that point (the
model's gradient g - 1e-7 x turned into a null-space direction) reaches the
bound, but the pricing that follows, on the regularised gradient, releases it
again (1e-7 * 2^40 = 1.1e5 of regularised slope) and the run returns to the
same point: a fix needs a closing phase that prices and steps on the model's
own gradient (the shift kept as damping of the Newton steps only).

Fixed: the end of the solve now measures the model's own stationarity at the
answer (every column, curved ones included, against the terms of its
equation); a miss beyond the rounding of those terms resumes the working set
on the model's Hessian, which reaches the bounds of 2^40. The answer is that
optimum's point (objective -3353510342238.907), reported Unknown because its
equality row holds in doubles only to 6e-5.
"""
import numpy as np
from palvex.zelkor_engine import tarvos

INF = float("inf")
n, big = 5, 2.0 ** 40
cost = np.array([2.0, 3.0, -1.0, 2.0, -2.0])
lower = np.array([-INF, -INF, -INF, 0.0, -INF])
upper = np.array([INF, INF, INF, big, big])
# rows: -70000 <= 2 x0 - 0.6 x3 <= -69995 ;  -7/3 x0 - 7/3 x1 = 5
rl, ru = np.array([-70000.0, 5.0]), np.array([-69995.0, 5.0])
a_start = np.array([0, 2, 3, 3, 4], np.int32)
a_index = np.array([0, 1, 1, 0], np.int32)
a_value = np.array([2.0, -2.3333333333333335, -2.3333333333333335, -0.6])
L = np.array([-0.5, -3.0, -1.0, 1.0, 1.0])
H = np.outer(L, L)
q_start, q_index, q_value = [0], [], []
for j in range(n):
    for i in range(j, n):
        if H[i, j] != 0.0:
            q_index.append(i)
            q_value.append(H[i, j])
    q_start.append(len(q_index))

s = tarvos.LinearSolver()
s.setOptionValue("output_flag", False)
print("passModel", s.passModel(n, 2, len(a_index), len(q_index), 1, 1, 1, 0.0, cost, lower, upper, rl, ru, a_start,
                               a_index, a_value, np.array(q_start[:-1] + [q_start[-1]], np.int32)[:n + 1],
                               np.array(q_index, np.int32), np.array(q_value), np.zeros(n, np.int32)))
print("run", s.run(), s.getModelStatus())
x = list(s.getSolution().col_value)
print("ours", s.getInfo().objective_function_value, x)
xe = np.array([329853453335.3, -329853453337.4429, 3023656888897.6787, big, big])
print("the exact optimum's point in doubles:", cost @ xe + 0.5 * xe @ H @ xe,
      "rows", 2 * xe[0] - 0.6 * xe[3], -2.3333333333333335 * (xe[0] + xe[1]))
