"""Badly scaled LPs of the scaled LP route (bench/fuzz/route_lp_scaled.py) on
which presolve, or the simplex solve behind it, gave a wrong or undecided
answer. Each case is generated again from its seed and index, solved under the
route's option sets and judged by the route's judge against the rational
simplex: glpsol --exact first, and where it calls an answer wrong, the
rational simplex of bench/fuzz/exact_mip.py (every float at its binary
value) as the route settles it; only the classes the route reports as no
fault may remain.

- seed 3870, case 1264: two equations, the second -3 times the first but for
  the rounding of 7/3; with the columns fixed at their bounds the sides are
  7.5e8 and cross by one unit in their last place, which the parallel-row
  merge took for a conflict (Infeasible); exactly the LP is unbounded.
- seed 3917, case 927: substituting two equations leaves 1e-6 x5 - 1e-6 x5 +
  3.1e-13 x5 in a row: dropped as a tiny entry, the one term through which the
  unbounded column x5 lets the row reach its side went (Infeasible; exactly
  unbounded).
- seed 3870, case 928 and seed 3912, case 648 / seed 3917, case 883 / seed
  3926, case 616: presolve finds the LP unbounded or infeasible, and the primal
  simplex on the full LP finds an unbounded direction at a point whose basic
  values (up to 2e12) miss their bounds by their own rounding (an ulp of
  2e12 is 2.4e-4): that point was taken as infeasible, and the solve ended
  Unknown.
- seed 3927, case 610: the same judgement of a point must not reach one
  whose values near 1e16 leave rounding 1e5 times the tolerance: there the
  reduced LP's point was taken as feasible, and the exactly infeasible LP
  came out unbounded at a point that misses its rows by 9e13.
"""
import math
import os
import random
import sys

import shutil

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_lp_scaled as R  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "bench", "tarvos_ipm"))
import degenerate_lp_gen as gen  # noqa: E402

from palvex.zelkor_engine import tarvos  # noqa: E402

needs_glpsol = pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol missing")
OPTIONS = dict(R.OPTION_SETS)
ALL_BUT_IPM_ALONE = [name for name, _ in R.OPTION_SETS if name != "ipm/nocrossover"]

# (seed, case index, option sets judged, rational verdict)
CASES = [
    (3870, 1264, [name for name, _ in R.OPTION_SETS], "unbounded"),
    (3917, 927, [name for name, _ in R.OPTION_SETS], "unbounded"),
    (3870, 928, [name for name, _ in R.OPTION_SETS], "unbounded"),
    (3912, 648, [name for name, _ in R.OPTION_SETS], "unbounded"),
    (3917, 883, [name for name, _ in R.OPTION_SETS], "unbounded"),
    (3926, 616, [name for name, _ in R.OPTION_SETS], "unbounded"),
    (3927, 610, ALL_BUT_IPM_ALONE, "infeasible"),
]


@needs_glpsol
@pytest.mark.parametrize("seed, k, ways, verdict", CASES, ids=["%d-%d" % c[:2] for c in CASES])
def test_scaled_lp_case_gets_no_faulty_answer(tmp_path, seed, k, ways, verdict):
    model = R.generate(random.Random("lp-scaled:%d:%d" % (seed, k)))
    exact = R.exact_answer(model, str(tmp_path))
    status, findings = R.settle(model, exact, [(way, R.solve(model, OPTIONS[way])) for way in ways])
    assert status == verdict
    faults = [f for f in findings if f[1] not in R.NOT_FAULTS]
    assert not faults, faults


# The badly scaled family of the degenerate LP generator: equality rows with
# entries over four magnitudes, parallel rows, bounds up to 1e4, built around
# a point at which every row holds (in decimal; in binary within 1e-12 of its
# terms). Presolve of scaled_300_7 fixed, through a forcing row missed by
# 7.8e-11 at its bounds, a column whose range 0 .. 7.55e-9 (a bound left by
# rounding) moved that row by 1e-9 only, at its upper bound; another row,
# 81.46 x74 + ... <= 0, then lay 6.2e-7 off (Infeasible). On scaled_800_0 the
# solve ended with an error. The family's
# optimum is not pinned down by the tolerances (its duals reach 1e8, points
# 1e-9 off a row differ in objective by far more): the presolved optimum is
# held to the unpresolved one within 1e-4.
DEGENERATE = [("scaled", 300, 7), ("scaled", 800, 0)]


def _solve_file(path, presolve):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.setOptionValue("presolve", presolve)
    s.readModel(path)
    s.run()
    return s


@pytest.mark.parametrize("family, size, seed", DEGENERATE, ids=["%s_%d_%d" % c for c in DEGENERATE])
def test_presolve_keeps_degenerate_scaled_lp_feasible(tmp_path, family, size, seed):
    path = gen.write_family(str(tmp_path), family, size, seed)
    on, off = _solve_file(path, "true"), _solve_file(path, "false")
    assert off.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    assert on.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    rows, senses, rhs, cost, lower, upper = gen.make_lp(family, size, seed)
    x = list(on.getSolution().col_value)
    for j, v in enumerate(x):
        assert lower[j] - 1e-7 <= v <= upper[j] + 1e-7
    for r, s, b in zip(rows, senses, rhs):
        terms = [a * x[j] for j, a in r.items()]
        act, size_ = math.fsum(terms), math.fsum(abs(t) for t in terms)
        tol = 1e-7 * max(1.0, size_)
        if s in "EL":
            assert act <= b + tol
        if s in "EG":
            assert act >= b - tol
    obj_on = on.getInfo().objective_function_value
    obj_off = off.getInfo().objective_function_value
    assert abs(obj_on - obj_off) <= 1e-4 * max(1.0, abs(obj_off))
