"""A five-column LP (the flat of a QP's claimed optimum: rows Q y = Q x held to
the rounding of their terms, beside rows with entries of 3e9 and 1e-8) on
which the primal simplex's clean-up after presolve flipped one boxed variable
between its bounds, reported the basis possibly optimal, rebuilt and flipped
it back, without end: the run lasted until its time limit (the default has
none), 20588 bound flips on 39 iterations in one second (qp_tiny s11851 c141,
whose claim check solves this LP). glpsol --exact: optimal -2.510253419e16."""
import math
import time
from fractions import Fraction as F

from palvex.zelkor_engine import tarvos

from test_tarvos_wrong_answers import make_solver

INF = math.inf
MS = tarvos.TarvosModelStatus
FLAT = dict(
    cost=[510.17009913921356, -0.11997699737548828, -0.003085533156991005, -24.062973149120808, -0.980000089854002],
    lower=[-INF, -INF, -0.5, -INF, 0.0], upper=[INF] * 5,
    rows=[(-INF, 1.0, {0: 100000.0, 1: -7e-08, 2: 0.5, 3: 3000000000.0, 4: 1e-07}),
          (100.0, 1000100.0, {0: -1.0, 1: 1e-08, 3: 1e-07}),
          (-512.1701169788263, -512.1700812996008, {0: -2560.0, 1: -16384.0, 2: -22.0, 3: -56.0, 4: 64.0}),
          (5.119834292173239, 5.120119702577737, {0: -16384.0, 1: -131072.0, 2: -160.0, 3: -640.0, 4: 512.0}),
          (-1.996914641049408, -1.99691429263661, {0: -22.0, 1: -160.0, 2: -0.203125, 3: -0.6875, 4: 0.625}),
          (24.062972452386617, 24.062973845854998, {0: -56.0, 1: -640.0, 2: -0.6875, 3: -4.25, 4: 2.5}),
          (-0.020000467588194286, -0.019999352703801716, {0: 64.0, 1: 512.0, 2: 0.625, 3: 2.5, 4: -2.0})])
EXACT = -2.510253419e16


def test_primal_clean_up_does_not_flip_forever():
    s = make_solver(**FLAT, time_limit=60.0)
    start = time.monotonic()
    s.run()
    took = time.monotonic() - start
    status = s.getModelStatus()
    assert status != MS.kTimeLimit and took < 10.0, (status, took)
    assert status in (MS.kOptimal, MS.kUnknown), status
    if status == MS.kOptimal:
        x = list(s.getSolution().col_value)
        for lo, up, co in FLAT["rows"]:
            act = sum(F(a) * F(x[j]) for j, a in co.items())
            slack = 1e-7 + 64 * 2.0 ** -52 * sum(abs(a * x[j]) for j, a in co.items())
            assert float(F(lo) - act) <= slack and float(act - F(up)) <= slack
        assert math.isclose(s.getInfo().objective_function_value, EXACT, rel_tol=1e-6)


# The flat LP of qp_tiny s12157 c13's claim check, seven columns and eight rows
# (the last five are Q y = Q x held to the rounding of their terms): without
# presolve the primal simplex, handed the LP by the dual's phase 1, flipped
# boxed variables between their bounds inside one phase without a basis change
# and without a rebuild (flips set no rebuild reason): 3.4 million flips in
# 2 s, no end without a time limit (the QP run itself hung). Exact optimum by
# the rational simplex (bench/fuzz/exact_mip.py, every double at its binary
# value): -6.000000020900016e35.
FLAT_OF_A_FAR_QP = dict(
    cost=[-29996000101.98998, -100000000.0, -3e-09, 89888000310.47, -14998000053.24502, 89988000309.47,
          -0.49998021125793457],
    lower=[-1000000.0, -INF, -INF, 1.5, -INF, -1000000.0, 0.0],
    upper=[-999999.9999999, INF, INF, INF, INF, 9999000000.0, INF],
    rows=[(0.0, 1000000.0, {0: -3.0, 1: 1e-08, 2: 1e-08, 3: -10000000000.0, 5: 1.0}),
          (1.0, 1.0, {0: 2.0, 4: 0.5, 5: 1e-08}),
          (-1.0, -1.0, {1: 2.0, 2: -3.0, 3: -1.0}),
          (-29996000102.990406, -29996000102.98955, {0: 5.0, 3: -3.0, 4: -3.5, 5: -3.0, 6: 4.0}),
          (89988000310.46872, 89988000310.47128, {0: -3.0, 3: 9.0, 4: -1.5, 5: 9.0}),
          (-14998000052.245234, -14998000052.244806, {0: -3.5, 3: -1.5, 4: 4.25, 5: -1.5, 6: -4.0}),
          (89988000310.46872, 89988000310.47128, {0: -3.0, 3: 9.0, 4: -1.5, 5: 9.0}),
          (0.5000192203303775, 0.5000203571537534, {0: 4.0, 4: -4.0, 6: 4.0})])
EXACT_FAR_QP_FLAT = -6.000000020900016e35


def test_primal_phase_one_does_not_flip_forever_without_a_rebuild():
    s = make_solver(**FLAT_OF_A_FAR_QP, time_limit=60.0, presolve="false")
    start = time.monotonic()
    s.run()
    took = time.monotonic() - start
    status = s.getModelStatus()
    assert status != MS.kTimeLimit and took < 20.0, (status, took)
    assert status in (MS.kOptimal, MS.kUnknown), status
    if status == MS.kOptimal:
        x = list(s.getSolution().col_value)
        for j, v in enumerate(x):
            assert FLAT_OF_A_FAR_QP["lower"][j] - 1e-7 <= v <= FLAT_OF_A_FAR_QP["upper"][j] + 1e-7
        for lo, up, co in FLAT_OF_A_FAR_QP["rows"]:
            act = sum(F(a) * F(x[j]) for j, a in co.items())
            slack = 1e-7 + 64 * 2.0 ** -52 * sum(abs(a * x[j]) for j, a in co.items())
            assert float(F(lo) - act) <= slack and float(act - F(up)) <= slack
        assert math.isclose(s.getInfo().objective_function_value, EXACT_FAR_QP_FLAT, rel_tol=1e-6)
