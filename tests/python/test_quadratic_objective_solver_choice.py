"""A quadratic objective and the option `solver`: any value but "auto" solves
the linear terms alone, which the linear engine's log and the framework's log
say; the quadratic models the engine refuses are named in the framework's log
with the engine's output off. Answers are checked against the optimum worked
out by hand (and the point against its own objective)."""
import pytest

import palvex.zelkor_engine as ze
from palvex.zelkor_engine import tarvos
from conftest import quiet_args, log_text, tarvos_logged

OK, ERROR = tarvos.TarvosStatus.kOk, tarvos.TarvosStatus.kError
MS = tarvos.TarvosModelStatus
OPTIMUM, FAILED = 30, 101

# min -x - y + x^2 + y^2 with x + y <= 3, x and y in [0, 10]. The gradient
# vanishes at x = y = 1/2 (value -1/2), inside the box and the row; the linear
# terms alone reach -3 anywhere on x + y = 3.
QP = ("Minimize\n obj: - x - y + [ 2 x^2 + 2 y^2 ] / 2\nSubject To\n c1: x + y <= 3\nBounds\n"
      " 0 <= x <= 10\n 0 <= y <= 10\n")
MODELS = {
    "qp": QP + "End\n",
    "miqp": QP + "General\n x\nEnd\n",
    "non-convex min": QP.replace("[ 2 x^2", "[ - 2 x^2") + "End\n",
    "non-convex max": ("Maximize\n obj: x + y + [ 2 x^2 - 4 y^2 ] / 2\nSubject To\n c1: x + y <= 3\nBounds\n"
                       " 0 <= x <= 10\n 0 <= y <= 10\nEnd\n"),
}
LEFT_OUT = "Solving the LP without its Hessian since solver = %s: the quadratic terms are ignored"


def linear_and_quadratic(x):
    linear = -x[0] - x[1]
    return linear, linear + x[0] ** 2 + x[1] ** 2


# (model, solver, what the framework's log says once (None: nothing), result)
MANAGER_CASES = [
    ("qp", "simplex", LEFT_OUT % "simplex", OPTIMUM),
    ("qp", "ipm", LEFT_OUT % "ipm", OPTIMUM),
    ("qp", "pdhg", LEFT_OUT % "pdhg", None),
    ("qp", "auto", None, OPTIMUM),
    ("miqp", "auto", "Cannot solve MIQP problems with Tarvos", FAILED),
    ("miqp", "simplex", LEFT_OUT % "simplex", OPTIMUM),
    ("non-convex min", "auto", "Cannot solve non-convex QP problems with Tarvos", FAILED),
    ("non-convex max", "auto", "Cannot solve non-convex QP problems with Tarvos", FAILED),
    ("non-convex min", "ipm", LEFT_OUT % "ipm", OPTIMUM),
]


@pytest.mark.parametrize("output", ["false", "true"])
@pytest.mark.parametrize("model, solver, said, result", MANAGER_CASES)
def test_the_manager_says_a_left_out_or_refused_quadratic_objective(tmp_path, model, solver, said, result, output):
    path = tmp_path / "model.lp"
    path.write_text(MODELS[model])
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"trvs.algorithm_enable": "true", "trvs.output_flag": output,
                                          "trvs.solver": solver, "input_lp_file": str(path)}))
    status = m.run()
    m.stop()
    del m  # no manager left behind to take the engine's log of a later test
    log = log_text(tmp_path)
    if result is not None:
        assert status == result
    if said:
        assert log.count(said) == 1, log
    else:
        assert "without its Hessian" not in log and "Cannot solve" not in log, log


@pytest.mark.parametrize("solver", ["simplex", "ipm", "auto"])
def test_the_engine_says_it_leaves_the_hessian_out(tmp_path, solver):
    path = tmp_path / "qp.lp"
    path.write_text(MODELS["qp"])

    def act(s):
        assert s.setOptionValue("solver", solver) == OK
        assert s.readModel(str(path)) == OK
        return s.run()

    status, s, lines = tarvos_logged(tmp_path, act)
    assert status == OK and s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    linear, quadratic = linear_and_quadratic(x)
    objective = s.getInfo().objective_function_value
    said = [line for line in lines if "without its Hessian" in line]
    if solver == "auto":
        assert said == []
        assert x == pytest.approx([0.5, 0.5], abs=1e-7)
        assert objective == pytest.approx(quadratic, abs=1e-9) and objective == pytest.approx(-0.5, abs=1e-9)
    else:
        assert said == ["WARNING: " + LEFT_OUT % solver + " and the objective value is that of the linear terms only"]
        # What the warning says: the value reported is the linear terms' at the point.
        assert objective == pytest.approx(linear, abs=1e-7) and objective == pytest.approx(-3.0, abs=1e-7)
        assert quadratic > objective + 1.0


def test_the_engine_refuses_a_miqp_with_its_reason(tmp_path):
    path = tmp_path / "miqp.lp"
    path.write_text(MODELS["miqp"])

    def act(s):
        assert s.readModel(str(path)) == OK
        return s.run()

    status, s, lines = tarvos_logged(tmp_path, act)
    assert status == ERROR
    assert "ERROR: Cannot solve MIQP problems with Tarvos" in lines
