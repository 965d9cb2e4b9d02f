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
