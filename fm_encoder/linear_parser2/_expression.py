"""Expressions of the second linear interface: one row, or many rows at once.

A `LinearExpression` is xᵀQx + a·x + c with a one-dimensional sparse row a
indexed by solver column and an optional square matrix Q holding both
triangles of a symmetric matrix.  A `LinearExpressionsArr` is m such rows
without quadratic terms: a vector of constants and an m by n sparse matrix.
Bounds apply to the whole expression, constant included; a bounded
expression takes part in no further arithmetic.

Coefficient vectors are as long as the columns that existed when the
variables were indexed; operands of different lengths are padded with empty
columns, so expressions built before and after new variables combine.
All coefficients, constants and bounds are float64.
"""
from __future__ import annotations

import os
from numbers import Real, Integral
from typing import Union, Optional, Any

import numpy as np
from scipy.sparse import csr_array, csc_array

from ..core.fm_logger import *
from .._exceptions import FormulaError

DEBUG = os.environ.get("DEBUG_SOLVER_MODE", False)

_CoefType = Union[Integral, Real, np.integer, np.floating]

_BOUNDED = "Operations with expressions with defined boundaries are not allowed."
_SINGLE_TYPE = "Type 'float', 'int' or 'LinearExpression' is expected for left side of expression"
_ARR_TYPE = "Type 'float', 'int' or 'LinearExpressionsArr' is expected for left side of expression"
_ARR_MUL_TYPE = "Type 'float' or 'int' is expected for left side of expression"
_ARR_SIZE = "Expression smust have the same number of elements."
_NO_TRUTH = ("A linear expression has no truth value: state each bound of a chained comparison on its own "
             "(or pass the bounds to add_constraint)")


from ..core.tarvos_answers import log_and_raise as _refuse


def _is_number(value) -> bool:
    return isinstance(value, (Integral, Real, np.integer, np.floating)) and not isinstance(value, np.ndarray)


def _row(data, columns, length: int) -> csr_array:
    return csr_array((np.asarray(data, dtype=np.float64), (np.asarray(columns, dtype=np.int64),)),
                     shape=(int(length),))


def _widen_row(row: csr_array, length: int) -> csr_array:
    if row.shape[0] >= length:
        return row
    return _row(row.data, row.indices, length)


def _widen_matrix(matrix, columns: int):
    if matrix.shape[1] >= columns:
        return matrix
    coo = matrix.tocoo()
    return csr_array((coo.data.astype(np.float64), (coo.row, coo.col)), shape=(matrix.shape[0], int(columns)))


def _widen_square(q: csc_array, side: int) -> csc_array:
    if q.shape[0] >= side:
        return q
    coo = q.tocoo()
    return csc_array((coo.data, (coo.row, coo.col)), shape=(int(side), int(side)))


def _same_length(first: csr_array, second: csr_array):
    length = max(first.shape[0], second.shape[0])
    return _widen_row(first, length), _widen_row(second, length)


def _same_side(first: csc_array, second: csc_array):
    side = max(first.shape[0], second.shape[0])
    return _widen_square(first, side), _widen_square(second, side)


def _bound_of_row(other, what: str):
    if not _is_number(other):
        _refuse(TypeError, "A bound must be a number: the right side of '" + what + "' is of type "
                + type(other).__name__)
    return other


class LinearExpression:
    """An expression specifying a single row of the constraint matrix"""

    __array_ufunc__ = None  # NumPy operands defer to the reflected operators

    def __init__(self, linear_coefficients: csr_array, constant: _CoefType = 0.0,
                 quadratic_coefficients: Optional[csc_array] = None, lower_bound: Optional[_CoefType] = None,
                 upper_bound: Optional[_CoefType] = None) -> None:
        if DEBUG:
            if not isinstance(linear_coefficients, csr_array):
                _refuse(TypeError, "Linear coefficients must be a csr array")
            if not _is_number(constant):
                _refuse(TypeError, "Constant must be a float or int number")
            if quadratic_coefficients is not None and not isinstance(quadratic_coefficients, csc_array):
                _refuse(TypeError, "Quadratic coefficients must be a csc array")
        self._constant = constant
        self._linear_coefficients = linear_coefficients
        self._quadratic_coefficients = quadratic_coefficients
        self._lower_bound = lower_bound
        self._upper_bound = upper_bound

    @property
    def constant(self) -> _CoefType:
        return self._constant

    @property
    def linear_coefficients(self) -> csr_array:
        return self._linear_coefficients

    @property
    def quadratic_coefficients(self) -> Optional[csc_array]:
        return self._quadratic_coefficients

    @property
    def lower_bound(self) -> Optional[_CoefType]:
        return self._lower_bound

    @property
    def upper_bound(self) -> Optional[_CoefType]:
        return self._upper_bound

    def _has_bound(self) -> bool:
        return self._lower_bound is not None or self._upper_bound is not None

    def __bool__(self):
        _refuse(FormulaError, _NO_TRUTH)

    def _add(self, other, sign: int) -> LinearExpression:
        if self._has_bound():
            _refuse(FormulaError, _BOUNDED)
        if _is_number(other):
            return LinearExpression(constant=self._constant + sign * other,
                                    linear_coefficients=self._linear_coefficients,
                                    quadratic_coefficients=self._quadratic_coefficients)
        if isinstance(other, LinearExpression):
            if other._has_bound():
                _refuse(FormulaError, _BOUNDED)
            a, b = _same_length(self._linear_coefficients, other._linear_coefficients)
            q1, q2 = self._quadratic_coefficients, other._quadratic_coefficients
            if q1 is not None and q2 is not None:
                q1, q2 = _same_side(q1, q2)
                quadratic = q1 + q2 if sign > 0 else q1 - q2
            elif q1 is not None:
                quadratic = q1
            elif q2 is not None:
                quadratic = q2 if sign > 0 else -q2
            else:
                quadratic = None
            return LinearExpression(constant=self._constant + sign * other._constant,
                                    linear_coefficients=a + b if sign > 0 else a - b,
                                    quadratic_coefficients=quadratic)
        _refuse(TypeError, _SINGLE_TYPE)

    def __add__(self, other: Union[_CoefType, LinearExpression]) -> LinearExpression:
        return self._add(other, 1)

    __radd__ = __add__

    def __sub__(self, other: Union[_CoefType, LinearExpression]) -> LinearExpression:
        return self._add(other, -1)

    def __rsub__(self, other: Union[_CoefType, LinearExpression]) -> LinearExpression:
        if self._has_bound():
            _refuse(FormulaError, _BOUNDED)
        if not _is_number(other):
            _refuse(TypeError, _SINGLE_TYPE)
        q = self._quadratic_coefficients
        return LinearExpression(constant=other - self._constant, linear_coefficients=-self._linear_coefficients,
                                quadratic_coefficients=None if q is None else -q)

    def __mul__(self, other: Union[_CoefType, LinearExpression]) -> LinearExpression:
        if self._has_bound():
            _refuse(FormulaError, _BOUNDED)
        if _is_number(other):
            q = self._quadratic_coefficients
            return LinearExpression(constant=other * self._constant,
                                    linear_coefficients=other * self._linear_coefficients,
                                    quadratic_coefficients=None if q is None else other * q)
        if isinstance(other, LinearExpression):
            if other._has_bound():
                _refuse(FormulaError, _BOUNDED)
            if self._quadratic_coefficients is not None or other._quadratic_coefficients is not None:
                _refuse(ValueError, "Creating a quadratic expression is only available for linear expressions")
            a, b = _same_length(self._linear_coefficients, other._linear_coefficients)
            c1, c2 = self._constant, other._constant
            outer = a.reshape(-1, 1) @ b.reshape(1, -1)
            return LinearExpression(constant=c1 * c2, linear_coefficients=a * c2 + b * c1,
                                    quadratic_coefficients=csc_array(0.5 * (outer + outer.T)))
        _refuse(TypeError, _SINGLE_TYPE)

    __rmul__ = __mul__

    def __eq__(self, other: _CoefType) -> LinearExpression:
        if self._has_bound():
            _refuse(FormulaError, "The expression already has one of the boundaries set.")
        other = _bound_of_row(other, "==")
        return LinearExpression(constant=self._constant, linear_coefficients=self._linear_coefficients,
                                quadratic_coefficients=self._quadratic_coefficients, lower_bound=other,
                                upper_bound=other)

    def __ge__(self, other: _CoefType) -> LinearExpression:
        if self._lower_bound is not None:
            _refuse(FormulaError, "The expression already has a lower bound set.")
        other = _bound_of_row(other, ">=")
        return LinearExpression(constant=self._constant, linear_coefficients=self._linear_coefficients,
                                quadratic_coefficients=self._quadratic_coefficients, lower_bound=other)

    def __le__(self, other: _CoefType) -> LinearExpression:
        if self._upper_bound is not None:
            _refuse(FormulaError, "The expression already has a upper bound set.")
        other = _bound_of_row(other, "<=")
        return LinearExpression(constant=self._constant, linear_coefficients=self._linear_coefficients,
                                quadratic_coefficients=self._quadratic_coefficients, upper_bound=other)

    __hash__ = None


class LinearExpressionsArr:
    """An expression defining several rows of the constraint matrix"""

    __array_ufunc__ = None  # NumPy operands defer to the reflected operators

    def __init__(self, linear_coefficients: csr_array, constants: Optional[np.ndarray] = None,
                 lower_bounds: Optional[np.ndarray] = None, upper_bounds: Optional[np.ndarray] = None,
                 is_init: bool = False) -> None:
        if DEBUG:
            if constants is not None and constants.shape[0] != linear_coefficients.shape[0]:
                _refuse(FormulaError, "constants and linear_coeffients must have the same number of elements.")
            if not isinstance(linear_coefficients, csr_array) or linear_coefficients.ndim != 2:
                _refuse(TypeError, "Linear coefficients must be a csr array with 2 dimensions.")
            if constants is not None and (not isinstance(constants, np.ndarray) or constants.ndim != 1):
                _refuse(TypeError, "Constant must be a float or int number")
        if constants is None:
            constants = np.zeros(linear_coefficients.shape[0], dtype=np.float64)
        elif isinstance(constants, np.ndarray) and constants.dtype != np.float64:
            constants = constants.astype(np.float64)
        self._constants = constants
        self._linear_coefficients = linear_coefficients
        self._lower_bounds = lower_bounds
        self._upper_bounds = upper_bounds
        self._is_init = is_init

    @property
    def num_constraints(self) -> int:
        return self._constants.size

    @property
    def constants(self) -> np.ndarray:
        return self._constants

    @property
    def linear_coefficients(self) -> csc_array:
        return self._linear_coefficients.tocsr()

    @property
    def lower_bounds(self) -> Optional[np.ndarray]:
        return self._lower_bounds

    @property
    def upper_bounds(self) -> Optional[np.ndarray]:
        return self._upper_bounds

    def _check_no_bounds(self):
        if self._lower_bounds is not None or self._upper_bounds is not None:
            _refuse(FormulaError, "The expression already has one of the boundaries set.")

    def __bool__(self):
        _refuse(FormulaError, _NO_TRUTH)

    def _add(self, other, sign: int) -> LinearExpressionsArr:
        self._check_no_bounds()
        if _is_number(other):
            return LinearExpressionsArr(constants=self._constants + sign * other,
                                        linear_coefficients=self._linear_coefficients, is_init=True)
        if isinstance(other, LinearExpressionsArr):
            if self._constants.shape != other._constants.shape:
                _refuse(FormulaError, _ARR_SIZE)
            columns = max(self._linear_coefficients.shape[1], other._linear_coefficients.shape[1])
            a = _widen_matrix(self._linear_coefficients, columns)
            b = _widen_matrix(other._linear_coefficients, columns)
            return LinearExpressionsArr(constants=self._constants + sign * other._constants,
                                        linear_coefficients=csr_array(a + b if sign > 0 else a - b))
        _refuse(TypeError, _ARR_TYPE)

    def __add__(self, other: Union[_CoefType, LinearExpressionsArr]) -> LinearExpressionsArr:
        return self._add(other, 1)

    __radd__ = __add__

    def __sub__(self, other: Union[_CoefType, LinearExpressionsArr]) -> LinearExpressionsArr:
        return self._add(other, -1)

    def __rsub__(self, other: Union[_CoefType, LinearExpressionsArr]) -> LinearExpressionsArr:
        self._check_no_bounds()
        if not _is_number(other):
            _refuse(TypeError, _ARR_TYPE)
        return LinearExpressionsArr(constants=other - self._constants, linear_coefficients=-self._linear_coefficients,
                                    is_init=True)

    def __mul__(self, other: Union[_CoefType, np.ndarray]) -> LinearExpressionsArr:
        self._check_no_bounds()
        if _is_number(other):
            return LinearExpressionsArr(constants=other * self._constants,
                                        linear_coefficients=other * self._linear_coefficients, is_init=True)
        if isinstance(other, np.ndarray):
            if other.ndim != 1 or other.size != self._constants.size:
                _refuse(FormulaError, _ARR_SIZE)
            if not (np.issubdtype(other.dtype, np.number) and not np.issubdtype(other.dtype, np.complexfloating)):
                _refuse(TypeError, _ARR_MUL_TYPE)
            w = other.astype(np.float64)
            return LinearExpressionsArr(constants=self._constants * w,
                                        linear_coefficients=csr_array(
                                            self._linear_coefficients.multiply(w.reshape(-1, 1))))
        _refuse(TypeError, _ARR_MUL_TYPE)

    __rmul__ = __mul__

    def _bound_vector(self, other) -> np.ndarray:
        if _is_number(other):
            return np.full(self._constants.shape, fill_value=other, dtype=np.float64)
        if isinstance(other, (np.ndarray, list, tuple)):
            vector = np.asarray(other)
            if not (np.issubdtype(vector.dtype, np.number) or np.issubdtype(vector.dtype, np.bool_)) \
                    or np.issubdtype(vector.dtype, np.complexfloating):
                _refuse(TypeError, "The bounds of a row set must be numbers")
            if vector.shape != self._constants.shape:
                _refuse(FormulaError, "The size of the border must match the number of constraints.")
            return vector.astype(np.float64)
        _refuse(TypeError, "The bounds of a row set must be a number or a NumPy vector, not "
                + type(other).__name__)

    def __eq__(self, other: Union[np.ndarray, _CoefType]) -> LinearExpressionsArr:
        if self._lower_bounds is not None or self._upper_bounds is not None:
            _refuse(FormulaError, "The expression already has one of the boundaries set.")
        v = self._bound_vector(other)
        return LinearExpressionsArr(constants=self._constants, linear_coefficients=self._linear_coefficients,
                                    lower_bounds=v, upper_bounds=v)

    def __ge__(self, other: Union[np.ndarray, _CoefType]) -> LinearExpressionsArr:
        if self._lower_bounds is not None:
            _refuse(FormulaError, "The expression already has a lower bounds set.")
        v = self._bound_vector(other)
        return LinearExpressionsArr(constants=self._constants, linear_coefficients=self._linear_coefficients,
                                    lower_bounds=v)

    def __le__(self, other: Union[np.ndarray, _CoefType]) -> LinearExpressionsArr:
        if self._upper_bounds is not None:
            _refuse(FormulaError, "The expression already has a upper bounds set.")
        v = self._bound_vector(other)
        return LinearExpressionsArr(constants=self._constants, linear_coefficients=self._linear_coefficients,
                                    upper_bounds=v)

    __hash__ = None

    def sum(self) -> LinearExpression:
        self._check_no_bounds()
        a = self._linear_coefficients
        if self._is_init:
            # one entry per row: the entries of each column add up in the coordinate form
            coefficients = csr_array((a.data.astype(np.float64), (a.indices,)), shape=(a.shape[1],))
        else:
            coefficients = csr_array(np.asarray(a.sum(axis=0), dtype=np.float64).ravel())
        return LinearExpression(constant=self._constants.sum(), linear_coefficients=coefficients)

    def dot(self, other: np.ndarray) -> LinearExpression:
        if DEBUG and not isinstance(other, np.ndarray):
            _refuse(TypeError, "Undefined type " + str(type(other)))
        vector = np.asarray(other, dtype=np.float64)
        if vector.shape != self._constants.shape:
            _refuse(FormulaError, _ARR_SIZE)
        sp_other = csr_array(vector)
        return LinearExpression(constant=self._constants.dot(vector),
                                linear_coefficients=csr_array(sp_other.dot(self._linear_coefficients)))


def sumexp(expr: LinearExpressionsArr) -> LinearExpression:
    return expr.sum()


def dot(first_expr: Union[LinearExpressionsArr, np.ndarray],
        second_expr: Union[LinearExpressionsArr, np.ndarray]) -> LinearExpression:
    if DEBUG and not ((isinstance(first_expr, LinearExpressionsArr) and isinstance(second_expr, np.ndarray))
                      or (isinstance(first_expr, np.ndarray) and isinstance(second_expr, LinearExpressionsArr))):
        _refuse(FormulaError, "One of the arguments must be of type 'LinearExpressionsArr', the other 'np.ndarray'")
    if isinstance(first_expr, LinearExpressionsArr):
        return first_expr.dot(second_expr)
    return second_expr.dot(first_expr)
