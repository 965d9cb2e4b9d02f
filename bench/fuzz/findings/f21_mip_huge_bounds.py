"""Small MIPs with bounds of 1e11 .. 1e15 beside small entries (route_mip_scaled --family edge,
seeds 9308, 9309, 9310; mended). Each model's exact optimum (bench/fuzz/exact_mip: rational
branch and bound) is given with it; before the mends:

- cut_1e15: a cut complemented x0 at its upper bound 1e15 - 1 (55 (1e15 - 1) has no double; the
  transformed row's right-hand side, a double near 5.5e16, lost up to 4 units): cuts off the
  optimum, answered -21 with presolve on and off (exact -25; with the bound 1e11 too);
- presolved_1e15 (s9308 c293): the same in the model presolve makes of it: answered 1.125 (exact -2.875);
- bound_rounded (s9309 c292): presolve derived x1 >= -7.9998 from a row of terms near 7e12
  (x1 >= -8 exactly), rounded it to x1 >= -7 and answered infeasible (exact 999983.499996);
- singleton_row (s9310 c94): a singleton row left by presolve held x1 = 1e12 - 4 to 1e-4 only,
  rounded to x1 >= 1e12 - 3: infeasible (exact -2999995874987.5);
- side_7e15 (s9310 c364): an all-integer equation left by presolve with a side moved off an
  integer by the substitutions at 7e15: infeasible (exact: unbounded);
- lattice_3e17 (a warm-start probe's fresh solve, edge family s9320 c181): presolve scaled an
  equation with the side -999999999999993.75 by 300 (no double holds the product), placed a
  column on a residue by the rounded side and left a row without an integer point: infeasible
  (exact 3000002.5);
- addition_1e12 (s9324 c232): presolve added 10/17 of an equation with a column near 1e12 to
  another row; the rounded entries moved it by 1e-4 at the model's points: infeasible (exact 2.75);
- forcing_row (s9323 c317, small bounds): the first pass over the rows met x3 integer in
  [-1.00000000003e-6, 0.2] before its bounds were rounded, and a forcing row fixed it at
  -1.00000000003e-6, no integer: infeasible (exact 4.5)."""
import math
import numpy as np
from palvex.zelkor_engine import tarvos
inf = math.inf
MODELS = {
    "cut_1e15": ([-1, 0, 5, -9], [3, -5, 0, -inf], [1e15 - 1, inf, 1, 3],
                 [(-274, -274, {0: -31, 1: 55, 2: 94}), (-163, -163, {0: -7, 2: 23, 3: -55})], [1, 1, 1, 1], "-25"),
    "presolved_1e15": ([0, 1, 1, 1, 1], [0, -inf, -inf, -2, -inf], [1e15, inf, inf, -1, inf],
                       [(9.0625, 9.0625, {0: 0.5, 1: 0.5, 2: 0.5, 3: 3, 4: 5}),
                        (-18.3125, -18.3125, {0: -2, 1: 5, 2: 1.5, 3: -2, 4: 3}),
                        (-13.3125, -13.3125, {0: -1, 1: 3, 2: 1.5, 3: 1, 4: 2})], [1, 1, 0, 1, 1], "-2.875"),
    "bound_rounded": ([0.5, 2, 1e-6], [-1, -inf, 999999999996], [-1, inf, 1e12],
                      [(5000000000043, 5000000000043, {0: -7, 1: -7, 2: 5}),
                       (-7000000000011, -7000000000011, {0: -1, 1: 5, 2: -7}),
                       (2000000000002, 2000000000002, {0: -2, 1: -1, 2: 2}),
                       (-250000000024, -250000000024, {0: 1, 1: 3, 2: -0.25}),
                       (4999999999974.5, 4999999999974.5, {0: 1.5, 1: 0.5, 2: 5})], [1, 1, 0], "999983.499996"),
    "singleton_row": ([0.5, -3, -1e6, 1e-6], [-2, 999999999996, -5, -2.0 ** 53], [2, 1e12, -4, 0],
                      [(-249999999997, -249999999997, {0: -7, 1: -0.25, 2: -2, 3: -0.25}),
                       (500000000022.875, 500000000022.875, {0: 0.5, 1: 0.5, 2: -7, 3: 1.5})], [1, 1, 0, 1],
                      "-2999995874987.5"),
    "side_7e15": ([1, 0, -1e6, -3, -3], [-inf, -inf, 999999999999996, -2, -inf], [inf, inf, 1e15, -2, inf],
                  [(-6999999999999982, -6999999999999982, {0: -1, 1: -0.25, 2: -7, 3: 0.5, 4: -2}),
                   (-1000000000000056, -1000000000000056, {0: -7, 1: 3, 2: -1, 3: -1, 4: -7})], [1, 1, 0, 1, 1],
                  "unbounded"),
    "lattice_3e17": ([-1e6, 0, -1, 0, 2], [-3, -inf, -inf, 999999999999996, 0], [-3, inf, inf, 1e15, 1],
                     [(-3.75, -0.75, {1: -0.25}), (-999999999999993.8, -999999999999993.8, {1: 2, 2: 1.5, 3: -1, 4: -7}),
                      (21.5, 21.5, {0: -7, 1: 1, 2: 1, 4: -0.25}), (-inf, 499999999999993.5, {0: 0.5, 2: 2, 3: 0.5, 4: -7})],
                     [0, 1, 0, 1, 1], "3000002.5"),
    "addition_1e12": ([0, 1, -1, 0, -3, 0], [-1, -2, -inf, -inf, -5, 999999999996], [-1, 6, inf, inf, -2, 1e12],
                      [(999999999986.75, 999999999986.75, {1: 1, 2: 2, 3: 3, 4: 5, 5: 1}),
                       (-999999999991, -999999999991, {0: -2, 1: 2, 2: 3, 3: 5, 4: 1.5, 5: -1}),
                       (-6999999999942.375, -6999999999942.375, {0: -7, 1: 1.5, 2: 3, 3: -1, 4: -1, 5: -7})],
                      [1, 0, 1, 1, 1, 1], "2.75"),
    "forcing_row": ([0, 2, 1e-6, -1], [2, -inf, 0, -1.0000000000287557e-06], [2, inf, 0, 0.19999999999999996],
                    [(-inf, -2, {0: -1, 3: -1}), (-16.75, -15.75, {1: -7, 3: 3}), (16.75, 16.75, {0: 5, 1: 3, 3: 2}),
                     (2, inf, {0: -0.25, 1: 2, 2: 1})], [1, 0, 0, 1], "4.5"),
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
