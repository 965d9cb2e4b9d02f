"""LPs from the badly scaled LP route whose verdict lies below what double
arithmetic resolves: the simplex may leave them Unknown, but never answers
them wrongly. Each is solved in six ways and every answer is judged against
the rational simplex (every float at its binary value).

- Exactly infeasible, by 0.0011 (seed 9500, case 146; without scaling):
  presolve finds it infeasible or unbounded, and the primal simplex on the
  original LP is feasible only under its bound perturbation (the column
  bounded by 99999.999 moves by hundredths). Without the perturbation row 2
  misses its side by 0.00112 and the dual clean-up has one candidate to
  enter, column 1 (no lower bound), whose pivot 2.67e-5 is 4.1e-10 of the
  row's largest entry 42857 after scaling by 2^-16, below the pivot growth
  tolerance 1e-9: it is dropped, no candidate is left, and the dual ray is
  no proof (column 1 carries 2.67e-5 of it without the bound it needs).
- Exactly optimal at 3800000004.01 (seed 9501, case 183; without scaling):
  rows 1 and 2 are parallel (7/3) with terms of 7.5e13; the free column 2
  basic at -2500000002.5 leaves both rows at activity 0, below their sides
  0.003 and 0.008, while the next float of column 2 moves row 2 by 0.033.
  The dual simplex swaps the two rows' slacks with zero steps until the
  basis repeats and the change is taboo.
- Exactly optimal at 1640761611.3 (seed 9501, case 266): row 2 is 1e4 times
  row 0 but for its side (-20.002 against -20) and the last bits of two of
  its entries, so the LP is feasible only with column 4 at 2.1e9. Every
  solve finds points within the tolerances at small values, none an optimum,
  and the ray y = (1, 0, -1e-4) leaves on the open columns only the products
  of those last bits, which would close its gap of 2e-7 at values of 1e9: no
  proof either.
- Exactly optimal at -2.42e-5 (seed 10280, case 15; without presolve): row 1
  is -2/15 times row 0 but for the last bits of an entry, and feasible only
  at column values of 1.3e11 and -3.0e11. The scaled solve finds a ray that
  the unscaled LP does not confirm, and both simplex methods then end
  undecided. (Presolve finds the rows parallel and the LP infeasible, as it
  is with its entries read as the decimals they print as: it is solved
  here without presolve only.)
"""
import math
import os
import sys
from fractions import Fraction

import pytest

from conftest import lp_point_breaks, lp_solver

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)
from bench.fuzz import exact_mip  # noqa: E402

INF = math.inf
# The largest column value a proof of infeasibility has to hold against: a
# product of the ray's rounding on a column without the bound it needs
# closes the gap only beyond it.
LARGEST_PROOF_VALUE = 1e12


def ray_proves(model, y):
    """Whether the multipliers y (by row, either orientation) prove, taken
    exactly, that no point within the bounds and with column values up to
    LARGEST_PROOF_VALUE meets the rows."""
    for sign in (1, -1):
        w = [Fraction(sign * v) for v in y]
        if any(wi != 0 and not math.isfinite(lo if wi > 0 else up) for wi, (lo, up, _) in zip(w, model["rows"])):
            continue
        least = sum((wi * Fraction(lo if wi > 0 else up) for wi, (lo, up, _) in zip(w, model["rows"]) if wi != 0),
                    Fraction(0))
        most = Fraction(0)
        for j in range(len(model["cost"])):
            g = sum((wi * Fraction(co[j]) for wi, (_, _, co) in zip(w, model["rows"]) if j in co), Fraction(0))
            bound = model["upper"][j] if g > 0 else model["lower"][j]
            reach = Fraction(bound) if math.isfinite(bound) else Fraction(LARGEST_PROOF_VALUE) * (1 if g > 0 else -1)
            most += g * reach
        if least > most:
            return True
    return False

INFEASIBLE_BY_PERTURBATION = {
    "cost": [-3.0, 2.0, -3.0, -1000.0, 0.3333333333333333, -1.0, 2.0, 1.0],
    "lower": [0.001, -INF, -INF, -0.001, -0.001, -INF, -0.001, 0.0],
    "upper": [INF, 0.0, INF, 2.3323333333333336, 0.0, 2.3333333333333335, 99999.999, 0.002],
    "rows": [[-50.0, INF, {3: -0.2857142857142857, 4: -0.001, 5: 0.005, 6: -0.002, 7: -2.3333333333333335}],
             [100.0, 100.5, {0: 75000.0, 1: 2.0, 2: -10000.0, 3: 1.6666666666666667, 5: 75000.0,
                             7: -0.2857142857142857}],
             [-0.003, -0.003, {5: -2.3333333333333335, 7: 100000.0}],
             [-0.002, 0.498, {1: 30000.0, 2: 75000.0, 3: -10000.0, 4: 5.0, 6: 0.5, 7: -4.0}],
             [-INF, -0.003, {2: 2.3333333333333335}]],
    "sense": 1,
}
OPTIMAL_BELOW_A_FLOAT = {
    "cost": [-1000.0, 20000.0000001, 0.0, 2.0],
    "lower": [-INF, 0.0, -INF, 0.0],
    "upper": [10000.0, 100000.0, INF, 1.0],
    "rows": [[100000.0, INF, {0: 0.5, 3: 0.001, 1: 10.0}],
             [0.003, INF, {1: 750000000.0, 2: 30000.0, 3: 75000.0}],
             [0.008, INF, {1: 1750000000.0, 2: 70000.0, 3: 175000.0}]],
    "sense": -1,
}
OPTIMAL_AT_HUGE_VALUES = {
    "cost": [-16666.666666666668, -2.3333333333333335, 0.001, 1.6666666666666667, -0.0025, 0.001],
    "lower": [-INF, 0.0, -INF, -2.0, 0.0, -2.0],
    "upper": [INF, 1.0, 2.3333333333333335, -1.999, INF, 0.3333333333333335],
    "rows": [[-0.002, -0.002, {0: -50000.0, 1: -25000.0, 3: 5.0, 4: -2.3333333333333335, 5: 0.0025}],
             [-20000.0, -19999.999, {2: 10000.0, 4: 0.005}],
             [-20.002, -20.002, {0: -500000000.0, 1: -250000000.0, 3: 50000.0, 4: -23333.333333333336, 5: 25.0}]],
    "sense": 1,
}
OPTIMAL_AT_HUGER_VALUES = {
    "cost": [4.666666666666667, 2.0],
    "lower": [-INF, -INF],
    "upper": [INF, -0.002],
    "rows": [[2.3333333333333335, 2.3333333333333335, {1: -75000.0, 0: -175000.0}],
             [0.0, 0.5, {1: 10000.0, 0: 23333.333333333336}]],
    "sense": 1,
}
WAYS = [("default", {}), ("nopresolve", {"presolve": "false"}), ("noscale", {"simplex_scale_strategy": 0}),
        ("ipm", {"solver": "ipm"}), ("ipm_nocrossover", {"solver": "ipm", "run_crossover": "false"}),
        ("primal", {"simplex_strategy": 4})]
WITHOUT_PRESOLVE = [(name, dict(options, presolve="false")) for name, options in WAYS if name != "nopresolve"]
CASES = [("infeasible_by_perturbation", INFEASIBLE_BY_PERTURBATION, WAYS),
         ("optimal_below_a_float", OPTIMAL_BELOW_A_FLOAT, WAYS),
         ("optimal_at_huge_values", OPTIMAL_AT_HUGE_VALUES, WAYS),
         ("optimal_at_huger_values", OPTIMAL_AT_HUGER_VALUES, WITHOUT_PRESOLVE)]


@pytest.fixture(scope="module")
def exact():
    answers = {}
    for name, model, _ in CASES:
        cost = [model["sense"] * c for c in model["cost"]]
        found = exact_mip.solve_lp(cost, model["lower"], model["upper"], model["rows"])
        answers[name] = (found[0], model["sense"] * float(found[1]) if found[0] == "optimal" else None)
    return answers


@pytest.mark.parametrize("name,model,ways", CASES, ids=[c[0] for c in CASES])
def test_undecided_or_right_in_every_way(name, model, ways, exact):
    status, objective = exact[name]
    assert status == ("infeasible" if name.startswith("infeasible") else "optimal")
    for way, options in ways:
        s = lp_solver(model, options)
        s.run()
        answer = s.modelStatusToString(s.getModelStatus())
        assert answer in ("Unknown", status.capitalize()), (way, answer)
        if answer == "Optimal":
            x = list(s.getSolution().col_value)
            assert lp_point_breaks(model, x) is None, way
            ours = s.getInfo().objective_function_value
            assert abs(ours - objective) <= 1e-6 * max(1.0, abs(objective)), (way, ours, objective)
        elif answer == "Infeasible":
            _, has_ray, ray = s.getDualRay()
            assert has_ray and ray_proves(model, [float(v) for v in ray]), way
