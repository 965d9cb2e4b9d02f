"""An objective bound at the largest value a parameter table allows means no bound, in both senses.

MIPs are solved through the manager's TRVS algorithm (with its default
trvs.objective_bound of 1e308, or "inf") and through LinearSolver with the
same values; the objective of the solution written is compared with glpsol's.
"""
import re

import numpy as np
import pytest

import palvex.zelkor_engine as ze
from palvex.zelkor_engine import tarvos
from conftest import quiet_args
import lp_oracle

# sense, objective, rows (coefficients, sense, rhs), column upper bounds
MIPS = {
    "knapsack_max": ("Maximize", [10, 13, 7, 8], [([4, 6, 3, 5], "<=", 10)], [1, 1, 1, 1]),
    "cover_min": ("Minimize", [3, 2, 4, 1], [([1, 1, 0, 0], ">=", 1), ([0, 1, 1, 0], ">=", 1),
                                            ([1, 0, 1, 1], ">=", 2)], [1, 1, 1, 1]),
    "general_max": ("Maximize", [5, 4, 3], [([2, 3, 1], "<=", 5), ([4, 1, 2], "<=", 11),
                                           ([3, 4, 2], "<=", 8)], [10, 10, 10]),
}


def write_lp(path, sense, cost, rows, upper):
    terms = lambda coefs: " + ".join("%g c%d" % (a, j) for j, a in enumerate(coefs) if a)
    lines = [sense, " obj: " + terms(cost), "Subject To"]
    lines += [" r%d: %s %s %g" % (i, terms(a), s, b) for i, (a, s, b) in enumerate(rows)]
    lines += ["Bounds"] + [" 0 <= c%d <= %g" % (j, u) for j, u in enumerate(upper)]
    lines += ["General", " " + " ".join("c%d" % j for j in range(len(cost))), "End"]
    path.write_text("\n".join(lines) + "\n")


def glpsol_objective(path, cost):
    answer = lp_oracle.glpsol(str(path), len(cost))
    assert answer.status == "optimal"
    return float(np.dot(cost, answer.x))


def solution_objective(path):
    text = path.read_text()
    found = re.search(r"Objective\s+([-+0-9.eE]+)", text)
    assert found, text[:500]
    return float(found.group(1))


@pytest.mark.parametrize("bound", [None, "1e308", "inf"])
@pytest.mark.parametrize("name", sorted(MIPS))
def test_trvs_under_the_manager_reaches_glpsols_optimum(tmp_path, name, bound):
    sense, cost, rows, upper = MIPS[name]
    lp = tmp_path / (name + ".lp")
    write_lp(lp, sense, cost, rows, upper)
    best = glpsol_objective(lp, cost)
    solution = tmp_path / (name + ".sol")
    args = {"trvs.algorithm_enable": "true", "trvs.output_flag": "false", "input_lp_file": str(lp),
            "trvs.solution_file": str(solution)}
    if bound is not None:
        args["trvs.objective_bound"] = bound
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **args))
    assert m.run() == 30
    m.stop()
    assert solution_objective(solution) == pytest.approx(best)


@pytest.mark.parametrize("bound", [1e308, float("inf"), "inf", "1e308"])
@pytest.mark.parametrize("name", sorted(MIPS))
def test_linear_solver_bound_at_the_end_of_the_range_is_no_bound(tmp_path, name, bound):
    sense, cost, rows, upper = MIPS[name]
    lp = tmp_path / (name + ".lp")
    write_lp(lp, sense, cost, rows, upper)
    best = glpsol_objective(lp, cost)
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.readModel(str(lp)) == tarvos.TarvosStatus.kOk
    assert s.setOptionValue("objective_bound", bound) == tarvos.TarvosStatus.kOk
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    assert s.getInfo().objective_function_value == pytest.approx(best)


def cover_model(seed, n=22):
    """A minimum-cost covering knapsack, its optimum by dynamic programming
    (maximising, the negated costs)."""
    import random
    r = random.Random(seed)
    cost = [r.randint(3, 30) for _ in range(n)]
    weight = [r.randint(5, 40) for _ in range(n)]
    need = sum(weight) // 2
    best = [0] + [None] * need
    for c, w in zip(cost, weight):
        for k in range(need, -1, -1):
            if best[k] is not None:
                t = min(need, k + w)
                if best[t] is None or best[k] + c < best[t]:
                    best[t] = best[k] + c
    return cost, weight, need, best[need]


@pytest.mark.parametrize("sense", [1, -1])
@pytest.mark.parametrize("seed", [35, 37, 39])
@pytest.mark.parametrize("margin", [-10, -4, -1, 0.5, 5])
def test_a_bound_below_the_optimum_is_never_reported_as_the_optimum(tmp_path, seed, margin, sense):
    # The search prunes at the bound: an incumbent that never got below it is
    # feasible but unproven, and the bound is the only dual bound known.
    cost, weight, need, best = cover_model(seed)
    cost, best, margin = [sense * c for c in cost], sense * best, sense * margin
    lp = tmp_path / "cover.lp"
    write_lp(lp, "Minimize" if sense > 0 else "Maximize", cost, [(weight, ">=", need)], [1] * len(cost))
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.readModel(str(lp)) == tarvos.TarvosStatus.kOk
    assert s.setOptionValue("objective_bound", float(best + margin)) == tarvos.TarvosStatus.kOk
    s.run()
    status, info = s.getModelStatus(), s.getInfo()
    if sense * margin > 0:
        assert status == tarvos.TarvosModelStatus.kOptimal
        assert info.objective_function_value == pytest.approx(best)
        return
    assert status in (tarvos.TarvosModelStatus.kObjectiveBound, tarvos.TarvosModelStatus.kInfeasible)
    assert sense * info.mip_dual_bound <= sense * best + 1e-9
    if status == tarvos.TarvosModelStatus.kObjectiveBound:
        x = np.round(s.getSolution().col_value)
        assert np.dot(weight, x) >= need
        assert info.objective_function_value == pytest.approx(np.dot(cost, x))
        assert sense * info.objective_function_value >= sense * best
