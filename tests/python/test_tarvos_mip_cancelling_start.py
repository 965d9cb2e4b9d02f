"""A MIP start whose row activity cancels: 5e14 x0 + 0.01 x1 - 5e14 x2 <=
0.005 at x = (1, 1, 1) is exactly 0.01, but summed in plain doubles 5e14 +
0.01 rounds to 5e14 (its last place is 0.0625) and the row reads 0. Every
term is an integer column at an integral value, so the row earns no
rounding allowance: the start breaks the row and must not become the
incumbent (its objective -1 beats the optimum 0, and taken as the incumbent
it would be answered as the optimum).
"""
import math

import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import make_solver

INF = math.inf
MS = tarvos.TarvosModelStatus


@pytest.mark.parametrize("presolve", ["true", "false"])
@pytest.mark.parametrize("gap", [1e-4, 0.0])
def test_start_that_holds_only_in_plain_doubles_is_refused(presolve, gap):
    s = make_solver([0.0, -1.0, 0.0], [1.0, 0.0, 1.0], [1.0, 1.0, 1.0],
                    [(-INF, 0.005, {0: 5e14, 1: 0.01, 2: -5e14})], integer=[1, 1, 1], presolve=presolve,
                    mip_rel_gap=gap)
    start = tarvos.TarvosSolution()
    start.col_value = [1.0, 1.0, 1.0]
    assert s.setSolution(start) == tarvos.TarvosStatus.kOk
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    assert x[1] == pytest.approx(0.0, abs=1e-9)
    assert s.getInfo().objective_function_value == pytest.approx(0.0, abs=1e-9)
