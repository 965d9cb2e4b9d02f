"""The linear model of the first linear interface over one Tarvos solver object.

Variables are blocks of solver columns numbered from 0 in creation order;
constraint and target texts are evaluated, with the model's variables and
`CompiledSum` in scope, into compiled expressions that become rows, costs, an
objective offset and a Hessian.  Every engine call's status is inspected: an
error raises, a warning is logged.
"""
from __future__ import annotations

import keyword
import math
import typing as tp
from enum import Enum, auto
from functools import reduce
from numbers import Integral, Real
from operator import mul
from pathlib import Path

import numpy as np
from scipy.sparse import csc_array, tril

import palvex.zelkor_engine.tarvos as tarvos

from .._exceptions import VariableError, SolverError, FormulaError, BuildError
from .linear_variables import LinearVariable, Index
from .linear_expression import LinearExpression
from .compiled_linear_expressions import CompiledSum, CompiledLinearExpression
from ..core.dumper import restricted_namespace
from ..core.fm_logger import *
from ..core.tarvos_answers import (NO_SOLUTION as _NO_SOLUTION, NOT_SOLVED as _NOT_SOLVED,
                                  INT32_MIN as _INT32_MIN, INT32_MAX as _INT32_MAX, checked as _checked,
                                  log_and_raise as _refuse)

inf = tarvos.kTarvosInf


class SolutionStatus(Enum):
    OPTIMAL = auto()
    SUBOPTIMAL = auto()


class VariableType(Enum):
    REAL = auto()
    INTEGER = auto()
    BINARY = auto()


def _is_number(value) -> bool:
    return isinstance(value, Real) and not isinstance(value, complex)


def _row_entries(expression: CompiledLinearExpression):
    """Column numbers (ascending, distinct) and their summed, non-zero coefficients."""
    columns = np.asarray(expression.linear_coefficients_indexes, dtype=np.int64)
    values = np.asarray(expression.linear_coefficients, dtype=np.float64)
    unique, position = np.unique(columns, return_inverse=True)
    summed = np.zeros(unique.size)
    np.add.at(summed, position, values)
    keep = summed != 0.0
    return unique[keep].astype(np.int32), summed[keep]


class LinearModel:

    def __init__(self, log_solver: bool = False, **options):
        self._tarvos_model = tarvos.LinearSolver()
        self._set_option("log_to_console", log_solver)
        for option_name, value in options.items():
            self._set_option(option_name, value)
        self._used_vars = set()
        self._general_shift_variable = 0
        self._variables = {}
        self._indexes = {}
        self._formulas_dir = {"CompiledSum": CompiledSum}
        self._prev_solution = None
        self._solution = None
        self._solution_values = None
        self._objective_value = None
        self._has_hessian = False

    def _set_option(self, name, value):
        status = self._tarvos_model.setOptionValue(name, value)
        _checked(status, "the option " + str(name) + " = " + repr(value), ValueError)

    def _namespace(self) -> tp.Dict[str, tp.Any]:
        return restricted_namespace(self._formulas_dir | self._variables)

    def get_variables(self, name: str, variable_type: VariableType, lo: tp.Union[int, float] = -inf,
                      hi: tp.Union[int, float] = inf, **dims: int):
        if not isinstance(name, str) or not name or not name.isidentifier():
            _refuse(ValueError, "Linear variable must have a non-empty name containing only letters")
        if keyword.iskeyword(name) or name in self._formulas_dir:
            _refuse(ValueError, "Linear variable name " + name + " is reserved")
        if name in self._used_vars:
            _refuse(VariableError, "Linear variable named " + name + " is already in use")
        for dim_name, size in dims.items():
            if isinstance(size, bool) or not isinstance(size, Integral) or size < 0:
                _refuse(ValueError, "The size of dimension " + dim_name + " of variable " + name
                        + " must be a non-negative integer")
        if variable_type not in (VariableType.INTEGER, VariableType.REAL, VariableType.BINARY):
            _refuse(ValueError, "Invalid variable format")
        if variable_type != VariableType.BINARY:
            for bound in (lo, hi):
                if not _is_number(bound) or math.isnan(bound):
                    _refuse(ValueError, "The boundaries of variable " + name + " must be numbers")
        if variable_type == VariableType.INTEGER:
            if any(math.isfinite(b) and not float(b).is_integer() for b in (lo, hi)):
                _refuse(ValueError, "For integer variables, the boundaries must be integers")
        s = self._general_shift_variable
        n = int(reduce(mul, dims.values(), 1))
        if variable_type == VariableType.BINARY:
            lower, upper = np.zeros(n), np.ones(n)
        else:
            lower, upper = np.full(n, fill_value=lo, dtype=np.float64), np.full(n, fill_value=hi, dtype=np.float64)
        if n > 0:
            _checked(self._tarvos_model.addVars(n, lower, upper), "addVars for variable " + name)
            if variable_type != VariableType.REAL:
                columns = np.arange(s, s + n, dtype=np.int32)
                codes = np.full(n, fill_value=int(tarvos.TarvosVarType.kInteger), dtype=np.uint8)
                status = self._tarvos_model.changeColsIntegrality(n, columns, codes)
                if status == tarvos.TarvosStatus.kError:
                    self._tarvos_model.deleteCols(n, columns)
                _checked(status, "changeColsIntegrality for variable " + name)
        type_var = "float64" if variable_type == VariableType.REAL else "int32"
        self._used_vars.add(name)
        var = LinearVariable(name, lo, hi, dims, s, type_var=type_var)
        self._variables[name] = var
        self._general_shift_variable += n
        return var

    def get_indexes(self, indexes: tp.Sequence[str]) -> tp.Union[Index, tp.Sequence[Index]]:
        """
        Provides indexes for writing expressions.

        :param indexes: sequence of index names.
        :return: sequence of indexes or single index.
        """
        if len(indexes) == 0:
            _refuse(ValueError, "The indexes parameter must contain a non-empty sequence of index names")
        result = []
        for index_name in indexes:
            if index_name in self._used_vars:
                _refuse(VariableError, "Index named " + index_name + " is already in use")
            if not isinstance(index_name, str) or not index_name.isidentifier() or keyword.iskeyword(index_name):
                _refuse(ValueError, "Index name " + str(index_name) + " is not a usable identifier")
            index = Index(index_name)
            self._indexes[index_name] = index
            result.append(index)
        return result if len(result) > 1 else result[0]

    def add_constraint(self, expression, lo: tp.Optional[Integral] = None, hi: tp.Optional[Integral] = None,
                       eq: tp.Optional[Integral] = None, **foralls):
        if not isinstance(expression, LinearExpression):
            _refuse(TypeError, "Type 'LinearExpression' is expected for argument 'expression'")
        lo = self.__set_border(lo, expression.lo)
        hi = self.__set_border(hi, expression.hi)
        if eq is not None:
            if lo is not None or hi is not None:
                raise ValueError("The borders is set twice")
            lo = hi = eq
        for side, value in (("lo", lo), ("hi", hi)):
            if value is not None and (not _is_number(value) or math.isnan(value)):
                _refuse(TypeError, "The border " + side + " of a constraint must be a number")
        lo = -inf if lo is None else lo
        hi = inf if hi is None else hi
        clauses = " ".join("for " + name + " in " + _range_text(value) for name, value in foralls.items())
        compiled = eval("[" + str(expression) + " " + clauses + "]", self._namespace())
        lower, upper, starts, columns, values = [], [], [], [], []
        entries = 0
        for c in compiled:
            if not isinstance(c, CompiledLinearExpression):
                _refuse(FormulaError, "The constraint " + str(expression) + " does not depend on any variable")
            quadratic = c._quadratic_coefficients
            if quadratic is not None and quadratic.tocsr().count_nonzero():
                _refuse(FormulaError, "The constraint " + str(expression)
                        + " has a quadratic term; constraints must be linear")
            cols, vals = _row_entries(c)
            lower.append(lo - c.constant)
            upper.append(hi - c.constant)
            starts.append(entries)
            entries += len(cols)
            columns.append(cols)
            values.append(vals)
        if not compiled:
            return
        columns = np.concatenate(columns).astype(np.int32)
        values = np.concatenate(values).astype(np.float64)
        status = self._tarvos_model.addRows(len(compiled), np.array(lower, dtype=np.float64),
                                            np.array(upper, dtype=np.float64), len(columns),
                                            np.array(starts, dtype=np.int32), columns, values)
        _checked(status, "addRows for the constraint " + str(expression))

    def add_target(self, expression, minimization: bool) -> None:
        target = eval(str(expression), self._namespace())
        if _is_number(target):
            target = CompiledSum([]) + target
        if not isinstance(target, CompiledLinearExpression):
            _refuse(FormulaError, "The target " + str(expression) + " is not a linear or quadratic expression")
        n = self._general_shift_variable
        sense = tarvos.ObjSense.kMinimize if minimization else tarvos.ObjSense.kMaximize
        _checked(self._tarvos_model.changeObjectiveSense(sense), "changeObjectiveSense")
        # the target replaces the whole objective: every cost, the offset and the Hessian
        costs = np.zeros(n)
        np.add.at(costs, np.asarray(target.linear_coefficients_indexes, dtype=np.int64),
                  np.asarray(target.linear_coefficients, dtype=np.float64))
        if n > 0:
            _checked(self._tarvos_model.changeColsCost(n, np.arange(n, dtype=np.int32), costs), "changeColsCost")
        _checked(self._tarvos_model.changeObjectiveOffset(float(target.constant)), "changeObjectiveOffset")
        q = target.quadratic_coefficients
        if q is not None:
            q.resize((n, n))
            lower = csc_array(tril(q))
            lower.sum_duplicates()
            lower.eliminate_zeros()
            if lower.nnz > 0:
                _checked(self._tarvos_model.passHessian(n, lower.nnz, int(tarvos.HessianFormat.kTriangular),
                                                        lower.indptr.astype(np.int32),
                                                        lower.indices.astype(np.int32),
                                                        lower.data.astype(np.float64)), "passHessian")
                self._has_hessian = True
                return
        if self._has_hessian:
            _checked(self._tarvos_model.passHessian(n, 0, int(tarvos.HessianFormat.kTriangular),
                                                    np.zeros(n, dtype=np.int32), np.zeros(0, dtype=np.int32),
                                                    np.zeros(0)), "passHessian")
            self._has_hessian = False

    def _variable(self, variable_name: str) -> LinearVariable:
        if variable_name not in self._variables:
            _refuse(VariableError, "Argument 'variable_name': there is no variable named " + str(variable_name))
        return self._variables[variable_name]

    def _start_vector(self) -> np.ndarray:
        n = self._general_shift_variable
        if self._prev_solution is None:
            self._prev_solution = np.zeros(n, dtype=np.float64)
        elif self._prev_solution.size < n:
            self._prev_solution = np.concatenate([self._prev_solution, np.zeros(n - self._prev_solution.size)])
        return self._prev_solution

    def set_solution(self, variable_name: str, solution: np.ndarray) -> None:
        cur_var = self._variable(variable_name)
        start = self._start_vector()
        start[list(cur_var.map)] = np.ravel(solution)

    def solve(self) -> SolutionStatus:
        if self._prev_solution is not None:
            start = tarvos.TarvosSolution()
            start.col_value = self._start_vector()
            _checked(self._tarvos_model.setSolution(start), "the start solution (setSolution)", SolverError)
        run_status = self._tarvos_model.run()
        self._solution = self._tarvos_model.getSolution()
        info = self._tarvos_model.getInfo()
        model_status = self._tarvos_model.getModelStatus()
        self._solution_values = None
        self._objective_value = None
        feasible = (info.primal_solution_status == int(tarvos.SolutionStatus.kSolutionStatusFeasible)
                    and self._solution.value_valid)
        if run_status != tarvos.TarvosStatus.kError:
            if model_status == tarvos.TarvosModelStatus.kOptimal:
                self._keep_results(info)
                return SolutionStatus.OPTIMAL
            if model_status == tarvos.TarvosModelStatus.kTimeLimit and feasible:
                log_w("Solution is suboptimal due to a time limit, but a primal solution is available")
                self._keep_results(info)
                return SolutionStatus.SUBOPTIMAL
        log_e("Solver run status " + run_status.name + ", model status " + model_status.name)
        _refuse(SolverError, _NOT_SOLVED)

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
        columns = list(cur_var.map)
        if columns and max(columns) >= self._solution_values.size:
            _refuse(SolverError, "Variable " + variable_name + " was created after the last solve")
        values = self._solution_values[columns]
        if cur_var.type == "int32":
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


def _range_text(value) -> str:
    """The text of a loop range; NumPy arrays are written as lists."""
    if isinstance(value, np.ndarray):
        value = value.tolist()
    return str(value)
