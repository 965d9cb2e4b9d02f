"""A MIP is unbounded only with a feasible integer point beside an unbounded
relaxation.  A relaxation that is unbounded while no integer point holds the
rows makes the MIP infeasible (or, when the caller allows it, "unbounded or
infeasible"), never unbounded or optimal with a point that breaks a row."""
import itertools
import math
import os
from fractions import Fraction

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import make_solver

INF = math.inf
MS = tarvos.TarvosModelStatus
FEASIBLE = 2  # primal solution status of a feasible point
TOL = 1e-6

# -5.36 x0 + 0.001 x1 - 1e5 x3 + 0.11 x6 = -4 with x0 = 3; x5 (continuous,
# in no row, cost 3, no lower bound) makes the relaxation unbounded.  Times
# 1000: x1 - 1e8 x3 + 110 x6 = 12080, so x1 must lie in one residue class
# modulo 110 that x1 in [-3, 6] misses: no integer point (cbc: infeasible).
# The root LP ends at x3 = 2.6e-7, integral within the tolerance, whose
# remainder pays the 0.026 the row misses once x3 is read as 0.
COST = [-3.0, -2.0, 1.0, 1.0, 0.0, 3.0, 1.0]
LOWER = [3.0, -3.0, 0.0, -1.0, -INF, -INF, -1.0]
UPPER = [3.0, 6.0, INF, 4.0, INF, 3.0, INF]
ROW = {0: -5.36, 1: 0.001, 3: -100000.0, 6: 0.11}
ROWS = [(-4.0, -4.0, ROW)]
INTEGER = [1, 1, 1, 1, 1, 0, 1]
# With x1 up to 100 the class holds x1 = 90 (x3 = 0, x6 = 109): the MIP is
# feasible beside the same unbounded ray, so it is unbounded.
UPPER_FEASIBLE = UPPER[:1] + [100.0] + UPPER[2:]


def integer_points(upper_x1):
    """(x1, x3, x6) of the model's integer points, in exact arithmetic."""
    points = []
    for x1, x3 in itertools.product(range(-3, int(upper_x1) + 1), range(-1, 5)):
        rest = Fraction(-4) - Fraction("-5.36") * 3 - Fraction("0.001") * x1 + Fraction(100000) * x3
        x6 = rest / Fraction("0.11")
        if x6.denominator == 1 and x6 >= -1:
            points.append((x1, x3, int(x6)))
    return points


def test_exact_integer_points():
    assert integer_points(6) == []
    assert (90, 0, 109) in integer_points(100)


def passed(upper, options):
    return make_solver(COST, LOWER, upper, ROWS, integer=INTEGER, **options)


def read_back(upper, options, tmp_path, name, free):
    """The model written by writeModel and read by a fresh solver."""
    writer = passed(upper, {})
    writer.setOptionValue("mps_parser_type_free", free)
    for j in range(len(COST)):
        assert writer.passColName(j, "col%d" % j) == tarvos.TarvosStatus.kOk
    assert writer.passRowName(0, "row") == tarvos.TarvosStatus.kOk
    path = os.path.join(str(tmp_path), name)
    assert writer.writeModel(path) == tarvos.TarvosStatus.kOk
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.setOptionValue("time_limit", 20.0)
    s.setOptionValue("mps_parser_type_free", free)
    for k, v in options.items():
        assert s.setOptionValue(k, v) == tarvos.TarvosStatus.kOk
    assert s.readModel(path) == tarvos.TarvosStatus.kOk
    return s


ROUTES = {
    "passModel": lambda upper, options, tmp_path: passed(upper, options),
    "lp": lambda upper, options, tmp_path: read_back(upper, options, tmp_path, "m.lp", True),
    "mps-free": lambda upper, options, tmp_path: read_back(upper, options, tmp_path, "m.mps", True),
    "mps-fixed": lambda upper, options, tmp_path: read_back(upper, options, tmp_path, "m.mps", False),
}


def point_of(s):
    """The solver's point in the model's column order (a reader orders the
    columns as it meets them in the file)."""
    x = np.array(s.getSolution().col_value)
    names = list(s.getLp().col_names_)
    if not names:
        return x
    point = np.zeros(len(COST))
    for k, name in enumerate(names):
        point[int(name[3:])] = x[k]
    return point


def row_violation(x):
    activity = sum(a * x[j] for j, a in ROW.items())
    return abs(activity + 4.0)


def point_violation(upper, x):
    x = np.asarray(x, float)
    worst = max(np.max(np.array(LOWER) - x), np.max(x - np.array(upper)), row_violation(x))
    ints = np.array(INTEGER, bool)
    return max(worst, float(np.max(np.abs(x[ints] - np.round(x[ints])))))


@pytest.mark.parametrize("route", sorted(ROUTES))
@pytest.mark.parametrize("presolve", ["auto", "false"])
@pytest.mark.parametrize("allow", [False, True])
def test_no_integer_point_is_never_unbounded(route, presolve, allow, tmp_path):
    s = ROUTES[route](UPPER, {"presolve": presolve, "allow_unbounded_or_infeasible": allow}, tmp_path)
    s.run()
    status = s.getModelStatus()
    # Asked to decide, the engine proves infeasibility; allowed the open
    # answer, it may stop at "unbounded or infeasible".
    assert status == MS.kInfeasible or (allow and status == MS.kUnboundedOrInfeasible), \
        s.modelStatusToString(status)
    if s.getSolution().value_valid:
        # a point the search met is handed out only labelled infeasible:
        # it breaks the row
        assert s.getInfo().primal_solution_status != FEASIBLE
        assert row_violation(point_of(s)) > TOL


@pytest.mark.parametrize("route", sorted(ROUTES))
@pytest.mark.parametrize("presolve", ["auto", "false"])
def test_an_integer_point_beside_the_ray_is_unbounded(route, presolve, tmp_path):
    s = ROUTES[route](UPPER_FEASIBLE, {"presolve": presolve}, tmp_path)
    s.run()
    assert s.getModelStatus() == MS.kUnbounded
    x = point_of(s)
    assert s.getInfo().primal_solution_status == FEASIBLE
    assert point_violation(UPPER_FEASIBLE, x) <= TOL
    assert s.getInfo().objective_function_value == pytest.approx(float(np.dot(COST, x)), abs=1e-9)


@pytest.mark.parametrize("presolve", ["auto", "false"])
def test_an_infeasible_start_point_proves_nothing(presolve):
    # 2 x0 + 2 x2 - 2 x3 = 1 has no integer point (an even left side);
    # x1 (free, cost -1, in no row) makes the relaxation unbounded.  The
    # start point 0 breaks the row: it is kept as the point met, but is no
    # solution beside the ray.
    s = make_solver([0.0, -1.0, 0.0, 0.0], [0.0, -INF, 0.0, 0.0], [5.0, INF, 5.0, 5.0],
                    [(1.0, 1.0, {0: 2.0, 2: 2.0, 3: -2.0})], integer=[1, 0, 1, 1], presolve=presolve)
    assert s.setSolution(4, np.arange(4, dtype=np.int32), np.zeros(4)) == tarvos.TarvosStatus.kOk
    s.run()
    assert s.getModelStatus() == MS.kInfeasible, s.modelStatusToString(s.getModelStatus())
    assert s.getInfo().primal_solution_status != FEASIBLE
