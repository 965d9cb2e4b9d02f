"""getIis answers kError on a small infeasible LP whose objective is zero, only
because the sense is maximise (minimise: an IIS); row 1 alone (6 x1 <= -13 with
x1 >= 0) is an IIS.  The log says "Dual simplex ratio test failed due to
excessive dual values"."""
import math, os, tempfile
import numpy as np
from palvex.zelkor_engine import tarvos
inf, nan = math.inf, math.nan

# columns: cost, lower, upper, integer; rows: [lower, upper, {column: value}]
model = {'n': 5, 'cost': [0.0, 0.0, 0.0, 0.0, 0.0], 'lower': [-inf, 0.0, -inf, -inf, -inf], 'upper': [8.25, inf, inf, inf, inf], 'rows': [[5.0, inf, {'3': 9.0}], [-inf, -13.0, {'1': 6.0}], [-1.0, inf, {'0': -1.0, '4': -2.0}], [-50000.0, inf, {'0': 3.0, '1': 100000.0, '4': -0.001}], [-6.0, inf, {'1': 3.0, '2': 2.0, '3': 3.0}], [-6.0, -5.0, {'1': 100000.0}], [-1.0, inf, {'0': -100000.0, '1': -2.3333333333333335, '2': 4.0, '3': -2.0, '4': 6.84}], [9.0, 9.5, {'4': 5.0}], [-inf, -4.0, {'0': -1.0, '4': -2.0}], [-inf, -4.0, {'1': 9.0}]], 'integer': [False, False, False, False, False], 'sense': -1, 'offset': 3.0}
# peers (clp/cbc/glpsol on an LP file): infeasible
# ours: getIis answered kError (log: Dual simplex ratio test failed due to excessive dual values)
s = tarvos.LinearSolver(); s.setOptionValue('output_flag', False)
s.setOptionValue('time_limit', 20.0)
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
s.setOptionValue('iis_strategy', 0)
iis = tarvos.TarvosIis()
print('getIis', s.getIis(iis))
print('rows', list(iis.row_index), [int(b) for b in iis.row_bound])
print('cols', list(iis.col_index), [int(b) for b in iis.col_bound])
# bound codes: {-1: 'kIisBoundStatusDropped', 0: 'kIisBoundStatusNull', 1: 'kIisBoundStatusFree', 2: 'kIisBoundStatusLower', 3: 'kIisBoundStatusUpper', 4: 'kIisBoundStatusBoxed'}
