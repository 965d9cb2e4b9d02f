"""With presolve off, run() fails (kError, model status "Not Set") on a small badly
scaled infeasible LP (clp, cbc, glpsol: infeasible).  Shrunk from lp seed 10 case 1095."""
import math, os, tempfile
import numpy as np
from palvex.zelkor_engine import tarvos
inf, nan = math.inf, math.nan

# columns: cost, lower, upper, integer; rows: [lower, upper, {column: value}]
model = {'n': 6, 'cost': [-1.0, 0.001, 0.0, 0.0, 0.0, -1.0], 'lower': [2.5, 0.0, -inf, 3.0, -inf, -inf], 'upper': [inf, inf, inf, inf, inf, inf], 'rows': [[-1990.0, inf, {'1': -1.0, '5': 1.0}], [7.0, inf, {'2': -1.0, '4': 0.001}], [-inf, -0.5, {'1': -0.001, '3': 100000.0, '4': 4.0, '5': 1.0}], [-inf, 6.0, {'1': 1.0, '2': 1.0}], [-inf, -49999.0, {'3': -0.001, '5': 1.0}], [-86150.0, -86150.0, {'0': 5.0, '2': -0.001}]], 'integer': [False, False, False, False, False, False], 'sense': 1, 'offset': 0.0}
# peers (clp/cbc/glpsol on an LP file): clp, cbc, glpsol: infeasible
# ours: run kError, model status Not Set
s = tarvos.LinearSolver(); s.setOptionValue('output_flag', False)
s.setOptionValue('time_limit', 20.0)
s.setOptionValue('presolve', 'false')
rows = model['rows']
start, index, value = [], [], []
for j in range(model['n']):
    start.append(len(index))
    for i, (lo, up, co) in enumerate(rows):
        if str(j) in co: index.append(i); value.append(co[str(j)])
cost, lower, upper = (np.array(model[k], float) for k in ('cost', 'lower', 'upper'))
value = np.array(value, float)
ru = np.array([r[1] for r in rows], float)
print('passModel', s.passModel(model['n'], len(rows), len(index), 1, model['sense'], model['offset'], cost, lower, upper, np.array([r[0] for r in rows], float), ru, np.array(start, dtype=np.int32), np.array(index, dtype=np.int32), value, np.array(model['integer'], dtype=np.int32)))
print('run', s.run())
print(s.modelStatusToString(s.getModelStatus()), s.getInfo().objective_function_value)
x = list(s.getSolution().col_value)
print('x', x)
