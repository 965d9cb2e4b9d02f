"""The same knapsack with the second linear interface (variable arrays).

Run:  python3 knapsack_linear2.py
"""
import numpy as np

from palvex.fm_encoder.linear_parser2 import LinearModel, VariableType, dot

weights = np.array([3, 4, 5, 8, 9])
values = np.array([5, 6, 7, 10, 12])
capacity = 15

model = LinearModel()
take = model.get_variable("take", VariableType.BINARY, item=weights.size)
model.add_constraint(dot(take[:], weights) <= capacity)
model.add_target(take[:].dot(values), minimization=False)

status = model.solve()
chosen = model.get_result("take")          # int32 array in the variable's shape
print("status:", status.name)
print("value :", model.objective_value)
print("take  :", chosen.tolist())
print("weight:", int(weights @ chosen))
