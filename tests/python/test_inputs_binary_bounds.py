"""Bounds given for a binary variable of the linear modelling interfaces.

Both interfaces bound a binary variable's columns by 0 and 1 whatever bounds
the call gives. A call with the bounds 1 and 1 (a variable meant to be fixed
at 1) or 0 and 0 was solved as a free binary without a word, so the answer
was the optimum of another model. The columns still get 0 and 1, and bounds
that would have cut into [0, 1] (or that are no numbers) are now named in a
warning; bounds that hold [0, 1] (the defaults, or 0 and 1) stay silent.
"""
import math

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args
from palvex.fm_encoder import linear_parser as lp1
from palvex.fm_encoder import linear_parser2 as lp2

inf = math.inf
WARNING = "Binary variable b is bounded by 0 and 1: the bounds {} and {} given are not used"

# (lower, upper): warned
CASES = {
    "fixed at 1": ((1, 1), True),
    "fixed at 0": ((0, 0), True),
    "above 1": ((5, 7), True),
    "upper below 1": ((-inf, 0.5), True),
    "NaN": ((math.nan, 1), True),
    "a text": (("0", 1), True),
    "the defaults": ((-inf, inf), False),
    "0 and 1": ((0, 1), False),
    "wider than [0, 1]": ((-3, 4.5), False),
}


def build(interface, lower, upper):
    if interface == "linear_parser2":
        m = lp2.LinearModel()
        b = m.get_variable("b", lp2.VariableType.BINARY, lower, upper, i=2)
        m.add_target(b[0] + b[1], False)
        return m, lambda: list(m.get_result("b"))
    m = lp1.LinearModel()
    b = m.get_variables("b", lp1.VariableType.BINARY, lower, upper, i=2)
    m.add_target(lp1.SumIt([b[0], b[1]]), False)
    return m, lambda: list(m.get_result("b"))


@pytest.mark.parametrize("interface", ["linear_parser", "linear_parser2"])
@pytest.mark.parametrize("case", CASES)
def test_ignored_binary_bounds_are_named(tmp_path, interface, case):
    (lower, upper), warned = CASES[case]
    manager = ze.manager()
    assert manager.init(quiet_args(tmp_path))
    model, result = build(interface, lower, upper)
    model.solve()
    values = result()
    manager.stop()
    # the columns are binary whatever was given: maximising b0 + b1 sets both
    assert values == [1, 1]
    said = WARNING.format(repr(lower), repr(upper)) in log_text(tmp_path)
    assert said == warned
