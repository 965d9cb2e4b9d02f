"""The linear model of the second linear interface over one Tarvos solver object.

Variable arrays are blocks of solver columns numbered from 0 in creation
order; rows, row blocks and the objective are handed to the engine as the
expressions hold them.  Every engine call's status is inspected: an error
raises (`BuildError` while building, `SolverError` when solving), a warning
is logged.
"""
from __future__ import annotations

import os
import keyword
import math
from enum import Enum, auto
from functools import reduce
from numbers import Integral, Real
from operator import mul
from pathlib import Path
import typing as tp

import numpy as np
from scipy.sparse import csc_array, tril

import palvex.zelkor_engine.tarvos as tarvos

from ..core.fm_logger import *
from .._exceptions import *
from .variable import VariableArray
from ._expression import _CoefType, LinearExpression, LinearExpressionsArr
from ..core.tarvos_answers import (NO_SOLUTION as _NO_SOLUTION, NOT_SOLVED as _NOT_SOLVED,
                                  INT32_MIN as _INT32_MIN, INT32_MAX as _INT32_MAX, checked as _checked,
                                  log_and_raise as _refuse)

DEBUG = os.environ.get("DEBUG_SOLVER_MODE", False)

inf = tarvos.kTarvosInf


class SolutionStatus(Enum):
    OPTIMAL = auto()
    SUBOPTIMAL = auto()
    INFEASIBLE = auto()


class VariableType(Enum):
    REAL = auto()
    INTEGER = auto()
    BINARY = auto()


def _is_number(value) -> bool:
    return isinstance(value, (Integral, Real, np.integer, np.floating)) and not isinstance(value, np.ndarray)


def _row_entries(row):
    """Ascending distinct column numbers and their summed non-zero coefficients of a 1-D sparse row."""
    row = row.tocoo() if row.format != "coo" else row
    columns = np.asarray(row.coords[0], dtype=np.int64)
    unique, position = np.unique(columns, return_inverse=True)
    summed = np.zeros(unique.size)
    np.add.at(summed, position, np.asarray(row.data, dtype=np.float64))
    keep = summed != 0.0
    return unique[keep], summed[keep]


class LinearModel:
    """An interface for initializing and solving a MILP problem with a quadratic objective function"""

    def __init__(self, log_solver: bool = False, **options):
        self._tarvos_model = tarvos.LinearSolver()
        self._set_option("log_to_console", log_solver)
        for option_name, value in options.items():
            self._set_option(option_name, value)
        self._used_vars = set()
        self._general_shift_variables = 0
        self._variables = {}
        self._prev_solution = None
        self._solution = None
        self._solution_values = None
        self._objective_value = None
        self._has_hessian = False

    def _set_option(self, name, value):
        _checked(self._tarvos_model.setOptionValue(name, value),
                 "the option " + str(name) + " = " + repr(value), ValueError)

    def get_variable(self, name: str, variable_type: VariableType, lower_bound: tp.Union[int, float] = -inf,
                     upper_bound: tp.Union[int, float] = inf, **shape: int) -> VariableArray:
        if not isinstance(name, str) or not name or not name.isidentifier():
            _refuse(ValueError, "Linear variable must have a non-empty name containing only letters")
        if keyword.iskeyword(name):
            _refuse(ValueError, "Linear variable name " + name + " is reserved")
        if name in self._used_vars:
            _refuse(VariableError, "Linear variable named " + name + " is already in use")
        for axis, size in shape.items():
            if isinstance(size, bool) or not isinstance(size, (Integral, np.integer)) or size < 0:
                _refuse(ValueError, "The length of axis " + axis + " of variable " + name
                        + " must be a non-negative integer")
        if variable_type not in (VariableType.INTEGER, VariableType.REAL, VariableType.BINARY):
            _refuse(ValueError, "Invalid variable format")
        if variable_type != VariableType.BINARY:
            for bound in (lower_bound, upper_bound):
                if not _is_number(bound) or math.isnan(bound):
                    _refuse(ValueError, "The boundaries of variable " + name + " must be numbers")
        if variable_type == VariableType.INTEGER:
            finite = [b for b in (lower_bound, upper_bound) if math.isfinite(b)]
            if DEBUG and any(not isinstance(b, int) for b in finite):
                _refuse(ValueError, "For integer variables, the boundaries must be integers")
        s = self._general_shift_variables
        shift_cur_vars = int(reduce(mul, shape.values(), 1))
        n = shift_cur_vars
        if variable_type == VariableType.BINARY:
            lower, upper = np.zeros(n), np.ones(n)
            lower_bound, upper_bound = 0, 1
        else:
            lower = np.full(n, fill_value=lower_bound, dtype=np.float64)
            upper = np.full(n, fill_value=upper_bound, dtype=np.float64)
        if n > 0:
            _checked(self._tarvos_model.addVars(n, lower, upper), "addVars for variable " + name)
            if variable_type != VariableType.REAL:
                columns = np.arange(s, s + n, dtype=np.int32)
                codes = np.full(n, fill_value=int(tarvos.TarvosVarType.kInteger), dtype=np.uint8)
                status = self._tarvos_model.changeColsIntegrality(n, columns, codes)
                if status == tarvos.TarvosStatus.kError:
                    self._tarvos_model.deleteCols(n, columns)
                _checked(status, "changeColsIntegrality for variable " + name)
        type_var = np.float64 if variable_type == VariableType.REAL else np.int32
        self._used_vars.add(name)
        var = VariableArray(name, tuple(int(v) for v in shape.values()), lower_bound, upper_bound, type_var, s)
        self._variables[name] = var
        self._general_shift_variables += n
        VariableArray._total_created_variables += n
        return var

    def _row(self, row) -> tp.Tuple[np.ndarray, np.ndarray]:
        columns, values = _row_entries(row)
        if columns.size and columns[-1] >= self._general_shift_variables:
            _refuse(BuildError, "The expression names column " + str(int(columns[-1])) + ", but the model has "
                    + str(self._general_shift_variables) + " columns")
        return columns.astype(np.int32), values

    def add_constraint(self, constraint: LinearExpression, lower_bound: tp.Optional[_CoefType] = None,
                       upper_bound: tp.Optional[_CoefType] = None,
                       equation_bound: tp.Optional[_CoefType] = None) -> None:
        if not isinstance(constraint, LinearExpression):
            if isinstance(constraint, LinearExpressionsArr):
                _refuse(BuildError, "To add a constraint of type 'LinearExpressionsArr', the 'add_constraints' "
                                    "function is used.")
            _refuse(BuildError, "Unknown type " + str(type(constraint)))
        if equation_bound is not None:
            if DEBUG and (lower_bound is not None or upper_bound is not None):
                _refuse(BuildError, "The border is set twice")
            lower_bound = upper_bound = equation_bound
        lower_bound = self.__set_border(lower_bound, constraint.lower_bound)
        upper_bound = self.__set_border(upper_bound, constraint.upper_bound)
        for bound in (lower_bound, upper_bound):
            if bound is not None and (not _is_number(bound) or math.isnan(bound)):
                _refuse(TypeError, "The bounds of a constraint must be numbers")
        quadratic = constraint.quadratic_coefficients
        if quadratic is not None and quadratic.tocsr().count_nonzero():
            _refuse(FormulaError, "A constraint must be linear: the expression has a quadratic term")
        lower_bound = -inf if lower_bound is None else lower_bound
        upper_bound = inf if upper_bound is None else upper_bound
        columns, values = self._row(constraint.linear_coefficients)
        _checked(self._tarvos_model.addRow(float(lower_bound - constraint.constant),
                                           float(upper_bound - constraint.constant), columns.size, columns, values),
                 "addRow")

    def add_constraints(self, constraints: LinearExpressionsArr, lower_bounds: tp.Optional[np.ndarray] = None,
                        upper_bounds: tp.Optional[np.ndarray] = None,
                        equation_bounds: tp.Optional[np.ndarray] = None) -> None:
        if not isinstance(constraints, LinearExpressionsArr):
            if isinstance(constraints, LinearExpression):
                _refuse(BuildError, "To add a constraint of type 'LinearExpression', the 'add_constraint' "
                                    "function is used.")
            _refuse(BuildError, "Unknown type " + str(type(constraints)))
        if equation_bounds is not None:
            if DEBUG and (lower_bounds is not None or upper_bounds is not None):
                _refuse(BuildError, "The border is set twice")
            lower_bounds = np.array(equation_bounds, dtype=np.float64)
            upper_bounds = np.array(equation_bounds, dtype=np.float64)
        lower_bounds = self.__set_border(lower_bounds, constraints.lower_bounds)
        upper_bounds = self.__set_border(upper_bounds, constraints.upper_bounds)
        m = constraints.num_constraints
        vectors = []
        for bounds, fill in ((lower_bounds, -inf), (upper_bounds, inf)):
            if bounds is None:
                vectors.append(np.full(m, fill_value=fill, dtype=np.float64))
                continue
            vector = np.asarray(bounds)
            if not np.issubdtype(vector.dtype, np.number) or np.issubdtype(vector.dtype, np.complexfloating):
                _refuse(TypeError, "The bounds of the constraints must be numbers")
            if vector.shape != (m,):
                _refuse(FormulaError, "The size of the border must match the number of constraints.")
            vectors.append(vector.astype(np.float64))
        constants = np.asarray(constraints.constants, dtype=np.float64)
        mtx = constraints.linear_coefficients.copy()     # the expression itself stays as it is
        mtx.sum_duplicates()
        mtx.eliminate_zeros()
        if mtx.nnz and int(mtx.indices.max()) >= self._general_shift_variables:
            _refuse(BuildError, "The expressions name column " + str(int(mtx.indices.max()))
                    + ", but the model has " + str(self._general_shift_variables) + " columns")
        if m == 0:
            return
        _checked(self._tarvos_model.addRows(m, vectors[0] - constants, vectors[1] - constants, int(mtx.nnz),
                                            mtx.indptr.astype(np.int32), mtx.indices.astype(np.int32),
                                            mtx.data.astype(np.float64)), "addRows")

    def add_target(self, target: LinearExpression, minimization: bool) -> None:
        if not isinstance(target, LinearExpression):
            _refuse(BuildError, "Unknown type " + str(type(target)) + " for target")
        n = self._general_shift_variables
        columns, values = self._row(target.linear_coefficients)
        hessian = None
        quad_mtx = target.quadratic_coefficients
        if quad_mtx is not None:
            coo = (2 * quad_mtx).tocoo()
            if coo.nnz and max(int(coo.row.max()), int(coo.col.max())) >= n:
                _refuse(BuildError, "The quadratic term of the target names a column beyond the model's "
                        + str(n) + " columns")
            lower = csc_array(tril(csc_array((coo.data, (coo.row, coo.col)), shape=(n, n))))
            lower.sum_duplicates()
            lower.eliminate_zeros()
            hessian = lower if lower.nnz else None
        sense = tarvos.ObjSense.kMinimize if minimization else tarvos.ObjSense.kMaximize
        _checked(self._tarvos_model.changeObjectiveSense(sense), "changeObjectiveSense")
        # the target replaces the whole objective: every cost, the offset and the Hessian
        if n > 0:
            costs = np.zeros(n)
            costs[columns] = values
            _checked(self._tarvos_model.changeColsCost(n, np.arange(n, dtype=np.int32), costs), "changeColsCost")
        _checked(self._tarvos_model.changeObjectiveOffset(float(target.constant)), "changeObjectiveOffset")
        if hessian is not None:
            _checked(self._tarvos_model.passHessian(n, int(hessian.nnz), int(tarvos.HessianFormat.kTriangular),
                                                    hessian.indptr.astype(np.int32),
                                                    hessian.indices.astype(np.int32),
                                                    hessian.data.astype(np.float64)), "passHessian")
            self._has_hessian = True
        elif self._has_hessian:
            _checked(self._tarvos_model.passHessian(n, 0, int(tarvos.HessianFormat.kTriangular),
                                                    np.zeros(n, dtype=np.int32), np.zeros(0, dtype=np.int32),
                                                    np.zeros(0)), "passHessian")
            self._has_hessian = False

    @staticmethod
    def _set_border(first_border: _CoefType, second_border: _CoefType) -> _CoefType:
        if DEBUG and first_border is not None and second_border is not None:
            raise BuildError("The border is set twice")
        return second_border if first_border is None else first_border

    def _variable(self, variable_name: str) -> VariableArray:
        if variable_name not in self._variables:
            _refuse(VariableError, "Argument 'variable_name': there is no variable named " + str(variable_name))
        return self._variables[variable_name]

    def _start_vector(self) -> np.ndarray:
        n = self._general_shift_variables
        if self._prev_solution is None:
            self._prev_solution = np.zeros((n,))
        elif self._prev_solution.size < n:
            self._prev_solution = np.concatenate([self._prev_solution, np.zeros(n - self._prev_solution.size)])
        return self._prev_solution

    def set_solution(self, variable_name: str, solution: np.ndarray) -> None:
        cur_var = self._variable(variable_name)
        start = self._start_vector()
        start[cur_var._map()] = np.ravel(solution)

    def solve(self, is_feasible: bool = False) -> SolutionStatus:
        if self._prev_solution is not None:
            prev_solution = tarvos.TarvosSolution()
            prev_solution.col_value = self._start_vector()
            _checked(self._tarvos_model.setSolution(prev_solution), "the start solution (setSolution)", SolverError)
        run_status = self._tarvos_model.run()
        self._solution = self._tarvos_model.getSolution()
        info = self._tarvos_model.getInfo()
        model_status = self._tarvos_model.getModelStatus()
        self._solution_values = None
        self._objective_value = None
        feasible = (info.primal_solution_status == int(tarvos.SolutionStatus.kSolutionStatusFeasible)
                    and self._solution.value_valid)
        failure = _NOT_SOLVED + " (model status " + model_status.name + ")"
        if run_status == tarvos.TarvosStatus.kError:
            _refuse(SolverError, failure)
        if model_status == tarvos.TarvosModelStatus.kOptimal:
            self._keep_results(info)
            return SolutionStatus.OPTIMAL
        if model_status == tarvos.TarvosModelStatus.kTimeLimit and feasible:
            log_w("Solution is suboptimal due to a time limit, but a primal solution is available")
            self._keep_results(info)
            return SolutionStatus.SUBOPTIMAL
        if model_status == tarvos.TarvosModelStatus.kInfeasible and not is_feasible:
            log_w(_NOT_SOLVED)
            return SolutionStatus.INFEASIBLE
        _refuse(SolverError, failure)

    def _keep_results(self, info):
        self._solution_values = np.array(self._solution.col_value, dtype=np.float64)
        self._objective_value = info.objective_function_value

    @property
    def objective_value(self) -> float:
        if self._solution_values is None:
            _refuse(SolverError, _NO_SOLUTION)
        return self._objective_value

    def get_tarvos_solution(self) -> tarvos.TarvosSolution:
        if self._solution is None:
            _refuse(SolverError, _NO_SOLUTION)
        return self._solution

    def get_result(self, variable_name: str) -> np.ndarray:
        if self._solution_values is None:
            _refuse(SolverError, _NO_SOLUTION)
        cur_var = self._variable(variable_name)
        columns = cur_var._map()
        if columns.size and int(columns.max()) >= self._solution_values.size:
            _refuse(SolverError, "Variable " + variable_name + " was created after the last solve")
        values = self._solution_values[columns]
        if cur_var.type == np.int32:
            values = np.rint(values)
            if not np.all(np.isfinite(values)) or np.any(values < _INT32_MIN) or np.any(values > _INT32_MAX):
                _refuse(SolverError, "The values of variable " + variable_name + " do not fit into int32")
        return values.astype(cur_var.type).reshape(cur_var.shape)

    def write_model(self, model_path: tp.Union[Path, str]) -> None:
        model_path = model_path if isinstance(model_path, Path) else Path(model_path)
        model_path.parent.mkdir(parents=True, exist_ok=True)
        _checked(self._tarvos_model.writeModel(model_path.as_posix()),
                 "to write the model to " + model_path.as_posix(), SolverError)

    @staticmethod
    def __set_border(first_border, second_border):
        if first_border is not None and second_border is not None:
            raise ValueError("The border is set twice")
        return first_border if first_border is not None else second_border
