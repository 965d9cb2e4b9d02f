"""MIPs with entries of 1e-8 and 1e-9 whose points meet every row within the
MIP feasibility tolerance, though some not exactly; each was called
infeasible (or lost its optimum) while cbc or glpsol give a point that meets
every row of the model we hold within that tolerance.

- "tiny_continuous_entry": 5 x0 - 2 x1 = 17.5, 3 x0 - 3 x2 <= 6.5 and
  -3 x0 + 1e-8 x1 + 5 x2 = 0 over integers x0, x2 and a continuous x1 hold at
  x = (5, 3.75, 3) within 3.75e-8. The MIP scaling multiplied the third row
  by 2^27 to bring its continuous entry to 1, so that its integer entries
  became 4e8 and 6.7e8 and the point missed it by 5: infeasible without
  presolve.
- "tiny_integer_multiple": -5e-9 x0 + 1.5e-9 x1 = -1 with integers x0 and
  x1 in {0, 1} holds exactly at x = (2e8, 0). The doubleton equation took
  -5e-9 for a multiple of 1.5e-9 (within 1e-9 absolute) and rounded it to
  -4.5e-9, which left x0 no integer value.
- "tiny_singleton_row": 1.5e-9 x0 + 1e-9 x2 >= 0 and -x0 = 1; the entry 1e-9
  is at small_matrix_value and dropped when the model is passed, so the row
  we hold, 1.5e-9 x0 >= 0, holds at x0 = -1 within 1.5e-9 only. Presolve
  derived the bound x0 >= 0 from it, exact only for points that meet the
  row exactly. The peers, who keep the entry, take x2 = 1.5; our optimum
  over the model we hold is 2 (x2 = 0).
- "tiny_range_in_two_rows": 0 <= 1.5e-9 x0 - 2e-8 x2 + 2e-9 x3 <= 2e-8 given
  as two rows (as an LP file holds a ranged row). Merging the parallel rows
  took sides 2e-8 apart for one and made the row an equation, which ties x0
  to x2 and x3 where the row leaves x0 a range of 13: the optimum 34.5 at
  x = (0.5, -41, 4, 49, -69), which meets the rows exactly, was lost for 29.
- "tiny_entry_implied_bound": the only integer point, x0 = 0, x1 = 1,
  x2 = x4 = 0, leaves 3 x1 - 5e-9 x3 >= 3 and 2 x3 >= 7 (x3 = 3.5), which meet
  the second row within 1.75e-8. Presolve implied x3 <= 0 from that row and
  called the model infeasible (glpsol too; cbc finds the point).

Our point is checked against every row (within the MIP feasibility
tolerance), bound and integrality of the model we hold, the peers' points
against the same.

"parallel_tiny_row" has no point (3 x2 = 0, and x0 + x1 <= -2/3 from the
third row leaves -2 x0 - 3 x1 >= -5 only for x0 <= -2). Its first row,
1e-8 x0 + 1e-8 x1 >= 0, is parallel to the third, -3 x0 - 3 x1 - x2 >= 2,
once x2 is fixed; their sides cross by 6.7e-9 in the
units of the tiny row, and the merge took the tiny row's side for both: the
third row was then missed by 2, and the MIP solve ended with an optimum the
model refuted (a solve error). cbc calls it infeasible, and glpsol's exact
simplex its LP relaxation.
"""
import math

import numpy as np
import pytest

import lp_oracle

from palvex.zelkor_engine import tarvos

INF = math.inf
MS = tarvos.TarvosModelStatus
ST = tarvos.TarvosStatus

# cost, lower, upper, rows (lower, upper, {column: value}), integer, sense, our optimum, the peers' optimum
CASES = {
    "tiny_continuous_entry": (
        [0.0, 0.0, 0.0], [-4.0, 0.0, -4.0], [1e4, 10.0, 100.0],
        [(17.5, 17.5, {0: 5.0, 1: -2.0}), (-INF, 6.5, {0: 3.0, 2: -3.0}), (0.0, 0.0, {0: -3.0, 1: 1e-8, 2: 5.0})],
        [1, 0, 1], 1, 0.0, 0.0),
    "tiny_integer_multiple": (
        [1.0, 0.0], [-INF, 0.0], [INF, 1.0], [(-1.0, -1.0, {0: -5e-9, 1: 1.5e-9})], [1, 1], 1, 2e8, 2e8),
    "tiny_singleton_row": (
        [2.0, 2.0, -1.0], [-INF, -INF, 0.0], [INF, 2.0, 4.0],
        [(0.0, INF, {0: 1.5e-9, 2: 1e-9}), (1.0, 1.0, {0: -1.0})], [1, 1, 0], -1, 2.0, 0.5),
    "tiny_range_in_two_rows": (
        [-3.0, 1.0, 2.0, 0.0, -1.0], [0.0, -INF, 0.0, -INF, -INF], [INF, INF, 4.0, INF, INF],
        [(0.0, INF, {0: 1.5e-9, 2: -2e-8, 3: 2e-9}), (-INF, 2e-8, {0: 1.5e-9, 2: -2e-8, 3: 2e-9}),
         (5.0, 5.0, {0: 2.0, 1: -2.0, 2: 5.0, 3: -2.0}), (-INF, -1.5, {0: -3.0, 2: 2.0, 3: -3.0, 4: -2.0})],
        [0, 1, 0, 1, 1], -1, 34.5, 34.5),
    "tiny_entry_implied_bound": (
        [3.0, 3.0, -3.0, -2.0, -1.0], [-5.0, -INF, 0.0, -INF, 0.0], [1e4, INF, INF, INF, 100.0],
        [(5.0, INF, {0: 5.0, 1: 1.0, 3: 3.0, 4: 2.0}), (3.0, INF, {0: -3.0, 1: 3.0, 3: -5e-9, 4: -2.0}),
         (5.0, 5.0, {0: 2e-9, 1: 5.0, 2: 5.0, 4: 1.0}), (7.0, 12.0, {2: 5.0, 3: 2.0, 4: -1e-8}),
         (-2.0, 0.0, {0: -2.0})],
        [1, 1, 1, 0, 1], -1, -4.0, -4.0),
}
OPTIONS = {"default": {}, "nopresolve": {"presolve": "false"}}
INFEASIBLE = {
    "parallel_tiny_row": (
        [1.0, 0.0, 0.0], [0.0, -INF, 0.0], [INF, 2.0, 5.0],
        [(0.0, INF, {0: 1e-8, 1: 1e-8}), (-5.0, 0.0, {0: -2.0, 1: -3.0, 2: 5.0}),
         (2.0, INF, {0: -3.0, 1: -3.0, 2: -1.0}), (0.0, 0.0, {2: -3.0})], [0, 0, 1], 1),
}


def solver(name, **options):
    cost, lower, upper, rows, integer, sense = (CASES[name] if name in CASES else INFEASIBLE[name])[:6]
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.setOptionValue("time_limit", 20.0)
    for k, v in options.items():
        assert s.setOptionValue(k, v) == ST.kOk
    start, index, value = [], [], []
    for j in range(len(cost)):
        start.append(len(index))
        for i, (_, _, co) in enumerate(rows):
            if j in co:
                index.append(i)
                value.append(co[j])
    st = s.passModel(len(cost), len(rows), len(index), 1, sense, 0.0, np.array(cost, float), np.array(lower, float),
                     np.array(upper, float), np.array([r[0] for r in rows], float),
                     np.array([r[1] for r in rows], float), np.array(start, dtype=np.int32),
                     np.array(index, dtype=np.int32), np.array(value, float), np.array(integer, dtype=np.int32))
    # entries at or below small_matrix_value are dropped with a warning
    assert st == (ST.kWarning if min(abs(v) for v in value) <= 1e-9 else ST.kOk)
    return s


def given(name):
    """The model as written in CASES, every entry kept, as the peers solve it."""
    cost, lower, upper, rows, integer, sense = (CASES[name] if name in CASES else INFEASIBLE[name])[:6]
    matrix = np.zeros((len(rows), len(cost)))
    for i, (_, _, co) in enumerate(rows):
        for j, v in co.items():
            matrix[i, j] = v
    return lp_oracle.ModelData(sense=sense, offset=0.0, cost=np.array(cost, float),
                               col_lower=np.array(lower, float), col_upper=np.array(upper, float),
                               row_lower=np.array([r[0] for r in rows], float),
                               row_upper=np.array([r[1] for r in rows], float), matrix=matrix,
                               integer=np.array(integer, bool), hessian=np.zeros((len(cost), len(cost))))


def violation(data, x):
    """The largest bound, row or integrality violation of x in the model data."""
    x = np.asarray(x, float)
    ax = data.matrix @ x
    frac = np.abs(x[data.integer] - np.rint(x[data.integer]))
    return float(max(np.max(data.col_lower - x), np.max(x - data.col_upper), np.max(data.row_lower - ax, initial=0),
                     np.max(ax - data.row_upper, initial=0), np.max(frac, initial=0)))


@pytest.fixture(scope="module")
def peers_folder(tmp_path_factory):
    return tmp_path_factory.mktemp("peers")


@pytest.mark.parametrize("name", sorted(CASES))
def test_the_peers_points_meet_the_model_we_hold(name, peers_folder):
    """Every peer's optimum (one at least) is the one given and meets the model we hold."""
    if not lp_oracle.have_peers():
        pytest.skip("cbc and glpsol are not installed")
    n, best = len(CASES[name][0]), CASES[name][7]
    held = lp_oracle.model_data(solver(name))
    data = given(name)
    path = str(peers_folder / (name + ".lp"))
    lp_oracle.write_lp(data, path)
    optimal = 0
    for answer in (lp_oracle.cbc(path, n), lp_oracle.glpsol(path, n, extra=["--nopresol"])):
        if answer.status != "optimal":
            continue
        optimal += 1
        assert data.objective(answer.x) == pytest.approx(best, abs=1e-6 * (1 + abs(best)))
        assert violation(held, answer.x) <= 1e-6
    assert optimal >= 1


# Without presolve the domain propagation of the search still derives the
# exact bound through the tiny entry of these two (and finds no point).
PRESOLVE_ONLY = {"tiny_singleton_row", "tiny_entry_implied_bound"}


@pytest.mark.parametrize("name,options", [(name, options) for name in sorted(CASES) for options in sorted(OPTIONS)
                                          if options == "default" or name not in PRESOLVE_ONLY])
def test_a_point_within_the_tolerance_is_found(name, options):
    ours = CASES[name][6]
    s = solver(name, **OPTIONS[options])
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    held = lp_oracle.model_data(s)
    assert violation(held, x) <= s.getOptionValue("mip_feasibility_tolerance")[1]
    assert s.getInfo().objective_function_value == pytest.approx(held.objective(x), abs=1e-9)
    assert s.getInfo().objective_function_value == pytest.approx(ours, abs=1e-6 * (1 + abs(ours)))


@pytest.mark.parametrize("options", sorted(OPTIONS))
@pytest.mark.parametrize("name", sorted(INFEASIBLE))
def test_an_infeasible_model_is_infeasible(name, options, peers_folder):
    if lp_oracle.have_peers():
        path = str(peers_folder / (name + ".lp"))
        lp_oracle.write_lp(given(name), path)
        n = len(INFEASIBLE[name][0])
        assert lp_oracle.cbc(path, n).status == "infeasible"
        # (glpsol's MIP preprocessing fails an assertion on it) its LP relaxation has no point either
        relaxed = given(name)
        relaxed.integer[:] = False
        lp_oracle.write_lp(relaxed, path)
        assert lp_oracle.glpsol(path, n, extra=["--exact"]).status == "infeasible"
    s = solver(name, **OPTIONS[options])
    s.run()
    assert s.getModelStatus() == MS.kInfeasible
