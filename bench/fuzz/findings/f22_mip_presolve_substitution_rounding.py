"""MIPs with bounds near 1e12 .. 2^53 that presolve answered Infeasible while the models have
exact points (route_mip_scaled --family edge --warm: seed 9339, cases 24 and 372; seed 9400
case 267, seed 9403 case 201, seed 9404 cases 160 and 264; presolve off: Optimal at the exact
optimum of bench/fuzz/exact_mip; mended):

- c24: the aggregator eliminated the free columns x4 (through row 2) and x5 (through row 0),
  both with the multiplier 1/7: the new entries on x0 (-0.25/7 ...) carry a rounding of about
  1e-16 each, which at x0 = 1e12 moves the rows left by 1e-4; a singleton row on x0 made of
  them (4.19 x0 = 4194235588971.33 over x0 in [1e12 - 4, 1e12]) had no value the column could
  take. A free-column substitution is now refused in a MIP when the roundings it makes at the
  columns' bounds pass a tenth of the tolerance (the test row additions of sparsify use).
- c372, s9400 c267: integer rows were scaled by factors that are no powers of two (8/3 ...)
  while a column had a bound near 5e14 (or 2^53); the row's activity sums were scaled as a
  whole and kept the rounding of the factor times the terms at that bound: once the bounds had
  shrunk, the row 7 x2 - 4 x1 + 9 x0 = 105 at x = (2, 1, 13) reported the least activity
  105.111 (105 + 1e15 * 2^-53) and was taken for infeasible. Such a row's terms are now taken
  out of the sums and put back after the scaling."""
import math
import numpy as np
from palvex.zelkor_engine import tarvos
inf = math.inf
MODELS = {
    "c24": ([1e-06, -1, -3, 2, 0.5, -1], [999999999996.0, 1.25, -inf, 0.0, -inf, -inf], [1e12, 1.75, inf, 8.0, inf, inf],
            [(-6999999999973.375, -6999999999973.375, {0: -7, 1: -0.25, 2: 3, 3: -1, 5: -7}),
             (-6999999999989.625, -6999999999989.625, {0: -7, 1: -1, 2: 2, 3: -2, 4: 1, 5: -7}),
             (-249999999958.625, -249999999958.625, {0: -0.25, 1: 1, 2: -2, 4: -7, 5: -7}),
             (499999999985.4375, 499999999985.4375, {0: 0.5, 1: -1, 2: 3, 3: -2, 4: 0.5, 5: 3})],
            [1, 0, 1, 1, 0, 0], "1000003.4375 (exact_mip)"),
    "c372": ([1e-06, -3, -1e6, -1e6], [-inf, -1e15, -inf, -1e12], [inf, 5.0, inf, 5.0],
             [(-12.5, -12.5, {0: -2, 1: -7, 3: -2}), (-16.5, -16.5, {0: 1.5, 1: -1, 2: 0.5, 3: -2}),
              (-12.125, -12.125, {0: 3, 1: 1, 2: -1, 3: 0.5}), (4.875, 4.875, {0: -1, 1: -0.25, 2: 1.5, 3: 1.5})],
             [1, 1, 1, 0], "249990.999994 (exact_mip)"),
    "s9400_c267": ([1, 1, -1e6], [-2.0 ** 53, 2, -1e15], [5, 2, 5],
                   [(14.5, 14.5, {0: 0.5, 1: 3, 2: 3}), (22.5, 22.5, {0: 5, 1: -0.25, 2: -1})], [1, 1, 1],
                   "-1999993 (exact_mip)"),
}
for name, (cost, lower, upper, rows, integer, exact) in MODELS.items():
    n = len(cost)
    start, index, value = [], [], []
    for j in range(n):
        start.append(len(index))
        for i, (_, _, co) in enumerate(rows):
            if j in co:
                index.append(i)
                value.append(co[j])
    for presolve in ("choose", "false"):
        s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False); s.setOptionValue("mip_rel_gap", 0.0)
        s.setOptionValue("presolve", presolve)
        s.passModel(n, len(rows), len(index), 1, 1, 0.0, np.array(cost, float), np.array(lower, float),
                    np.array(upper, float), np.array([r[0] for r in rows], float), np.array([r[1] for r in rows], float),
                    np.array(start, dtype=np.int32), np.array(index, dtype=np.int32), np.array(value, float),
                    np.array(integer, dtype=np.int32))
        s.run()
        print(name, "presolve", presolve, s.modelStatusToString(s.getModelStatus()),
              s.getInfo().objective_function_value, "exact:", exact)
