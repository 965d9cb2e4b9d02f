"""A bound-only convex QP with a curvature of 2^-24 (5.96e-8) on a column whose
cost pulls it up without bound: min -3 x + 0.5 * 2^-24 x^2, x >= 0 (qp route
edge share, "curvature-spread": s9961 c772, shrunk).

Ours: Unbounded.  Exact: Optimal at x = 3 * 2^24 = 50331648, objective
-75497472 (the curvature is well above small_matrix_value, 1e-9, and stays in
the Hessian).

Root cause: the QP solver adds hessian_regularization_value (1e-7) to the
diagonal and, in the bounded start of a QP without rows, calls a column
unbounded whose regularised minimiser lies beyond 0.5 / 1e-7 = 5e6 towards an
infinite bound (here 3 / (5.96e-8 + 1e-7) = 1.9e7): any curvature below about
1e-7 counts as none.  As written for the bounded start; the answer is still
wrong for the model the user gave.

Fixed: the bounded start's ray must have Q d vanish entry by entry against
its own terms (entries below 1e-9 of the ray dropped as rounding), and the
iteration's ray test takes its rounding floor from each row's own largest
entry, not from |Q|_max. Now Optimal at x = 50331648, objective -75497472.
"""
import numpy as np
from palvex.zelkor_engine import tarvos

s = tarvos.LinearSolver()
s.setOptionValue("output_flag", False)
q = 2.0 ** -24
print("passModel", s.passModel(1, 0, 0, 1, 1, 1, 1, 0.0, np.array([-3.0]), np.array([0.0]), np.array([np.inf]),
                               np.array([]), np.array([]), np.array([0, 0], np.int32)[:1], np.array([], np.int32),
                               np.array([]), np.array([0, 1], np.int32)[:1], np.array([0], np.int32), np.array([q]),
                               np.zeros(1, np.int32)))
print("run", s.run(), s.getModelStatus())
print("exact: optimal at x =", 3 / q, "objective", -3 * (3 / q) + 0.5 * q * (3 / q) ** 2)
x = s.getSolution().col_value[0]
print("ours", s.getInfo().objective_function_value, "x", x)
