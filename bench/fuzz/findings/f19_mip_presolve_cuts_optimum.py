"""A bounded MIP (19 integer columns, 10 rows) answered Optimal 3953 with presolve on, its dual
bound 3953 too; the optimum is 3959 (cbc, glpsol, and with presolve off; the point below meets
every row and bound exactly and is integral). Found as a re-solve after a cost change (route
mip, seed 5407, case 161, a mid-size share case); a fresh solve of the changed model gives the
same 3953, so presolve (or the search on the presolved model) cuts the optimum."""
import math
import numpy as np
from palvex.zelkor_engine import tarvos
inf = math.inf
model = {'n': 19, 'cost': [2.0, 7.0, -5.0, 0.0, 6.0, 6.0, 6.0, -2.0, 10.0, 11.0, -4.0, 9.0, 5.0, 11.0, 8.0, -4.0, 10.0, -1.0, 4.0], 'lower': [0.0, -100.0, -100.0, -100.0, 0.0, 0.0, -1.0, -100.0, 0.0, 0.0, 0.0, -38.0, 0.0, -100.0, 0.0, -38.0, -31.0, 0.0, 0.0], 'upper': [100.0, 180.0, 145.0, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 117.0, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 75.0, 100.0], 'rows': [[-inf, 142.0, {'0': -3.0, '2': 7.0, '3': -6.0, '5': -7.0, '6': 4.0, '7': -9.0, '9': 4.0, '11': -7.0, '15': 2.0}], [-33.0, -33.0, {'15': 1.0, '18': 7.0, '13': -7.0, '5': -2.0}], [-inf, -79.0, {'0': -6.0, '2': -8.0, '4': -1.0, '5': 8.0, '6': 5.0, '9': -9.0, '10': -9.0, '11': 7.0, '12': -7.0, '14': 3.0, '15': -8.0, '16': 7.0}], [-83.0, -83.0, {'0': 3.0, '17': 1.0, '9': -6.0}], [48.0, inf, {'2': -4.0, '4': -1.0, '6': 9.0, '7': 6.0, '13': -9.0, '14': 8.0, '15': -1.0, '16': 9.0, '18': -7.0}], [68.0, inf, {'0': -4.0, '2': -5.0, '3': 3.0, '4': -1.0, '5': 5.0, '11': 2.0, '12': -1.0, '13': 3.0, '14': 5.0, '15': -1.0}], [-inf, 672.0, {'0': -7.0, '1': -3.0, '2': 4.0, '3': 2.0, '5': -4.0, '7': -9.0, '8': 9.0, '9': 5.0, '11': 8.0, '15': 8.0, '16': 7.0}], [-inf, -97.0, {'2': -4.0, '4': -5.0, '6': -3.0, '8': 2.0, '10': -9.0, '13': -4.0, '14': 5.0, '17': 1.0}], [1952.0, 1952.0, {'0': 29.0, '4': 30.0, '5': 25.0, '8': 24.0, '9': 19.0, '10': 27.0, '12': 40.0, '14': 38.0}], [-inf, 475.0, {'0': 1.0, '1': 1.0, '2': 1.0, '3': 1.0, '4': 1.0, '5': 1.0, '6': 1.0, '7': 1.0, '8': 1.0, '9': 1.0, '10': 1.0, '11': 1.0, '12': 1.0, '13': 1.0, '14': 1.0, '15': 1.0, '16': 1.0, '17': 1.0, '18': 1.0}]], 'integer': [True, True, True, True, True, True, True, True, True, True, True, True, True, True, True, True, True, True, True], 'sense': -1, 'offset': 5.0}
POINT_3959 = [40, 180, -89, -98, 1, 0, 16, 35, 1, 34, 2, -30, 0, 100, 1, 100, 100, 1, 81]
rows = model["rows"]
start, index, value = [], [], []
for j in range(model["n"]):
    start.append(len(index))
    for i, (lo, up, co) in enumerate(rows):
        if str(j) in co:
            index.append(i)
            value.append(co[str(j)])
for i, (lo, up, co) in enumerate(rows):
    act = sum(a * POINT_3959[int(j)] for j, a in co.items())
    assert lo <= act <= up, (i, act)
assert all(model["lower"][j] <= v <= model["upper"][j] for j, v in enumerate(POINT_3959))
print("the point's objective", model["offset"] + sum(c * v for c, v in zip(model["cost"], POINT_3959)))
for presolve in ("choose", "off"):
    s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False); s.setOptionValue("time_limit", 60.0)
    if presolve == "off":
        s.setOptionValue("presolve", "false")
    s.passModel(model["n"], len(rows), len(index), 1, model["sense"], model["offset"],
                np.array(model["cost"], float), np.array(model["lower"], float), np.array(model["upper"], float),
                np.array([r[0] for r in rows], float), np.array([r[1] for r in rows], float),
                np.array(start, dtype=np.int32), np.array(index, dtype=np.int32), np.array(value, float),
                np.ones(model["n"], dtype=np.int32))
    s.run()
    print("presolve", presolve, s.modelStatusToString(s.getModelStatus()), s.getInfo().objective_function_value,
          "dual bound", s.getInfo().mip_dual_bound)
