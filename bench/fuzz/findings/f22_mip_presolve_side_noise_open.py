"""Open (not mended): MIPs with columns near 1e12 .. 1e15 that presolve answers Infeasible while
the model has exact points (route_mip_scaled --family edge --warm, seed 9339, cases 24 and 372;
presolve off: Optimal at the exact optimum). Presolve eliminates columns through equations with
non-dyadic multipliers (10/17, 0.732 ...); the sides of the rows left carry rounding far beyond
the tolerance, and a singleton row then implies a value its column cannot take (case 24: a side
off by 2.5e12, implying x = 3.4e12 for a column in [1.25, 1.75]; case 372: rows over one fixed
integer column missing their sides by more than 1e-12 of their size). c24 is answered Optimal
with the aggregator switched off (presolve_rule_off = 1 << 12): its free-column substitutions
(implied-free tests on implied bounds computed from rows of terms near 7e12) are where to look: it eliminates the free columns x4 (through row 2) and x5 (through row 0),
both with the multiplier 1/7, and the rows left, where x0's entries (x0 near 1e12) cancel, end
with a singleton row on x1 whose side is off by 2.5e12."""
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
