"""The improving-solution file of a MIP solve ("mip_improving_solution_file"):
each improving solution is written with its objective on the model as given;
a file that cannot be opened is no failure: the solve goes on and writes
nothing. Optima are checked by enumeration of the 0-1 points."""
import itertools
import math

import pytest
from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import make_solver, violation

INF = math.inf
MS = tarvos.TarvosModelStatus

# min -5 x0 - 4 x1 - 3 x2 - 2 x3, binaries, two knapsack rows.
COST = [-5.0, -4.0, -3.0, -2.0]
ROWS = [(-INF, 4.0, {0: 2.0, 1: 3.0, 2: 1.0, 3: 2.0}), (-INF, 5.0, {0: 4.0, 1: 1.0, 2: 2.0, 3: 1.0})]


def enumerated_optimum():
    best = INF
    for x in itertools.product((0.0, 1.0), repeat=len(COST)):
        if violation([0.0] * 4, [1.0] * 4, ROWS, [1] * 4, list(x)) == 0:
            best = min(best, sum(c * v for c, v in zip(COST, x)))
    return best


def solve(tmp_path, path, presolve):
    log = tmp_path / "mip.log"
    s = make_solver(COST, [0.0] * 4, [1.0] * 4, ROWS, [1] * 4, presolve=presolve,
                    mip_improving_solution_file=str(path), mip_rel_gap=0.0)
    s.setOptionValue("log_file", str(log))
    s.setOptionValue("log_to_console", False)
    s.setOptionValue("output_flag", True)
    s.run()
    return s, log.read_text()


@pytest.mark.parametrize("presolve", ["true", "false"])
def test_improving_solutions_are_written(tmp_path, presolve):
    path = tmp_path / "improving.txt"
    s, _ = solve(tmp_path, path, presolve)
    assert s.getModelStatus() == MS.kOptimal
    best = enumerated_optimum()
    assert s.getInfo().objective_function_value == best
    text = path.read_text()
    objectives = [float(line.split()[1]) for line in text.splitlines() if line.startswith("Objective ")]
    assert objectives and objectives[-1] == best
    # each one improves on the one before
    assert all(b < a for a, b in zip(objectives, objectives[1:]))


@pytest.mark.parametrize("presolve", ["true", "false"])
def test_unopenable_file_changes_nothing(tmp_path, presolve):
    path = tmp_path / "no such folder" / "improving.txt"
    s, log = solve(tmp_path, path, presolve)
    assert s.getModelStatus() == MS.kOptimal
    assert s.getInfo().objective_function_value == enumerated_optimum()
    assert not path.exists()
    assert "Solving report" in log
