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
import typing as tp

import numpy as np
from scipy.sparse import csc_array, tril

import palvex.zelkor_engine.tarvos as tarvos

from ..core.fm_logger import *
from .._exceptions import *
from .variable import VariableArray, _ColumnCount
from ._expression import _CoefType, LinearExpression, LinearExpressionsArr, _is_number
from ..core.tarvos_answers import NOT_SOLVED as _NOT_SOLVED, checked as _checked, log_and_raise as _refuse
from ..core.tarvos_linear import TarvosLinearCore, start_values, warn_binary_bounds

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


def _row_entries(row):
    """Ascending distinct column numbers and their summed non-zero coefficients of a 1-D sparse row."""
    row = row.tocoo() if row.format != "coo" else row
    columns = np.asarray(row.coords[0], dtype=np.int64)
    unique, position = np.unique(columns, return_inverse=True)
    summed = np.zeros(unique.size)
    np.add.at(summed, position, np.asarray(row.data, dtype=np.float64))
    keep = summed != 0.0
    return unique[keep], summed[keep]


def _contradicts_equation(lower, upper, equation) -> bool:
    """Whether an explicit bound that the equation bound replaces excludes the equation's value.
    Such a bound would be dropped, turning an infeasible row into a feasible one; a bound that the
    equation implies changes nothing when it is replaced."""
    if lower is None and upper is None:
        return False
    try:
        value = np.asarray(equation, dtype=np.float64)
        low = np.asarray(-inf if lower is None else lower, dtype=np.float64)
        high = np.asarray(inf if upper is None else upper, dtype=np.float64)
        return bool(np.any(np.isnan(low)) or np.any(np.isnan(high)) or np.any(low > value) or np.any(high < value))
    except (TypeError, ValueError):
        return True                 # bounds that cannot be compared with the equation are not implied by it


# the bound keywords of the element-wise interface; here they would silently become axes
_OTHER_BOUND_NAMES = ("lo", "hi")


class LinearModel(TarvosLinearCore):
    """An interface for initializing and solving a MILP problem with a quadratic objective function"""

    def __init__(self, log_solver: bool = False, **options):
        self._init_solver(log_solver, options)
        self._general_shift_variables = 0
        self._columns = _ColumnCount()      # the same count, read live by the model's arrays

    def get_variable(self, name: str, variable_type: VariableType, lower_bound: tp.Union[int, float] = -inf,
                     upper_bound: tp.Union[int, float] = inf, **shape: int) -> VariableArray:
        if not isinstance(name, str) or not name or not name.isidentifier():
            _refuse(ValueError, "Linear variable must have a non-empty name containing only letters")
        if keyword.iskeyword(name):
            _refuse(ValueError, "Linear variable name " + name + " is reserved")
        if name in self._used_vars:
            _refuse(VariableError, "Linear variable named " + name + " is already in use")
        for axis, size in shape.items():
            if axis in _OTHER_BOUND_NAMES:
                _refuse(ValueError, "Unknown keyword " + axis + " of get_variable for variable " + name
                        + ": the bounds are lower_bound and upper_bound")
            if isinstance(size, bool) or not isinstance(size, (Integral, np.integer)) or size < 0:
                _refuse(ValueError, "The length of axis " + axis + " of variable " + name
                        + " must be a non-negative integer, not " + repr(size))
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
            warn_binary_bounds(name, lower_bound, upper_bound)
            lower_bound, upper_bound = 0, 1
        self._add_columns(name, s, n, variable_type == VariableType.BINARY, variable_type == VariableType.REAL,
                          lower_bound, upper_bound)
        type_var = np.float64 if variable_type == VariableType.REAL else np.int32
        self._used_vars.add(name)
        var = VariableArray(name, tuple(int(v) for v in shape.values()), lower_bound, upper_bound, type_var, s)
        var._model_columns = self._columns
        self._variables[name] = var
        self._general_shift_variables += n
        self._columns.value = self._general_shift_variables
        VariableArray._total_created_variables += n
        return var

    def _row(self, row) -> tp.Tuple[np.ndarray, np.ndarray]:
        columns, values = _row_entries(row)
        if columns.size and columns[-1] >= self._general_shift_variables:
            _refuse(BuildError, "The expression names column " + str(int(columns[-1])) + ", but the model has "
                    + str(self._general_shift_variables) + " columns")
        return columns.astype(np.int32), values

    def _element_name(self, column: int) -> str:
        """The variable element that owns a solver column, as name[i, j, ...]."""
        for var in self._variables.values():
            if var._shift <= column < var._shift + var._count_elems:
                index = np.unravel_index(column - var._shift, var.shape)
                return var.name + "[" + ", ".join(str(int(i)) for i in index) + "]"
        return "column " + str(column)

    def _refuse_nan(self, what: str, columns, values, constant) -> None:
        """Refuses a NaN coefficient, naming its variable element, then a NaN constant; the engine
        would only see a NaN bound (the constant is subtracted from the bounds, and x * nan makes
        the constant NaN too)."""
        values = np.asarray(values, dtype=np.float64)
        bad = np.flatnonzero(~np.isfinite(values))
        if bad.size:
            # an infinite coefficient comes with a NaN constant (0 * inf): name the coefficient
            _refuse(ValueError, what + ": the coefficient of " + self._element_name(int(columns[bad[0]])) + " is "
                    + ("NaN" if np.isnan(values[bad[0]]) else str(float(values[bad[0]]))))
        if _is_number(constant) and math.isnan(constant):
            _refuse(ValueError, what + ": the constant is NaN")

    def add_constraint(self, constraint: LinearExpression, lower_bound: tp.Optional[_CoefType] = None,
                       upper_bound: tp.Optional[_CoefType] = None,
                       equation_bound: tp.Optional[_CoefType] = None) -> None:
        if not isinstance(constraint, LinearExpression):
            if isinstance(constraint, LinearExpressionsArr):
                _refuse(BuildError, "To add a constraint of type 'LinearExpressionsArr', the 'add_constraints' "
                                    "function is used.")
            _refuse(BuildError, "Unknown type " + str(type(constraint)))
        if equation_bound is not None:
            if (DEBUG and (lower_bound is not None or upper_bound is not None)) \
                    or _contradicts_equation(lower_bound, upper_bound, equation_bound):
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
        self._refuse_nan("The constraint", columns, values, constraint.constant)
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
            if (DEBUG and (lower_bounds is not None or upper_bounds is not None)) \
                    or _contradicts_equation(lower_bounds, upper_bounds, equation_bounds):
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
            vector = vector.astype(np.float64)
            if np.isnan(vector).any():
                _refuse(TypeError, "The bounds of the constraints must be numbers: bound "
                        + str(int(np.flatnonzero(np.isnan(vector))[0])) + " is NaN")
            vectors.append(vector)
        constants = np.asarray(constraints.constants, dtype=np.float64)
        mtx = constraints.linear_coefficients.copy()     # the expression itself stays as it is
        mtx.sum_duplicates()
        mtx.eliminate_zeros()
        if mtx.nnz and int(mtx.indices.max()) >= self._general_shift_variables:
            _refuse(BuildError, "The expressions name column " + str(int(mtx.indices.max()))
                    + ", but the model has " + str(self._general_shift_variables) + " columns")
        if m == 0:
            return
        for k in np.flatnonzero(~np.isfinite(mtx.data))[:1]:
            row = int(np.searchsorted(mtx.indptr, k, side="right")) - 1
            self._refuse_nan("Constraint " + str(row) + " of the block", mtx.indices[k:k + 1], mtx.data[k:k + 1], 0.0)
        for k in np.flatnonzero(np.isnan(constants))[:1]:
            self._refuse_nan("Constraint " + str(int(k)) + " of the block", (), (), float(constants[k]))
        _checked(self._tarvos_model.addRows(m, vectors[0] - constants, vectors[1] - constants, int(mtx.nnz),
                                            mtx.indptr.astype(np.int32), mtx.indices.astype(np.int32),
                                            mtx.data.astype(np.float64)), "addRows")

    def add_target(self, target: LinearExpression, minimization: bool) -> None:
        if not isinstance(target, LinearExpression):
            _refuse(BuildError, "Unknown type " + str(type(target)) + " for target")
        if target.lower_bound is not None or target.upper_bound is not None:
            # an objective has no bounds: they would be lost unseen
            log_w("The target carries the bounds lower = " + repr(target.lower_bound) + ", upper = "
                  + repr(target.upper_bound) + ", which an objective does not use; add them with add_constraint "
                  "to bound it")
        n = self._general_shift_variables
        columns, values = self._row(target.linear_coefficients)
        self._refuse_nan("The target", columns, values, target.constant)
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
        self._set_objective_sense(minimization)
        costs = np.zeros(n)
        costs[columns] = values
        self._replace_objective(n, costs, target.constant, hessian)

    @staticmethod
    def _set_border(first_border: _CoefType, second_border: _CoefType) -> _CoefType:
        if DEBUG and first_border is not None and second_border is not None:
            raise BuildError("The border is set twice")
        return second_border if first_border is None else first_border

    def set_solution(self, variable_name: str, solution: np.ndarray) -> None:
        cur_var = self._variable(variable_name)
        values = start_values(variable_name, solution)
        start = self._start_vector(self._general_shift_variables)
        start[cur_var._map()] = values

    def solve(self, is_feasible: bool = False) -> SolutionStatus:
        run_status, model_status, info, feasible = self._run(self._general_shift_variables)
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

    def get_result(self, variable_name: str) -> np.ndarray:
        cur_var = self._solved_variable(variable_name)
        columns = cur_var._map()
        return self._column_values(variable_name, columns, int(columns.max()) if columns.size else None,
                                   cur_var.type == np.int32, cur_var.type, cur_var.shape)

    @staticmethod
    def __set_border(first_border, second_border):
        if first_border is not None and second_border is not None:
            raise ValueError("The border is set twice")
        return first_border if first_border is not None else second_border
