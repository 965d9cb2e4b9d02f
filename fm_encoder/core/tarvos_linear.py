"""What the models of both linear interfaces share over one Tarvos solver object.

The solver and its options, blocks of columns, replacing the objective, the
run with its start solution, and reading the solution back.  Each interface
keeps its own variables, expressions and checks; the model class mixes this
in and hands over the column count where a call needs it.
"""
from pathlib import Path

import numpy as np

import palvex.zelkor_engine.tarvos as tarvos

from .._exceptions import VariableError, SolverError
from .fm_logger import log_w
from .tarvos_answers import NO_SOLUTION, INT32_MIN, INT32_MAX, checked, log_and_raise


def start_values(variable_name, solution) -> np.ndarray:
    """The start values given for one variable, flattened in row-major order, as float64. Values
    that are no real numbers (NaN, None, complex) are refused before anything is written: kept in
    the start vector they would make every later solve fail in the engine's setSolution, until that
    variable's values were set again."""
    values = np.ravel(solution)
    if np.iscomplexobj(values):
        log_and_raise(ValueError, "The start values of variable " + str(variable_name)
                + " must be real numbers, not complex ones")
    values = values.astype(np.float64)
    bad = np.flatnonzero(np.isnan(values))
    if bad.size:
        log_and_raise(ValueError, "The start values of variable " + str(variable_name) + " must be numbers: value "
                + str(int(bad[0])) + " is NaN or None")
    return values


def warn_binary_bounds(name, lower, upper) -> None:
    """A binary variable's columns are bounded by 0 and 1 whatever bounds the
    call gives; bounds that would have cut into [0, 1] (or are no numbers)
    are named in a warning, since the model solved is then not the one the
    caller wrote."""
    def number(v):
        return isinstance(v, (int, float, np.integer, np.floating)) and not isinstance(v, bool)
    if number(lower) and number(upper) and lower <= 0 and upper >= 1:
        return
    log_w("Binary variable " + str(name) + " is bounded by 0 and 1: the bounds " + repr(lower) + " and "
          + repr(upper) + " given are not used")


class TarvosLinearCore:
    """Solver-side state and calls of a linear model: the engine object in `_tarvos_model`, the
    variables by name in `_variables` (their names in `_used_vars`), the start solution in
    `_prev_solution` and the last solve's solution, values and objective."""

    def _init_solver(self, log_solver: bool, options) -> None:
        self._tarvos_model = tarvos.LinearSolver()
        self._set_option("log_to_console", log_solver)
        for option_name, value in options.items():
            self._set_option(option_name, value)
        self._used_vars = set()
        self._variables = {}
        self._prev_solution = None
        self._solution = None
        self._solution_values = None
        self._objective_value = None
        self._has_hessian = False
        self._integer_blocks = []

    def _set_option(self, name, value):
        if self._tarvos_model.setOptionValue(name, value) == tarvos.TarvosStatus.kError:
            log_and_raise(ValueError, "The solver refused the option " + str(name) + " = " + repr(value) + ": "
                          + self._option_refusal(name, value))

    _OPTION_KINDS = {"kBool": "a bool", "kInt": "an int", "kDouble": "a float", "kString": "a text"}

    def _option_refusal(self, name, value) -> str:
        """Why the engine refused an option, which its log (off here by default) alone tells."""
        status, kind = self._tarvos_model.getOptionType(name)
        if status != tarvos.TarvosStatus.kOk:
            return "the solver has no option of that name"
        _, current = self._tarvos_model.getOptionValue(name)
        return ("the option takes " + self._OPTION_KINDS.get(kind.name, kind.name) + ", and " + repr(value)
                + " (" + type(value).__name__ + ") is none or lies outside the values it allows; it keeps "
                + repr(current))

    def _add_columns(self, name: str, first: int, n: int, binary: bool, real: bool, lo, hi) -> None:
        """Adds the n columns first .. first+n-1 of a variable: [0, 1] for a binary, else [lo, hi];
        integral unless real. A column block whose integrality the solver refuses is deleted."""
        if binary:
            lower, upper = np.zeros(n), np.ones(n)
        else:
            lower, upper = np.full(n, fill_value=lo, dtype=np.float64), np.full(n, fill_value=hi, dtype=np.float64)
        if n <= 0:
            return
        checked(self._tarvos_model.addVars(n, lower, upper), "addVars for variable " + name)
        if real:
            return
        columns = np.arange(first, first + n, dtype=np.int32)
        codes = np.full(n, fill_value=int(tarvos.TarvosVarType.kInteger), dtype=np.uint8)
        status = self._tarvos_model.changeColsIntegrality(n, columns, codes)
        if status == tarvos.TarvosStatus.kError:
            self._tarvos_model.deleteCols(n, columns)
        checked(status, "changeColsIntegrality for variable " + name)
        self._integer_blocks.append((first, n))

    def _set_objective_sense(self, minimization: bool) -> None:
        sense = tarvos.ObjSense.kMinimize if minimization else tarvos.ObjSense.kMaximize
        checked(self._tarvos_model.changeObjectiveSense(sense), "changeObjectiveSense")

    def _replace_objective(self, n: int, costs: np.ndarray, offset, hessian) -> None:
        """The target replaces the whole objective: every one of the n costs, the offset and the
        Hessian (the lower triangle in CSC form, or None for none; a Hessian passed before is
        cleared)."""
        if n > 0:
            checked(self._tarvos_model.changeColsCost(n, np.arange(n, dtype=np.int32), costs), "changeColsCost")
        checked(self._tarvos_model.changeObjectiveOffset(float(offset)), "changeObjectiveOffset")
        if hessian is not None:
            checked(self._tarvos_model.passHessian(n, int(hessian.nnz), int(tarvos.HessianFormat.kTriangular),
                                                   hessian.indptr.astype(np.int32),
                                                   hessian.indices.astype(np.int32),
                                                   hessian.data.astype(np.float64)), "passHessian")
            self._has_hessian = True
        elif self._has_hessian:
            checked(self._tarvos_model.passHessian(n, 0, int(tarvos.HessianFormat.kTriangular),
                                                   np.zeros(n, dtype=np.int32), np.zeros(0, dtype=np.int32),
                                                   np.zeros(0)), "passHessian")
            self._has_hessian = False

    def _variable(self, variable_name: str):
        if variable_name not in self._variables:
            log_and_raise(VariableError,
                          "Argument 'variable_name': there is no variable named " + str(variable_name))
        return self._variables[variable_name]

    def _start_vector(self, n: int) -> np.ndarray:
        """The start solution, zeros where none was set, grown to the model's n columns."""
        if self._prev_solution is None:
            self._prev_solution = np.zeros(n, dtype=np.float64)
        elif self._prev_solution.size < n:
            self._prev_solution = np.concatenate([self._prev_solution, np.zeros(n - self._prev_solution.size)])
        return self._prev_solution

    def _run(self, n: int):
        """Runs the solver from the start solution, if one was set; returns the run status, the
        model status, the engine's info and whether a feasible primal solution is at hand."""
        if self._prev_solution is not None:
            start = tarvos.TarvosSolution()
            start.col_value = self._start_vector(n)
            checked(self._tarvos_model.setSolution(start), "the start solution (setSolution)", SolverError)
        run_status = self._tarvos_model.run()
        if run_status == tarvos.TarvosStatus.kError:
            self._refuse_other_scheduler()
        self._solution = self._tarvos_model.getSolution()
        info = self._tarvos_model.getInfo()
        model_status = self._tarvos_model.getModelStatus()
        self._solution_values = None
        self._objective_value = None
        feasible = (info.primal_solution_status == int(tarvos.SolutionStatus.kSolutionStatusFeasible)
                    and self._solution.value_valid)
        if model_status in (tarvos.TarvosModelStatus.kOptimal, tarvos.TarvosModelStatus.kTimeLimit):
            self._refuse_fractional_relaxation()
        return run_status, model_status, info, feasible

    def _refuse_other_scheduler(self) -> None:
        """The engine keeps one task scheduler per Python thread, made by the thread's first run with
        that run's `threads`; a later run that asks for another non-zero count is refused before it
        starts, with the reason only in the engine's log (off by default here). A one-column model
        run with the same count tells whether that was the reason, which is then raised."""
        threads = self._option("threads")
        if threads == 0:
            return
        probe = tarvos.LinearSolver()
        probe.setOptionValue("output_flag", False)
        probe.setOptionValue("threads", threads)
        probe.addVars(1, np.zeros(1), np.ones(1))
        if probe.run() != tarvos.TarvosStatus.kError:
            return
        log_and_raise(SolverError, "The solver refused to run: the option threads = " + str(threads)
                      + " differs from the number of threads of the engine's task scheduler, which the first"
                      " run in this Python thread made and which stays for the thread's later runs; give"
                      " threads = 0 (automatic) or the same number, or end the scheduler first with"
                      " tarvos.LinearSolver.resetGlobalScheduler(True)")

    def _option(self, name):
        status, value = self._tarvos_model.getOptionValue(name)
        checked(status, "the option " + name + " (getOptionValue)", SolverError)
        return value

    def _refuse_fractional_relaxation(self) -> None:
        """With a solver other than "auto", or solve_relaxation on, the engine answers a model with
        integer variables by its continuous relaxation. Integer results made from fractional
        relaxation values would break the rows, so such an answer is refused; a relaxation whose
        integer columns came out integral is the model's own optimum and stands."""
        if not self._integer_blocks:
            return
        solver = self._option("solver")
        if solver == "auto" and not self._option("solve_relaxation"):
            return
        values = np.asarray(self._solution.col_value, dtype=np.float64)
        columns = np.concatenate([np.arange(first, first + n) for first, n in self._integer_blocks])
        columns = columns[columns < values.size]
        tolerance = self._option("mip_feasibility_tolerance")
        if values.size and np.all(np.abs(values[columns] - np.rint(values[columns])) <= tolerance):
            return
        reason = "solver = " + solver if solver != "auto" else "solve_relaxation = true"
        log_and_raise(SolverError, "The model has integer variables and was solved as its continuous relaxation ("
                      + reason + "); its integer variables have fractional values, so there is no integer solution"
                      " to return")

    def _keep_results(self, info):
        self._solution_values = np.array(self._solution.col_value, dtype=np.float64)
        self._objective_value = info.objective_function_value

    @property
    def objective_value(self) -> float:
        if self._solution_values is None:
            log_and_raise(SolverError, NO_SOLUTION)
        return self._objective_value

    def get_tarvos_solution(self) -> tarvos.TarvosSolution:
        if self._solution is None:
            log_and_raise(SolverError, NO_SOLUTION)
        return self._solution

    def _solved_variable(self, variable_name: str):
        """The variable named, once a solve has left values to read."""
        if self._solution_values is None:
            log_and_raise(SolverError, NO_SOLUTION)
        return self._variable(variable_name)

    def _column_values(self, variable_name: str, columns, last_column, as_int32: bool, dtype, shape) -> np.ndarray:
        """The solved values of a variable's columns (last_column the highest of them, None for
        none), rounded and range-checked for an int32 variable, in its type and shape."""
        if last_column is not None and last_column >= self._solution_values.size:
            log_and_raise(SolverError, "Variable " + variable_name + " was created after the last solve")
        values = self._solution_values[columns]
        if as_int32:
            values = np.rint(values)
            if not np.all(np.isfinite(values)) or np.any(values < INT32_MIN) or np.any(values > INT32_MAX):
                log_and_raise(SolverError, "The values of variable " + variable_name + " do not fit into int32")
        return values.astype(dtype).reshape(shape)

    def write_model(self, model_path: "Path | str") -> None:
        model_path = model_path if isinstance(model_path, Path) else Path(model_path)
        model_path.parent.mkdir(parents=True, exist_ok=True)
        checked(self._tarvos_model.writeModel(model_path.as_posix()),
                "to write the model to " + model_path.as_posix(), SolverError)
