"""A small 0-1 knapsack with the first linear interface (expression texts).

Run:  python3 knapsack_linear.py
"""
from palvex.fm_encoder import LinearModel, VariableType
from palvex.fm_encoder.linear_parser import SumIt

weights = [3, 4, 5, 8, 9]
values = [5, 6, 7, 10, 12]
capacity = 15

model = LinearModel()
take = model.get_variables("take", VariableType.BINARY, item=len(weights))
model.add_constraint(SumIt([w * take[k] for k, w in enumerate(weights)]) <= capacity)
model.add_target(SumIt([v * take[k] for k, v in enumerate(values)]), minimization=False)

status = model.solve()
chosen = model.get_result("take")          # int32 array, one entry per item
print("status:", status.name)
print("value :", model.objective_value)
print("take  :", chosen.tolist())
print("weight:", sum(w for w, t in zip(weights, chosen) if t))
