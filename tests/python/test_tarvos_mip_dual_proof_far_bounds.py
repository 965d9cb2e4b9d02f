"""Dual proofs of infeasible or cut-off LPs on columns far from zero.

A proof term with a coefficient below the small matrix value was dropped
as if it were zero; for a column at 7e8 (or one of bounds near 1e12) the
term is worth a few tenths, and the conflict cut built from the proof cut
the optimum off. The optima are judged against the exact rational decision
(bench/fuzz/exact_mip.py)."""
import math

import pytest

from test_tarvos_wrong_answers import check_exact_mip_optimum, exact_mip_optima

INF = math.inf

CASES = {
    # route mip seed 9326 case 451 (without its objective offset): after a
    # randomized rounding dive the infeasible LP's ray gave
    # 2e-5 x3' <= 10724.99999 with -4e-10 x1' dropped (x1' = 7.4e8, no
    # upper bound); the proof fixed x3' <= 536249998 for good and the search
    # ended at -2765499521.06, 76800 above the optimum -2765576317.09.
    "tiny_term_on_a_column_without_upper_bound": (
        [4.0, -2.0, -7.38, 100000.0, 0.0, -3.0], [-1.0, 0.0, 0.0, 0.0, -2.0, -INF], [-1.0, INF, INF, INF, 3.0, 0.0],
        [(-INF, 7.5, {1: -5.0, 2: 6.0, 3: 5.0, 4: 0.001, 5: 5.0}),
         (2.283, 7.2829999999999995, {0: -100000.0, 1: -2.0, 2: 100000.0, 3: 5.0, 4: -2.3333333333333335,
                                      5: 100000.0}),
         (60000.0, INF, {0: 6.0, 1: -2.3333333333333335, 5: -3.24}),
         (1.0, 1.0, {3: -100000.0, 4: 0.001, 5: -2.0}),
         (-5.725, INF, {0: 5.0, 3: -0.001, 4: -5.0})],
        [0, 1, 1, 0, 1, 0]),
    # route_mip_scaled --family edge seed 9413 case 365: x2 in
    # [999999999996, 1e12], equations of sides near 3e12; without presolve a
    # proof with a dropped term answered "infeasible" for the optimum
    # 999995.499996.
    "equations_on_a_column_near_1e12": (
        [0.5, -3, 1e-06, -1, 2, 2], [1.0, -INF, 999999999996.0, 0.0, 0.0, -4.0],
        [1.0, INF, 1000000000000.0, 1000000000.0, 1000000000.0, -1.0],
        [(-1000000000009.0, -1000000000009.0, {0: 5, 1: 2, 2: -1, 3: -7, 4: -2}),
         (2999999999938.5, 2999999999938.5, {0: 0.5, 1: -7, 2: 3, 3: 1, 4: -7, 5: -2}),
         (2999999999950.0, 2999999999950.0, {0: 2, 1: -1, 2: 3, 3: 0.5, 4: -7, 5: 1.5})],
        [0, 1, 1, 1, 1, 1]),
}

EXACT = exact_mip_optima(CASES)


@pytest.mark.parametrize("name", sorted(CASES))
@pytest.mark.parametrize("presolve", ["auto", "false"])
def test_proof_keeps_the_optimum(name, presolve):
    check_exact_mip_optimum(CASES[name], presolve, EXACT[name], better_by=1e-6)
