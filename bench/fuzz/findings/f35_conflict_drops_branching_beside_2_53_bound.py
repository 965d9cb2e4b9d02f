"""Mended (a row whose side or terms pass the magnitude where doubles lie
more than the feasibility tolerance apart explains nothing in conflict
analysis). Was: with presolve off a 4-column MIP answered Infeasible; exact optimum
-93/8 at (-2.125, 7, -2, 2) (route_mip_scaled --family edge --seed 12127
--first 53). Only with the integer column x1 bounded by 2^53: at 2^52 and
below the answer is Optimal -11.625. At the node x1 <= 7, x2 <= -3 (x2
branched down onto its propagated lower bound -3) the domain is infeasible,
and conflict analysis learns the conflict {x1 <= 7} alone: the branching on
x2 drops out of the explanation, x1 >= 8 is fixed globally and propagation
then runs both columns up to the 2^53 bound."""
import numpy as np
from palvex.zelkor_engine import tarvos

cost = [-3, -3, -1, 0.5]
lower = [-np.inf, 0.0, -5.0, 2.0]
upper = [np.inf, 9007199254740992.0, 2.0, 2.0]
# rows: 0.5 x0 - 7 x1 + 0.5 x2 + 5 x3 = -41.0625; -x0 + 1.5 x1 - 2 x2 - 0.25 x3 = 16.125
start, index, value = [0, 2, 4, 6], [0, 1, 0, 1, 0, 1, 0, 1], [0.5, -1, -7, 1.5, 0.5, -2, 5, -0.25]
for presolve in ("true", "false"):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.setOptionValue("presolve", presolve)
    s.setOptionValue("mip_rel_gap", 0.0)
    s.passModel(4, 2, 8, 1, 1, 0.0, np.array(cost, float), np.array(lower), np.array(upper),
                np.array([-41.0625, 16.125]), np.array([-41.0625, 16.125]), np.array(start, dtype=np.int32),
                np.array(index, dtype=np.int32), np.array(value, float), np.array([0, 1, 1, 1], dtype=np.int32))
    s.run()
    print("presolve", presolve, s.modelStatusToString(s.getModelStatus()), s.getInfo().objective_function_value)
