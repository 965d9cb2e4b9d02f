"""route_mip_tiny weighs a peer's better point against the exact optimum of
the model the solver holds: a row of tiny entries holds within 1e-6 far from
where it holds exactly, so a peer's point may beat ours by the tolerance only
(seed 706 case 216: with 1e-9 dropped, 1.5e-9 x0 = 2.25e-9 puts x0 at 1.5, and
x0 = 4.17 misses it by 4e-9 only), while an exact point that beats ours is a
fault (seed 706 case 560 before presolve's narrow-column mend: ours 6, the
held model's exact optimum 19)."""
import math
import os
import sys

import numpy as np
import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_mip_tiny  # noqa: E402

INF = math.inf


def held(sense, cost, lower, upper, rows):
    """The held-model tuple of route_mip_tiny.held_model from a dense row list."""
    a = np.array([r[2] for r in rows], float)
    return (sense, np.array(cost, float), np.array(lower, float), np.array(upper, float),
            np.array([r[0] for r in rows], float), np.array([r[1] for r in rows], float), a)


@pytest.mark.parametrize("model, integer, expected", [
    # case 216 as held: min -x0 + x1, the 1e-9 entry of x1 dropped
    (held(1, [-1.0, 1.0, 0.0], [-INF, -4.0, -INF], [INF, 5.0, INF],
          [(2.25e-09, 2.25e-09, [1.5e-09, 0.0, 0.0]), (-INF, 4.5, [0.0, -2.0, -1.0])]),
     [False, False, True], ("optimal", -5.5)),
    # case 560 as held: max x0 - x1 + 3 x2, exact optimum 19 - 2.5e-8
    (held(-1, [1.0, -1.0, 3.0], [0.0, -1.0, -3.0], [INF, 100.0, 5.0],
          [(-1.0, -1.0, [0.0, 1.0, -5e-09]), (-6.000000000000001e-08, INF, [-2e-08, 0.0, 0.0])]),
     [True, False, False], ("optimal", 18.999999975)),
    # case 324 as held: the -1e-12 entry dropped leaves an empty row with sides [2e-12, 4e-12]
    (held(-1, [-3.0, 0.0], [0.0, 0.0], [10.0, 1.0],
          [(2e-12, 4e-12, [0.0, 0.0]), (-INF, 2.5, [1.0, -1e-08]), (1.5e-09, 1.5e-09, [1.5e-09, 0.0])]),
     [False, True], ("infeasible", None)),
], ids=["216-tolerance-only", "560-exact-better", "324-no-exact-point"])
def test_exact_optimum_of_the_held_model(model, integer, expected):
    status, best = route_mip_tiny.exact_optimum(model, integer)
    assert status == expected[0]
    if expected[1] is None:
        assert best is None
    else:
        assert best == pytest.approx(expected[1], rel=1e-12)


@pytest.mark.parametrize("x, expected", [
    # seed 3905 case 590's point: x0 + 3 x1 + 1e-12 x3 - 3 x5 = 0 with x0 = 5.00000004e17 misses by 30,
    # below the last places of its terms (no double x1 meets it closer than 16)
    ([5.00000004e17, -1.66666668e17, 7.5e8, 3.0, -5.0, 10.0], (30.0, False)),
    # the same row missed by 30 at ordinary magnitudes is a fault
    ([0.0, 0.0, 0.0, 3.0, -5.0, 10.0], (30.0, True)),
], ids=["590-last-places", "ordinary-miss"])
def test_rows_missed_only_by_rounding_are_told_apart(x, expected):
    model = held(1, [0.0] * 6, [0.0, -INF, 0.0, -INF, -5.0, 0.0], [INF, INF, INF, 3.0, 1e4, 10.0],
                 [(0.0, 0.0, [1.0, 3.0, 0.0, 1e-12, 0.0, -3.0])])
    integer = [True, False, True, False, True, True]
    v, _ = route_mip_tiny.violation(model, integer, x)
    beyond, _ = route_mip_tiny.violation(model, integer, x, beyond_rounding=True)
    assert v == pytest.approx(expected[0], rel=1e-9)
    assert (beyond > route_mip_tiny.TOL) == expected[1]


# seed 810 case 227 as held: max x0 - x1 - 2 x2 - 3 x3 is exactly unbounded along
# x0 + 1, x1 + 1.5e9, x3 - 5e8, each step gaining 1 against entries near 1e8:
# x1's reduced cost at our relaxation optimum 5 is 6.7e-10, no dual infeasibility.
CASE_227 = held(-1, [1.0, -1.0, -2.0, -3.0], [-INF, 0.0, -2.0, -INF], [INF, INF, 5.0, INF],
                [(17.5, 20.0, [5.0, 0.0, 1.0, 1e-08]), (-INF, 14.0, [-2.0, 0.0, 0.0, 0.0]),
                 (3e-08, INF, [0.0, 1e-08, 2e-09, 3e-08])])


@pytest.mark.parametrize("obj, px, explained", [
    # cbc's point at 16: 7.6 by x1's reduced cost over 1.14e10, 3.4 by row 2 missed by 3.4e-8 at its dual 1e8
    (5.0, [12.0, 1.14e10, -2.0, -3.8e9], True),
    # an optimum of ours short of its own relaxation's 5 is no tolerance effect
    (3.0, [12.0, 1.14e10, -2.0, -3.8e9], False),
], ids=["227-cbc-point", "short-of-relaxation"])
def test_unbounded_model_gain_within_the_dual_tolerance(obj, px, explained):
    assert route_mip_tiny.exact_optimum(CASE_227, [True, True, False, False])[0] == "unbounded"
    gain = route_mip_tiny.relaxation_dual_gap(CASE_227, obj, px)
    pobj = float(np.dot(CASE_227[1], px))
    assert (gain is not None and CASE_227[0] * (obj - pobj) <= gain + 1e-6 * max(1.0, abs(obj))) == explained
