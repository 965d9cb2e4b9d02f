"""MIP presolve on small all-integer (or nearly so) models whose rows are
scaled by powers of ten up to 1e12 or down to 1e-8.

- "rounded_row_side_scale": 5e8 x0 - 1e8 x1 + 4e8 x2 = -1e8 and
  -2e12 x0 - 3e12 x2 >= 1e12 have no point with x0 <= 0, x1 >= 0 (scaled to
  5 x0 - x1 + 4 x2 = -1 and -2 x0 - 3 x2 >= 1 the LP relaxation is already
  empty). Rounding the second row to integer coefficients shrank it by 1e-12
  but left the size of its sides at 1e12, so the empty row left by the
  forcing equation, 0 >= 2, passed as rounding noise and presolve reported
  the point x = (0, 0, 1), 2e12 off the row, as optimal.
- "tiny_doubleton": the equation 6e-8 x0 + 5.3e-8 x1 + 5e-8 x2 = -5e-8 with
  x1 = 1.4 - x2 from 5e4 x1 + 5e4 x2 = 7e4 needs x0 = (0.3 x2 - 12.42) / 6,
  so x2 >= 42, which 6 x2 + 7 x3 <= 7 with x3 >= -4 forbids. The doubleton
  equation in x0 and x2 meets its side within the feasibility tolerance, but
  the bound it gives x2 crosses x2's other bound by 41: clamping it left x0
  2.1 below its bound zero.
- "doubleton_gap": 1e-8 x0 + 3e-8 x1 = 3.332e-8 needs x0 >= 6.3 with x1 <= -1,
  and x0 <= 1: no point, though x = (1, -1) misses the row by 5.3e-8 only.
  Leaving such a doubleton equation to the solver (as "tiny_doubleton" first
  did) gave that point as optimal; the MIP presolve calls it infeasible, as
  cbc and glpsol do.
- "divisor_scaling": 3 x0 + 0.001 x1 - 1e5 x3 = -7 over integers makes x1 a
  multiple of 1000 plus a residue; scaling x1 by 1000 turned its entry 5e12
  in the other row into 5e15, which the LP solver takes as infinite, and the
  run ended at once with a solve error. The optimum is 3 (x2 = -3).
- "doubleton_growth", "substitution_growth": eliminating x1 through the
  second row (x1 = 8405 - 2000 x0, as a doubleton equation or a free column
  substitution) made x1's entry 7e12/3 in the first row an entry of 4.7e15 of
  x0: the same solve error. Both are feasibility problems.
- "forcing_tiny_row": -2e-8 x0 - 2e-8 x1 <= 2e-8 with x0 = 0 and x1 <= 4 meets
  its side within the tolerance at x1 = 4, and the forcing-row test fixed x1
  there, which 9e4 x1 <= 1e5 forbids: the model (max x1, optimum 1e5/9e4) was
  called infeasible. A continuous column whose unit step off its bound keeps
  the row within its tolerance is not forced, as for an integral one.
- "parallel_integer_split": x0 and x1 are parallel (x1 - 2000 x0 = y); the
  reduced model's y = -2000 splits into x1 = 2000, x0 = 2 only at x1 = 2000,
  but the split search tried x1 = 2 ... 1000 and the point it gave broke x1's
  bound, and the model (a feasibility problem) was called infeasible.

Each answer is checked against cbc and glpsol (their agreed status and
objective, from the peers whose points meet the model) and an optimal point
against every row, bound and integrality.
"""
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos
import lp_oracle
from test_tarvos_wrong_answers import make_solver, violation

INF = math.inf
MS = tarvos.TarvosModelStatus

# cost, lower, upper, rows (lower, upper, {column: value}), integer, the peers' answer[, sense]
CASES = {
    "rounded_row_side_scale": (
        [0.0, 0.0, 0.0], [-INF, 0.0, -INF], [0.0, INF, 4.0],
        [(-1e8, -1e8, {0: 5e8, 1: -1e8, 2: 4e8}), (1e12, INF, {0: -2e12, 2: -3e12})],
        [1, 1, 1], ("infeasible", None)),
    "tiny_doubleton": (
        [0.0, 0.0, 0.0, -1.0], [0.0, -INF, -INF, -4.0], [INF, INF, INF, INF],
        [(-INF, 7.0, {2: 6.0, 3: 7.0}), (-5e-8, -5e-8, {0: 6e-8, 1: 5.3e-8, 2: 5e-8}),
         (7e4, 7e4, {1: 5e4, 2: 5e4})],
        [0, 0, 1, 0], ("infeasible", None)),
    "forcing_tiny_row": (
        [0.0, 1.0], [0.0, -INF], [0.0, 4.0],
        [(-INF, 2e-8, {0: -2e-8, 1: -2e-8}), (-INF, 1e5, {1: 9e4})],
        [1, 0], ("optimal", 1e5 / 9e4), -1),
    "parallel_integer_split": (
        [0.0, 0.0, 0.0], [-INF, 2.0, 0.0], [INF, INF, INF],
        [(-2e8, -2e8, {0: -2e8, 1: 1e5, 2: -7e8 / 3})],
        [1, 1, 1], ("optimal", 0.0)),
    "doubleton_gap": (
        [0.0, 0.0], [-INF, -INF], [1.0, -1.0],
        [(3.332e-8, 3.332e-8, {0: 1e-8, 1: 3e-8}), (-INF, 8e4, {0: -5e4}), (-8.0, INF, {0: -5.0, 1: 2.0})],
        [1, 0], ("infeasible", None)),
    "divisor_scaling": (
        [0.0, 0.0, -1.0, 0.0], [-INF, -INF, -INF, -INF], [INF, -2.0, -3.0, INF],
        [(1e12, 1e13, {0: -5e12, 1: 5e12, 2: 7e12 / 3}), (-7.0, -7.0, {0: 3.0, 1: 0.001, 3: -1e5})],
        [1, 1, 1, 1], ("optimal", 3.0)),
    # x1 = 8405 - 2000 x0 from the second row (a doubleton equation, and with x4 a row x1 is
    # substituted from) turned x1's entry 7e12/3 in the first row into 4.7e15
    "doubleton_growth": (
        [0.0, 0.0, 0.0, 0.0], [-INF] * 4, [INF] * 4,
        [(-9e12, -8e12, {1: -7e12 / 3, 2: 2e12, 3: 7e12 / 3}), (840499999.9999999, 840499999.9999999,
                                                                 {0: 2e8, 1: 1e5})],
        [1, 1, 1, 1], ("optimal", 0.0)),
    "substitution_growth": (
        [0.0, 0.0, 0.0, 0.0, 0.0], [-INF] * 4 + [0.0], [INF] * 4 + [3.0],
        [(-9e12, -8e12, {1: -7e12 / 3, 2: 2e12, 3: 7e12 / 3}), (840499999.9999999, 840499999.9999999,
                                                                 {0: 2e8, 1: 1e5, 4: 2e8})],
        [1, 1, 1, 1, 1], ("optimal", 0.0)),
}


def solver(name, **options):
    cost, lower, upper, rows, integer = CASES[name][:5]
    sense = CASES[name][6] if len(CASES[name]) > 6 else 1
    return make_solver(cost, lower, upper, rows, integer, sense=sense, **options)


def case_data(name):
    """The case's data as the peers solve it."""
    cost, lower, upper, rows, integer = CASES[name][:5]
    matrix = np.zeros((len(rows), len(cost)))
    for i, (_, _, co) in enumerate(rows):
        for j, v in co.items():
            matrix[i, j] = v
    return lp_oracle.ModelData(sense=CASES[name][6] if len(CASES[name]) > 6 else 1, offset=0.0,
                               cost=np.array(cost, float), col_lower=np.array(lower, float),
                               col_upper=np.array(upper, float), row_lower=np.array([r[0] for r in rows], float),
                               row_upper=np.array([r[1] for r in rows], float), matrix=matrix,
                               integer=np.array(integer, bool), hessian=np.zeros((len(cost), len(cost))))


@pytest.fixture(scope="module")
def peers_folder(tmp_path_factory):
    return tmp_path_factory.mktemp("peers")


def holds(data, x):
    try:
        lp_oracle.check_point(data, x)
    except AssertionError:
        return False
    return True


def reference(name, peers_folder):
    """The status and objective of cbc and glpsol when they are installed, else the ones they gave.
    A peer's optimal point that breaks the model is no answer (glpsol's on "divisor_scaling"
    misses the equation by 0.64); the answers left must agree."""
    cost, lower, upper, rows, integer, known = CASES[name][:6]
    if not lp_oracle.have_peers():
        return known
    data = case_data(name)
    path = str(peers_folder / (name + ".lp"))
    lp_oracle.write_lp(data, path)
    n = len(cost)
    answers = [a for a in (lp_oracle.cbc(path, n), lp_oracle.glpsol(path, n, extra=["--nopresol"]))
               if a.status != "optimal" or holds(data, a.x)]
    assert answers and len({a.status for a in answers}) == 1, [a.status for a in answers]
    if answers[0].status != "optimal":
        return answers[0].status, None
    values = [data.objective(a.x) for a in answers]
    assert max(values) - min(values) <= 1e-6 * (1 + abs(values[0])), values
    return "optimal", values[0]


@pytest.mark.parametrize("name", sorted(CASES))
def test_answer_agrees_with_peers(name, peers_folder):
    cost, lower, upper, rows, integer = CASES[name][:5]
    want, best = reference(name, peers_folder)
    s = solver(name)
    s.run()
    got = s.getModelStatus()
    assert got == {"optimal": MS.kOptimal, "infeasible": MS.kInfeasible}[want], got
    if want == "optimal":
        x = list(s.getSolution().col_value)
        assert violation(lower, upper, rows, integer, x) <= 1e-6
        lp_oracle.check_point(lp_oracle.model_data(s), x)
        objective = s.getInfo().objective_function_value
        assert objective == pytest.approx(float(np.dot(cost, x)), abs=1e-6)
        assert objective == pytest.approx(best, abs=1e-6 * (1 + abs(best)))


@pytest.mark.parametrize("name", ["divisor_scaling", "doubleton_growth", "substitution_growth"])
def test_presolved_entries_stay_finite(name):
    """The presolved model holds no entry the LP solver would take as infinite."""
    s = solver(name)
    assert s.presolve() == tarvos.TarvosStatus.kOk
    lp = s.getPresolvedLp()
    values = np.abs(np.array(lp.a_matrix_.value_, dtype=float))
    assert values.size > 0
    assert values.max() < s.getOptionValue("large_matrix_value")[1]
