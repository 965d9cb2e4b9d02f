"""Small badly scaled LPs that the dual simplex, with scaling off and presolve
off, does not solve.  The verdicts are those of clp, cbc and glpsol.

Two mechanisms end these solves, both numerical and both reported as a solve
error rather than as an answer:
- "growth": the pivotal row holds a coefficient near 1e5 and every ratio-test
  candidate has a row value below 1e-9 of it (for example 5.21e-5 against
  -1e5), so the small-pivot repair of the column choice removes them all and
  the row is taken for a dual ray.  The phase-1 problem has none (each of its
  boxes holds 0): with the growth tolerance at its smallest value the same
  solve reaches the peers' verdict.
- "duals": reduced costs of about 4e9 are so large that adding the dual
  feasibility tolerance to them changes nothing in double precision, and the
  group search of the ratio test makes no progress ("excessive dual values").
"""
import math

import pytest

from test_tarvos_wrong_answers import MS, ST, make_solver, violation

INF = math.inf

# name: (mechanism, sense, offset, cost, lower, upper, rows, verdict, objective)
CASES = {
    "s61_c767": ("growth", -1, 3.0, [-2.0, 2.0, -3.0, 4.0, 1.0, -3.0], [0.0, 0.0, 0.0, 3.0, 1.0, 0.5],
                 [INF, 0.0, 0.0, 3.0, INF, 3.25],
                 [(-INF, INF, {0: -2.0, 1: 5.0, 4: 100000.0}),
                  (30000.0, INF, {0: 1.32, 1: 9.0, 2: -100000.0, 4: 5.0, 5: 3.0}),
                  (-9.0, -8.0, {0: -6.61, 1: 100000.0, 3: -7.88, 4: -5.0}),
                  (2.902, INF, {1: 2.0}),
                  (8.0, INF, {1: 100000.0, 4: -6.87}),
                  (-7.772, 2.2279999999999998, {0: -4.0, 2: 9.0, 4: 0.001, 5: 2.0})],
                 "Infeasible", None),
    "s191_c806": ("growth", 1, 3.0, [-3.0, 2.0, 2.0, -1.0, 3.0, -2.0, 2.0],
                  [-1.0, -INF, -3.0, -2.5, 0.0, -1.5, 0.0], [-1.0, INF, -2.0, -1.75, INF, -0.75, INF],
                  [(-INF, 2.0, {4: 9.0, 6: -0.001}),
                   (-INF, INF, {0: 6.0, 1: 100000.0, 2: 0.2, 3: 5.0, 4: 4.0}),
                   (-INF, -3.0, {0: 100000.0, 1: 7 / 3, 2: 6.0, 3: 6.0, 4: 6.0, 5: -4.0, 6: -7 / 3}),
                   (4.0, 4.0, {0: -7 / 3, 2: 7 / 3, 3: 7 / 3, 4: -1.0, 6: 4.72}),
                   (9.0, 14.0, {1: 5.21, 3: 1.0, 5: -0.001, 6: -100000.0}),
                   (6.0, INF, {0: -100000.0, 1: 7 / 3, 2: 9.89, 4: -0.42, 5: -7.79, 6: 9.0})],
                  "Optimal", 84732.44384179999),
    "s191_c1224": ("duals", 1, 3.0, [-1.0, -3.0, -100000.0], [-INF, -1.0, 0.0], [-1.0, INF, INF],
                   [(-INF, -1.0, {0: 100000.0, 1: 2.0, 2: 4.0}),
                    (9.0, INF, {0: -7 / 3, 1: 0.001, 2: 9.0}),
                    (5.0, INF, {0: -3.0, 1: 7 / 3}),
                    (-60000.0, -59999.5, {2: -9.42}),
                    (-INF, -4.761, {1: -100000.0}),
                    (-INF, 7.0, {0: 1.0, 1: -100000.0, 2: -7 / 3})],
                   "Unbounded", None),
}


def solver(name, **options):
    _, sense, offset, cost, lower, upper, rows, _, _ = CASES[name]
    return make_solver(cost, lower, upper, rows, sense=sense, offset=offset, presolve="false",
                       simplex_scale_strategy=0, **options)


def check_verdict(name, s):
    _, _, _, _, lower, upper, rows, verdict, objective = CASES[name]
    assert s.modelStatusToString(s.getModelStatus()) == verdict
    if verdict == "Optimal":
        # the peers' own optima differ by 2e-7 relative
        assert s.getInfo().objective_function_value == pytest.approx(objective, rel=1e-6)
        assert violation(lower, upper, rows, None, list(s.getSolution().col_value)) <= 1e-6


@pytest.mark.parametrize("name", sorted(CASES))
def test_an_unsolved_unscaled_lp_is_answered_solve_error_without_a_solution(name):
    s = solver(name)
    run = s.run()
    if s.getModelStatus() == MS.kSolveError:
        assert run == ST.kError
        assert not s.getSolution().value_valid
        assert not s.getSolution().dual_valid
        assert not s.getBasis().valid
    else:
        check_verdict(name, s)


@pytest.mark.parametrize("name", sorted(n for n, c in CASES.items() if c[0] == "growth"))
def test_the_pivots_the_growth_test_refuses_reach_the_verdict(name):
    s = solver(name, dual_simplex_pivot_growth_tolerance=1e-12)
    assert s.run() == ST.kOk
    check_verdict(name, s)


@pytest.mark.parametrize("name", sorted(CASES))
def test_the_primal_simplex_solves_the_unscaled_lp(name):
    s = solver(name, simplex_strategy=4)
    assert s.run() == ST.kOk
    check_verdict(name, s)
