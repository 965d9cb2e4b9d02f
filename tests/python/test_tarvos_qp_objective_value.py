"""The objective value reported for a QP is the objective of the reported point.

At a point far out the terms of 1/2 x'Qx are many orders of magnitude above their
sum; summed plainly in doubles they gave an objective off in its sixth digit, which
made an optimum look worse than cvxopt's (fuzz qp route, seed 671, case 220)."""
from fractions import Fraction

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_qp import Qp

INF = tarvos.kTarvosInf
MS = tarvos.TarvosModelStatus

# maximise; the optimum has x5 = -6.1e8, where terms of the Hessian reach 3e15 for an objective of -1.75e5
FAR_OUT = dict(
    Q=[[-524288.0, -16.0, 0.0, 0.0, 1536.0, -64.0, 0.0],
       [-16.0, -0.0048828125, -0.046875, 0.0, 0.09375, -0.001953125, -0.046875],
       [0.0, -0.046875, -0.5, 0.0, 0.5, 0.0, -0.5],
       [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
       [1536.0, 0.09375, 0.5, 0.0, -5.0, 0.1875, 0.5],
       [-64.0, -0.001953125, 0.0, 0.0, 0.1875, -0.0078125, 0.0],
       [0.0, -0.046875, -0.5, 0.0, 0.5, 0.0, -0.5]],
    c=[-2.3333333333333335, -2.0, -5.0, 4.0, -2.0, 0.0, 0.0],
    A=[[-4.0, 4.0, 0.0, 4.0, -5.0, 0.0, 100000.0]], rl=[-7.0], ru=[-7.0],
    l=[-INF, 0.0, 0.0, -0.5, -1.0, -INF, 3.0], u=[INF, INF, INF, -0.5, INF, INF, INF], sense=-1)


def exact_objective(qp, x):
    xf = [Fraction(v) for v in x]
    n = len(xf)
    quad = sum(Fraction(qp.Q[i, j]) * xf[i] * xf[j] for i in range(n) for j in range(n)) / 2
    return float(Fraction(qp.offset) + sum(Fraction(c) * v for c, v in zip(qp.c, xf)) + quad)


@pytest.mark.parametrize("offset", [0.0, 12.5])
def test_reported_objective_is_that_of_the_point(offset):
    qp = Qp(**FAR_OUT, offset=offset)
    s = qp.solver()
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = np.array(s.getSolution().col_value)
    reported = s.getInfo().objective_function_value
    assert reported == pytest.approx(exact_objective(qp, x), rel=1e-12, abs=1e-9)
    # the optimum itself (worked out in exact arithmetic at the KKT point)
    assert reported == pytest.approx(-175001.3263888889 + offset, rel=1e-9)
