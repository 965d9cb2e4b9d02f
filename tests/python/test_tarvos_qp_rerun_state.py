"""What a QP run leaves on the solver for the next run: a basis that is called
valid only when its statuses form one, and a next run (after a change of cost
or bounds, with or without the kept point and statuses handed back) that
decides the QP as a fresh solver, cvxopt and glpsol's exact ray LP do."""
import copy
import math
import os
import shutil
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_qp  # noqa: E402
from bench.fuzz.route_lp import exact_glpsol  # noqa: E402
from palvex.zelkor_engine import tarvos  # noqa: E402

INF = math.inf
MS = tarvos.TarvosModelStatus
BS = tarvos.TarvosBasisStatus
OK = tarvos.TarvosStatus.kOk

pytestmark = pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol missing")


def qp(cost, lower, upper, rows, diag):
    """A route_qp case: min cost.x + 1/2 sum diag_j x_j^2 over the rows and bounds."""
    n = len(cost)
    return {"n": n, "cost": list(cost), "lower": list(lower), "upper": list(upper),
            "rows": [[lo, up, {str(j): a for j, a in co.items()}] for lo, up, co in rows],
            "integer": [False] * n, "sense": 1, "offset": 0.0,
            "factor": [[math.sqrt(d)] for d in diag],
            "hessian": [[diag[i] if i == j else 0.0 for j in range(n)] for i in range(n)]}


def logged_solver(case, folder):
    s, st = route_qp.by_pass_model(case, {}, "triangle")
    assert st == OK
    s.setOptionValue("output_flag", True)
    s.setOptionValue("log_to_console", False)
    log = os.path.join(str(folder), "run.log")
    assert s.setOptionValue("log_file", log) == OK
    return s, log


def log_lines(s, log):
    s.setOptionValue("log_file", "")
    with open(log) as f:
        return f.read().splitlines()


def num_basic(basis):
    return sum(1 for v in list(basis.col_status) + list(basis.row_status) if v == BS.kBasic)


def change(s, case, step):
    """Applies the step to the solver and to the case."""
    kind, k, a, b = step
    if kind == "cost":
        assert s.changeColCost(k, a) == OK
        case["cost"][k] = a
    elif kind == "col":
        assert s.changeColBounds(k, a, b) == OK
        case["lower"][k], case["upper"][k] = a, b
    elif kind == "row":
        assert s.changeRowBounds(k, a, b) == OK
        case["rows"][k][0], case["rows"][k][1] = a, b


WORDS = {MS.kOptimal: "optimal", MS.kUnbounded: "unbounded", MS.kInfeasible: "infeasible"}


def assert_decided_as_oracle(s, case, folder):
    """The answer of the run just made against glpsol's exact ray LP with
    cvxopt, and against a fresh solver."""
    expected = route_qp.oracle(case, str(folder))
    fresh = route_qp.solve(case, "passModel/default", str(folder))
    word = WORDS.get(s.getModelStatus(), s.getModelStatus().name)
    assert word == expected["status"] == fresh[0], (word, expected, fresh[0])
    if word == "optimal":
        obj = s.getInfo().objective_function_value
        assert obj == pytest.approx(expected["objective"], rel=1e-7, abs=1e-7)
        assert obj == pytest.approx(fresh[1], rel=1e-9, abs=1e-9)
        assert route_qp.point_violation(case, list(s.getSolution().col_value)) is None


# QPs that are unbounded (checked by the exact ray LP), and a change of cost,
# a column's bounds or a row's bounds after which the next run decides them.
UNBOUNDED = {
    # min x0 + 2 x1^2, x1 <= 8: x0 -> -inf
    "free-flat-column": qp([1.0, 0.0], [-INF, -INF], [INF, INF], [(-INF, 8.0, {1: 1.0})], [0.0, 4.0]),
    # min -x0 + x1^2 with x0 - x2 <= 4 and x2 >= 0: x0 = x2 -> +inf
    "ray-through-a-row": qp([-1.0, 0.0, 0.0], [-INF, -INF, 0.0], [INF, INF, INF],
                            [(-INF, 4.0, {0: 1.0, 2: -1.0}), (-3.0, INF, {1: 1.0, 2: 1.0})], [0.0, 2.0, 0.0]),
}
STEPS = [
    pytest.param("free-flat-column", None, id="flat-unchanged"),
    pytest.param("free-flat-column", ("col", 0, -5.0, INF), id="flat-column-bounded"),
    pytest.param("free-flat-column", ("cost", 0, 0.0), id="flat-cost-zero"),
    pytest.param("ray-through-a-row", None, id="row-unchanged"),
    pytest.param("ray-through-a-row", ("col", 2, 0.0, 3.0), id="row-ray-column-bounded"),
    pytest.param("ray-through-a-row", ("cost", 0, 0.5), id="row-cost-turned"),
    pytest.param("ray-through-a-row", ("row", 0, -INF, -1.0), id="row-bound-moved"),
]


@pytest.mark.parametrize("kept", [False, True], ids=["as-left", "point-and-statuses-handed-back"])
@pytest.mark.parametrize("name, step", STEPS)
def test_next_run_after_an_unbounded_qp(name, step, kept, tmp_path):
    case = copy.deepcopy(UNBOUNDED[name])
    assert route_qp.oracle(case, str(tmp_path))["status"] == "unbounded"
    s, log = logged_solver(case, tmp_path)
    assert s.run() == OK and s.getModelStatus() == MS.kUnbounded
    # the last iterate is kept, but its statuses (all basic) are no basis
    assert s.getSolution().value_valid
    basis = s.getBasis()
    assert num_basic(basis) == case["n"] + len(case["rows"])
    assert not basis.valid and s.getInfo().basis_validity == 0
    point = s.getSolution()
    if step:
        change(s, case, (list(step) + [None])[:4])
    if kept:
        assert s.setSolution(point) == OK
        assert s.setBasis(basis) == OK
    s.run()
    assert_decided_as_oracle(s, case, tmp_path)
    lines = log_lines(s, log)
    # no failed start, nothing solved twice
    assert not [line for line in lines if "QP solver model status" in line or "solving again" in line], lines


# After the QP's run: whether its basis is valid, and that valid means a basis
# of the LP (one basic status per row) that an LP run of the model's linear part
# can start from.
VALIDITY = [
    # an optimum with the row held: a working set
    pytest.param(qp([-2.0, -2.0], [0.0, 0.0], [1.0, 1.0], [(-INF, 1.5, {0: 1.0, 1: 1.0})], [2.0, 2.0]), True,
                 id="row-held"),
    # rows not held, columns at bounds and inside
    pytest.param(qp([1.0, -1.0, -4.0], [0.0, -INF, -1.0], [INF, INF, 2.0],
                    [(-INF, 4.0, {0: 1.0, 1: 1.0}), (-6.0, 6.0, {1: 1.0, 2: 1.0})], [1.0, 2.0, 0.0]), True,
                 id="rows-free"),
    # bound constraints only, minimiser inside: every column basic, no basis
    pytest.param(qp([1.0, -2.0], [-5.0, -5.0], [5.0, 5.0], [], [2.0, 3.0]), False, id="bounded-start"),
]


@pytest.mark.parametrize("case, valid", VALIDITY)
def test_basis_validity_after_a_qp_run(case, valid, tmp_path):
    s, log = logged_solver(case, tmp_path)
    assert s.run() == OK and s.getModelStatus() == MS.kOptimal
    basis = s.getBasis()
    m = len(case["rows"])
    assert basis.valid == valid
    assert s.getInfo().basis_validity == (1 if valid else 0)
    assert (num_basic(basis) == m) == valid
    if not valid:
        assert all(v == BS.kBasic for v in basis.col_status)
        return
    assert_decided_as_oracle(s, case, tmp_path)
    # The model's linear part from that basis: the optimum glpsol's rational
    # simplex finds, or the same status.
    assert s.setOptionValue("solver", "simplex") == OK
    s.run()
    status, value = exact_glpsol(route_qp.lp_part(case), str(tmp_path), "lp")
    got = WORDS.get(s.getModelStatus(), s.getModelStatus().name)
    assert got == status
    if status == "optimal":
        assert s.getInfo().objective_function_value == pytest.approx(value, rel=1e-9, abs=1e-9)


def test_kept_statuses_off_the_kept_point_start_from_the_phase1_lp(tmp_path):
    # min x0 - x1 + x0^2 / 2 + x1^2 with x0 + x1 <= 4: the optimum holds x0 at
    # its lower bound 0. With that bound moved to -5, the kept point (x0 = 0)
    # is feasible but not where the kept status holds x0.
    case = qp([1.0, -1.0], [0.0, -INF], [INF, INF], [(-INF, 4.0, {0: 1.0, 1: 1.0})], [1.0, 2.0])
    s, log = logged_solver(case, tmp_path)
    assert s.run() == OK and s.getModelStatus() == MS.kOptimal
    point, basis = s.getSolution(), s.getBasis()
    assert basis.valid and basis.col_status[0] == BS.kLower
    change(s, case, ("col", 0, -5.0, INF))
    assert s.setSolution(point) == OK and s.setBasis(basis) == OK
    assert s.run() == OK
    assert_decided_as_oracle(s, case, tmp_path)
    assert s.getSolution().col_value[0] == pytest.approx(-1.0, abs=1e-7)
    assert num_basic(s.getBasis()) == 1 and s.getBasis().valid
    lines = log_lines(s, log)
    assert any("the kept basis is no working set of the QP (column 0 is held at its lower bound -5" in line
               for line in lines), lines


# A fuzz case (modify seed 2843, case 116): the optimum comes from the polish
# of the working set, whose held set has other members than the iteration's;
# its statuses were reported as a valid basis with more basic entries than
# rows, and a second solver given that basis refused it. The held set is
# completed to a working set: a basis that another solver takes and the next
# run on the same solver starts from.
POLISHED = qp([-3.0, -2.0, -1.0, 5.0, 3.0, 1.0], [0.0, -INF, 0.0, -INF, 0.0, 0.0], [INF, 0.25, INF, INF, INF, 6.0],
              [(4.0, INF, {0: -2.0, 1: -100000.0, 4: 0.001, 5: -0.001}),
               (-INF, 7.0, {0: 2.3333333333333335, 1: 2.3333333333333335, 2: 8.5, 3: 100000.0, 4: 2.3333333333333335,
                            5: -2.3333333333333335}),
               (7.999, 9.998999999999999, {0: -0.001, 2: 9.0, 4: 9.14})],
              [0.0, 1.0, 0.0, 4.0, 0.0, 1.0])


def test_a_valid_qp_basis_is_taken_by_another_solver(tmp_path):
    case = POLISHED
    s, log = logged_solver(case, tmp_path)
    assert s.run() == OK and s.getModelStatus() == MS.kOptimal
    assert_decided_as_oracle(s, case, tmp_path)
    basis = s.getBasis()
    assert basis.valid and num_basic(basis) == len(case["rows"])
    assert s.getInfo().basis_validity == 1
    first = s.getInfo().objective_function_value
    s.run()
    assert_decided_as_oracle(s, case, tmp_path)
    assert s.getInfo().objective_function_value == pytest.approx(first, rel=1e-9)
    assert not [line for line in log_lines(s, log) if "working set" in line or "solving again" in line]
    other, _ = route_qp.by_pass_model(case, {}, "triangle")
    assert other.setBasis(basis) == OK
    other.run()
    assert_decided_as_oracle(other, case, tmp_path)
