"""The linear model of the first linear interface over one Tarvos solver object.

Variables are blocks of solver columns numbered from 0 in creation order;
constraint and target texts are evaluated, with the model's variables and
`CompiledSum` in scope, into compiled expressions that become rows, costs, an
objective offset and a Hessian.  Every engine call's status is inspected: an
error raises, a warning is logged.
"""
from __future__ import annotations

import unicodedata
import keyword
import math
import typing as tp
from enum import Enum, auto
from functools import reduce
from numbers import Integral, Real
from operator import mul

import numpy as np
from scipy.sparse import csc_array, tril

import palvex.zelkor_engine.tarvos as tarvos

from .._exceptions import VariableError, SolverError, FormulaError, BuildError
from .linear_variables import LinearVariable, Index
from .linear_expression import LinearExpression
from .compiled_linear_expressions import CompiledSum, CompiledLinearExpression
from ._sum_texts import evaluate_sum_text
from ..core.dumper import restricted_namespace
from ..core.fm_logger import *
from ..core.loop_index import loop_values_text as _range_text
from ..core.tarvos_answers import NOT_SOLVED as _NOT_SOLVED, checked as _checked, log_and_raise as _refuse
from ..core.tarvos_linear import TarvosLinearCore, start_values, warn_binary_bounds

inf = tarvos.kTarvosInf

# builtins that the evaluated texts call (the loops of foralls and sums over range(0, 3)): a variable or
# an index of that name would take their place
_TEXT_BUILTINS = ("range",)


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


class LinearModel(TarvosLinearCore):

    def __init__(self, log_solver: bool = False, **options):
        self._init_solver(log_solver, options)
        self._general_shift_variable = 0
        self._indexes = {}
        self._formulas_dir = {"CompiledSum": CompiledSum}

    def _namespace(self) -> tp.Dict[str, tp.Any]:
        return restricted_namespace(self._formulas_dir | self._variables)

    def get_variables(self, name: str, variable_type: VariableType, lo: tp.Union[int, float] = -inf,
                      hi: tp.Union[int, float] = inf, **dims: int):
        if not isinstance(name, str) or not name or not name.isidentifier():
            _refuse(ValueError, "Linear variable must have a non-empty name containing only letters")
        if keyword.iskeyword(name) or name in self._formulas_dir or name in _TEXT_BUILTINS:
            _refuse(ValueError, "Linear variable name " + name + " is reserved")
        if unicodedata.normalize("NFKC", name) != name:
            # the evaluated texts look names up in Python's normal form of identifiers
            _refuse(ValueError, "Linear variable name " + name + " is read by Python as "
                    + unicodedata.normalize("NFKC", name) + " (identifiers are NFKC-normalised); use "
                    + unicodedata.normalize("NFKC", name))
        if name in self._used_vars:
            _refuse(VariableError, "Linear variable named " + name + " is already in use")
        for dim_name, size in dims.items():
            if dim_name in _OTHER_BOUND_NAMES:
                _refuse(ValueError, "Unknown keyword " + dim_name + " of get_variables for variable " + name
                        + ": the bounds are lo and hi")
            if isinstance(size, bool) or not isinstance(size, Integral) or size < 0:
                _refuse(ValueError, "The size of dimension " + dim_name + " of variable " + name
                        + " must be a non-negative integer, not " + repr(size))
        if variable_type not in (VariableType.INTEGER, VariableType.REAL, VariableType.BINARY):
            _refuse(ValueError, "Invalid variable format")
        if variable_type != VariableType.BINARY:
            for bound in (lo, hi):
                if not _is_number(bound) or math.isnan(bound):
                    _refuse(ValueError, "The boundaries of variable " + name + " must be numbers")
        if variable_type == VariableType.INTEGER:
            if any(math.isfinite(b) and not float(b).is_integer() for b in (lo, hi)):
                _refuse(ValueError, "For integer variables, the boundaries must be integers")
        if variable_type == VariableType.BINARY:
            warn_binary_bounds(name, lo, hi)
        s = self._general_shift_variable
        n = int(reduce(mul, dims.values(), 1))
        self._add_columns(name, s, n, variable_type == VariableType.BINARY, variable_type == VariableType.REAL,
                          lo, hi)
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
            if index_name in _TEXT_BUILTINS:
                _refuse(ValueError, "Index name " + index_name + " is reserved")
            if unicodedata.normalize("NFKC", index_name) != index_name:
                _refuse(ValueError, "Index name " + index_name + " is read by Python as "
                        + unicodedata.normalize("NFKC", index_name) + " (identifiers are NFKC-normalised); use "
                        + unicodedata.normalize("NFKC", index_name))
            index = Index(index_name)
            self._indexes[index_name] = index
            result.append(index)
        return result if len(result) > 1 else result[0]

    def add_constraint(self, expression, lo: tp.Optional[Integral] = None, hi: tp.Optional[Integral] = None,
                       eq: tp.Optional[Integral] = None, **foralls):
        if not isinstance(expression, LinearExpression):
            _refuse(TypeError, "Type 'LinearExpression' is expected for argument 'expression'")
        for name in foralls:
            if name in _OTHER_BOUND_NAMES + ("equation_bound",):
                _refuse(ValueError, "Unknown keyword " + name + " of add_constraint: the borders are lo, hi and eq")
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
        namespace = self._namespace()
        text = str(expression)
        single = None if clauses else evaluate_sum_text(text, namespace, LinearVariable, CompiledSum)
        compiled = [single] if single is not None else eval("[" + text + " " + clauses + "]", namespace)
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
        lo, hi = getattr(expression, "lo", None), getattr(expression, "hi", None)
        if lo is not None or hi is not None:
            # an objective has no bounds: the text alone is the target, and the bounds would be lost unseen
            log_w("The target " + str(expression) + " carries the bounds lo = " + repr(lo) + ", hi = " + repr(hi)
                  + ", which an objective does not use; add them with add_constraint to bound it")
        namespace = self._namespace()
        target = evaluate_sum_text(str(expression), namespace, LinearVariable, CompiledSum)
        if target is None:
            target = eval(str(expression), namespace)
        if _is_number(target):
            target = CompiledSum([]) + target
        if not isinstance(target, CompiledLinearExpression):
            _refuse(FormulaError, "The target " + str(expression) + " is not a linear or quadratic expression")
        n = self._general_shift_variable
        self._set_objective_sense(minimization)
        costs = np.zeros(n)
        np.add.at(costs, np.asarray(target.linear_coefficients_indexes, dtype=np.int64),
                  np.asarray(target.linear_coefficients, dtype=np.float64))
        hessian = None
        q = target.quadratic_coefficients
        if q is not None:
            q.resize((n, n))
            lower = csc_array(tril(q))
            lower.sum_duplicates()
            lower.eliminate_zeros()
            hessian = lower if lower.nnz > 0 else None
        self._replace_objective(n, costs, target.constant, hessian)

    def set_solution(self, variable_name: str, solution: np.ndarray) -> None:
        cur_var = self._variable(variable_name)
        values = start_values(variable_name, solution)
        start = self._start_vector(self._general_shift_variable)
        start[list(cur_var.map)] = values

    def solve(self) -> SolutionStatus:
        run_status, model_status, info, feasible = self._run(self._general_shift_variable)
        if run_status != tarvos.TarvosStatus.kError:
            if model_status == tarvos.TarvosModelStatus.kOptimal:
                self._keep_results(info)
                return SolutionStatus.OPTIMAL
            if model_status == tarvos.TarvosModelStatus.kTimeLimit and feasible:
                log_w("Solution is suboptimal due to a time limit, but a primal solution is available")
                self._keep_results(info)
                return SolutionStatus.SUBOPTIMAL
        failed_run = "" if run_status != tarvos.TarvosStatus.kError else ", run status " + run_status.name
        _refuse(SolverError, _NOT_SOLVED + " (model status " + model_status.name + failed_run + ")")

    def get_result(self, variable_name: str) -> np.ndarray:
        cur_var = self._solved_variable(variable_name)
        columns = list(cur_var.map)
        return self._column_values(variable_name, columns, max(columns) if columns else None,
                                   cur_var.type == "int32", cur_var.type, cur_var.shape)

    @staticmethod
    def __set_border(first_border, second_border):
        if first_border is not None and second_border is not None:
            raise ValueError("The border is set twice")
        return first_border if first_border is not None else second_border


# the bound keywords of the array interface; here they would silently become dimensions
_OTHER_BOUND_NAMES = ("lower_bound", "upper_bound")

