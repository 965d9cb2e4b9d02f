"""Semi-continuous and semi-integer columns: every way in keeps their kind and
the optimum respects "0 or within the bounds" (and integrality for
semi-integer columns)."""
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import make_solver

INF = math.inf
OK, WARN = tarvos.TarvosStatus.kOk, tarvos.TarvosStatus.kWarning
SC, SI = 2, 3


def solver():
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    return s


def pass_model(cost, lower, upper, kinds, rows=(), sense=1, **options):
    """A quiet solver holding the model; rows as (lower, upper, {column: value})."""
    return make_solver(cost, lower, upper, list(rows), integer=kinds, sense=sense, **options)


def optimum(s):
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    return s.getInfo().objective_function_value, list(s.getSolution().col_value)


# (kind, lower, upper, cost, optimum): with equal bounds the column may still be 0
WRITTEN = [(SC, 4.0, 4.0, 1.0, 0.0), (SI, 3.0, 3.0, 1.0, 0.0), (SI, 2.5, 2.5, 1.0, 0.0),
           (SC, 4.0, 4.0, -1.0, -4.0), (SI, 1.5, 7.5, -1.0, -7.0), (SC, 2.0, INF, 1.0, 0.0)]


@pytest.mark.parametrize("ext,free", [("mps", True), ("mps", False), ("lp", True)])
@pytest.mark.parametrize("kind,lower,upper,cost,best", WRITTEN)
def test_written_semi_variable_reads_back_with_its_kind(tmp_path, ext, free, kind, lower, upper, cost, best):
    w = pass_model([cost, 1.0], [lower, 0.0], [upper, 5.0], [kind, 0])
    w.setOptionValue("mps_parser_type_free", free)
    path = str(tmp_path / ("m." + ext))
    assert w.writeModel(path) in (OK, WARN)
    r = solver()
    r.setOptionValue("mps_parser_type_free", free)
    assert r.readModel(path) in (OK, WARN)
    lp = r.getLp()
    names = list(lp.col_names_)
    k = names.index("c0" if ext == "mps" else "x1")
    assert int(lp.integrality_[k]) == kind
    assert lp.col_lower_[k] == lower
    assert lp.col_upper_[k] == upper or (upper == INF and lp.col_upper_[k] >= 1e30)
    obj, x = optimum(r)
    assert obj == pytest.approx(best, abs=1e-9)
    assert x[k] == pytest.approx(best / cost if best else 0.0, abs=1e-9)


# Upper bounds above 1e5 (infinite ones too) are tightened to 1e5 for the search; the
# answer must still be the model's. (cost, lower, upper, kinds, rows, sense, status, objective)
M = tarvos.TarvosModelStatus
BEYOND = [
    # a row that wants the semi-continuous column at 2e5: not infeasible
    ([1.0], [1.0], [INF], [SC], [(2e5, INF, {0: 1.0})], 1, M.kOptimal, 2e5),
    ([1.0], [1.5], [INF], [SI], [(2e5 + 0.5, INF, {0: 1.0})], 1, M.kOptimal, 200001.0),
    ([1.0], [1.0], [3e5], [SC], [(2e5, INF, {0: 1.0})], 1, M.kOptimal, 2e5),
    ([-1.0], [1.0], [INF], [SC], [(2e5, INF, {0: 1.0})], -1, M.kOptimal, -2e5),
    # the optimum at the tightened bound itself
    ([1.0], [1.0], [INF], [SC], [(1e5, INF, {0: 1.0})], 1, M.kOptimal, 1e5),
    # two tightened columns that must share 3e5
    ([1.0, 1.0], [1.0, 1.0], [INF, INF], [SC, SC], [(3e5, INF, {0: 1.0, 1: 1.0})], 1, M.kOptimal, 3e5),
    # min z: z + 4b >= 5, x - 2e5 b >= 0, x - 1e9 b <= 5 (b binary): b = 1 needs x beyond 1e5
    ([0.0, 1.0, 0.0], [1.0, 0.0, 0.0], [INF, INF, 1.0], [SC, 0, 1],
     [(5.0, INF, {1: 1.0, 2: 4.0}), (0.0, INF, {0: 1.0, 2: -2e5}), (-INF, 5.0, {0: 1.0, 2: -1e9})], 1, M.kOptimal, 1.0),
    ([0.0, -1.0, 0.0], [1.0, 0.0, 0.0], [INF, INF, 1.0], [SC, 0, 1],
     [(5.0, INF, {1: 1.0, 2: 4.0}), (0.0, INF, {0: 1.0, 2: -2e5}), (-INF, 5.0, {0: 1.0, 2: -1e9})], -1, M.kOptimal, -1.0),
    # max y: y <= x - 2e5 with x semi-continuous in [1, inf): unbounded, not infeasible
    ([0.0, 1.0], [1.0, 0.0], [INF, INF], [SC, 0], [(-INF, -2e5, {1: 1.0, 0: -1.0})], -1, M.kUnbounded, None),
    # unbounded through a plain integer column while the semi-continuous one sits at 1e5
    ([-3.0, -2.0], [1.0, 0.0], [2e5, INF], [SC, 1], [], 1, M.kUnbounded, None),
    # two tightened columns that must pass 3e5 together, maximised: unbounded
    ([1.0, 1.0], [1.0, 1.0], [INF, INF], [SC, SC], [(3e5, INF, {0: 1.0, 1: 1.0})], -1, M.kUnbounded, None),
    # truly infeasible: x in [1, 2] by a row, semi-continuous in {0} or [5, inf)
    ([1.0], [5.0], [INF], [SC], [(1.0, 2.0, {0: 1.0})], 1, M.kInfeasible, None),
]


@pytest.mark.parametrize("presolve", ["true", "false"])
@pytest.mark.parametrize("cost,lower,upper,kinds,rows,sense,status,best", BEYOND)
def test_tightened_semi_upper_bound_keeps_the_answer(presolve, cost, lower, upper, kinds, rows, sense, status, best):
    s = pass_model(cost, lower, upper, kinds, rows, sense, presolve=presolve)
    s.run()
    assert s.getModelStatus() == status
    if best is not None:
        assert s.getInfo().objective_function_value == pytest.approx(best, rel=1e-6)
        x = list(s.getSolution().col_value)
        for j, kind in enumerate(kinds):
            if kind in (SC, SI) and abs(x[j]) > 1e-7:
                assert lower[j] - 1e-7 <= x[j] <= upper[j] + 1e-7
            if kind in (SI, 1):
                assert x[j] == pytest.approx(round(x[j]), abs=1e-7)
    lp = s.getLp()          # the run leaves the bounds as given
    assert list(lp.col_upper_) == upper and list(lp.col_lower_) == lower
